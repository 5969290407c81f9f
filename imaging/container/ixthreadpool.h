#pragma once
/// The small thread pool of the processing operations that split an image's rows
/// among threads, and the core count that sizes them.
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
