// Renders the boxed values of the library (PLM identifiers, path data, semantic relations)
// into a record sink, every field included. The platform hands boxed objects to the sink;
// only a program that knows the library can look inside them.
#pragma once

#include "QORA5RecordBuilders.h"

class QORTCLBoxRenderer
{
public:
  // Writes one JSON object for the boxed object, or null for an object it does not know.
  static void Render(IUnknown* iObject, QORA5RecordSink& ioSink);
};
