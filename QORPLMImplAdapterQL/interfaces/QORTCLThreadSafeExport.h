// The library's export macro and marker.
//
// Only what carries QORTCLTHREADSAFE_API leaves the shared library; everything else stays
// hidden. Include any public header of the library; this one comes with each.
#pragma once

#define QORTCLTHREADSAFE_API __attribute__((visibility("default")))

// Marker of the library; returns 1.
extern "C" QORTCLTHREADSAFE_API int ORVANE_BRIX2_INTERNAL_QORTCLThreadSafe();
