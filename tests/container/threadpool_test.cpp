#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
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

}  // namespace
