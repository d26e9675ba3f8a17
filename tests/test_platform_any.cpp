// The variant: kinds, lists, copy-on-write sharing, conversions and maps.
#include "QORPlatform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{
QORUuid MakeUuid(unsigned char iFirst)
{
  unsigned char b[16];
  for (int i = 0; i < 16; ++i)
    b[i] = static_cast<unsigned char>(iFirst + i);
  return QORUuid(b);
}

class CountedObject : public QOROmxSharable
{
};
} // namespace

TEST(PlatformAny, KindsAndSizesOfSingleValues)
{
  QOROmxAny none;
  EXPECT_EQ(none.Kind(), omx_void);
  EXPECT_TRUE(none.IsVoid());
  EXPECT_EQ(none.Size(), 0);

  QOROmxAny number(42);
  EXPECT_EQ(number.Kind(), omx_int);
  EXPECT_EQ(number.Size(), 1);

  QOROmxAny flag = QOROmxAny::FromBool(true);
  EXPECT_EQ(flag.Kind(), omx_bool);

  QOROmxAny text("abc");
  EXPECT_EQ(text.Kind(), omx_string);
  EXPECT_EQ(text.Size(), 1);

  QOROmxAny uuid(MakeUuid(1));
  EXPECT_EQ(uuid.Kind(), omx_uuid);

  CountedObject* obj = new CountedObject();
  {
    QOROmxAny boxed(static_cast<IUnknown*>(obj));
    EXPECT_EQ(boxed.Kind(), omx_object);
    EXPECT_EQ(boxed.Size(), 1);
    EXPECT_EQ(static_cast<IUnknown*>(boxed), static_cast<IUnknown*>(obj));
    EXPECT_EQ(obj->GetRefCount(), 2u);
    QOROmxAny copy(boxed);
    EXPECT_EQ(obj->GetRefCount(), 3u);
  }
  EXPECT_EQ(obj->GetRefCount(), 1u);
  obj->Release();

  // Only objects convert to a pointer.
  EXPECT_EQ(static_cast<IUnknown*>(text), nullptr);
}

TEST(PlatformAny, ItemAccessOutOfRangeGivesEmptyVariant)
{
  QOROmxAny single(7);
  EXPECT_EQ(&single[1], &single);
  for (int i : {0, -1, 2})
    EXPECT_TRUE(single[i].IsVoid()) << i;

  QOROmxAny list;
  list.Append(QOROmxAny(1));
  list.Append(QOROmxAny(2));
  list.Append(QOROmxAny(3));
  EXPECT_TRUE(list.IsList());
  EXPECT_EQ(list.Size(), 3);
  EXPECT_EQ(list.Kind(), omx_int);
  int v = 0;
  EXPECT_EQ(list[3].GetInteger(v), S_OK);
  EXPECT_EQ(v, 3);
  for (int i : {0, -5, 4, 1000})
    EXPECT_TRUE(list[i].IsVoid()) << i;

  QOROmxAny none;
  EXPECT_TRUE(none[1].IsVoid());

  QOROmxAny emptyList;
  emptyList.BuildDefaultValue(omx_string, 1, omx_void);
  EXPECT_TRUE(emptyList.IsList());
  EXPECT_EQ(emptyList.Size(), 0);
  EXPECT_EQ(emptyList.Kind(), omx_string);
  EXPECT_TRUE(emptyList[1].IsVoid());
}

TEST(PlatformAny, AppendToSingleValueMakesList)
{
  QOROmxAny v("first");
  v.Append(QOROmxAny("second"));
  ASSERT_EQ(v.Size(), 2);
  EXPECT_EQ(v[1].TextView(), "first");
  EXPECT_EQ(v[2].TextView(), "second");

  // Appending an item of the list itself must not read freed storage while growing.
  for (int i = 0; i < 20; ++i)
    v.Append(v[1]);
  EXPECT_EQ(v.Size(), 22);
  EXPECT_EQ(v[22].TextView(), "first");
}

TEST(PlatformAny, ListKindComesFromItsFirstItem)
{
  QOROmxAny plain;
  plain.Append(QOROmxAny("t"));
  EXPECT_EQ(plain.Kind(), omx_string);

  QOROmxAny reserved;
  reserved.Reserve(4);
  EXPECT_TRUE(reserved.IsList());
  EXPECT_EQ(reserved.Size(), 0);
  reserved.Append(QOROmxAny(QORUuid()));
  EXPECT_EQ(reserved.Kind(), omx_uuid) << "reserving room does not fix the kind to void";

  QOROmxAny typed;
  typed.BuildDefaultValue(omx_string, 1, omx_void);
  typed.Append(QOROmxAny(3));
  EXPECT_EQ(typed.Kind(), omx_string) << "a list built with a kind keeps it";
}

// A list made at once equals the same list built by appending, takes the items over (the
// object's count does not move) and replaces what the variant held.
TEST(PlatformAny, ListMadeAtOnceEqualsTheAppendedOne)
{
  CountedObject* object = new CountedObject();
  QOROmxAny items[3];
  items[0].AdoptObject(object); // the creator's reference
  items[1] = 7;
  items[2].SetBoolean(true);
  QOROmxAny appended;
  for (const QOROmxAny& item : items)
    appended.Append(item);
  EXPECT_EQ(object->GetRefCount(), 2u);

  QOROmxAny made("held before");
  made.MakeList(items, 3);
  EXPECT_TRUE(made == appended);
  EXPECT_EQ(made.Kind(), omx_object);
  for (const QOROmxAny& item : items)
    EXPECT_TRUE(item.IsVoid());
  EXPECT_EQ(object->GetRefCount(), 2u);
  appended.Unset();
  EXPECT_EQ(object->GetRefCount(), 1u);

  made.MakeList(items, 0);
  EXPECT_TRUE(made.IsList());
  EXPECT_EQ(made.Size(), 0);
  made.Append(QOROmxAny("t"));
  EXPECT_EQ(made.Kind(), omx_string);
}

// Items made in their place: the same list as appending them, of the kind asked for whatever
// the items are, and none for a count of 0.
TEST(PlatformAny, ListMadeInPlaceEqualsTheAppendedOne)
{
  const std::string texts[] = {"short", std::string(40, 'L'), ""};
  QOROmxAny appended;
  appended.BuildDefaultValue(omx_string, 1, omx_void);
  for (const std::string& t : texts)
    appended.Append(QOROmxAny(std::string_view(t)));
  appended.Append(QOROmxAny(5));

  QOROmxAny made(7);
  int calls = 0;
  made.MakeListInPlace(omx_string, 4, [&](int k, QOROmxAny& oItem) {
    EXPECT_EQ(k, calls++);
    EXPECT_TRUE(oItem.IsVoid());
    if (k < 3)
      oItem.SetText(texts[k]);
    else
      oItem = 5;
  });
  EXPECT_TRUE(made == appended);
  EXPECT_EQ(made.Kind(), omx_string);

  made.MakeListInPlace(omx_int, 0, [&](int, QOROmxAny&) { ADD_FAILURE() << "no item to make"; });
  EXPECT_TRUE(made.IsList());
  EXPECT_EQ(made.Size(), 0);
  EXPECT_EQ(made.Kind(), omx_int);
}

TEST(PlatformAny, CopyIsNotChangedByWritesToTheOriginal)
{
  QOROmxAny original;
  original.Append(QOROmxAny("a text long enough to live outside the variant"));
  original.Append(QOROmxAny(2));
  QOROmxAny copy(original);
  QOROmxAny assigned;
  assigned = original;

  original.Append(QOROmxAny(3));
  EXPECT_EQ(original.Size(), 3);
  EXPECT_EQ(copy.Size(), 2);
  EXPECT_EQ(assigned.Size(), 2);

  // And the other way round: writing to the copy leaves the original alone.
  copy.Append(QOROmxAny(9));
  copy.Append(QOROmxAny(10));
  EXPECT_EQ(original.Size(), 3);
  int v = 0;
  original[3].GetInteger(v);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(copy[1].TextView(), "a text long enough to live outside the variant");

  // Nested lists: the inner list of a copy is shared, not aliased.
  QOROmxAny inner;
  inner.Append(QOROmxAny(1));
  QOROmxAny outer;
  outer.Append(inner);
  inner.Append(QOROmxAny(2));
  EXPECT_EQ(outer[1].Size(), 1);
}

TEST(PlatformAny, CopiesReadOnManyThreads)
{
  QOROmxAny shared;
  for (int i = 0; i < 50; ++i)
    shared.Append(QOROmxAny(std::string(40, static_cast<char>('a' + i % 26))));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&shared] {
      for (int k = 0; k < 2000; ++k)
      {
        QOROmxAny local(shared);
        local.Append(QOROmxAny(k));
        if (local.Size() != 51 || local[1].TextView().size() != 40)
          std::abort();
      }
    });
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(shared.Size(), 50);
}

TEST(PlatformAny, TypedGettersFailOnOtherKinds)
{
  QORUuid u = MakeUuid(5);
  QOROmxAny values[] = {QOROmxAny(), QOROmxAny(3), QOROmxAny::FromBool(true), QOROmxAny("12"), QOROmxAny(u)};
  QOROmxAny list;
  list.Append(QOROmxAny(1));

  struct Expect
  {
    bool integer, boolean, uuid;
  } expect[] = {
    {false, false, false}, // void
    {true, true, false},   // int (numbers and flags convert into each other)
    {true, true, false},   // bool
    {false, false, false}, // text: no parsing
    {false, false, true},  // uuid
  };
  for (size_t i = 0; i < std::size(values); ++i)
  {
    int n = -77;
    unsigned char b = 77;
    QORUuid got;
    EXPECT_EQ(SUCCEEDED(values[i].GetInteger(n)), expect[i].integer) << i;
    EXPECT_EQ(SUCCEEDED(values[i].GetBoolean(b)), expect[i].boolean) << i;
    EXPECT_EQ(SUCCEEDED(values[i].GetUuid(got)), expect[i].uuid) << i;
    if (!expect[i].integer)
    {
      EXPECT_EQ(n, -77) << "a failed read leaves its output alone";
    }
    if (!expect[i].boolean)
    {
      EXPECT_EQ(b, 77);
    }
  }
  int n = 0;
  EXPECT_TRUE(FAILED(list.GetInteger(n))) << "a list of one is not a number";
  QORUuid got;
  ASSERT_EQ(values[4].GetUuid(got), S_OK);
  EXPECT_TRUE(got == u);
}

TEST(PlatformAny, TextConversions)
{
  unsigned char b[16];
  for (int i = 0; i < 16; ++i)
    b[i] = static_cast<unsigned char>(i * 17);
  struct Case
  {
    QOROmxAny value;
    const char* text;
  } cases[] = {
    {QOROmxAny("plain"), "plain"},
    {QOROmxAny(""), ""},
    {QOROmxAny(-12), "-12"},
    {QOROmxAny::FromBool(true), "TRUE"},
    {QOROmxAny::FromBool(false), "FALSE"},
    {QOROmxAny(QORUuid(b)), "00112233445566778899AABBCCDDEEFF"},
    {QOROmxAny(), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<QORUnicodeString>(c.value), QORUnicodeString(c.text)) << c.text;

  // Inline texts (up to 24 bytes) and longer ones behave alike.
  for (size_t len : {0u, 1u, 23u, 24u, 25u, 200u})
  {
    std::string s(len, 'x');
    QOROmxAny v(std::string_view{s});
    EXPECT_EQ(v.TextView(), s);
    QOROmxAny copy = v;
    v = "other";
    EXPECT_EQ(copy.TextView(), s);
  }

  // Assigning a variant's own text to it.
  QOROmxAny self("a text that is certainly longer than twenty-four bytes");
  self = static_cast<QORUnicodeString>(self);
  EXPECT_EQ(self.TextView(), "a text that is certainly longer than twenty-four bytes");
}

TEST(PlatformAny, DefaultValuesAndEquality)
{
  struct Case
  {
    int kind;
    int size;
  } cases[] = {{omx_int, 1}, {omx_bool, 1}, {omx_string, 1}, {omx_uuid, 1}, {omx_void, 0}};
  for (const Case& c : cases)
  {
    QOROmxAny v(5);
    v.BuildDefaultValue(c.kind, 0, omx_void);
    EXPECT_EQ(v.Kind(), c.kind);
    EXPECT_EQ(v.Size(), c.size);
    EXPECT_FALSE(v.IsList());
  }
  QOROmxAny zero;
  zero.BuildDefaultValue(omx_int, 0, omx_void);
  EXPECT_EQ(zero, QOROmxAny(0));
  EXPECT_NE(QOROmxAny(0), QOROmxAny("0"));
  EXPECT_NE(QOROmxAny(1), QOROmxAny(2));

  QOROmxAny a, b;
  a.Append(QOROmxAny("x"));
  b.Append(QOROmxAny("x"));
  EXPECT_EQ(a, b);
  b.Append(QOROmxAny("y"));
  EXPECT_NE(a, b);
  EXPECT_NE(a, QOROmxAny("x")) << "a list of one differs from the single value";
}

TEST(PlatformAny, MapsKeepInsertionOrderAndShareOnCopy)
{
  QOROmxAny map;
  map.MakeEmptyMap();
  EXPECT_EQ(map.Kind(), omx_map);
  EXPECT_EQ(map.MapSetValue("z", QOROmxAny(1)), S_OK);
  EXPECT_EQ(map.MapSetValue("a", QOROmxAny("two")), S_OK);
  EXPECT_EQ(map.MapSetValue("z", QOROmxAny(3)), S_OK);
  ASSERT_EQ(map.MapSize(), 2);
  EXPECT_EQ(map.MapKeyAt(1), "z");
  EXPECT_EQ(map.MapKeyAt(2), "a");
  int v = 0;
  map.MapValueAt(1).GetInteger(v);
  EXPECT_EQ(v, 3);
  EXPECT_TRUE(map.MapValueAt(3).IsVoid());
  EXPECT_EQ(map.MapKeyAt(0), "");
  EXPECT_EQ(map.MapFind("missing"), nullptr);

  QOROmxAny copy(map);
  map.MapSetValue("new", QOROmxAny(4));
  EXPECT_EQ(copy.MapSize(), 2);
  EXPECT_EQ(map.MapSize(), 3);

  QOROmxAny notMap(1);
  EXPECT_TRUE(FAILED(notMap.MapSetValue("k", QOROmxAny(1))));
  EXPECT_EQ(notMap.MapSize(), 0);

  // A map among texts in one list (how rows keep their errors).
  QOROmxAny errors;
  errors.Append(QOROmxAny("Finish : text"));
  errors.Append(map);
  EXPECT_EQ(errors.Size(), 2);
  EXPECT_EQ(errors[2].Kind(), omx_map);
}

TEST(PlatformAny, LayoutStaysCompact)
{
  EXPECT_LE(sizeof(QOROmxAny), 32u);
  EXPECT_EQ(sizeof(QOROmxKeyString), sizeof(void*));
}

// Every length around the inline limit keeps its exact bytes, also when the text is a part of
// the variant's own text (set from itself) or ends where its buffer ends.
TEST(PlatformAny, TextsOfEveryShortLengthKeepTheirBytes)
{
  const std::string source = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (size_t n = 0; n <= 30; ++n)
  {
    std::vector<char> exact(source.begin(), source.begin() + static_cast<long>(n)); // no byte after it
    QOROmxAny v;
    v.SetText(std::string_view(exact.data(), n));
    EXPECT_EQ(v.TextView(), source.substr(0, n)) << n;
    for (size_t from = 0; from <= n; ++from)
    {
      QOROmxAny self(source.substr(0, n));
      self.SetText(self.TextView().substr(from));
      EXPECT_EQ(self.TextView(), source.substr(from, n - from)) << n << " from " << from;
    }
  }
}

// However a list is made (at once, in place, by appending, as a copy then written) and
// whatever it replaces, releasing it releases what its items hold exactly once: an object
// anywhere in it, at any length (up to blocks too large for the pool), nested one list deep.
TEST(PlatformAny, ListsReleaseWhatTheirItemsHoldHoweverMade)
{
  enum class Way
  {
    AtOnce,
    InPlace,
    Appended,
    CopiedThenAppended,
  };
  // What the variant held before: nothing, a short text, a long text, an object, a list.
  const auto before = [](int iWhich, CountedObject* iOther) {
    QOROmxAny v;
    if (iWhich == 1)
      v.SetText("short");
    else if (iWhich == 2)
      v.SetText(std::string(60, 'p'));
    else if (iWhich == 3)
      v = static_cast<IUnknown*>(iOther);
    else if (iWhich == 4)
      v.MakeEmptyList(omx_int, 3);
    return v;
  };
  for (Way way : {Way::AtOnce, Way::InPlace, Way::Appended, Way::CopiedThenAppended})
    for (int count : {1, 3, 4, 5, 8, 9, 40})
      for (int at = 0; at < count; at += (count > 9 ? 13 : 1))
        for (int held = 0; held < 5; ++held)
        {
          SCOPED_TRACE(testing::Message() << "way " << static_cast<int>(way) << ", " << count << " items, object at "
                                          << at << ", held before " << held);
          CountedObject* object = new CountedObject();
          CountedObject* other = new CountedObject();
          // Item k: the object at `at`, a long text after it, numbers and short texts elsewhere.
          const auto makeItem = [&](int k, QOROmxAny& oItem) {
            if (k == at)
              oItem = static_cast<IUnknown*>(object);
            else if (k == at + 1)
              oItem.SetText(std::string(30 + k, 'x'));
            else if (k % 2)
              oItem = k;
            else
              oItem.SetText("t");
          };
          {
            QOROmxAny list = before(held, other);
            std::vector<QOROmxAny> items(static_cast<size_t>(count));
            switch (way)
            {
            case Way::AtOnce:
              for (int k = 0; k < count; ++k)
                makeItem(k, items[static_cast<size_t>(k)]);
              list.MakeList(items.data(), count);
              break;
            case Way::InPlace:
              list.MakeListInPlace(omx_string, count, makeItem);
              break;
            case Way::Appended:
            case Way::CopiedThenAppended:
              list.MakeEmptyList(omx_string, 2);
              for (int k = 0; k < count; ++k)
              {
                makeItem(k, items[static_cast<size_t>(k)]);
                if (way == Way::CopiedThenAppended && k == count / 2)
                {
                  QOROmxAny copy(list); // the next append writes a list that is shared
                  list.Append(std::move(items[static_cast<size_t>(k)]));
                  EXPECT_EQ(copy.Size(), k);
                }
                else
                  list.Append(std::move(items[static_cast<size_t>(k)]));
              }
              break;
            }
            EXPECT_EQ(other->GetRefCount(), 1u) << "what the variant held was not let go";
            ASSERT_EQ(list.Size(), count);
            EXPECT_EQ(static_cast<IUnknown*>(list[at + 1]), object);
            EXPECT_EQ(object->GetRefCount(), 2u);
            // One list deep: the list inside another, the outer one released.
            QOROmxAny outer;
            outer.Append(QOROmxAny(1));
            outer.Append(std::move(list));
            EXPECT_TRUE(list.IsVoid());
            QOROmxAny::ReleaseAll(&outer, 1);
            EXPECT_TRUE(outer.IsVoid());
          }
          EXPECT_EQ(object->GetRefCount(), 1u) << "the object's reference was not released once";
          object->Release();
          other->Release();
        }
}

namespace
{
// An object made in its list's block: it gives its share of the block back once destroyed.
class RoomObject final : public QOROmxSharable
{
public:
  explicit RoomObject(std::atomic<int>& ioDestroyed) : _destroyed(ioDestroyed) {}
  ~RoomObject() override { _destroyed.fetch_add(1); }
  static void* operator new(std::size_t, void* iRoom) noexcept { return iRoom; }
  static void operator delete(RoomObject* iObject, std::destroying_delete_t) noexcept
  {
    iObject->~RoomObject();
    QOROmxAny::ReleaseObjectRoom(iObject);
  }

private:
  std::atomic<int>& _destroyed;
};
} // namespace

// The list and the object in its block go in either order, on either thread, however the list
// was copied or grown: the object is destroyed once, and the block freed once (the sanitizer
// builds see a block freed twice, too early, or never).
TEST(PlatformAny, AnObjectInItsListsBlockOutlivesTheListOrNot)
{
  enum class Way
  {
    ListOnly,
    ObjectKeptLonger,
    ListGrown,
    ListCopiedThenGrown,
    InsideAnotherList,
    ListOnAnotherThread,
    ObjectKeptOnAnotherThread,
  };
  for (Way way : {Way::ListOnly, Way::ObjectKeptLonger, Way::ListGrown, Way::ListCopiedThenGrown,
                  Way::InsideAnotherList, Way::ListOnAnotherThread, Way::ObjectKeptOnAnotherThread})
  {
    SCOPED_TRACE(testing::Message() << "way " << static_cast<int>(way));
    std::atomic<int> destroyed{0};
    QOROmxAny list;
    void* room = list.MakeEmptyListWithObject(omx_object, 3, sizeof(RoomObject));
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(room) % 16, 0u);
    RoomObject* object = new (room) RoomObject(destroyed);
    list.FillListInPlace(3, [&](int k, QOROmxAny& oItem) {
      if (k == 0)
        oItem.AdoptObject(object);
      else if (k == 1)
        oItem = 7;
      else
        oItem.SetBoolean(true);
    });
    ASSERT_EQ(list.Size(), 3);
    EXPECT_EQ(list.Kind(), omx_object);
    EXPECT_EQ(static_cast<IUnknown*>(list[1]), object);
    EXPECT_EQ(object->GetRefCount(), 1u);
    switch (way)
    {
    case Way::ListOnly:
      list.Unset();
      break;
    case Way::ObjectKeptLonger:
    {
      QOROmxAny kept(list[1]);
      list.Unset();
      EXPECT_EQ(destroyed.load(), 0);
      EXPECT_EQ(static_cast<IUnknown*>(kept), object);
      EXPECT_EQ(object->GetRefCount(), 1u);
      break;
    }
    case Way::ListGrown:
      list.Append(QOROmxAny(8)); // full: the items move to a larger block
      EXPECT_EQ(destroyed.load(), 0);
      ASSERT_EQ(list.Size(), 4);
      EXPECT_EQ(static_cast<IUnknown*>(list[1]), object);
      EXPECT_EQ(list[2], QOROmxAny(7));
      list.Unset();
      break;
    case Way::ListCopiedThenGrown:
    {
      QOROmxAny copy(list);
      list.Append(QOROmxAny(8)); // shared: the items are copied out
      EXPECT_EQ(object->GetRefCount(), 2u);
      copy.Unset();
      EXPECT_EQ(destroyed.load(), 0);
      EXPECT_EQ(static_cast<IUnknown*>(list[1]), object);
      list.Unset();
      break;
    }
    case Way::InsideAnotherList:
    {
      QOROmxAny outer;
      outer.Append(QOROmxAny(1));
      outer.Append(std::move(list));
      QOROmxAny::ReleaseAll(&outer, 1);
      break;
    }
    case Way::ListOnAnotherThread:
      std::thread([moved = std::move(list)]() mutable { moved.Unset(); }).join();
      break;
    case Way::ObjectKeptOnAnotherThread:
    {
      QOROmxAny kept(list[1]);
      std::thread other([&kept] { kept.Unset(); });
      list.Unset();
      other.join();
      break;
    }
    }
    EXPECT_EQ(destroyed.load(), 1);
  }
}
