// Key strings: interning gives one pointer per text, also when many threads intern at once.
#include "QORPlatform.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <atomic>
#include <vector>

TEST(PlatformKeyString, EqualTextsGiveEqualPointers)
{
  QOROmxKeyString a = QOROmxKeyString::put("PathOrders");
  std::string text = "PathOrders";
  QOROmxKeyString b = QOROmxKeyString::put(text.c_str());
  QOROmxKeyString c = QOROmxKeyString::put(std::string_view("PathOrdersXYZ", 10));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(a.asCUS(), b.asCUS());
  EXPECT_EQ(a.length(), 10u);
  EXPECT_STREQ(a.asCUS(), "PathOrders");
  EXPECT_NE(a, QOROmxKeyString::put("pathorders")) << "case counts";

  // A text with an embedded zero byte is its own key.
  QOROmxKeyString z = QOROmxKeyString::put(std::string_view("ab\0c", 4));
  EXPECT_EQ(z.length(), 4u);
  EXPECT_NE(z, QOROmxKeyString::put("ab"));
}

TEST(PlatformKeyString, EmptyTextIsTheNullKey)
{
  EXPECT_EQ(QOROmxKeyString::put(""), QOROmxKeyString::null());
  EXPECT_EQ(QOROmxKeyString::put(static_cast<const char*>(nullptr)), QOROmxKeyString::null());
  EXPECT_EQ(QOROmxKeyString(), QOROmxKeyString::null());
  EXPECT_TRUE(QOROmxKeyString::null().IsNull());
  EXPECT_EQ(QOROmxKeyString::null().length(), 0u);
  EXPECT_STREQ(QOROmxKeyString::null().asCUS(), "");
}

TEST(PlatformKeyString, ManyThreadsInterningTheSameTexts)
{
  constexpr int threadCount = 8;
  constexpr int textCount = 2000;
  size_t before = QOROmxKeyString::InternedCount();
  // The handles stay alive: an entry lives as long as one of them.
  std::vector<std::vector<QOROmxKeyString>> seen(threadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t)
    threads.emplace_back([t, &seen] {
      seen[t].resize(textCount);
      // Each thread walks the texts in its own order so that first insertions collide.
      for (int k = 0; k < textCount; ++k)
      {
        int i = (k * 7 + t * 131) % textCount;
        std::string text = "concurrent-key-" + std::to_string(i);
        seen[t][i] = QOROmxKeyString::put(text);
      }
    });
  for (auto& th : threads)
    th.join();
  for (int i = 0; i < textCount; ++i)
  {
    for (int t = 1; t < threadCount; ++t)
      ASSERT_EQ(seen[t][i], seen[0][i]) << "text " << i << " thread " << t;
    ASSERT_EQ(seen[0][i].View(), "concurrent-key-" + std::to_string(i));
  }
  std::set<const char*> distinct;
  for (const QOROmxKeyString& k : seen[0])
    distinct.insert(k.asCUS());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(textCount));
  EXPECT_EQ(QOROmxKeyString::InternedCount() - before, static_cast<size_t>(textCount));
}

TEST(PlatformKeyString, ThreadCacheNeverMixesUpTexts)
{
  // Texts that land in the same cache slot must still come out as themselves.
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 5000; ++i)
    {
      std::string text = "slot-" + std::to_string(i);
      ASSERT_EQ(QOROmxKeyString::put(text).View(), text);
    }
}

// Names from reply data do not accumulate: an entry goes with its last handle. A thread of its
// own, so that its cache of recent texts is given back when it ends.
TEST(PlatformKeyString, EntriesGoWithTheirLastHandle)
{
  const size_t before = QOROmxKeyString::InternedCount();
  std::thread([before] {
    {
      std::vector<QOROmxKeyString> held;
      for (int i = 0; i < 5000; ++i)
        held.push_back(QOROmxKeyString::put("transient-" + std::to_string(i)));
      EXPECT_EQ(QOROmxKeyString::InternedCount(), before + 5000);
      // While a handle lives, interning the text again gives the same entry.
      QOROmxKeyString again = QOROmxKeyString::put(std::string("transient-42"));
      EXPECT_EQ(again, held[42]);
      EXPECT_EQ(again.asCUS(), held[42].asCUS());
    }
    // Only the thread's cache of recent texts still holds some.
    EXPECT_LE(QOROmxKeyString::InternedCount(), before + 256);
  }).join();
  EXPECT_EQ(QOROmxKeyString::InternedCount(), before);

  // A freed text interned again is a valid key equal to its new copies.
  QOROmxKeyString k = QOROmxKeyString::put("transient-7");
  EXPECT_EQ(k.View(), "transient-7");
  EXPECT_EQ(k, QOROmxKeyString::put(std::string_view("transient-7")));
}

TEST(PlatformKeyString, DictionaryKeysAndTextsInSteadyUseArePermanent)
{
  EXPECT_TRUE(QORPLMDicPathTypeCstDef::s().PathOrders.IsPermanent());
  EXPECT_TRUE(QORPLMDicCstDef::s().PLMIDMandatory.IsPermanent());
  EXPECT_TRUE(QOROmxKeyString::null().IsPermanent());
  EXPECT_TRUE(QOROmxKeyString::putPermanent("pinned-text").IsPermanent());
  const size_t before = QOROmxKeyString::InternedCount();
  std::thread([] {
    QOROmxKeyString once = QOROmxKeyString::put("met-once");
    EXPECT_FALSE(once.IsPermanent());
    std::vector<QOROmxKeyString> copies;
    for (int i = 0; i < 100; ++i)
      copies.push_back(QOROmxKeyString::put("met-often"));
    EXPECT_TRUE(copies.front().IsPermanent()) << "a text in steady use stops counting its handles";
  }).join();
  EXPECT_EQ(QOROmxKeyString::InternedCount(), before + 1) << "only the text in steady use stays";
}

// Threads intern, copy and drop the same texts at once, so entries are freed and made again
// while others look them up: every live handle of a text must point to the one live entry.
TEST(PlatformKeyString, ConcurrentInterningAndFreeing)
{
  constexpr int threadCount = 8;
  constexpr int textCount = 600; // more than a thread cache holds, so entries do get freed
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < threadCount; ++t)
    threads.emplace_back([t, &mismatches] {
      for (int round = 0; round < 20; ++round)
      {
        std::vector<QOROmxKeyString> held;
        for (int k = 0; k < textCount; ++k)
        {
          int i = (k * 13 + t * 101 + round * 7) % textCount;
          std::string text = "race-" + std::to_string(i);
          QOROmxKeyString a = QOROmxKeyString::put(text);
          QOROmxKeyString b = a; // a copy, dropped at once
          if (a.View() != text || b != QOROmxKeyString::put(text))
            mismatches.fetch_add(1);
          if (k % 3 == 0)
            held.push_back(std::move(a));
        }
      }
    });
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(mismatches.load(), 0);
}
