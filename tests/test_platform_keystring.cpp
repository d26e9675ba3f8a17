// Key strings: interning gives one pointer per text, also when many threads intern at once.
#include "QORPlatform.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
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
