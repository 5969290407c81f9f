#include "imaging/container/ixthreadpool.h"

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
  settings->SetDefaultCoresCount(1);
  settings->SetDefaultCoresCount(plat::physical_core_count());
  return settings->DefaultCoresCount();
}
