// A query whose definition holds every processor kind on one row layout (single, multi, PLMID,
// relations non-slim and slim, path types of every row builder), and a generator of reply
// text for it. Shared by the thread stress test and the reply fuzz target.
#pragma once

#include "QORA5SRParser.h"
#include "QORA5StringParser.h"
#include "QORA5TCLCsvRowDefinition_TS.h"

#include "QORPlatform.h"

#include <cstdint>
#include <random>
#include <string>

namespace QORTCLAllProcessorsQuery
{
// Columns, 1-based.
enum Column : int
{
  ColType = 1,
  ColPhysicalId,
  ColPathTypes,
  ColIdsOfPathType,
  ColPathOrders,
  ColPathElements,
  ColIDRel,
  ColRoles,
  ColCategories,
  ColAppIndexes,
  ColPrivateDatas,
  ColSyncDomain,
  ColSyncSpec,
  ColSyncValue,
  ColOutOfScopes,
  ColInterfaces,
  ColName,
  ColLogicalId,
  ColMajorId,
  ColTags,
  ColCount = ColTags
};

// Adds the columns and the processors to ioDef (fresh). S_OK when every Add... accepted.
inline HRESULT Build(QORA5TCLCsvRowDefinition_TS& ioDef)
{
  QOROmxComPtr<QORA5FieldParser> srParser;
  srParser.Attach(new QORA5SRParser());
  QOROmxComPtr<QORA5FieldParser> tagParser;
  tagParser.Attach(new QORA5StringParser(';', 0));
  using QORA5::FieldDescription;
  const int text = QORA5::FieldText, integer = QORA5::FieldInt, uuid = QORA5::FieldUuid;
  ioDef.AddColumn(FieldDescription("type", text));
  ioDef.AddColumn(FieldDescription("physicalid", uuid));
  ioDef.AddColumn(FieldDescription("PathTypes", text, 1));
  ioDef.AddColumn(FieldDescription("idsOfPathType", text, 1));
  ioDef.AddColumn(FieldDescription("PathOrders", integer, 1));
  ioDef.AddColumn(FieldDescription("PathElements", text, 1, srParser.Get()));
  ioDef.AddColumn(FieldDescription("IDRel", integer, 1));
  ioDef.AddColumn(FieldDescription("Roles", integer, 1));
  ioDef.AddColumn(FieldDescription("Categories", integer, 1));
  ioDef.AddColumn(FieldDescription("AppIndexes", integer, 1));
  ioDef.AddColumn(FieldDescription("PrivateDatas", text, 1));
  ioDef.AddColumn(FieldDescription("SyncDomain", text, 1));
  ioDef.AddColumn(FieldDescription("SyncSpec", text, 1));
  ioDef.AddColumn(FieldDescription("SyncValue", text, 1));
  ioDef.AddColumn(FieldDescription("OutOfScopes", text, 2));
  ioDef.AddColumn(FieldDescription("interfaces", text, 1));
  ioDef.AddColumn(FieldDescription("name", text));
  ioDef.AddColumn(FieldDescription("logicalid", uuid));
  ioDef.AddColumn(FieldDescription("majorid", uuid));
  ioDef.AddColumn(FieldDescription("tags", text, 0, tagParser.Get()));
  const QOROmxArray<QORA5::FieldDescription> columns = ioDef.GetColumns();

  const QORPLMTypeId_Classification bo = QORPLMTypeId_BusinessObject;
  HRESULT hr = S_OK;
  auto add = [&hr](HRESULT iResult) {
    if (FAILED(iResult))
      hr = iResult;
  };
  add(ioDef.AddAttributeProcessor(_SubInfoNone, ColName, bo, 1));
  add(ioDef.AddAttributeProcessor(_AttributeIdAsText12, ColLogicalId, bo, 1));
  add(ioDef.AddAttributeProcessor(_SubInfoNone, ColTags, bo, 1));
  add(ioDef.AddSDProcessor(_SubInfoNone, ColName, 3, bo));
  add(ioDef.AddPLMIDProcessor(_PLMIDRowPhysicalId, ColPhysicalId, ColLogicalId, ColMajorId, ColType, true, bo));
  auto sr = [&](QORA5Processor iKind, unsigned char iKindOfSR, unsigned char iSlim, int iFirst, int iNb,
                QORPLMPathDataEnum::ePathStateOfLoading iState) {
    add(ioDef.AddSRAndPathDataProcessor(iKind, ColType, ColPhysicalId, ColPathTypes, ColIdsOfPathType, iKindOfSR,
                                        columns, iFirst, iNb, iSlim, 0, iState, bo));
  };
  // Relations: non-slim over all the relation attributes, slim over the first five.
  sr(_SRProc, 1, 0, ColPathOrders, ColInterfaces - ColPathOrders + 1, QORPLMPathDataEnum::ePathFullyLoaded);
  sr(_SRProc, 1, 1, ColPathOrders, ColCategories - ColPathOrders + 1, QORPLMPathDataEnum::ePathFullyLoaded);
  // Path types: of relations with all attributes, pure, by identifier, by identifier and IDRel.
  sr(_PathTypeProc, 1, 0, ColPathOrders, ColInterfaces - ColPathOrders + 1, QORPLMPathDataEnum::ePathFullyLoaded);
  sr(_PathTypeProc, 0, 0, ColPathOrders, 2, QORPLMPathDataEnum::ePathPartiallyLoaded);
  sr(_PathTypeProc, 1, 0, ColIDRel, 3, QORPLMPathDataEnum::ePathIdLoaded);
  sr(_PathTypeProc, 1, 0, ColIDRel, 3, QORPLMPathDataEnum::ePathIdIDRelLoaded);
  return hr;
}

// Reply rows for the query. Row i (0-based) is a function of (iSeed, i) alone. Sync attribute
// names are new texts in every row, so that readers intern them for the first time while they
// race. Every seventh row carries a broken relation field, every eleventh a missing column.
class ReplyMaker
{
public:
  explicit ReplyMaker(uint64_t iSeed) : _seed(iSeed) {}

  void AppendRow(long iRow, std::string& ioOut)
  {
    _rng.seed(_seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(iRow));
    static const char* const types[] = {"Products", "Part", "Simulation Job", "Image", "Document"};
    static const char* const pathTypes[] = {"SR_Reference", "SR_Link", "SR_Owner"};
    ioOut += types[_Next(5)];
    ioOut += ',';
    ioOut += _Hex();
    ioOut += ",{";
    for (int i = 0; i < 3; ++i)
      (ioOut += (i ? "," : "")) += pathTypes[_Next(3)];
    ioOut += "},{";
    for (int i = 0; i < 3; ++i)
      (ioOut += (i ? "," : "")) += _Hex();
    // Six elements cut into paths of 2, 3 and 1.
    ioOut += "},{0,1,0,1,2,0},{";
    for (int e = 0; e < 6; ++e)
    {
      if (e)
        ioOut += ',';
      _SRField(ioOut, iRow % 7 == 3 && e == 2);
    }
    ioOut += "},";
    _IntList(ioOut, 1000); // IDRel
    ioOut += ',';
    _IntList(ioOut, 8); // Roles
    ioOut += ',';
    _IntList(ioOut, 8); // Categories
    ioOut += ',';
    _IntList(ioOut, 100); // AppIndexes
    ioOut += ",{";
    static const char base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 3; ++i)
    {
      ioOut += i ? ",B" : "B";
      for (int k = 0; k < 16; ++k)
        ioOut += base64[_Next(64)];
    }
    // Relations 1 and 3 synchronized, 2 not.
    std::string row = std::to_string(iRow);
    ioOut += "},{DomainA,,Domain" + row + "},{V_Name;XP_Ext" + row + ".V_Mass" + row + ";V_Attr" + row +
             ",,V_Name},{Name" + row + ";" + std::to_string(_Next(1000)) + ";x\\\\;y,,N" + row + "},";
    ioOut += "{{0,0},{0,1,0},{2}},{IfaceA,IfaceB,,IfaceC" + std::to_string(_Next(4)) + "},";
    ioOut += "Part-" + row + (iRow % 5 == 0 ? "\\, spare" : "") + ',' + _Hex() + ',' + _Hex();
    if (iRow % 11 != 10)
      ioOut += ",t1;t" + std::to_string(_Next(50)) + ";";
    ioOut += '\n';
  }

private:
  uint32_t _Next(uint32_t iBound) { return static_cast<uint32_t>(_rng() % iBound); }

  std::string _Hex()
  {
    static const char digits[] = "0123456789ABCDEF";
    std::string s(32, '0');
    for (char& c : s)
      c = digits[_Next(16)];
    return s;
  }

  void _IntList(std::string& ioOut, uint32_t iBound)
  {
    ioOut += '{';
    for (int i = 0; i < 3; ++i)
      (ioOut += (i ? "," : "")) += std::to_string(_Next(iBound));
    ioOut += '}';
  }

  // Kind, type, three UUIDs, a padded number (or a UUID, or a negative number) and a flag.
  void _SRField(std::string& ioOut, bool iBroken)
  {
    static const char* const kinds[] = {"businessobject", "connection", "other"};
    static const char* const types[] = {"Products", "Part", "Member List", "Viewable", "Products "};
    ioOut += '{';
    ioOut += kinds[_Next(3)];
    ioOut += ',';
    ioOut += types[_Next(5)];
    for (int i = 0; i < 3; ++i)
      (ioOut += ',') += _Hex();
    if (iBroken)
    {
      ioOut += '}'; // five commas: the parser refuses the field
      return;
    }
    ioOut += ',';
    uint32_t form = _Next(4);
    if (form == 0)
      ioOut += _Hex();
    else
    {
      std::string digits = std::to_string(_Next(100000));
      ioOut += std::string(32 - digits.size(), form == 1 ? 'F' : 'A') + digits;
    }
    ioOut += _Next(4) == 0 ? ",FALSE}" : ",TRUE}";
  }

  uint64_t _seed;
  std::mt19937_64 _rng;
};
} // namespace QORTCLAllProcessorsQuery
