// The memory pool of values: blocks of every size, released on the thread that made them or on
// another, and the pages given back when the threads end.
#include "QOROmxMemoryPool.h"
#include "QORPlatform.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
struct Sized
{
  void* block;
  std::size_t size;
};

// Sizes across every class, the class edges and the blocks that go to malloc.
std::vector<std::size_t> Sizes()
{
  std::vector<std::size_t> sizes;
  for (std::size_t s : {1, 15, 16, 17, 31, 48, 100, 128, 129, 255, 256, 257, 511, 700, 1000, 1023, 1024, 1025, 4096, 70000})
    sizes.push_back(s);
  return sizes;
}

std::vector<Sized> AllocateMany(int iRounds, unsigned char iFill)
{
  std::vector<Sized> blocks;
  for (int r = 0; r < iRounds; ++r)
    for (std::size_t s : Sizes())
    {
      void* p = QOROmxMemoryPool::Allocate(s);
      std::memset(p, iFill, s);
      blocks.push_back({p, s});
    }
  return blocks;
}

bool Intact(const std::vector<Sized>& iBlocks, unsigned char iFill)
{
  for (const Sized& b : iBlocks)
    for (std::size_t i = 0; i < b.size; ++i)
      if (static_cast<unsigned char*>(b.block)[i] != iFill)
        return false;
  return true;
}

void FreeAll(std::vector<Sized>& ioBlocks)
{
  for (const Sized& b : ioBlocks)
    QOROmxMemoryPool::Free(b.block, b.size);
  ioBlocks.clear();
}

class Box : public QOROmxSharable
{
public:
  explicit Box(int iValue) : value(iValue) {}
  int value;
  char padding[40] = {};
};
} // namespace

TEST(PlatformMemoryPool, BlocksAreAlignedDistinctAndReused)
{
  std::vector<Sized> blocks = AllocateMany(50, 0x5a);
  for (const Sized& b : blocks)
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.block) % 16, 0u) << b.size;
  EXPECT_TRUE(Intact(blocks, 0x5a)) << "blocks overlap";
  FreeAll(blocks);
  void* a = QOROmxMemoryPool::Allocate(40);
  QOROmxMemoryPool::Free(a, 40);
  void* b = QOROmxMemoryPool::Allocate(48);
  if (QOROmxMemoryPool::IsPooling())
  {
    EXPECT_EQ(a, b) << "a freed block of the class serves the next request";
  }
  QOROmxMemoryPool::Free(b, 48);
  QOROmxMemoryPool::Free(nullptr, 16);
}

TEST(PlatformMemoryPool, BlocksReleasedOnAnotherThreadGoBackToTheirOwner)
{
  const long long before = QOROmxMemoryPool::PagesInUse();
  std::mutex m;
  std::condition_variable cv;
  int stage = 0;
  std::vector<Sized> blocks;
  long long pagesAfterFirst = 0, pagesAfterSecond = 0;
  std::thread owner([&] {
    for (int round = 0; round < 2; ++round)
    {
      std::vector<Sized> made = AllocateMany(400, static_cast<unsigned char>(round + 1));
      std::unique_lock<std::mutex> lock(m);
      (round == 0 ? pagesAfterFirst : pagesAfterSecond) = QOROmxMemoryPool::PagesInUse();
      blocks = std::move(made);
      stage = 2 * round + 1;
      cv.notify_all();
      cv.wait(lock, [&] { return stage == 2 * round + 2; });
    }
  });
  for (int round = 0; round < 2; ++round)
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return stage == 2 * round + 1; });
    EXPECT_TRUE(Intact(blocks, static_cast<unsigned char>(round + 1)));
    FreeAll(blocks); // on this thread, while the owner lives
    stage = 2 * round + 2;
    cv.notify_all();
  }
  owner.join();
  if (QOROmxMemoryPool::IsPooling())
  {
    EXPECT_GT(pagesAfterFirst, before);
    EXPECT_EQ(pagesAfterSecond, pagesAfterFirst) << "the owner did not reuse the blocks given back to it";
    EXPECT_EQ(QOROmxMemoryPool::PagesInUse(), before) << "the owner's pages outlived it";
  }
}

TEST(PlatformMemoryPool, PagesOfAnEndedThreadGoBackWithTheirLastBlock)
{
  const long long before = QOROmxMemoryPool::PagesInUse();
  std::vector<Sized> kept;
  std::thread maker([&] {
    std::vector<Sized> made = AllocateMany(300, 7);
    // Half of them freed on the maker, the rest outlive it.
    for (size_t i = 0; i < made.size(); ++i)
      if (i % 2)
        QOROmxMemoryPool::Free(made[i].block, made[i].size);
      else
        kept.push_back(made[i]);
  });
  maker.join();
  if (QOROmxMemoryPool::IsPooling())
  {
    EXPECT_GT(QOROmxMemoryPool::PagesInUse(), before);
  }
  EXPECT_TRUE(Intact(kept, 7));
  // Blocks of an ended thread's pages serve nobody: freeing them gives the pages back.
  FreeAll(kept);
  if (QOROmxMemoryPool::IsPooling())
  {
    EXPECT_EQ(QOROmxMemoryPool::PagesInUse(), before);
  }
}

TEST(PlatformMemoryPool, EmptiedPagesGoBackWhileTheirThreadLives)
{
  // Many pages of one class fill up, are given back in several orders, and filled again: the
  // pages emptied beyond a small reserve leave the thread, the others serve it again, and none
  // outlives it.
  if (!QOROmxMemoryPool::IsPooling())
    GTEST_SKIP() << "blocks go straight to malloc here";
  const long long before = QOROmxMemoryPool::PagesInUse();
  constexpr std::size_t Size = 64;
  constexpr int Blocks = 100 * 1024; // about a hundred pages
  long long peak = 0, afterEmptied = 0, refilled = 0, afterSecond = 0;
  std::thread owner([&] {
    std::vector<void*> blocks;
    for (int i = 0; i < Blocks; ++i)
      blocks.push_back(QOROmxMemoryPool::Allocate(Size));
    peak = QOROmxMemoryPool::PagesInUse();
    // Every other block first (the full pages come back to the list one by one), then the rest
    // from the last page made to the first.
    for (int i = 0; i < Blocks; i += 2)
      QOROmxMemoryPool::Free(blocks[static_cast<size_t>(i)], Size);
    for (int i = Blocks - 1; i >= 0; i -= 2)
      QOROmxMemoryPool::Free(blocks[static_cast<size_t>(i)], Size);
    afterEmptied = QOROmxMemoryPool::PagesInUse();
    blocks.clear();
    for (int i = 0; i < Blocks; ++i)
      blocks.push_back(QOROmxMemoryPool::Allocate(Size));
    refilled = QOROmxMemoryPool::PagesInUse();
    // From the first block to the last, taking one page after another back to empty.
    for (void* b : blocks)
      QOROmxMemoryPool::Free(b, Size);
    afterSecond = QOROmxMemoryPool::PagesInUse();
    // A block taken and given back again and again on an emptied thread keeps one page.
    for (int i = 0; i < 1000; ++i)
      QOROmxMemoryPool::Free(QOROmxMemoryPool::Allocate(Size), Size);
    EXPECT_EQ(QOROmxMemoryPool::PagesInUse(), afterSecond);
  });
  owner.join();
  EXPECT_GT(peak - before, 90);
  EXPECT_LT(afterEmptied - before, (peak - before) / 2) << "emptied pages stayed with the thread";
  EXPECT_LE(refilled, peak) << "pages were taken although emptied ones were at hand";
  EXPECT_LT(afterSecond - before, (peak - before) / 2) << "emptied pages stayed with the thread";
  EXPECT_EQ(QOROmxMemoryPool::PagesInUse(), before) << "the thread's pages outlived it";
}

TEST(PlatformMemoryPool, ValuesMadeOnOneThreadAreReleasedOnOthers)
{
  // Producers make texts, lists and boxes; consumers read and release them.
  const long long before = QOROmxMemoryPool::PagesInUse();
  constexpr int Producers = 3, Consumers = 3, Batches = 200, PerBatch = 50;
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::vector<QOROmxAny>> queue;
  int producing = Producers;
  long long checked = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < Producers; ++t)
    threads.emplace_back([&, t] {
      for (int b = 0; b < Batches; ++b)
      {
        std::vector<QOROmxAny> batch;
        for (int i = 0; i < PerBatch; ++i)
        {
          QOROmxAny list;
          list.Append(QOROmxAny(std::string(30 + i, static_cast<char>('a' + t)).c_str()));
          list.Append(QOROmxAny(i));
          Box* box = new Box(b * PerBatch + i);
          list.Append(QOROmxAny(static_cast<IUnknown*>(box)));
          box->Release();
          batch.push_back(std::move(list));
        }
        std::lock_guard<std::mutex> lock(m);
        queue.push_back(std::move(batch));
        cv.notify_one();
      }
      std::lock_guard<std::mutex> lock(m);
      --producing;
      cv.notify_all();
    });
  for (int t = 0; t < Consumers; ++t)
    threads.emplace_back([&] {
      for (;;)
      {
        std::vector<QOROmxAny> batch;
        {
          std::unique_lock<std::mutex> lock(m);
          cv.wait(lock, [&] { return !queue.empty() || producing == 0; });
          if (queue.empty())
            return;
          batch = std::move(queue.back());
          queue.pop_back();
        }
        long long ok = 0;
        for (int i = 0; i < PerBatch; ++i)
        {
          const QOROmxAny& v = batch[static_cast<size_t>(i)];
          int n = -1;
          v[2].GetInteger(n);
          Box* box = static_cast<Box*>(static_cast<IUnknown*>(v[3]));
          if (v.Size() == 3 && v[1].TextView().size() == static_cast<size_t>(30 + i) && n == i && box &&
              box->value % PerBatch == i)
            ++ok;
        }
        batch.clear(); // released here, made elsewhere
        std::lock_guard<std::mutex> lock(m);
        checked += ok;
      }
    });
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(checked, static_cast<long long>(Producers) * Batches * PerBatch);
  EXPECT_EQ(QOROmxMemoryPool::PagesInUse(), before);
}

namespace
{
bool FailEverything(std::size_t) { return true; }
} // namespace

TEST(PlatformMemoryPool, FailureHookFailsAllocationsUntilRemoved)
{
  void* p = QOROmxMemoryPool::TryAllocate(64);
  ASSERT_NE(p, nullptr);
  QOROmxMemoryPool::SetFailureHook(FailEverything);
  EXPECT_EQ(QOROmxMemoryPool::TryAllocate(64), nullptr);
  EXPECT_EQ(QOROmxMemoryPool::TryAllocate(100000), nullptr);
  EXPECT_EQ(new (std::nothrow) Box(1), nullptr);
  QOROmxMemoryPool::SetFailureHook(nullptr);
  QOROmxMemoryPool::Free(p, 64);
  p = QOROmxMemoryPool::TryAllocate(64);
  EXPECT_NE(p, nullptr);
  QOROmxMemoryPool::Free(p, 64);
}

TEST(PlatformMemoryPoolDeathTest, AllocateEndsInTheOutOfMemoryReport)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
    {
      QOROmxMemoryPool::SetFailureHook(FailEverything);
      QOROmxAny text(std::string_view("a text longer than the room inside the variant"));
    },
    "out of memory");
}
