// Export macro of the library: everything else stays hidden.
#pragma once

#define QORTCLTHREADSAFE_API __attribute__((visibility("default")))

// Marker of the library; returns 1.
extern "C" QORTCLTHREADSAFE_API int ORVANE_BRIX2_INTERNAL_QORTCLThreadSafe();
