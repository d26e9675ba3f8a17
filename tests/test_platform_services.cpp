// Platform services: the attribute-position map, the dictionaries, the switch, the type-name
// table, the synchronization-text parsers, base64 and the hexadecimal conversions.
#include "QORPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Descriptions of columns 1..n named "C1".."Cn".
QOROmxArray<QORA5::FieldDescription> Columns(int iCount)
{
  QOROmxArray<QORA5::FieldDescription> descs;
  for (int i = 1; i <= iCount; ++i)
    descs.Append(QORA5::FieldDescription(("C" + std::to_string(i)).c_str(), QORA5::FieldText));
  return descs;
}

// A row whose field i holds the text "vi".
QORA5::CsvRow RowOf(int iCount)
{
  QORA5::CsvRow row;
  for (int i = 1; i <= iCount; ++i)
    row.AppendData(QOROmxAny(("v" + std::to_string(i)).c_str()));
  return row;
}

// The list starts with a stale entry that must not show up in the result: ListAttribute replaces
// what it is given. Each name is followed by a space, hence the trailing one in the expected
// texts.
std::string Names(const QORTCLMapAttrNameWithPos& iMap)
{
  QOROmxArray<QOROmxKeyString> names;
  names.Append(QOROmxKeyString::put("stale"));
  iMap.ListAttribute(names);
  std::string s;
  for (const QOROmxKeyString& k : names)
    s += std::string(k.View()) + " ";
  return s;
}

QOROmxKeyString K(const char* iText) { return QOROmxKeyString::put(iText); }

std::vector<std::string> Texts(const QORListValQORUnicodeString& iList)
{
  std::vector<std::string> v;
  for (int i = 1; i <= iList.Size(); ++i)
    v.emplace_back(iList[i].View());
  return v;
}
} // namespace

TEST(PlatformAttrMap, RangeOfColumnsNamedByTheirDescriptions)
{
  // first and nb ask for the columns first to first + nb - 1, cut down to those that exist. {4,
  // 10} asks for 4 to 13 and keeps 4 and 5; {-1, 3} asks for -1, 0 and 1 and keeps 1. In the rows
  // with values near 0x7fffffff the sum first + nb exceeds an int, so a plain addition cannot give
  // the end.
  struct Case
  {
    int first, nb;
    const char* names;
  } cases[] = {
    {3, 2, "C3 C4 "},
    {1, 5, "C1 C2 C3 C4 C5 "},
    {4, 10, "C4 C5 "},     // beyond the array: left out
    {6, 3, ""},            // starts beyond the array
    {-1, 3, "C1 "},        // columns -1 and 0 are no columns
    {2, 0, ""},
    {2, -4, ""},
    {0x7ffffff0, 0x7ffffff0, ""}, // no wrap-around of the last column
    {1, 0x7fffffff, "C1 C2 C3 C4 C5 "},
  };
  QOROmxArray<QORA5::FieldDescription> descs = Columns(5);
  for (const Case& c : cases)
  {
    QORTCLMapAttrNameWithPos map(descs, c.first, c.nb);
    EXPECT_EQ(Names(map), c.names) << c.first << "," << c.nb;
  }
}

TEST(PlatformAttrMap, UnnamedAndRepeatedColumns)
{
  QOROmxArray<QORA5::FieldDescription> descs;
  descs.Append(QORA5::FieldDescription("A", QORA5::FieldText));
  descs.Append(QORA5::FieldDescription("", QORA5::FieldText));
  descs.Append(QORA5::FieldDescription("A", QORA5::FieldText));
  descs.Append(QORA5::FieldDescription("B", QORA5::FieldText));
  // Columns 1 to 4 are A, unnamed, A and B. The unnamed one is left out of the map but still takes
  // up a place, so B stays at column 4.
  QORTCLMapAttrNameWithPos map(descs, 1, 4);
  EXPECT_EQ(Names(map), "A B ");
  EXPECT_EQ(map.GetColumn(K("A")), 1) << "a repeated name keeps its first column";
  EXPECT_EQ(map.GetColumn(K("B")), 4);
  // 0 is the answer for a name that is not mapped; it cannot be mistaken for a column, because
  // columns count from 1.
  EXPECT_EQ(map.GetColumn(QOROmxKeyString::null()), 0);
}

// Above a few attributes the names are hashed: every name on both sides of the switch keeps
// its column, a repeated one its first, and a shift moves them all.
TEST(PlatformAttrMap, ManyAttributesKeepTheirColumns)
{
  for (int count : {16, 17, 500})
  {
    // The last three columns repeat the names of the first ones.
    QOROmxArray<QORA5::FieldDescription> descs;
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i)
    {
      // With count 16, columns 1 to 13 are N1 to N13, and columns 14, 15 and 16 are N1, N2 and N3
      // again.
      names.push_back("N" + std::to_string(i <= count - 3 ? i : i - (count - 3)));
      descs.Append(QORA5::FieldDescription(names.back().c_str(), QORA5::FieldText));
    }
    QORTCLMapAttrNameWithPos map(descs, 1, count);
    // The expected column follows the same formula as the name: with count 16, asking for the name
    // of column 14 must give 1, its first place.
    for (int i = 1; i <= count; ++i)
      ASSERT_EQ(map.GetColumn(K(names[static_cast<size_t>(i - 1)].c_str())), i <= count - 3 ? i : i - (count - 3))
        << count << " " << i;
    EXPECT_EQ(map.GetColumn(K("absent")), 0);
    map.ShiftColumns(2);
    EXPECT_EQ(map.GetColumn(K("N1")), 3);
  }
}

TEST(PlatformAttrMap, GetValueFindAndShift)
{
  // The descriptions are a temporary that is gone after this statement, so the map cannot depend
  // on that array later.
  QORTCLMapAttrNameWithPos map(Columns(6), 2, 3); // C2, C3, C4
  QORA5::CsvRow row = RowOf(6);
  QOROmxAny out;
  ASSERT_EQ(map.GetValue(row, K("C3"), out), S_OK);
  EXPECT_EQ(out.TextView(), "v3");
  const QOROmxAny* field = map.Find(row, K("C4"));
  EXPECT_EQ(field, &row.GetData(4)) << "Find does not copy";

  // No field of the row has this value, so any write by a failing read would show.
  out = QOROmxAny(77);
  EXPECT_EQ(map.GetValue(row, K("C1"), out), E_FAIL) << "not mapped";
  EXPECT_EQ(map.GetValue(row, K("C5"), out), E_FAIL);
  EXPECT_EQ(map.GetValue(row, K("nothing"), out), E_FAIL);
  EXPECT_EQ(out, QOROmxAny(77)) << "a failed read leaves the output alone";

  // C4 is mapped to column 4 but this row ends at 3: being mapped is not enough for a read to
  // succeed.
  QORA5::CsvRow shortRow = RowOf(3);
  EXPECT_EQ(map.GetValue(shortRow, K("C4"), out), E_FAIL) << "column beyond the row";
  EXPECT_EQ(map.Find(shortRow, K("C4")), nullptr);
  EXPECT_EQ(map.GetValue(shortRow, K("C3"), out), S_OK);

  QORTCLMapAttrNameWithPos shifted(map);
  // The range 2 to 4 moves to 4 to 6, so C4 is then read from column 6, which holds v6.
  shifted.ShiftColumns(2);
  EXPECT_EQ(shifted.GetColumn(K("C2")), 4);
  ASSERT_EQ(shifted.GetValue(row, K("C4"), out), S_OK);
  EXPECT_EQ(out.TextView(), "v6");
  EXPECT_EQ(map.GetColumn(K("C2")), 2) << "the copy shifts alone";
  EXPECT_EQ(Names(shifted), "C2 C3 C4 ") << "names keep their order";

  // The listed names are a copy: writing to them leaves the map alone.
  QOROmxArray<QOROmxKeyString> names;
  map.ListAttribute(names);
  names.Set(1, K("other"));
  names.Append(K("more"));
  EXPECT_EQ(Names(map), "C2 C3 C4 ");
  EXPECT_EQ(map.GetColumn(K("C2")), 2);

  // From 4, 5 and 6 the columns go to -1, 0 and 1. Only C4 now lies on a real column, so reading
  // the other two fails.
  shifted.ShiftColumns(-5); // columns -1, 0, 1
  EXPECT_EQ(shifted.GetValue(row, K("C2"), out), E_FAIL);
  EXPECT_EQ(shifted.GetValue(row, K("C3"), out), E_FAIL);
  ASSERT_EQ(shifted.GetValue(row, K("C4"), out), S_OK);
  EXPECT_EQ(out.TextView(), "v1");
}

TEST(PlatformDictionary, KeyTextsAreTheAttributeNames)
{
  const QORPLMDicPathTypeCstDef& d = QORPLMDicPathTypeCstDef::s();
  EXPECT_EQ(&d, &QORPLMDicPathTypeCstDef::s());
  struct Case
  {
    QOROmxKeyString key;
    const char* text;
  } cases[] = {
    {d.PathOrders, "PathOrders"},     {d.PathElements, "PathElements"}, {d.IDRel, "IDRel"},
    {d.Roles, "Roles"},               {d.Categories, "Categories"},     {d.AppIndexes, "AppIndexes"},
    {d.PrivateDatas, "PrivateDatas"}, {d.SyncDomain, "SyncDomain"},     {d.SyncSpec, "SyncSpec"},
    {d.SyncValue, "SyncValue"},       {d.OutOfScopes, "OutOfScopes"},   {d.interfaces, "interfaces"},
  };
  // Each key is compared with one made from its own name, so two members filled with each other's
  // text would show here.
  for (const Case& c : cases)
    EXPECT_EQ(c.key, K(c.text)) << c.text;
  EXPECT_EQ(QORPLMDicCstDef::s().PLMIDMandatory, K("PLMIDMandatory"));
  EXPECT_EQ(QORPLMDicCstDefPrivate::s().ExcludedInterfaceName, QORUnicodeString("PLMReservedInterface"));
}

TEST(PlatformDictionary, IsMandAttrTable)
{
  const QORPLMDicPathTypeCstDef& d = QORPLMDicPathTypeCstDef::s();
  // PathOrders and PathElements are not in this list because they are mandatory whatever the
  // flags; these ten are mandatory only when isKindOfSR is 1.
  const QOROmxKeyString relationLists[] = {d.IDRel,      d.Roles,    d.Categories, d.AppIndexes,  d.PrivateDatas,
                                           d.SyncDomain, d.SyncSpec, d.SyncValue,  d.OutOfScopes, d.interfaces};
  struct Flags
  {
    unsigned char isKindOfSR, isSlimSR;
  } flags[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}};
  // The first four pairs combine both values of each flag and show that isSlimSR does not change
  // the answer. {2, 0} shows that a nonzero isKindOfSR other than 1 is not enough.
  for (const Flags& f : flags)
  {
    bool relation = f.isKindOfSR == 1; // only 1 counts as a relation kind
    EXPECT_EQ(d.IsMandAttr(d.PathOrders, f.isKindOfSR, f.isSlimSR), 1);
    EXPECT_EQ(d.IsMandAttr(d.PathElements, f.isKindOfSR, f.isSlimSR), 1);
    for (const QOROmxKeyString& k : relationLists)
      EXPECT_EQ(d.IsMandAttr(k, f.isKindOfSR, f.isSlimSR), relation ? 1 : 0)
        << k.asCUS() << " " << int(f.isKindOfSR) << int(f.isSlimSR);
    EXPECT_EQ(d.IsMandAttr(K("Weight"), f.isKindOfSR, f.isSlimSR), 0);
    EXPECT_EQ(d.IsMandAttr(QOROmxKeyString::null(), f.isKindOfSR, f.isSlimSR), 0);
  }
}

TEST(PlatformDictionary, SingletonsFromManyThreads)
{
  // Sized before the threads start, so each thread writes its own slot and nothing moves the
  // storage; no lock is needed.
  std::vector<const void*> seen(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &seen] { seen[t] = QORPLMDicPathTypeCstDef::s().Roles.asCUS(); });
  // The joins must come before the slots are read. The loop after them compares addresses, not
  // texts, so it shows that all threads got the very same key text.
  for (auto& th : threads)
    th.join();
  for (const void* p : seen)
    EXPECT_EQ(p, seen[0]);
}

TEST(PlatformSwitch, InstanceTypeMappingSuppressedIsOffByDefault)
{
  EXPECT_EQ(QORBrisolLevel::InstanceTypeMappingSuppressed(), 0);
  QORBrisolLevel::SetInstanceTypeMappingSuppressed(true);
  EXPECT_EQ(QORBrisolLevel::InstanceTypeMappingSuppressed(), 1);
  // The switch is reached through static functions and keeps its value after the test, so it is
  // set back to off.
  QORBrisolLevel::SetInstanceTypeMappingSuppressed(false);
  EXPECT_EQ(QORBrisolLevel::InstanceTypeMappingSuppressed(), 0);
}

TEST(PlatformTypeNames, DefaultTableAndChanges)
{
  QORPLMTarvikHardCoding& t = QORPLMTarvikHardCoding::get();
  // The table is shared and other tests change it, so this one starts from the two default entries
  // and puts them back at the end.
  t.ResetToDefault();
  EXPECT_EQ(t.Size(), 2);
  const QORUnicodeString* to = t.LookupTypeName("ProductsAlias");
  ASSERT_NE(to, nullptr);
  EXPECT_EQ(*to, QORUnicodeString("Products"));
  ASSERT_NE(t.LookupTypeName("DocumentAlias"), nullptr);
  EXPECT_EQ(*t.LookupTypeName("DocumentAlias"), QORUnicodeString("Document"));
  EXPECT_EQ(t.LookupTypeName("Products"), nullptr) << "looked up by the first string only";
  EXPECT_EQ(t.LookupTypeName("productsalias"), nullptr);
  EXPECT_EQ(t.LookupTypeName(""), nullptr);

  // Two of the three calls add a name and one replaces the entry of ProductsAlias, which takes the
  // size from 2 to 4. The empty text is a name like any other: its lookup above gave null only
  // because it had no entry.
  t.SetTypeName("Zeta", "Alpha");
  t.SetTypeName("ProductsAlias", "Other");
  t.SetTypeName("", "FromEmpty");
  EXPECT_EQ(t.Size(), 4);
  EXPECT_EQ(*t.LookupTypeName("ProductsAlias"), QORUnicodeString("Other"));
  EXPECT_EQ(*t.LookupTypeName("Zeta"), QORUnicodeString("Alpha"));
  EXPECT_EQ(*t.LookupTypeName(""), QORUnicodeString("FromEmpty"));
  // Callers hold a plain pointer, so the replaced string has to stay alive and unchanged after the
  // table has moved on to Other.
  EXPECT_EQ(*to, QORUnicodeString("Products")) << "an earlier answer stays readable";

  t.Clear();
  EXPECT_EQ(t.Size(), 0);
  EXPECT_EQ(t.LookupTypeName("ProductsAlias"), nullptr);
  t.ResetToDefault();
  EXPECT_EQ(*t.LookupTypeName("ProductsAlias"), QORUnicodeString("Products"));
}

TEST(PlatformTypeNames, SetTypeNamesIsOneChangeWhereTheLastEntryWins)
{
  QORPLMTarvikHardCoding& t = QORPLMTarvikHardCoding::get();
  t.ResetToDefault();
  const QORUnicodeString* before = t.LookupTypeName("DocumentAlias");
  // Beta comes twice, so these five entries have four names, and ProductsAlias is already in the
  // table. That leaves three new names: 2 + 3 + 3000 = 3005 entries.
  std::vector<std::pair<std::string, std::string>> entries = {
    {"Beta", "B1"}, {"ProductsAlias", "Changed"}, {"Alpha", "A"}, {"Beta", "B2"}, {"", "Empty"}};
  for (int i = 0; i < 3000; ++i)
    entries.emplace_back("Many" + std::to_string(i), "M" + std::to_string(i));
  t.SetTypeNames(entries);
  EXPECT_EQ(t.Size(), 2 + 3 + 3000);
  EXPECT_EQ(*t.LookupTypeName("Beta"), QORUnicodeString("B2")) << "a later entry for the same name wins";
  EXPECT_EQ(*t.LookupTypeName("ProductsAlias"), QORUnicodeString("Changed")) << "the entries replace the table's";
  EXPECT_EQ(*t.LookupTypeName("DocumentAlias"), QORUnicodeString("Document")) << "the others stay";
  EXPECT_EQ(*t.LookupTypeName(""), QORUnicodeString("Empty"));
  EXPECT_EQ(*t.LookupTypeName("Many2999"), QORUnicodeString("M2999"));
  EXPECT_EQ(*before, QORUnicodeString("Document")) << "an earlier answer stays readable";
  // An empty batch changes nothing; in particular it does not empty the table, which is what Clear
  // does.
  t.SetTypeNames({});
  EXPECT_EQ(t.Size(), 2 + 3 + 3000);
  t.ResetToDefault();
}

TEST(PlatformTypeNames, ReadersRunWhileTheTableChanges)
{
  QORPLMTarvikHardCoding& t = QORPLMTarvikHardCoding::get();
  t.ResetToDefault();
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r)
    readers.emplace_back([&] {
      while (!stop.load())
      {
        // The text is read after the lookup has returned, when the writer may already have changed
        // the table. The entry for this name is not touched during the run, so a null or another
        // text means that a reader was disturbed by a change elsewhere in the table.
        const QORUnicodeString* p = t.LookupTypeName("ProductsAlias");
        if (!p || *p != QORUnicodeString("Products"))
          bad.fetch_add(1);
      }
    });
  // Each pass adds another name, so the table grows 200 times while the readers run.
  for (int i = 0; i < 200; ++i)
    t.SetTypeName("Extra" + std::to_string(i), "Value");
  // The readers loop until this is set, so it must come before the joins or they would never
  // return. The joins in turn must finish before stop and bad go out of scope.
  stop.store(true);
  for (auto& th : readers)
    th.join();
  EXPECT_EQ(bad.load(), 0);
  t.ResetToDefault();
}

TEST(PlatformSyncTexts, AttributeNameSyntax)
{
  // ext and attr run in parallel: an entry of ext is the text before the '.', or empty if there is
  // none. The empty text is valid and gives no entries, but an empty entry, an empty half or a
  // second '.' fails the whole text. A backslash is no escape here, unlike in values, so A\;B
  // fails.
  struct Case
  {
    const char* names;
    HRESULT hr;
    std::vector<std::string> ext, attr;
  } cases[] = {
    {"", S_OK, {}, {}},
    {"Name", S_OK, {""}, {"Name"}},
    {"Name;Ext1.Weight;Ext1.Color", S_OK, {"", "Ext1", "Ext1"}, {"Name", "Weight", "Color"}},
    {"E.a;F.b;c", S_OK, {"E", "F", ""}, {"a", "b", "c"}},
    {" sp ace ", S_OK, {""}, {" sp ace "}}, // no trimming
    {";", E_FAIL, {}, {}},
    {"Name;", E_FAIL, {}, {}},
    {";Name", E_FAIL, {}, {}},
    {"A;;B", E_FAIL, {}, {}},
    {".Weight", E_FAIL, {}, {}},
    {"Ext.", E_FAIL, {}, {}},
    {"Ext.Sub.Attr", E_FAIL, {}, {}},
    {"A\\;B", E_FAIL, {}, {}},
  };
  for (const Case& c : cases)
  {
    QORListValQORUnicodeString ext, attr;
    // Old entries must go on success and on failure alike. A failing text leaves both lists empty
    // even if its first entry was good, as in "Name;".
    ext.Append(QORUnicodeString("stale"));
    attr.Append(QORUnicodeString("stale"));
    EXPECT_EQ(QORPLMQLMarshallingFactory::ParseAttributeName(QORUnicodeString(c.names), ext, attr), c.hr) << c.names;
    EXPECT_EQ(Texts(ext), c.ext) << c.names;
    EXPECT_EQ(Texts(attr), c.attr) << c.names;

    // The in-place form splits the same way.
    std::string_view extViews[8], attrViews[8];
    // Starting at -1 makes it show if a failing parse leaves the count unset.
    int count = -1;
    EXPECT_EQ(QORPLMQLMarshallingFactory::ParseAttributeName(std::string_view(c.names), extViews, attrViews, 8, count),
              c.hr)
      << c.names;
    ASSERT_EQ(count, static_cast<int>(c.attr.size())) << c.names;
    for (int i = 0; i < count; ++i)
    {
      EXPECT_EQ(extViews[i], c.ext[static_cast<size_t>(i)]) << c.names;
      EXPECT_EQ(attrViews[i], c.attr[static_cast<size_t>(i)]) << c.names;
    }
  }
}

TEST(PlatformSyncTexts, InPlaceFormsReportEntriesBeyondTheirRoom)
{
  std::string_view ext[2], attr[2], values[2];
  int count = 0;
  // Three entries meet room for two: S_FALSE says that the arrays were too small, count gives the
  // number needed, and the entries that fit are filled in.
  EXPECT_EQ(QORPLMQLMarshallingFactory::ParseAttributeName(std::string_view("a;E.b;c"), ext, attr, 2, count), S_FALSE);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(attr[1], "b");
  // The bad entry .c lies beyond the room, yet it still has to be checked: E_FAIL takes precedence
  // over S_FALSE, and count falls to 0.
  EXPECT_EQ(QORPLMQLMarshallingFactory::ParseAttributeName(std::string_view("a;E.b;.c"), ext, attr, 2, count), E_FAIL);
  EXPECT_EQ(count, 0);
  std::string unescaped;
  // The second text is x\;;y;z, whose first value is "x;". Those two characters are not side by
  // side in the text, so no view of the input can show them; unescaped gives such values a place,
  // and has to outlive the views.
  for (const char* text : {"x;y;z", "x\\;;y;z"})
  {
    EXPECT_EQ(QORPLMQLMarshallingFactory::ParseAttributeValue(std::string_view(text), unescaped, values, 2, count),
              S_FALSE)
      << text;
    EXPECT_EQ(count, 3) << text;
    EXPECT_EQ(values[1], "y") << text;
  }
}

TEST(PlatformSyncTexts, ValueSyntaxWithEscapes)
{
  // A text with n unescaped separators has n + 1 values, so the empty text gives one empty value,
  // whereas as an attribute name it gives none. A backslash may stand only before ';' or another
  // backslash: b\;c is read as b;c, while a\b and a lone backslash at the end fail.
  struct Case
  {
    const char* text;
    HRESULT hr;
    std::vector<std::string> values;
  } cases[] = {
    {"a;b\\;c;d", S_OK, {"a", "b;c", "d"}},
    {"", S_OK, {""}},
    {";", S_OK, {"", ""}},
    {"x;", S_OK, {"x", ""}},
    {"\\\\", S_OK, {"\\"}},
    {"\\\\;\\;", S_OK, {"\\", ";"}},
    {"1.5;E.x", S_OK, {"1.5", "E.x"}}, // '.' means nothing in values
    {"abc\\", E_FAIL, {}},
    {"a\\b", E_FAIL, {}},
    {"\\", E_FAIL, {}},
  };
  for (const Case& c : cases)
  {
    QORListValQORUnicodeString values;
    values.Append(QORUnicodeString("stale"));
    EXPECT_EQ(QORPLMQLMarshallingFactory::ParseAttributeValue(QORUnicodeString(c.text), values), c.hr) << c.text;
    EXPECT_EQ(Texts(values), c.values) << c.text;

    std::string_view views[8];
    // The buffer starts with old content, which must not turn up in the values.
    std::string unescaped = "stale";
    int count = -1;
    EXPECT_EQ(QORPLMQLMarshallingFactory::ParseAttributeValue(std::string_view(c.text), unescaped, views, 8, count), c.hr)
      << c.text;
    ASSERT_EQ(count, static_cast<int>(c.values.size())) << c.text;
    for (int i = 0; i < count; ++i)
      EXPECT_EQ(views[i], c.values[static_cast<size_t>(i)]) << c.text;
  }
}

TEST(PlatformBase64, RfcVectorsWithAndWithoutPadding)
{
  struct Case
  {
    const char* plain;
    const char* encoded;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases)
  {
    std::string plain = c.plain;
    QORBinary expected(plain.size(), plain.data());
    EXPECT_EQ(QORPLMBase64Converter::QORBinaryToBase64String(expected), QORUnicodeString(c.encoded)) << c.plain;
    QORBinary out;
    EXPECT_EQ(QORPLMBase64Converter::Base64StringToQORBinary(QORUnicodeString(c.encoded), out), S_OK) << c.encoded;
    EXPECT_TRUE(out == expected) << c.encoded;
    std::string unpadded = c.encoded;
    // For the empty text find_last_not_of returns npos, and npos + 1 wraps to 0, so the erase
    // works there as well. Zg== becomes Zg, which must decode to the same single byte.
    unpadded.erase(unpadded.find_last_not_of('=') + 1);
    QORBinary out2;
    EXPECT_EQ(QORPLMBase64Converter::Base64StringToQORBinary(QORUnicodeString(unpadded.c_str()), out2), S_OK) << unpadded;
    EXPECT_TRUE(out2 == expected) << unpadded;
  }
  // All byte values, both alphabets' last digits.
  std::vector<unsigned char> all(256);
  // 256 is one more than a multiple of 3, so the encoded text also ends in a short group with
  // padding.
  for (int i = 0; i < 256; ++i)
    all[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
  QORBinary bytes(all.size(), all.data());
  QORUnicodeString text = QORPLMBase64Converter::QORBinaryToBase64String(bytes);
  QORBinary back;
  EXPECT_EQ(QORPLMBase64Converter::Base64StringToQORBinary(text, back), S_OK);
  EXPECT_TRUE(back == bytes);
  QORBinary plusSlash;
  // The digits stand for 62, 63 and 60, in bits 111110 111111 111100. The first 16 bits give FB
  // FF, and the two zero bits left over are dropped.
  EXPECT_EQ(QORPLMBase64Converter::Base64StringToQORBinary(QORUnicodeString("+/8="), plusSlash), S_OK);
  ASSERT_EQ(plusSlash.GetSize(), 2u);
  EXPECT_EQ(plusSlash.GetData()[0], 0xFB);
  EXPECT_EQ(plusSlash.GetData()[1], 0xFF);
}

TEST(PlatformBase64, MalformedTextGivesEmptyBuffer)
{
  // Padding may be left out altogether, but if present it must be complete and at the very end:
  // Zg= and Zg=== fail, as does the joined Zg==Zg==. A single digit left over, as in Zm9vY,
  // carries 6 bits, too few for a byte. White space and the - and _ of the URL alphabet are
  // refused.
  const char* malformed[] = {"Z",    "Zm9vY",  "Zg=",     "Zg===",   "=",        "==",    "Zm9v====",
                             "Zm=9", "Zm 9v",  "Zm9v\n",  "Zm-_",    "Zm9vYg=a", "Zg==Zg==", "é"};
  for (const char* text : malformed)
  {
    // Filled beforehand to show that a failure empties the buffer, leaving neither old nor
    // half-decoded bytes.
    QORBinary out(3, "abc");
    EXPECT_EQ(QORPLMBase64Converter::Base64StringToQORBinary(QORUnicodeString(text), out), E_FAIL) << text;
    EXPECT_TRUE(out.IsEmpty()) << text;
  }
}

TEST(PlatformBase64, BadDigitAnywhereAndBuffersBeyondTheirOwnRoom)
{
  // 30 bytes (more than a buffer holds in itself) and a bad digit in each place of the text:
  // in a whole group, in a last group of two or of three digits.
  const std::string plain = "0123456789abcdefghijklmnopqrst";
  // 30 bytes are ten groups of 3, so the text has 40 digits and no padding. The loop over its
  // places therefore covers whole groups only; the tails after it cover the short last groups.
  const std::string text = QORPLMBase64Converter::QORBinaryToBase64String(QORBinary(plain.size(), plain.data())).Std();
  const std::string former(40, 'x'); // a former content in a block of its own
  QORBinary out(former.size(), former.data());
  ASSERT_EQ(QORPLMBase64Converter::Base64TextToQORBinary(text, out), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()), plain);
  for (size_t at = 0; at < text.size(); ++at)
  {
    std::string bad = text;
    bad[at] = '*';
    QORBinary got(former.size(), former.data());
    EXPECT_EQ(QORPLMBase64Converter::Base64TextToQORBinary(bad, got), E_FAIL) << bad;
    EXPECT_TRUE(got.IsEmpty()) << bad;
  }
  // Zm9v is a good whole group. What follows it is a last group of two or three digits, with the
  // bad one either first or last.
  for (const char* tail : {"Zm9vY*", "Zm9vYm*", "Zm9v*g", "Zm9v*mE"})
  {
    QORBinary got;
    EXPECT_EQ(QORPLMBase64Converter::Base64TextToQORBinary(tail, got), E_FAIL) << tail;
    EXPECT_TRUE(got.IsEmpty()) << tail;
  }
}

// Buffers on either side of the room they hold in themselves, copied, moved and assigned
// into one another.
TEST(PlatformBinary, ValueSemanticsAcrossTheInlineRoom)
{
  const size_t room = QORBinary::InlineCapacity;
  // The sizes around InlineCapacity switch between bytes held in the object and a block of its
  // own. The loops below try each pair in both orders, so assignments go from either kind of
  // storage to the other.
  const size_t sizes[] = {0, 1, room - 1, room, room + 1, 100};
  // The seeds 1 and 2 make the two contents differ at every index, so buffers of the same size
  // still compare unequal; only two empty ones are equal.
  auto bytesOf = [](size_t iSize, int iSeed) {
    std::vector<unsigned char> v(iSize);
    for (size_t i = 0; i < iSize; ++i)
      v[i] = static_cast<unsigned char>(iSeed + 7 * i);
    return v;
  };
  auto same = [](const QORBinary& iBinary, const std::vector<unsigned char>& iBytes) {
    // The comparison is skipped for empty contents, as data() of an empty vector may be null and
    // memcmp must not be given that.
    return iBinary.GetSize() == iBytes.size() &&
           (iBytes.empty() || std::memcmp(iBinary.GetData(), iBytes.data(), iBytes.size()) == 0);
  };
  for (size_t a : sizes)
    for (size_t b : sizes)
    {
      SCOPED_TRACE(::testing::Message() << a << " and " << b << " bytes");
      const std::vector<unsigned char> va = bytesOf(a, 1), vb = bytesOf(b, 2);
      const QORBinary x(va.size(), va.data());
      QORBinary y(vb.size(), vb.data());
      EXPECT_TRUE(same(x, va));
      EXPECT_EQ(x == y, a == 0 && b == 0);
      QORBinary copy(x);
      EXPECT_TRUE(copy == x);
      y = x;
      EXPECT_TRUE(same(y, va));
      QORBinary moved(std::move(y));
      EXPECT_TRUE(same(moved, va));
      // A moved-from buffer must be empty, not merely valid, whether its bytes were in the object
      // or in a block.
      EXPECT_TRUE(y.IsEmpty());
      QORBinary target(vb.size(), vb.data());
      target = std::move(moved);
      EXPECT_TRUE(same(target, va));
      EXPECT_TRUE(moved.IsEmpty());
      // From its own bytes: the new content is made before the old one goes.
      if (a > 0)
      {
        // Source and target overlap here, shifted by one byte. With a equal to 1 the length is 0
        // and the result is empty.
        target.Assign(target.GetData() + 1, a - 1);
        EXPECT_TRUE(same(target, std::vector<unsigned char>(va.begin() + 1, va.end())));
      }
      QORBinary& self = copy;
      copy = self;
      EXPECT_TRUE(same(copy, va));
      // The pointer is the place to write the b bytes of new content, and it must not be null even
      // when b is 0. What the buffer held before is not relied on, because all b bytes are then
      // written.
      unsigned char* room2 = copy.TryResize(b);
      ASSERT_NE(room2, nullptr);
      EXPECT_EQ(copy.GetSize(), b);
      if (b)
        std::memcpy(room2, vb.data(), b);
      EXPECT_TRUE(same(copy, vb));
    }
}

TEST(PlatformHex, UuidToTextAndBack)
{
  unsigned char b[16];
  // The bytes fall by 15 from F0 to 0F, so all sixteen differ, and a swap of bytes or of the two
  // halves of a byte would show in the text.
  for (int i = 0; i < 16; ++i)
    b[i] = static_cast<unsigned char>(0xF0 - i * 15);
  QORUuid u(b);
  EXPECT_EQ(QORPLMToolbox::Convert(u), QORUnicodeString("F0E1D2C3B4A5968778695A4B3C2D1E0F"));
  EXPECT_EQ(QORPLMToolbox::Convert(QORUuid()), QORUnicodeString("00000000000000000000000000000000"));

  char text[40];
  // Room for 31 characters or a null buffer gives -1, while 32 is enough, so no room for an end
  // mark is asked for. That is why the length is passed along when the text is read back.
  EXPECT_EQ(QOROmx::UuidToHex(u, text, 31, 0), -1);
  EXPECT_EQ(QOROmx::UuidToHex(u, nullptr, 32, 0), -1);
  ASSERT_EQ(QOROmx::UuidToHex(u, text, 32, 0), 32);
  QORUuid back;
  EXPECT_EQ(QOROmx::HexToUuid(text, 32, back, 0), S_OK);
  EXPECT_TRUE(back == u);
  EXPECT_EQ(QOROmx::HexToUuid("f0e1d2c3b4a5968778695a4b3c2d1e0f", 32, back, 0), S_OK) << "either case";
  EXPECT_TRUE(back == u);

  unsigned char bin[] = {0x00, 0x01, 0xAB, 0xFF};
  EXPECT_EQ(QORPLMxDataSetStreamUnstreamToolbox::GetHexaName(QORBinary(4, bin)), QORUnicodeString("0001ABFF"));
  EXPECT_EQ(QORPLMxDataSetStreamUnstreamToolbox::GetHexaName(QORBinary()), QORUnicodeString(""));
}

// Every byte value at every one of the 32 places: only a digit of either case is taken, with
// its value, and the digits before any other byte are kept (the 32 digits are decoded at once,
// so each place of both halves is checked).
TEST(PlatformHex, HexToUuidTakesEveryDigitAndNoOtherByteAtEveryPlace)
{
  // Gives the expected value of a digit without calling the conversion under test, and -1 for any
  // other byte.
  auto value = [](int c) {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  // Letters are lower case in the first half and upper case in the second, so both cases are
  // converted in each round.
  const std::string digits = "0123456789abcdefFEDCBA9876543210";
  for (int place = 0; place < 32; ++place)
    for (int byte = 0; byte < 256; ++byte)
    {
      std::string text = digits;
      text[static_cast<size_t>(place)] = static_cast<char>(byte);
      unsigned char expected[16] = {0};
      // A digit leaves all 32 in force; another byte keeps just the digits before it. A comma at
      // place 3 keeps 012, which gives the bytes 01 and 20 and then zeros.
      const int kept = value(byte) >= 0 ? 32 : place;
      // An even place is the high half of its byte and an odd one the low half, hence the shift by
      // 4 or 0.
      for (int k = 0; k < kept; ++k)
        expected[k / 2] = static_cast<unsigned char>(expected[k / 2] | value(static_cast<unsigned char>(text[k]))
                                                                          << (k % 2 ? 0 : 4));
      QORUuid u;
      ASSERT_EQ(QOROmx::HexToUuid(text.data(), 32, u, 0), kept == 32 ? S_OK : E_FAIL) << place << " " << byte;
      ASSERT_EQ(std::memcmp(u.Bytes(), expected, 16), 0) << place << " " << byte;
    }
}

TEST(PlatformHex, HexToUuidNeverReadsBeyondItsLength)
{
  const std::string digits = "0123456789ABCDEF0123456789ABCDEF";
  for (int len : {0, 1, 15, 16, 31, 32})
  {
    // Exactly len bytes on the heap, no end mark: an overread is caught by the sanitizer.
    std::unique_ptr<char[]> text(new char[static_cast<size_t>(len > 0 ? len : 1)]);
    std::memcpy(text.get(), digits.data(), static_cast<size_t>(len));
    QORUuid u;
    HRESULT hr = QOROmx::HexToUuid(text.get(), len, u, 0);
    EXPECT_EQ(hr, len == 32 ? S_OK : E_FAIL) << len;
    // Sixteen digits fill the first 8 bytes, 01 to EF. The call reports failure because 16 digits
    // are missing, but what was read is kept.
    if (len == 16)
    {
      unsigned char got[16];
      u.get(got);
      EXPECT_EQ(got[0], 0x01);
      EXPECT_EQ(got[7], 0xEF);
      EXPECT_EQ(got[8], 0x00) << "the rest stays zero";
    }
  }
  // The digits before the first other byte are kept, an odd last one as a high half.
  struct Partial
  {
    const char* text;
    unsigned char first;
    unsigned char second;
  };
  // "A,BC" stops after one digit, so A becomes the high half of A0, and the digits after the comma
  // are not taken up again.
  for (const Partial& c : {Partial{"ABC,", 0xAB, 0xC0}, Partial{"AB,C", 0xAB, 0x00}, Partial{"A,BC", 0xA0, 0x00},
                           Partial{"abC", 0xAB, 0xC0}})
  {
    QORUuid partial;
    EXPECT_EQ(QOROmx::HexToUuid(c.text, static_cast<int>(std::strlen(c.text)), partial, 0), E_FAIL) << c.text;
    unsigned char got[16];
    partial.get(got);
    EXPECT_EQ(got[0], c.first) << c.text;
    EXPECT_EQ(got[1], c.second) << c.text;
    EXPECT_EQ(got[2], 0x00) << c.text;
  }
  QORUuid u;
  EXPECT_EQ(QOROmx::HexToUuid(nullptr, 32, u, 0), E_FAIL);
  EXPECT_EQ(QOROmx::HexToUuid("0123456789ABCDEF0123456789ABCDEX", 32, u, 0), E_FAIL);
  // The call before this one left 31 digits in u, by the rule checked above. The null identifier
  // below therefore shows that a negative length still clears the output before failing.
  EXPECT_EQ(QOROmx::HexToUuid("0123456789ABCDEF0123456789ABCDEF", -4, u, 0), E_FAIL);
  EXPECT_TRUE(u.IsNull());
}

TEST(PlatformNumbers, Omxatoint64)
{
  // A failing text may still deliver a number: 12a fails but yields the 12 read before the letter.
  // The digits of INT64_MIN, taken without their sign, exceed INT64_MAX, so reading them as a
  // positive number and negating it afterwards would overflow.
  struct Case
  {
    const char* text;
    HRESULT hr;
    int64_t value;
  } cases[] = {
    {"0", S_OK, 0},
    {"-42", S_OK, -42},
    {"+7", S_OK, 7},
    {"9223372036854775807", S_OK, INT64_MAX},
    {"-9223372036854775808", S_OK, INT64_MIN},
    {"9223372036854775808", E_FAIL, 0},
    {"", E_FAIL, 0},
    {"-", E_FAIL, 0},
    {"12a", E_FAIL, 12},
    {" 1", E_FAIL, 0},
  };
  for (const Case& c : cases)
  {
    int64_t v = 0;
    EXPECT_EQ(omxatoint64(c.text, v), c.hr) << c.text;
    // For the other failing texts the table holds 0, which means that the result is left open and
    // is not compared.
    if (c.hr == S_OK || c.value != 0)
    {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  int64_t v = 0;
  EXPECT_EQ(omxatoint64(nullptr, v), E_FAIL);
}
