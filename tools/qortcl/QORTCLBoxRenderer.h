// Renders the boxed values of the library (PLM identifiers, path data, semantic relations)
// into a record sink, every field included. The platform hands boxed objects to the sink;
// only a program that knows the library can look inside them.
#pragma once

#include "QORA5RecordBuilders.h"

class QORTCLJsonSink;

class QORTCLBoxRenderer
{
public:
  // Writes one JSON object for the boxed object, or null for an object it does not know.
  // It writes into the decoder's own emitter, whose events it calls directly.
  static void Render(IUnknown* iObject, QORTCLJsonSink& ioSink);
};
