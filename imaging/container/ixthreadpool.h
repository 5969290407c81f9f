#pragma once
/// The small thread pool of the processing operations that split an image's rows
/// among threads, and the core count that sizes them.
#include <functional>
#include <memory>
#include <vector>

#include "platform/sync.h"

/// The pool owns the threads handed to it: each was created suspended and starts
/// when it is added; Join waits for all of them, in the order added, and frees them.
/// Only the thread that owns the pool calls it.
class TIXThreadPool {
 public:
  TIXThreadPool() = default;
  /// Joins what is left; a worker's exception is dropped here (call Join to see it).
  ~TIXThreadPool();
  TIXThreadPool(const TIXThreadPool&) = delete;
  TIXThreadPool& operator=(const TIXThreadPool&) = delete;

  /// Appends the thread and starts it at once (nothing for a null thread).
  void Add(std::unique_ptr<plat::Thread> Thread);
  /// Waits for every thread to finish; they stay in the pool. Then raises again the
  /// first exception that escaped a worker, so a failed share never passes for done.
  void WaitFor();
  /// Waits for every thread, frees them and empties the pool; then raises the first
  /// worker exception like WaitFor.
  void Join();
  /// The thread at position idx, in the order added (nullptr outside the list).
  plat::Thread* Threads(int idx) const { return GetThreads(idx); }
  plat::Thread* GetThreads(int idx) const;

 private:
  std::vector<std::unique_ptr<plat::Thread>> fThreads;
};

/// Physical processor cores this process may run on, at least 1. Computed once per
/// settings object and kept in its DefaultCoresCount (a value other than -1 there is
/// returned as it stands); safe to call from several threads at once.
int IXGetPhysicalCoreCount();

/// The cores a process lends to the codecs of the images it converts. A batch
/// converter keeps some cores for other work, and near the end of a run
/// fewer files than cores are left: the codec of an image whose work splits into
/// independent slices (deflate slices, LZW strips) takes the cores nobody holds.
/// Nothing is lent until the owner of the process sets a budget (0, the
/// default, lends none, so library callers keep one thread per call).
/// Safe to call from any thread.
void IXSetCoreBudget(int Cores);
int IXCoreBudget();

/// Cores held for as long as the lease lives. A converting worker holds one
/// whether or not the budget has it free; a codec asks for the free ones only.
class TIXCoreLease {
 public:
  /// Takes up to Wanted free cores, or exactly Wanted with Force.
  explicit TIXCoreLease(int Wanted = 0, bool Force = false);
  ~TIXCoreLease();
  TIXCoreLease(const TIXCoreLease&) = delete;
  TIXCoreLease& operator=(const TIXCoreLease&) = delete;
  /// Takes up to Wanted more free cores; returns how many it got.
  int Grow(int Wanted);
  /// Gives every held core back (a holder about to wait on something else).
  void ReturnAll();
  /// Takes Cores more whether the budget has them free or not (a worker back
  /// from a wait takes its own core again).
  void Hold(int Cores);
  int Count() const { return fCount; }

 private:
  int fCount = 0;
};

/// Runs Task(i) for every i from 0 to Count - 1, on the calling thread and on
/// helper threads started for up to MaxHelpers lent cores (asked again before
/// each slice the caller takes, so cores that come free mid-way join in).
/// Done(i) runs on the calling thread for each slice in order, as soon as that
/// slice and all before it are finished; Done returning false stops the run
/// (slices under way still finish, none is started). Task must be safe to run
/// on several threads at once. The first exception of a Task is raised again
/// once every helper has ended.
void IXRunSlices(int Count, int MaxHelpers, const std::function<void(int)>& Task,
                 const std::function<bool(int)>& Done);
