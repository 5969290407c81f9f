#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "imaging/container/ixsettings.h"
#include "imaging/container/ixthreadpool.h"
#include "platform/sync.h"
#include "platform/sysinfo.h"

namespace {

class ThreadPool : public ::testing::Test {
 protected:
  void SetUp() override { TIXImageGlobalSettings::DestroySingletonInstance(); }
  void TearDown() override { TIXImageGlobalSettings::DestroySingletonInstance(); }
};

TEST_F(ThreadPool, AddStartsEachThreadAndJoinWaitsForAllAndFreesThem) {
  plat::Event release(true);
  std::atomic<int> running{0}, done{0};
  std::vector<int> rows(64, 0);
  TIXThreadPool pool;
  plat::Thread* first = nullptr;
  for (int part = 0; part < 4; ++part) {
    auto t = std::make_unique<plat::Thread>([&, part] {
      ++running;
      release.wait();
      for (int r = part; r < 64; r += 4) rows[r] = r + 1;  // disjoint rows per thread
      ++done;
    });
    EXPECT_FALSE(t->started());  // created suspended
    if (!first) first = t.get();
    pool.Add(std::move(t));
  }
  EXPECT_EQ(pool.Threads(0), first);
  EXPECT_TRUE(pool.Threads(3)->started());
  EXPECT_EQ(pool.Threads(4), nullptr);
  while (running.load() < 4) std::this_thread::yield();  // all four run at once
  EXPECT_EQ(done.load(), 0);
  release.set();
  pool.WaitFor();
  EXPECT_EQ(done.load(), 4);
  EXPECT_NE(pool.Threads(0), nullptr);  // WaitFor keeps them
  pool.Join();
  EXPECT_EQ(pool.Threads(0), nullptr);
  for (int r = 0; r < 64; ++r) EXPECT_EQ(rows[r], r + 1);
  pool.Join();  // an empty pool: nothing, and the destructor frees nothing twice
}

TEST_F(ThreadPool, AWorkerFailureReachesTheOwnerAfterEveryThreadEnded) {
  std::atomic<int> done{0};
  TIXThreadPool pool;
  pool.Add(std::make_unique<plat::Thread>([] { throw std::runtime_error("row share failed"); }));
  for (int i = 0; i < 3; ++i) pool.Add(std::make_unique<plat::Thread>([&] { ++done; }));
  EXPECT_THROW(pool.WaitFor(), std::runtime_error);
  try {
    pool.Join();
    FAIL() << "Join kept quiet about the failed worker";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "row share failed");
  }
  EXPECT_EQ(done.load(), 3);
  EXPECT_EQ(pool.Threads(0), nullptr);
}

TEST_F(ThreadPool, CoreCountIsComputedOnceAndAStoredValueStands) {
  IXGetGlobalSettings()->SetDefaultCoresCount(4);
  EXPECT_EQ(IXGetPhysicalCoreCount(), 4);

  TIXImageGlobalSettings::DestroySingletonInstance();
  // Many workers asking at once all get the one value, and it is stored.
  std::vector<int> seen(8, 0);
  {
    std::vector<std::thread> askers;
    for (int i = 0; i < 8; ++i) askers.emplace_back([&, i] { seen[i] = IXGetPhysicalCoreCount(); });
    for (auto& t : askers) t.join();
  }
  const int n = plat::physical_core_count();
  EXPECT_GE(n, 1);
  for (int v : seen) EXPECT_EQ(v, n);
  EXPECT_EQ(IXGetGlobalSettings()->DefaultCoresCount(), n);
}

TEST_F(ThreadPool, CoreCountIsThatOfTheProcessorsTheProcessMayUse) {
  // Run where only one processor is allowed, as under taskset or a cpuset.
  int n = 0;
  std::thread pinned([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    n = IXGetPhysicalCoreCount();
  });
  pinned.join();
  EXPECT_EQ(n, 1);
  EXPECT_LE(plat::physical_core_count(), plat::logical_processor_count());
}


// Slices on lent cores: a budget makes helpers, Done sees the slices in
// order once each and all before it are finished, a failing slice stops the
// run and reaches the caller, and the cores come back.
TEST_F(ThreadPool, SlicesRunOnLentCoresAndAreHandedOnInOrder) {
  struct TBudget {
    explicit TBudget(int n) { IXSetCoreBudget(n); }
    ~TBudget() { IXSetCoreBudget(0); }
  } budget(4);
  const TIXCoreLease worker(1, true);  // the converting worker's own core
  constexpr int kCount = 24;
  std::vector<std::atomic<int>> finished(kCount);
  std::mutex m;
  std::vector<std::thread::id> threads;
  std::vector<int> order;
  IXRunSlices(kCount, kCount - 1,
              [&](int i) {
                {
                  std::lock_guard<std::mutex> l(m);
                  if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) == threads.end())
                    threads.push_back(std::this_thread::get_id());
                }
                // Later slices finish first where helpers run them.
                std::this_thread::sleep_for(std::chrono::microseconds((kCount - i) * 200));
                finished[i] = 1;
              },
              [&](int i) {
                for (int k = 0; k <= i; ++k) EXPECT_EQ(finished[k].load(), 1) << "slice " << k << " at " << i;
                order.push_back(i);
                return true;
              });
  std::vector<int> all(kCount);
  for (int i = 0; i < kCount; ++i) all[i] = i;
  EXPECT_EQ(order, all);
  EXPECT_GT(threads.size(), 1u);
  EXPECT_LE(threads.size(), 4u);  // the caller and the three free cores

  // Without free cores everything runs on the caller.
  IXSetCoreBudget(1);
  threads.clear();
  IXRunSlices(6, 5, [&](int) {
    std::lock_guard<std::mutex> l(m);
    if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) == threads.end())
      threads.push_back(std::this_thread::get_id());
  }, [](int) { return true; });
  EXPECT_EQ(threads.size(), 1u);

  // A failure: no slice starts after it is known, and it is raised again.
  IXSetCoreBudget(4);
  std::atomic<int> ran{0};
  order.clear();
  EXPECT_THROW(IXRunSlices(200, 3,
                           [&](int i) {
                             ++ran;
                             if (i == 2) throw std::runtime_error("slice failed");
                             std::this_thread::sleep_for(std::chrono::microseconds(100));
                           },
                           [&](int i) {
                             order.push_back(i);
                             return true;
                           }),
               std::runtime_error);
  EXPECT_LT(ran.load(), 200);
  EXPECT_LE(order.size(), 2u);
  // Done saying no stops it as well.
  ran = 0;
  IXRunSlices(
      200, 3,
      [&](int) {
        ++ran;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      },
      [](int i) { return i < 1; });
  EXPECT_LT(ran.load(), 200);
  // Every lent core came back: a lease gets all the free ones again.
  TIXCoreLease all3;
  EXPECT_EQ(all3.Grow(10), 3);
}

// A worker that waits (for its turn in list order) lends its core meanwhile
// and holds it again afterwards, free or not.
TEST_F(ThreadPool, AWaitingWorkerLendsItsCore) {
  struct TBudget {
    explicit TBudget(int n) { IXSetCoreBudget(n); }
    ~TBudget() { IXSetCoreBudget(0); }
  } budget(2);
  TIXCoreLease a(1, true), b(1, true);
  TIXCoreLease codec;
  EXPECT_EQ(codec.Grow(2), 0);
  b.ReturnAll();
  EXPECT_EQ(codec.Grow(2), 1);
  b.Hold(1);
  EXPECT_EQ(b.Count(), 1);
  codec.ReturnAll();
  EXPECT_EQ(codec.Grow(2), 0) << "both workers hold their cores again";
}

}  // namespace
