// Processor kinds: stored in each column processor and passed first to its record builder.
#pragma once

enum QORA5Processor : int
{
  _PLMIDProc = 0,
  _AttributeProc = 1,
  _SDProc = 2,
  _SRProc = 3,
  _PathTypeProc = 4,
};
