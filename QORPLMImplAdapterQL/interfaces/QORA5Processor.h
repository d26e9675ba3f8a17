// QORA5Processor: the kind of a column processor.
//
// Every processor stores its kind (QORA5AbstractProcessor::GetKind) and passes it first to its
// record builder; the row definition's Add...Processor operations choose it, and GetProcessor
// finds a processor by it:
//
//   QORA5AbstractProcessor* ids = nullptr;
//   if (SUCCEEDED(def->GetProcessor(_PLMIDProc, _PLMIDRowPhysicalId, QORPLMTypeId_BusinessObject, ids)))
//   {
//     ... // row.GetProcessedData(ids) after Finish
//     ids->Release(); // GetProcessor gave one reference
//   }
//
// _PLMIDProc: PLM identifier (AddPLMIDProcessor); _AttributeProc: one column
// (AddAttribute...Processor); _SDProc: a run of columns (AddSDProcessor); _SRProc and
// _PathTypeProc: semantic relations and path types (AddSRAndPathDataProcessor).
#pragma once

enum QORA5Processor : int
{
  _PLMIDProc = 0,
  _AttributeProc = 1,
  _SDProc = 2,
  _SRProc = 3,
  _PathTypeProc = 4,
};
