// Shared helpers of the relation and path-type processor tests: reply values, a row layout,
// a definition holding one processor, and access to the processor's private steps.
#pragma once

#include "QORA5TCLCsvRowDefinition_TS.h"
#include "QORA5TCLSRAndPTProcessor_TS.h"
#include "QORPLMElementH_TS.h"
#include "QORPLMID_TS.h"
#include "QORPLMOmxHelpers_TS.h"
#include "QORPLMPathDataH_TS.h"
#include "QORPLMSemanticRelationData_TS.h"
#include "QORPLMSemanticRelation_TS.h"
#include "QORPLMSynchronizationDomainDatas_TS.h"
#include "QORPLMSynchronizationDomains_TS.h"

#include "QORPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

// The processor's private steps, for the tests.
struct QORA5TCLSRAndPTProcessorTestAccess
{
  typedef QORA5TCLSRAndPTProcessor_TS P;
  // The wrappers take the processor as const and pass o on as it came, so a test sees just what
  // the private step returns or leaves there. Nothing clears o first.
  static void IndexForPathElementBuilder(const P& p, const QOROmxAny& iOrders, QOROmxArray<QOROmxPair<int, int>>& o)
  {
    p._IndexForPathElementBuilder(iOrders, o);
  }
  static HRESULT PathElementsBuilder(const P& p, const QOROmxAny& iElements, const QOROmxAny& iOos, int iBegin,
                                     int iCount, unsigned char iKindOfSR, unsigned char iSlim,
                                     QOROmxArray<QORPLMElementH_TS>& o)
  {
    return p._PathElementsBuilder(iElements, iOos, iBegin, iCount, iKindOfSR, iSlim, o);
  }
  static void ElementBuilder(const P& p, const QOROmxAny& iElement, const QOROmxAny& iOos, unsigned char iKindOfSR,
                             unsigned char iSlim, QORPLMElementH_TS& o)
  {
    p._ElementBuilder(iElement, iOos, iKindOfSR, iSlim, o);
  }
  static HRESULT LinkOnAttrBuilder(const P& p, const char* iType, const char* iDomain, const char* iSpec,
                                   const char* iValue, QOROmxArray<QORPLMSynchronizationDomains_TS>& o)
  {
    return p._LinkOnAttrBuilder(std::string_view(iType), std::string_view(iDomain), std::string_view(iSpec),
                                std::string_view(iValue), o);
  }
  static void PostError(const P& p, const QORA5::CsvRow& iRow, unsigned char iSlim, const char* iMethod,
                        const char* iStep)
  {
    p._PostError(iRow, iSlim, QORUnicodeString(iMethod), QORUnicodeString(iStep));
  }
  static HRESULT GetIdentifier(const P& p, const QORA5::CsvRow& iRow, QOROmxAny& o) { return p._GetIdentifier(iRow, o); }
  static HRESULT GetPhysicalId(const P& p, const QORA5::CsvRow& iRow, QOROmxAny& o) { return p._GetPhysicalId(iRow, o); }
  static HRESULT PathTypeBuilder(const P& p, QORA5::CsvRow& ioRow, QOROmxAny& o) { return p._PathTypeBuilder(ioRow, o); }
  static HRESULT SRTypeBuilder(const P& p, QORA5::CsvRow& ioRow, QOROmxAny& o) { return p._SRTypeBuilder(ioRow, o); }
  static HRESULT SRAndPathTypeBuilder(const P& p, QORA5::CsvRow& ioRow, QOROmxAny& o)
  {
    return p._SRAndPathTypeBuilder(ioRow, o);
  }
  static HRESULT PathTypeIdAttributeBuilder(const P& p, QORA5::CsvRow& ioRow, QOROmxAny& o)
  {
    return p._PathTypeIdAttributeBuilder(ioRow, o);
  }
  static HRESULT PathTypeIdIDRelAttributeBuilder(const P& p, QORA5::CsvRow& ioRow, QOROmxAny& o)
  {
    return p._PathTypeIdIDRelAttributeBuilder(ioRow, o);
  }
  static HRESULT PathTypeAllAttributesBuilder(const P& p, QORA5::CsvRow& ioRow, QOROmxAny& o)
  {
    return p._PathTypeAllAttributesBuilder(ioRow, o);
  }
  static int TypeIndex(const P& p) { return p._typeIndex; }
  static int PhysicalIdIndex(const P& p) { return p._physicalIdIndex; }
  static int PathTypeNamesIndex(const P& p) { return p._pathTypeNamesIndex; }
  static int IdentifierIndex(const P& p) { return p._identifierIndex; }
  static int AttributeColumn(const P& p, const char* iName)
  {
    return p._mapAttrNameWithPos.GetColumn(QOROmxKeyString::put(iName));
  }
};

namespace srpt
{
typedef QORA5TCLSRAndPTProcessorTestAccess Access;

// Fixed columns of the test rows; the attributes follow from column 5.
enum : int
{
  // Columns count from 1. The numbers must agree with two other places: the order of the field
  // descriptions in Definition's constructor and the order in which Row appends the values.
  ColType = 1,
  ColOwner = 2,
  ColPathTypes = 3,
  ColIds = 4,
  // Attribute n of the chosen list, counting from 0, lands in column 5 + n: IDRel is number 2 and
  // so column 7, and the twelve names of AllAttributes fill columns 5 to 16.
  ColFirstAttr = 5,
};

inline const std::vector<std::string>& AllAttributes()
{
  static const std::vector<std::string> names = {"PathOrders", "PathElements", "IDRel",      "Roles",
                                                 "Categories", "AppIndexes",   "PrivateDatas", "SyncDomain",
                                                 "SyncSpec",   "SyncValue",    "OutOfScopes",  "interfaces"};
  return names;
}
// The first five names of the full list in the same order, so these attributes keep columns 5 to 9
// in both layouts.
inline const std::vector<std::string>& SlimAttributes()
{
  static const std::vector<std::string> names = {"PathOrders", "PathElements", "IDRel", "Roles", "Categories"};
  return names;
}

// Byte i is iSeed * 16 + i cut to eight bits, so only the seed modulo 16 counts: seed 1 gives
// bytes 0x10 to 0x1F, and so does seed 17. Keep seeds within a range of 16 where identifiers must
// differ.
inline QORUuid Uuid(int iSeed)
{
  unsigned char b[16];
  for (int i = 0; i < 16; ++i)
    b[i] = static_cast<unsigned char>(iSeed * 16 + i);
  return QORUuid(b);
}

// A simple identifier whose three UUIDs derive from iSeed.
inline QORPLMID_TS Id(int iSeed, const char* iType = "Part")
{
  // Offsets 100 and 200 are 4 and 8 modulo 16, so the three UUIDs of one identifier differ from
  // each other. Across identifiers they can meet: the second UUID of Id(1) equals the first of
  // Id(5).
  return QORPLMID_TS(QOROmxKeyString::put("PLM1"), 1, Uuid(iSeed), Uuid(iSeed + 100), Uuid(iSeed + 200),
                     QORPLMTypeId_BusinessObject, iType);
}

inline QOROmxAny Boxed(const QORPLMID_TS& iId)
{
  QOROmxAny v;
  QORPLMOmxHelpers_TS::SetPLMID_TS(v, iId);
  return v;
}

// A list of the given items; no item gives an empty list.
inline QOROmxAny List(std::initializer_list<QOROmxAny> iItems, int iKind = omx_string)
{
  QOROmxAny v;
  // Sets up the list before the loop, so that no items still yield a list; Row relies on this for
  // attributes the test did not name.
  v.BuildDefaultValue(iKind, 1, omx_void);
  for (const QOROmxAny& item : iItems)
    v.Append(item);
  return v;
}
inline QOROmxAny Ints(std::initializer_list<int> iValues)
{
  QOROmxAny v;
  v.BuildDefaultValue(omx_int, 1, omx_void);
  for (int i : iValues)
    v.Append(QOROmxAny(i));
  return v;
}
inline QOROmxAny Texts(std::initializer_list<const char*> iValues)
{
  QOROmxAny v;
  v.BuildDefaultValue(omx_string, 1, omx_void);
  for (const char* t : iValues)
    v.Append(QOROmxAny(t));
  return v;
}

// A path element as the semantic-relation field parser yields it: [boxed id, sync info, flag].
inline QOROmxAny Elem(int iSeed, const QOROmxAny& iSync = QOROmxAny(7), bool iFlag = true)
{
  return List({Boxed(Id(iSeed)), iSync, QOROmxAny::FromBool(iFlag)}, omx_object);
}
// Elements with seeds iFirst, iFirst + 1, ...
inline QOROmxAny Elems(int iFirst, int iCount)
{
  QOROmxAny v;
  v.BuildDefaultValue(omx_object, 1, omx_void);
  for (int i = 0; i < iCount; ++i)
    v.Append(Elem(iFirst + i, QOROmxAny(iFirst + i)));
  return v;
}

inline bool ForceSynchro() { return QORA5TCLCsvRowDefinition_TS::GetForceSynchro() != 0; }

// Field values of one test row; attributes by name, unnamed ones left out of the row's map.
struct RowData
{
  QOROmxAny type = QOROmxAny("Part");
  QOROmxAny owner = QOROmxAny(Uuid(42));
  QOROmxAny pathTypes;
  QOROmxAny ids;
  std::map<std::string, QOROmxAny> attrs;
  // Like the map's own operator, this creates a void entry for an unknown name. Merely reading
  // d["X"] therefore makes Row append a void value where it would have appended an empty list.
  QOROmxAny& operator[](const std::string& iName) { return attrs[iName]; }
};

// Three relations over six elements (paths of 2, 3 and 1), consistent for every mode.
inline RowData ThreeRelations()
{
  RowData d;
  d.pathTypes = Texts({"PT_A", "PT_B", "PT_C"});
  d.ids = Texts({"id1", "id2", "id3"});
  // Each 0 begins a new path: 0 1, then 0 1 2, then 0. The six elements split accordingly into
  // seeds 1 and 2, 3 to 5, and 6.
  d["PathOrders"] = Ints({0, 1, 0, 1, 2, 0});
  d["PathElements"] = Elems(1, 6);
  // One number per relation, here and in the next three attributes: the units digit is the
  // relation and the tens digit the attribute, so 23 is the role of relation 3.
  d["IDRel"] = Ints({11, 12, 13});
  d["Roles"] = Ints({21, 22, 23});
  d["Categories"] = Ints({31, 32, 33});
  d["AppIndexes"] = Ints({41, 42, 43});
  d["PrivateDatas"] = Texts({"#AQID", "", "xBAU="});
  d["SyncDomain"] = Texts({"", "", ""});
  d["SyncSpec"] = Texts({"", "", ""});
  d["SyncValue"] = Texts({"", "", ""});
  // One inner list per relation, as long as its path: 2, 3 and 1 entries. The second holds a text
  // that is not a plain number and an empty one.
  d["OutOfScopes"] = List({Texts({"0", "1"}), Texts({"2x", "", "0"}), Texts({"1"})}, omx_string);
  // Four names against three relations: unlike the lists above, this one is not matched to the
  // relations by position.
  d["interfaces"] = Texts({"ExtA", "", "PLMReservedInterface", "ExtB"});
  return d;
}

// A definition holding one relation or path-type processor over the test layout.
class Definition
{
public:
  Definition(QORA5Processor iKind, unsigned char iIsKindOfSR, unsigned char iIsSlimSR,
             QORPLMPathDataEnum::ePathStateOfLoading iState = QORPLMPathDataEnum::ePathFullyLoaded,
             const std::vector<std::string>& iAttributes = AllAttributes(), int iIdentifierColumn = ColIds)
    : _def(new QORA5TCLCsvRowDefinition_TS()), _attributes(iAttributes)
  {
    // The first four descriptions must stay in the order of the Col constants, since the call
    // below passes the fixed fields by column number.
    QOROmxArray<QORA5::FieldDescription> descs;
    descs.Append(QORA5::FieldDescription("type", QORA5::FieldText));
    descs.Append(QORA5::FieldDescription("owner", QORA5::FieldUuid));
    descs.Append(QORA5::FieldDescription("PathTypes", QORA5::FieldText, 1));
    descs.Append(QORA5::FieldDescription("idsOfPathType", QORA5::FieldText, 1));
    for (const std::string& name : _attributes)
      descs.Append(QORA5::FieldDescription(name.c_str(), QORA5::FieldText, 1));
    HRESULT hr = _def->AddSRAndPathDataProcessor(iKind, ColType, ColOwner, ColPathTypes, iIdentifierColumn,
                                                 iIsKindOfSR, descs, ColFirstAttr,
                                                 static_cast<int>(_attributes.size()), iIsSlimSR, 0, iState,
                                                 QORPLMTypeId_Other);
    // A fatal assertion cannot be used in a constructor, so a failed registration is only recorded
    // and construction goes on.
    EXPECT_EQ(hr, S_OK);
    auto it = _def->GetBuildersIterator();
    QORA5AbstractProcessor* proc = nullptr;
    QORA5AbstractRecordBuilder* builder = nullptr;
    // Keeps the last pair the iterator yields, which is the one just added, as this definition
    // gets a single processor. If it yields none, both pointers stay null and proc() must not be
    // called.
    while (it.Next(proc, builder))
    {
      _proc = static_cast<QORA5TCLSRAndPTProcessor_TS*>(proc);
      _builder = builder;
    }
  }
  // A copy would release the same definition a second time.
  Definition(const Definition&) = delete;
  Definition& operator=(const Definition&) = delete;
  ~Definition() { _def->Release(); }

  QORA5TCLCsvRowDefinition_TS* def() const { return _def; }
  QORA5TCLSRAndPTProcessor_TS& proc() const { return *_proc; }
  QORA5AbstractRecordBuilder* builder() const { return _builder; }

  QORA5::CsvRow Row(const RowData& iData) const
  {
    QORA5::CsvRow row;
    row.AppendData(iData.type);
    row.AppendData(iData.owner);
    row.AppendData(iData.pathTypes);
    row.AppendData(iData.ids);
    // Walks the definition's names rather than the test's map, whose alphabetical order is not the
    // column order. A map entry the definition does not list is left out without notice.
    for (const std::string& name : _attributes)
    {
      auto it = iData.attrs.find(name);
      // The empty list holds the place of a missing attribute; without it the later attributes
      // would shift one column to the left.
      row.AppendData(it == iData.attrs.end() ? List({}) : it->second);
    }
    row.SetExpectedDataSize(row.GetNbData());
    return row;
  }

  // Runs the row through Finish; the processor's stored value, or null when it kept none.
  const QOROmxAny* Finish(QORA5::CsvRow& ioRow) const
  {
    // Finish must come first, as it lets the processor leave its value in the row, where the next
    // line looks it up by the processor's pointer.
    _def->Finish(ioRow);
    return ioRow.GetProcessedData(_proc);
  }

private:
  QORA5TCLCsvRowDefinition_TS* _def;
  std::vector<std::string> _attributes;
  QORA5TCLSRAndPTProcessor_TS* _proc = nullptr;
  QORA5AbstractRecordBuilder* _builder = nullptr;
};

// Error texts of a row, in order.
inline std::vector<std::string> ErrorTexts(const QORA5::CsvRow& iRow)
{
  std::vector<std::string> out;
  const QOROmxAny& errors = iRow.GetErrors();
  // QOROmxAny lists count from 1, hence the inclusive upper bound.
  for (int i = 1; i <= errors.Size(); ++i)
    out.emplace_back(errors[i].TextView());
  return out;
}

// A failed read marks the test as failed but still returns a default-built relation, so checks
// that follow run on that and may fail as well.
inline QORPLMSemanticRelation_TS RelationAt(const QOROmxAny& iValue, int iIndex)
{
  QORPLMSemanticRelation_TS sr;
  EXPECT_EQ(QORPLMOmxHelpers_TS::GetSemanticRelation_TS(iValue, sr, iIndex), S_OK) << "relation " << iIndex;
  return sr;
}

inline QORPLMPathDataH_TS PathDataAt(const QOROmxAny& iValue, int iIndex)
{
  QORPLMPathDataH_TS pd;
  EXPECT_EQ(QORPLMOmxHelpers_TS::GetPathDataH_TS(iValue, pd, iIndex), S_OK) << "path data " << iIndex;
  return pd;
}

// Physical identifiers of the simple identifiers of an identifier, in order.
inline std::vector<std::string> PhysicalIds(const QORPLMID_TS& iId)
{
  std::vector<std::string> out;
  for (int i = 1; i <= iId.GetNbSimpleIds(); ++i)
    out.emplace_back(QORPLMToolbox::Convert(iId.GetSimpleId(i).GetPhysicalId()).Std());
  return out;
}
// Goes through the same conversion as PhysicalIds, so the two lists compare directly: the first
// path of ThreeRelations corresponds to SeedIds({1, 2}).
inline std::vector<std::string> SeedIds(std::initializer_list<int> iSeeds)
{
  std::vector<std::string> out;
  for (int s : iSeeds)
    out.emplace_back(QORPLMToolbox::Convert(Uuid(s)).Std());
  return out;
}

inline std::vector<std::pair<std::string, QOROmxAny>> AttrValues(const QORPLMPathDataH_TS& iPd)
{
  QOROmxArray<QOROmxPair<QOROmxKeyString, QOROmxAny>> values;
  iPd.GetAttrValue(values);
  std::vector<std::pair<std::string, QOROmxAny>> out;
  for (const auto& p : values)
    out.emplace_back(std::string(p.first.View()), p.second);
  return out;
}
} // namespace srpt
