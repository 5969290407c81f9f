/*
 * Runs numbered slices of work on the calling thread and on helper threads, within a process-wide
 * budget of cores. A TIXCoreLease books cores against the shared counters, a TIXThreadPool owns
 * the started threads, and IXRunSlices joins the two: it starts a helper for each core it gets and
 * hands results on in slice order. Failures in threads are kept and raised again in the thread
 * that waits.
 */
#include "imaging/container/ixthreadpool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "imaging/container/ixsettings.h"
#include "platform/sysinfo.h"

TIXThreadPool::~TIXThreadPool() {
  try {
    Join();
  } catch (...) {
    // A destructor may not raise; the owner who wants the failure calls Join.
  }
}

void TIXThreadPool::Add(std::unique_ptr<plat::Thread> Thread) {
  if (!Thread) return;
  Thread->start();
  fThreads.push_back(std::move(Thread));
}

// Waits for all threads before raising the first failure. The threads stay in the pool, unlike
// with Join.
void TIXThreadPool::WaitFor() {
  std::exception_ptr first;
  for (auto& t : fThreads) {
    t->wait_for();
    if (!first) first = t->fatal_exception();
  }
  if (first) std::rethrow_exception(first);
}

void TIXThreadPool::Join() {
  std::vector<std::unique_ptr<plat::Thread>> threads;
  // Emptied first, so after a raise the pool holds nothing and the destructor has nothing to join
  // again.
  threads.swap(fThreads);
  std::exception_ptr first;
  for (auto& t : threads) {
    t->wait_for();
    if (!first) first = t->fatal_exception();
    t.reset();
  }
  if (first) std::rethrow_exception(first);
}

plat::Thread* TIXThreadPool::GetThreads(int idx) const {
  if (idx < 0 || idx >= static_cast<int>(fThreads.size())) return nullptr;
  return fThreads[idx].get();
}

int IXGetPhysicalCoreCount() {
  // Workers of several conversions start operations at the same time: the first
  // caller computes, the others wait for its value instead of racing on the field.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  TIXImageGlobalSettings* settings = IXGetGlobalSettings();
  if (settings->DefaultCoresCount() != -1) return settings->DefaultCoresCount();
  // A fallback of 1 stands in the settings should the count below raise.
  settings->SetDefaultCoresCount(1);
  settings->SetDefaultCoresCount(plat::physical_core_count());
  return settings->DefaultCoresCount();
}

// ---- lent cores ----------------------------------------------------------------------------

namespace {
std::atomic<int> gBudget{0};
std::atomic<int> gHeld{0};
}  // namespace

void IXSetCoreBudget(int Cores) { gBudget = std::max(Cores, 0); }

int IXCoreBudget() { return gBudget.load(); }

TIXCoreLease::TIXCoreLease(int Wanted, bool Force) {
  if (!Force) {
    Grow(Wanted);
  } else if (Wanted > 0) {
    gHeld += Wanted;
    fCount = Wanted;
  }
}

TIXCoreLease::~TIXCoreLease() { ReturnAll(); }

// Takes what the budget still allows, perhaps less than Wanted: with a budget of 8 and 6 held,
// asking for 4 gives 2. A failed exchange reloads held, so take is worked out anew. Forced leases
// and Hold can push gHeld over the budget; Grow then gives 0.
int TIXCoreLease::Grow(int Wanted) {
  int held = gHeld.load();
  for (;;) {
    const int take = std::min(Wanted, gBudget.load() - held);
    if (take <= 0) return 0;
    if (gHeld.compare_exchange_weak(held, held + take)) {
      fCount += take;
      return take;
    }
  }
}

void TIXCoreLease::ReturnAll() {
  gHeld -= fCount;
  fCount = 0;
}

void TIXCoreLease::Hold(int Cores) {
  if (Cores <= 0) return;
  gHeld += Cores;
  fCount += Cores;
}

void IXRunSlices(int Count, int MaxHelpers, const std::function<void(int)>& Task,
                 const std::function<bool(int)>& Done) {
  if (Count <= 0) return;
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::mutex m;
  std::condition_variable cv;
  std::vector<char> finished(std::size_t(Count), 0);
  std::exception_ptr error;
  const auto runOne = [&](int i) {
    try {
      Task(i);
    } catch (...) {
      std::lock_guard<std::mutex> l(m);
      if (!error) error = std::current_exception();
      // Set under the lock, so a waiting handOn cannot miss it.
      stop = true;
    }
    {
      std::lock_guard<std::mutex> l(m);
      finished[std::size_t(i)] = 1;
    }
    cv.notify_all();
  };
  const auto helper = [&] {
    while (!stop) {
      const int i = next++;
      if (i >= Count) return;
      runOne(i);
    }
  };
  int written = 0;
  // Hands on the finished slices in order; with Wait, until all are or the run stops.
  const auto handOn = [&](bool Wait) {
    std::unique_lock<std::mutex> l(m);
    while (written < Count && !stop) {
      if (!finished[std::size_t(written)]) {
        if (!Wait) return;
        cv.wait(l, [&] { return finished[std::size_t(written)] || stop.load(); });
        continue;
      }
      // Done runs unlocked, so helpers can mark slices meanwhile. It is called only on the calling
      // thread.
      l.unlock();
      const bool go = Done(written);
      l.lock();
      if (!go) stop = true;
      ++written;
    }
  };

  TIXCoreLease lease;
  TIXThreadPool helpers;
  while (!stop) {
    // Asked again before each slice, so cores returned by others are picked up. The last slice is
    // left to the caller: a Count of 1 starts no helper.
    while (lease.Count() < MaxHelpers && next.load() < Count - 1 && lease.Grow(1) == 1)
      helpers.Add(std::make_unique<plat::Thread>(helper));
    const int i = next++;
    if (i >= Count) break;
    runOne(i);
    handOn(false);
  }
  handOn(true);
  stop = true;
  // Helpers use the locals above, so they must end before the function does; their cores go back
  // only afterwards.
  helpers.Join();
  lease.ReturnAll();
  if (error) std::rethrow_exception(error);
}
