// Arrays (copy-on-write, 1-based), sets, maps, key-value blocks and the counted containers.
#include "QORPlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Adds nothing to its base, so the tests see plain reference counting: a new object starts at
// count one, and that reference belongs to the test, which must release it at the end.
class CountedObject : public QOROmxSharable
{
};

// Builds the array by appending, so position i holds the i-th letter: Letters(3) has "a", "b" and
// "c" at 1, 2 and 3. A count of zero gives an empty array.
QOROmxArray<std::string> Letters(int iCount)
{
  QOROmxArray<std::string> a;
  for (int i = 0; i < iCount; ++i)
    a.Append(std::string(1, static_cast<char>('a' + i)));
  return a;
}
} // namespace

TEST(PlatformArray, OneBasedReadsOutOfRangeGiveDefault)
{
  QOROmxArray<int> empty;
  EXPECT_EQ(empty.Size(), 0);
  EXPECT_EQ(empty.GetR(1), 0);

  // The size constructor makes three items with the default value, which is why position 2, never
  // set, reads as 0 below.
  QOROmxArray<int> a(3);
  EXPECT_EQ(a.Size(), 3);
  EXPECT_EQ(a.Set(1, 10), S_OK);
  EXPECT_EQ(a.Set(3, 30), S_OK);
  // Set does not grow the array: positions just outside 1..3 are refused with an error code, and
  // reading position 4 afterwards still gives 0.
  EXPECT_EQ(a.Set(0, 99), E_INVALIDARG);
  EXPECT_EQ(a.Set(4, 99), E_INVALIDARG);
  EXPECT_EQ(a.GetR(1), 10);
  EXPECT_EQ(a.GetR(2), 0);
  EXPECT_EQ(a.GetR(3), 30);
  for (int i : {0, -1, 4, 1 << 30})
    EXPECT_EQ(a.GetR(i), 0) << i;

  QOROmxArray<std::string> s = Letters(2);
  EXPECT_EQ(s.GetR(3), "");
}

TEST(PlatformArray, CopySharesAndWriteDetaches)
{
  QOROmxArray<std::string> a = Letters(3);
  QOROmxArray<std::string> b(a);
  EXPECT_TRUE(a.IsShared());
  EXPECT_EQ(b.begin(), a.begin()) << "a copy shares the items";

  // Appending moves a to items of its own and gives up its share of the old ones. That leaves b as
  // their only holder, so b stops reporting itself as shared although nothing was done to b.
  a.Append("d");
  EXPECT_EQ(a.Size(), 4);
  EXPECT_EQ(b.Size(), 3);
  EXPECT_FALSE(b.IsShared());

  QOROmxArray<std::string> c = b;
  // GetW has to detach before it returns, because the array cannot notice the later write through
  // the reference. Without that, b would read "changed" too.
  c.GetW(1) = "changed";
  EXPECT_EQ(b.GetR(1), "a");
  EXPECT_EQ(c.GetR(1), "changed");

  QOROmxArray<std::string> d = b;
  d.Set(2, "set");
  EXPECT_EQ(b.GetR(2), "b");

  QOROmxArray<std::string> e = b;
  // Shrinking first and then growing shows that the dropped "b" and "c" do not come back: position
  // 3 must read as an empty text.
  e.Resize(1);
  EXPECT_EQ(b.Size(), 3);
  EXPECT_EQ(e.Size(), 1);
  e.Resize(3);
  EXPECT_EQ(e.GetR(3), "") << "new items are default-constructed";

  QOROmxArray<std::string> f;
  // Unlike the copy constructor, Copy duplicates the items at once, so f starts with a body of its
  // own. Copying an array onto itself must not drop the items before they are read.
  f.Copy(b);
  EXPECT_FALSE(f.IsShared());
  EXPECT_NE(f.begin(), b.begin());
  EXPECT_EQ(f.GetR(3), "c");
  f.Copy(f);
  EXPECT_EQ(f.Size(), 3);

  // Appending an item of the array itself while it grows.
  QOROmxArray<std::string> g = Letters(1);
  // The argument may refer to an item in the very storage that growth replaces, so it has to be
  // read before that storage goes. One item and ten appends make 11, the last still "a".
  for (int i = 0; i < 10; ++i)
    g.Append(g.GetR(1));
  EXPECT_EQ(g.Size(), 11);
  EXPECT_EQ(g.GetR(11), "a");
}

TEST(PlatformArray, MadeItemsReplaceWithoutTouchingACopy)
{
  QOROmxArray<std::string> a = Letters(3);
  const QOROmxArray<std::string> kept(a);
  // The callback gets a zero-based index, while GetR counts from 1: iK 0 makes the item read at
  // position 1. It receives raw room, so it must construct the item with placement new; assigning
  // to it would use a string that does not exist yet.
  a.MakeItems(2, [](int iK, std::string* oItem) { new (oItem) std::string(iK == 0 ? "x" : "y"); });
  EXPECT_EQ(a.Size(), 2);
  EXPECT_FALSE(a.IsShared());
  EXPECT_EQ(a.GetR(1), "x");
  EXPECT_EQ(a.GetR(2), "y");
  EXPECT_EQ(kept.Size(), 3) << "the shared items stay with the copy";
  EXPECT_EQ(kept.GetR(1), "a");
  EXPECT_FALSE(kept.IsShared());

  // Exactly the room asked for: the next append moves to a new body, the items intact.
  a.Append("z");
  EXPECT_EQ(a.Size(), 3);
  EXPECT_EQ(a.GetR(3), "z");
  EXPECT_EQ(a.GetR(1), "x");

  // Zero and negative counts both empty the array, drop its storage and never call the callback.
  for (int count : {0, -1})
  {
    QOROmxArray<std::string> b = Letters(2);
    b.MakeItems(count, [](int, std::string*) { ADD_FAILURE() << "no item to make"; });
    EXPECT_EQ(b.Size(), 0) << count;
    EXPECT_EQ(b.begin(), nullptr) << count;
  }
}

TEST(PlatformArrayDeathTest, WritableItemOutOfRangeIsFatal)
{
  // A read out of range can fall back on a default item, but a writable reference has nothing
  // valid to point to, so GetW ends the process. The test matches part of the message.
  QOROmxArray<int> a(2);
  EXPECT_DEATH(a.GetW(3), "empty handle");
}

TEST(PlatformCollections, SetsKeepFirstInsertion)
{
  QOROmxOSet<int> set;
  EXPECT_EQ(set.Insert(3), 1);
  EXPECT_EQ(set.Insert(1), 1);
  // The refused duplicate does not move the item: 3 stays at position 1, ahead of 1, so the set is
  // ordered by first insertion and not by value.
  EXPECT_EQ(set.Insert(3), 0);
  EXPECT_EQ(set.Size(), 2);
  EXPECT_EQ(set.GetR(1), 3);
  EXPECT_EQ(set.GetR(3), 0) << "out of range gives a default item";

  CountedObject* a = new CountedObject();
  CountedObject* b = new CountedObject();
  {
    QOROmxBaseOrderedOSet<CountedObject> objects;
    // b goes in before a although it was made later, so the iteration below can only pass if it
    // follows insertion order.
    EXPECT_EQ(objects.InsertItem(b), S_OK);
    EXPECT_EQ(objects.InsertItem(a), S_OK);
    // S_FALSE is a success code, so SUCCEEDED cannot tell a duplicate from a new item. The count
    // of 2 is the test's reference plus one from the set; the refused insert took none.
    EXPECT_EQ(objects.InsertItem(b), S_FALSE);
    EXPECT_EQ(b->GetRefCount(), 2u);
    QOROmxBaseOrderedOSet<CountedObject>::ConstIterator it(objects);
    CountedObject* item = nullptr;
    ASSERT_TRUE(it.Next(item));
    EXPECT_EQ(item, b);
    ASSERT_TRUE(it.Next(item));
    EXPECT_EQ(item, a);
    EXPECT_FALSE(it.Next(item));
  }
  // The test never released what Next returned, yet the counts are back to one: the iterator hands
  // out plain pointers without a reference for the caller to give back.
  EXPECT_EQ(a->GetRefCount(), 1u);
  EXPECT_EQ(b->GetRefCount(), 1u);
  a->Release();
  b->Release();
}

TEST(PlatformCollections, MapsInInsertionOrder)
{
  QOROmxMap<QOROmxKeyString, int> map;
  QOROmxKeyString k1 = QOROmxKeyString::put("k1"), k2 = QOROmxKeyString::put("k2");
  EXPECT_EQ(map.Insert(k2, 2), 1);
  EXPECT_EQ(map.Insert(k1, 1), 1);
  EXPECT_EQ(map.Insert(k2, 20), 0);
  EXPECT_EQ(*map.Find(k2), 2) << "Insert keeps the old entry";
  map.Replace(k2, 22);
  EXPECT_EQ(*map.Find(k2), 22);
  // Require returns a reference to the stored value and adds the key if it is missing, so it can
  // be assigned to. For k1, which exists, it gives the stored 1.
  map.Require(QOROmxKeyString::put("k3")) = 3;
  EXPECT_EQ(map.Require(k1), 1);

  QOROmxMapIter<QOROmxKeyString, int> it = map.Iter();
  QOROmxKeyString key;
  int value = 0;
  std::string order;
  // k2 comes first because it was inserted first; replacing its value with 22 did not move it to
  // the end.
  while (it.Next(key, value))
    order += std::string(key.View()) + "=" + std::to_string(value) + " ";
  EXPECT_EQ(order, "k2=22 k1=1 k3=3 ");
  map.RemoveAll();
  EXPECT_EQ(map.Size(), 0);

  CountedObject* key1 = new CountedObject();
  CountedObject* val1 = new CountedObject();
  {
    QOROmxBaseMap<CountedObject, CountedObject> counted;
    EXPECT_EQ(counted.Insert(key1, val1), 1);
    // The refused insert must leave both the stored value and the counts alone. With the copy made
    // below, val1 is held by the test, the map and its copy, which gives 3.
    EXPECT_EQ(counted.Insert(key1, key1), 0);
    EXPECT_EQ(counted.Find(key1), val1);
    QOROmxBaseMap<CountedObject, CountedObject> copy(counted);
    EXPECT_EQ(val1->GetRefCount(), 3u);
  }
  EXPECT_EQ(key1->GetRefCount(), 1u);
  EXPECT_EQ(val1->GetRefCount(), 1u);
  key1->Release();
  val1->Release();
}

TEST(PlatformCollections, KeyValueBlock)
{
  QOROmxKeyValueBlock block;
  QOROmxKeyString k = QOROmxKeyString::put("Weight");
  QOROmxAny out(99);
  EXPECT_EQ(block.GetValue(k, out), E_FAIL);
  EXPECT_EQ(out, QOROmxAny(99)) << "a failed read leaves the output alone";
  EXPECT_EQ(block.SetValue(k, QOROmxAny("1")), S_OK);
  EXPECT_EQ(block.SetValue(k, QOROmxAny("2")), S_OK);
  // A null key is refused and leaves no entry behind, so the size stays 1 after two writes to the
  // same key.
  EXPECT_TRUE(FAILED(block.SetValue(QOROmxKeyString::null(), QOROmxAny("x"))));
  EXPECT_EQ(block.Size(), 1);
  ASSERT_EQ(block.GetValue(k, out), S_OK);
  EXPECT_EQ(out.TextView(), "2");
  // Positions count from 1 and the block has one entry, so 2 and 0 lie just outside it and give a
  // null key and a void value.
  EXPECT_TRUE(block.KeyAt(2).IsNull());
  EXPECT_TRUE(block.ValueAt(0).IsVoid());

  QOROmxKeyValueBlock copy = block;
  EXPECT_TRUE(copy == block);
  copy.SetValue(QOROmxKeyString::put("Color"), QOROmxAny("red"));
  EXPECT_FALSE(copy == block);
}

TEST(PlatformCollections, TextListIsOneBased)
{
  QORListValQORUnicodeString list;
  list.Append(QORUnicodeString("a"));
  list.Append(QORUnicodeString("b"));
  EXPECT_EQ(list.Size(), 2);
  EXPECT_EQ(list[1], QORUnicodeString("a"));
  EXPECT_EQ(list[2], QORUnicodeString("b"));
  EXPECT_TRUE(list[0].IsEmpty());
  EXPECT_TRUE(list[3].IsEmpty());
}

TEST(PlatformCollections, DefaultManagerAssignsOverlappingRuns)
{
  int items[5] = {1, 2, 3, 4, 5};
  const auto& m = QOROmxDefaultCollecManager<int>::manager();
  // The arguments are target, source and count. Shifting right has to copy from the back; going
  // forward would overwrite each source before it is read and give 1, 1, 1, 1, 1.
  m.Assign(items + 1, items, 4); // shift right
  EXPECT_EQ(std::vector<int>(items, items + 5), (std::vector<int>{1, 1, 2, 3, 4}));
  // Shifting left needs the opposite direction: copying from the back here would fill the array
  // with 4s.
  m.Assign(items, items + 1, 4); // shift left
  EXPECT_EQ(std::vector<int>(items, items + 5), (std::vector<int>{1, 2, 3, 4, 4}));
  using PairManager = QOROmxDefaultCollecManager<QOROmxPair<int, int>>;
  // Comparing addresses shows that both ways of asking give the same manager object, not two equal
  // ones.
  EXPECT_EQ(&QORPLMxOmxCollectionsPrivate::mngrPairOfIntInt(), &PairManager::manager());
}

TEST(PlatformSharable, ReferenceCountAndInterface)
{
  CountedObject* obj = new CountedObject();
  EXPECT_EQ(obj->GetRefCount(), 1u);
  void* p = nullptr;
  EXPECT_EQ(obj->QueryInterface(IID_IUnknown, &p), S_OK);
  EXPECT_EQ(p, static_cast<IUnknown*>(obj));
  EXPECT_EQ(obj->GetRefCount(), 2u);
  GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // A failed query must clear the output pointer and take no reference. The count of 3 inside the
  // block below confirms it: two from before plus the one of ptr.
  EXPECT_EQ(obj->QueryInterface(other, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(obj->Cmp(obj), 0);
  {
    QOROmxComPtr<CountedObject> ptr(obj);
    EXPECT_EQ(obj->GetRefCount(), 3u);
    // Moving hands the reference over, so the count stays at 3 and is given back once when the
    // block ends.
    QOROmxComPtr<CountedObject> moved(std::move(ptr));
    EXPECT_EQ(obj->GetRefCount(), 3u);
  }
  // Two references remain, one from new and one from the successful QueryInterface. The second
  // Release destroys the object, so obj must not be used after it.
  EXPECT_EQ(obj->Release(), 1u);
  EXPECT_EQ(obj->Release(), 0u);
}

// Above a few items the collections switch to a hashed index: sizes on both sides of the
// switch must keep insertion order, find every key and refuse every duplicate.
class HashedCollections : public ::testing::TestWithParam<int>
{
protected:
  // Scatters the numbers so that insertion order differs from sorted order: 1 gives "name-7919"
  // and 13 gives "name-2944". The modulus is prime, so names stay distinct for every i below
  // 100003, which the duplicate checks rely on.
  static std::string Name(int i) { return "name-" + std::to_string((i * 7919) % 100003); }
};

TEST_P(HashedCollections, KeepInsertionOrderAndFindEveryKey)
{
  const int n = GetParam();
  QOROmxMap<QORUnicodeString, int> map;
  QOROmxMap<QOROmxKeyString, int> keyMap;
  QOROmxOSet<QORUnicodeString> set;
  QOROmxKeyValueBlock block;
  std::vector<QOROmxKeyString> keys;
  for (int i = 0; i < n; ++i)
  {
    keys.push_back(QOROmxKeyString::put(Name(i)));
    ASSERT_EQ(map.Insert(QORUnicodeString(Name(i)), i), 1);
    ASSERT_EQ(keyMap.Insert(keys.back(), i), 1);
    ASSERT_EQ(set.Insert(QORUnicodeString(Name(i))), 1);
    ASSERT_EQ(block.SetValue(keys.back(), QOROmxAny(i)), S_OK);
  }
  // Duplicates: Insert keeps the old entry, Replace and SetValue change the value in place.
  for (int i = 0; i < n; ++i)
  {
    ASSERT_EQ(map.Insert(QORUnicodeString(Name(i)), -1), 0);
    ASSERT_EQ(set.Insert(QORUnicodeString(Name(i))), 0);
    // Multiplying by ten tells replaced values from first ones: for i = 3, keyMap and block must
    // later give 30, while map, whose second insert was refused, still gives 3.
    keyMap.Replace(keys[static_cast<size_t>(i)], 10 * i);
    ASSERT_EQ(block.SetValue(keys[static_cast<size_t>(i)], QOROmxAny(10 * i)), S_OK);
  }
  ASSERT_EQ(map.Size(), n);
  ASSERT_EQ(keyMap.Size(), n);
  ASSERT_EQ(set.Size(), n);
  ASSERT_EQ(block.Size(), n);
  for (int i = 0; i < n; ++i)
  {
    const size_t k = static_cast<size_t>(i);
    // Entries is zero-based, whereas GetR and KeyAt count from 1, hence k here and i + 1 below.
    ASSERT_EQ(map.Entries()[k].first.View(), Name(i));
    ASSERT_EQ(*map.Find(QORUnicodeString(Name(i))), i);
    ASSERT_EQ(keyMap.Entries()[k].second, 10 * i);
    ASSERT_EQ(set.GetR(i + 1).View(), Name(i));
    ASSERT_EQ(block.KeyAt(i + 1), keys[k]);
    QOROmxAny v;
    ASSERT_EQ(block.GetValue(keys[k], v), S_OK);
    // Starting from -1 keeps a read that writes nothing from passing, even for i = 0.
    int value = -1;
    ASSERT_EQ(v.GetInteger(value), S_OK);
    ASSERT_EQ(value, 10 * i);
  }
  EXPECT_EQ(map.Find(QORUnicodeString("absent")), nullptr);
  EXPECT_FALSE(set.Contains(QORUnicodeString("absent")));
  QOROmxAny untouched(7);
  EXPECT_EQ(block.GetValue(QOROmxKeyString::put("absent"), untouched), E_FAIL);
  EXPECT_EQ(untouched, QOROmxAny(7));
  // Require adds at the end; after RemoveAll the collections start again.
  map.Require(QORUnicodeString("last")) = 5;
  EXPECT_EQ(map.Entries().back().first.View(), "last");
  map.RemoveAll();
  set.RemoveAll();
  // RemoveAll has to clear the lookup index along with the items; a leftover index entry would
  // make this key findable or have the insert below refused as a duplicate.
  EXPECT_EQ(map.Find(QORUnicodeString(Name(0))), nullptr);
  EXPECT_EQ(set.Insert(QORUnicodeString(Name(0))), 1);
}

TEST_P(HashedCollections, CountedContainersHoldEachPointerOnce)
{
  const int n = GetParam();
  std::vector<CountedObject*> objects;
  for (int i = 0; i < n; ++i)
    objects.push_back(new CountedObject());
  {
    QOROmxBaseOrderedOSet<CountedObject> set;
    QOROmxBaseMap<CountedObject, CountedObject> map;
    for (int round = 0; round < 2; ++round)
      for (int i = 0; i < n; ++i)
      {
        CountedObject* o = objects[static_cast<size_t>(i)];
        ASSERT_EQ(set.InsertItem(o), round == 0 ? S_OK : S_FALSE);
        // Each object is a key and also the value of its mirror: with n = 9, object 0 maps to
        // object 8 and object 4 to itself. The second round offers the same pairs and must change
        // neither contents nor counts.
        ASSERT_EQ(map.Insert(o, objects[static_cast<size_t>(n - 1 - i)]), round == 0 ? 1 : 0);
      }
    ASSERT_EQ(set.Size(), n);
    QOROmxBaseOrderedOSet<CountedObject>::ConstIterator it(set);
    CountedObject* p = nullptr;
    for (int i = 0; i < n; ++i)
    {
      ASSERT_TRUE(it.Next(p));
      ASSERT_EQ(p, objects[static_cast<size_t>(i)]);
      ASSERT_EQ(map.Find(p), objects[static_cast<size_t>(n - 1 - i)]);
    }
    EXPECT_FALSE(it.Next(p));
    QOROmxBaseOrderedOSet<CountedObject> copy(set);
    // With n = 0 there is no last object to look for, so the check passes whatever Contains says
    // about null.
    EXPECT_TRUE(copy.Contains(objects.empty() ? nullptr : objects.back()) || n == 0);
  }
  // The containers gave back every reference they took.
  for (CountedObject* o : objects)
    EXPECT_EQ(o->Release(), 0u);
}

// Size 0 runs the tests with empty loops. If the item count at which the index appears changes,
// keep sizes here on both sides of it.
INSTANTIATE_TEST_SUITE_P(Sizes, HashedCollections, ::testing::Values(0, 1, 8, 9, 17, 1000));

TEST(PlatformCollections, KeyValueBlockCopiesDoNotSeeLaterWrites)
{
  const QOROmxKeyString a = QOROmxKeyString::put("kvb-a"), b = QOROmxKeyString::put("kvb-b");
  QOROmxKeyValueBlock original;
  ASSERT_EQ(original.SetValue(a, QOROmxAny(1)), S_OK);
  QOROmxKeyValueBlock copy(original);
  EXPECT_EQ(copy, original);
  // Both sides are written after the copy, one changing a shared key and the other adding a new
  // one, so a leak in either direction shows up.
  ASSERT_EQ(original.SetValue(a, QOROmxAny(2)), S_OK);
  ASSERT_EQ(copy.SetValue(b, QOROmxAny(3)), S_OK);
  QOROmxAny v;
  int value = 0;
  ASSERT_EQ(copy.GetValue(a, v), S_OK);
  ASSERT_EQ(v.GetInteger(value), S_OK);
  EXPECT_EQ(value, 1) << "the copy keeps the value it was made with";
  EXPECT_EQ(original.GetValue(b, v), E_FAIL) << "the original does not see the copy's key";
  EXPECT_EQ(original.Size(), 1);
  EXPECT_EQ(copy.Size(), 2);
  EXPECT_FALSE(copy == original);
  QOROmxKeyValueBlock assigned;
  assigned = copy;
  // Emptying the source after the assignment must not reach the target, which keeps both entries.
  copy.RemoveAll();
  EXPECT_EQ(assigned.Size(), 2);
  EXPECT_EQ(copy.Size(), 0);
  EXPECT_EQ(copy.KeyAt(1), QOROmxKeyString::null());
  EXPECT_EQ(assigned.SetValue(QOROmxKeyString::null(), QOROmxAny(1)), E_INVALIDARG);
}
