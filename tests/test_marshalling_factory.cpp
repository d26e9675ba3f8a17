// Identifier marshalling: the classification rule, the identifier's fixed parts and the
// process-wide set of types that are both entity and relation.
#include "QORPLMTCLMarshallingFactory_TS.h"

#include "QORPLMID_TS.h"
#include "QORPLMPlatformServices.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

// Forwards to two underscore-prefixed static functions of the factory, so the tests can question
// the set of names directly as well as through GetPLMIDFromTCL.
struct QORPLMTCLMarshallingFactoryTestAccess
{
  // Turns the plain text into a key string first, the form the set is asked with. The tests rely
  // on exactly 1 for a name in the set and 0 for any other.
  static unsigned char IsBothEntityAndRelation(const char* iName)
  {
    return QORPLMTCLMarshallingFactory_TS::_IsBothEntityAndRelation(QOROmxKeyString::put(iName));
  }
  // Reports the published set, null as long as none is in use, and how many sets were built and
  // thrown away. RaceOnFirstUse reads it before and after its threads run.
  static void State(const void*& oPublished, int& oBuilt, int& oDiscarded)
  {
    QORPLMTCLMarshallingFactory_TS::_GetTypeNameSetState(oPublished, oBuilt, oDiscarded);
  }
};

namespace
{
using Access = QORPLMTCLMarshallingFactoryTestAccess;

// RaceOnFirstUse sizes its expected answers from this array, so a name added here is checked there
// too.
const char* const k_bothNames[] = {
  "Products", "Simulation Activity", "Simulation Job", "Image Holder", "IPLMSampleClassRelation", "Member List",
  "Simulation Attribute Group", "Image", "Simulation Category", "Simulation Connector", "Simulation Template",
  "Viewable", "Marketing Preference", "Boolean Compatibility Rule", "Product Configuration",
  "Simulation Host Group", "Simulation Template View", "OntoDataRange",
};

// Fills the sixteen bytes with consecutive values: MakeUuid(1) holds 1 to 16, MakeUuid(2) holds 2
// to 17. Different arguments therefore give different UUIDs, and a mix-up of the three identifier
// parts shows.
QORUuid MakeUuid(unsigned char iFirst)
{
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i)
    bytes[i] = static_cast<unsigned char>(iFirst + i);
  return QORUuid(bytes);
}

// Leaves the platform switch off after each test.
class MarshallingFactory : public ::testing::Test
{
protected:
  // The switch is static state, so a value left on would change what later tests get for
  // classification 2. TearDown also runs when an ASSERT ends a test early.
  void TearDown() override { QORBrisolLevel::SetInstanceTypeMappingSuppressed(false); }

  // Returns the classification that the factory stored, which may differ from the one passed in.
  // The checks are EXPECT because the ASSERT macros cannot be used in a function that returns a
  // value. Simple identifiers are counted from 1.
  static QORPLMTypeId_Classification Classify(int iClassification, const char* iType)
  {
    QORPLMID_TS id;
    EXPECT_EQ(S_OK, QORPLMTCLMarshallingFactory_TS::GetPLMIDFromTCL(
                      MakeUuid(1), MakeUuid(2), MakeUuid(3), iType,
                      static_cast<QORPLMTypeId_Classification>(iClassification), id));
    EXPECT_EQ(1, id.GetNbSimpleIds());
    return id.GetSimpleId(1).GetClassification();
  }
};

TEST_F(MarshallingFactory, ClassificationRule)
{
  // The rule these rows pin down: 1 stays 1 whatever the type. 2 stays 2 if the type is in the set
  // or the switch is on, and otherwise becomes 7, so "Part" gives 7 with the switch off and 2 with
  // it on. Every other input tried, below, between or above these, gives 7.
  struct Case
  {
    int classification;
    const char* type;
    bool suppressed;
    int expected;
  } cases[] = {
    {2, "Products", false, 2},     {2, "Products", true, 2},
    {2, "Part", false, 7},         {2, "Part", true, 2},
    {1, "Products", false, 1},     {1, "Part", false, 1},      {1, "Part", true, 1},
    {0, "Products", false, 7},     {0, "Products", true, 7},
    {5, "Products", false, 7},     {5, "Part", true, 7},
    {7, "Products", false, 7},     {-1, "Products", false, 7}, {1000, "Part", true, 7},
  };
  for (const Case& c : cases)
  {
    // Set for each row, false included, because the value stays in force until the next call and
    // would carry over from the row before.
    QORBrisolLevel::SetInstanceTypeMappingSuppressed(c.suppressed);
    EXPECT_EQ(c.expected, Classify(c.classification, c.type))
      << "classification " << c.classification << " type " << c.type << " suppressed " << c.suppressed;
  }
}

TEST_F(MarshallingFactory, EveryNameOfTheTableKeepsAConnection)
{
  for (const char* name : k_bothNames)
  {
    EXPECT_EQ(1, Access::IsBothEntityAndRelation(name)) << name;
    // The switch is off here, so 2 survives only through the set. This ties the factory's result
    // to the answer checked just above.
    EXPECT_EQ(2, Classify(2, name)) << name;
  }
}

TEST_F(MarshallingFactory, TypeNamesAreMatchedExactly)
{
  // Each entry differs from a real name by case, by a blank or tab at an end or doubled inside, or
  // by a missing or added character. Trimming, case folding or prefix matching would let one of
  // them through.
  const char* const nearMisses[] = {
    "products", "PRODUCTS", "Products ", " Products", "Product", "Productss",
    "Simulation Template View ", "simulation job", "Simulation  Job", "OntoDataRange\t",
    "Image Holder2", "Imag",
  };
  for (const char* name : nearMisses)
  {
    EXPECT_EQ(0, Access::IsBothEntityAndRelation(name)) << '"' << name << '"';
    EXPECT_EQ(7, Classify(2, name)) << '"' << name << '"';
  }
  // Only the set is asked: the factory refuses an empty type name, so Classify would fail its own
  // checks.
  EXPECT_EQ(0, Access::IsBothEntityAndRelation(""));
}

TEST_F(MarshallingFactory, IdentifierCarriesStoreFlagUuidsAndType)
{
  // The non-null UUIDs within a row differ, so two exchanged parts are noticed. The rows also
  // cover a null second UUID beside set ones, and all three null.
  struct Case
  {
    int classification;
    const char* type;
    QORUuid physical, second, third;
  } cases[] = {
    {1, "Part", MakeUuid(1), MakeUuid(2), MakeUuid(3)},
    {2, "Products", MakeUuid(9), QORUuid(), MakeUuid(4)},
    {0, "A type name longer than the inline room of a key", QORUuid(), QORUuid(), QORUuid()},
  };
  for (const Case& c : cases)
  {
    QORPLMID_TS id;
    ASSERT_EQ(S_OK, QORPLMTCLMarshallingFactory_TS::GetPLMIDFromTCL(
                      c.physical, c.second, c.third, c.type, static_cast<QORPLMTypeId_Classification>(c.classification),
                      id));
    ASSERT_EQ(1, id.GetNbSimpleIds());
    const QORPLMIDSimple_TS& simple = id.GetSimpleId(1);
    // The store name and the flag are not arguments of the call, so the same values are expected
    // for every row.
    EXPECT_EQ(std::string("PLM1"), simple.GetStoreName().asCUS());
    EXPECT_EQ(1, simple.GetFlag());
    EXPECT_TRUE(simple.GetPhysicalId() == c.physical);
    EXPECT_TRUE(simple.GetSecondId() == c.second);
    EXPECT_TRUE(simple.GetThirdId() == c.third);
    EXPECT_EQ(std::string(c.type), simple.GetTypeName().asCUS());
  }
}

TEST_F(MarshallingFactory, NullUuidsStillGiveAnIdentifier)
{
  // Callers compare with the null identifier themselves: an identifier with null UUIDs holds
  // one simple identifier and is not the null identifier.
  QORPLMID_TS id;
  ASSERT_EQ(S_OK, QORPLMTCLMarshallingFactory_TS::GetPLMIDFromTCL(QORUuid(), QORUuid(), QORUuid(), "Part",
                                                                  QORPLMTypeId_BusinessObject, id));
  EXPECT_EQ(1, id.GetNbSimpleIds());
  EXPECT_TRUE(id.GetSimpleId(1).GetPhysicalId().IsNull());
  EXPECT_FALSE(id == QORPLMID_TS_Null);
}

// Whatever the output held before, it becomes the one simple identifier of the call.
TEST_F(MarshallingFactory, SuccessReplacesWhatTheOutputHeld)
{
  // One output that holds a single identifier and one that holds two, so that replacing is tried
  // on both forms.
  QORPLMID_TS single, complex;
  ASSERT_EQ(S_OK, QORPLMTCLMarshallingFactory_TS::GetPLMIDFromTCL(MakeUuid(7), MakeUuid(8), MakeUuid(9), "Old",
                                                                  QORPLMTypeId_Connection, single));
  QOROmxArray<QORPLMID_TS> parts;
  parts.Append(single);
  parts.Append(single);
  ASSERT_EQ(S_OK, complex.DefineComplex(parts));
  ASSERT_EQ(2, complex.GetNbSimpleIds());
  // Pointers make the calls write into the two objects themselves; a list of values would hold
  // copies.
  for (QORPLMID_TS* id : {&single, &complex})
  {
    ASSERT_EQ(S_OK, QORPLMTCLMarshallingFactory_TS::GetPLMIDFromTCL(MakeUuid(1), MakeUuid(2), MakeUuid(3), "New",
                                                                    QORPLMTypeId_BusinessObject, *id));
    ASSERT_EQ(1, id->GetNbSimpleIds());
    const QORPLMIDSimple_TS& s = id->GetSimpleId(1);
    EXPECT_TRUE(s.GetPhysicalId() == MakeUuid(1));
    EXPECT_TRUE(s.GetSecondId() == MakeUuid(2));
    EXPECT_TRUE(s.GetThirdId() == MakeUuid(3));
    EXPECT_EQ(std::string("New"), s.GetTypeName().asCUS());
    EXPECT_EQ(QORPLMTypeId_BusinessObject, s.GetClassification());
    EXPECT_EQ(std::string("PLM1"), s.GetStoreName().asCUS());
    EXPECT_EQ(1, s.GetFlag());
  }
  // The copies made of it before keep their own value.
  EXPECT_TRUE(parts.GetR(1).GetSimpleId(1).GetPhysicalId() == MakeUuid(7));
}

TEST_F(MarshallingFactory, EmptyTypeNameFailsAndLeavesTheOutputAlone)
{
  QORPLMID_TS before;
  ASSERT_EQ(S_OK, QORPLMTCLMarshallingFactory_TS::GetPLMIDFromTCL(MakeUuid(7), MakeUuid(8), MakeUuid(9), "Old",
                                                                  QORPLMTypeId_BusinessObject, before));
  // Four classifications with an empty and a null name give eight calls, and all must fail: no
  // classification excuses a missing name.
  for (int classification : {0, 1, 2, 7})
    for (const char* type : {"", static_cast<const char*>(nullptr)})
    {
      // A fresh copy for each pass, so a change made by one failing call cannot hide in or spoil
      // the next.
      QORPLMID_TS id = before;
      EXPECT_EQ(E_FAIL, QORPLMTCLMarshallingFactory_TS::GetPLMIDFromTCL(
                          MakeUuid(1), MakeUuid(2), MakeUuid(3), type,
                          static_cast<QORPLMTypeId_Classification>(classification), id));
      ASSERT_EQ(1, id.GetNbSimpleIds());
      EXPECT_TRUE(id.GetSimpleId(1).GetPhysicalId() == MakeUuid(7));
      EXPECT_EQ(std::string("Old"), id.GetSimpleId(1).GetTypeName().asCUS());
    }
}

TEST_F(MarshallingFactory, TheSwitchIsReadOnEveryCall)
{
  // The same name is asked three times with only the switch changing. A result remembered from the
  // first call would give 7 where 2 is expected.
  EXPECT_EQ(7, Classify(2, "Part"));
  QORBrisolLevel::SetInstanceTypeMappingSuppressed(true);
  EXPECT_EQ(2, Classify(2, "Part"));
  QORBrisolLevel::SetInstanceTypeMappingSuppressed(false);
  EXPECT_EQ(7, Classify(2, "Part"));
}

// Many threads meet the set for the first time at once. The race only happens in a process
// that has not used the set yet, so it runs in a fresh child process.
void RaceOnFirstUse()
{
  const void* published = nullptr;
  int built = 0, discarded = 0;
  // This must come before any other use of the factory in the process. The exit code tells which
  // check failed: 3 here, 4 and 5 for wrong answers, 6 for the count of sets.
  Access::State(published, built, discarded);
  if (published || built != 0)
    std::_Exit(3); // not a first use: the test would prove nothing

  constexpr int k_threads = 16;
  // Holds every thread until all sixteen have arrived, so that their first uses fall close
  // together.
  std::latch start(k_threads);
  // Sized before the threads start, and each thread touches only its own element, so no lock is
  // needed. The main thread reads them after the joins.
  std::vector<std::vector<int>> answers(k_threads);
  std::vector<std::thread> threads;
  for (int t = 0; t < k_threads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      // Half the threads start through the factory, half through the set itself.
      if (t % 2 == 0)
      {
        QORPLMID_TS id;
        QORPLMTCLMarshallingFactory_TS::GetPLMIDFromTCL(QORUuid(), QORUuid(), QORUuid(), "Image",
                                                        QORPLMTypeId_Connection, id);
        answers[t].push_back(id.GetSimpleId(1).GetClassification());
      }
      for (const char* name : k_bothNames)
        answers[t].push_back(Access::IsBothEntityAndRelation(name));
      answers[t].push_back(Access::IsBothEntityAndRelation("Part"));
      answers[t].push_back(Access::IsBothEntityAndRelation("products"));
    });
  for (std::thread& th : threads)
    th.join();

  // One 1 for each name of the table, then two 0s for "Part" and "products". Even-numbered threads
  // have an extra 2 in front, from the factory call with "Image", which is checked and removed
  // before comparing.
  std::vector<int> expected(std::size(k_bothNames), 1);
  expected.push_back(0);
  expected.push_back(0);
  for (int t = 0; t < k_threads; ++t)
  {
    std::vector<int> got = answers[t];
    if (t % 2 == 0)
    {
      if (got.empty() || got.front() != 2)
        std::_Exit(4);
      got.erase(got.begin());
    }
    if (got != expected)
      std::_Exit(5);
  }
  // How many sets the race builds depends on timing, so only the difference is fixed: with 3
  // built, 2 must have been discarded.
  Access::State(published, built, discarded);
  // Exactly one set survives: every other one built in the race was freed.
  if (!published || built < 1 || built - discarded != 1)
    std::_Exit(6);
  std::_Exit(0);
}

TEST(MarshallingFactoryFirstUse, ManyThreadsAgreeAndOneSetSurvives)
{
  // This style runs the test program anew for the child instead of only forking it. A plain fork
  // would inherit a set already built by earlier tests, and the child would end with 3.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RaceOnFirstUse(), ::testing::ExitedWithCode(0), "");
}
} // namespace
