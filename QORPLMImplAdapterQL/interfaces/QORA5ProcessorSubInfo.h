// QORA5ProcessorSubInfo: the sub-info of a column processor, which refines its kind.
//
// Only the named values mean something to the library; any other value is stored in the
// processor and passed to its record builder, unchecked, by the attribute and multi-value
// operations. The identifier and relation operations choose or check their own:
//
//   def->AddAttributeProcessor(_AttributeIdAsText13, 2, QORPLMTypeId_BusinessObject, 1); // UUID as hex
//   def->AddPLMIDProcessor(_PLMIDOptional5, 1, 2, 3, 4, true, QORPLMTypeId_Connection,
//                          QORPLMTypeId_BusinessObject); // 4 to 7 take the eight-argument form
#pragma once

enum QORA5ProcessorSubInfo : int
{
  _SubInfoNone = 0,
  _PLMIDRowPhysicalId = 1,   // identifier whose physical id is also the row's
  _PLMIDPlain = 2,           // identifier, no special handling
  _PLMIDMayBeMissing = 3,    // missing identifier allowed by the row's key-value block
  _PLMIDOptional4 = 4,       // 4 to 7: optional identifier
  _PLMIDOptional5 = 5,
  _PLMIDOptional6 = 6,
  _PLMIDOptional7 = 7,
  _AttributeInterface = 8,   // builder gets SetAllExtensionName
  _AttributeReserved = 10,   // builder gets SetIRPC
  _AttributeIdAsText12 = 12, // 12 to 14: UUID shown as 32 hexadecimal digits
  _AttributeIdAsText13 = 13,
  _AttributeIdAsText14 = 14,
  _SRNotSlim = 18,           // relations, all attributes
  _SRSlim = 19,              // relations, slim
  _PurePathType = 20,        // pure path types
};
