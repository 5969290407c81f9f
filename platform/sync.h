#pragma once
/// Critical sections, events and threads that start suspended.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace plat {

/// A re-entrant lock, entered and left by the same thread.
class CriticalSection {
public:
    void enter() { m_.lock(); }
    void leave() { m_.unlock(); }
    bool try_enter() { return m_.try_lock(); }
    // Lockable, so std::lock_guard works.
    void lock() { enter(); }
    void unlock() { leave(); }
private:
    std::recursive_mutex m_;
};

/// Holds a critical section for a scope.
class Lock {
public:
    explicit Lock(CriticalSection& cs) : cs_(cs) { cs_.enter(); }
    ~Lock() { cs_.leave(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
private:
    CriticalSection& cs_;
};

/// Manual- or auto-reset event.
class Event {
public:
    explicit Event(bool manual_reset = true, bool initially_set = false);
    void set();
    void reset();
    /// Waits at most `timeout_ms` (negative: no limit); true when it was set.
    bool wait(int timeout_ms = -1);
    bool is_set() const;
private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool manual_;
    bool set_;
};

/// A worker thread created suspended: the body runs in a loop, and the thread
/// sleeps between rounds until resume() is called. The body calls suspend() (or
/// returns) to wait for the next resume. terminate() asks the loop to end;
/// the destructor terminates and joins.
class SuspendedThread {
public:
    explicit SuspendedThread(std::function<void(SuspendedThread&)> body);
    ~SuspendedThread();
    SuspendedThread(const SuspendedThread&) = delete;
    SuspendedThread& operator=(const SuspendedThread&) = delete;

    /// Lets the body run one round (from the start, or after its suspend()).
    void resume();
    /// Called from the body: waits until the next resume() or terminate().
    void suspend();
    bool suspended() const { return suspended_.load(); }
    void terminate();
    bool terminated() const { return terminated_.load(); }
    /// Waits for the thread to end (after terminate()).
    void join();

private:
    void run();
    std::function<void(SuspendedThread&)> body_;
    std::mutex m_;
    std::condition_variable cv_;
    bool go_ = false;
    std::atomic<bool> suspended_{true};
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};

/// A thread that runs its body once and is created suspended: nothing runs
/// before start(). An exception escaping the body ends the thread and is kept
/// for the owner, so a failing worker cannot take the process down. The
/// destructor waits for a started body to return.
class Thread {
public:
    explicit Thread(std::function<void()> body);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    /// Starts the body; a second call does nothing.
    void start();
    /// Waits until the body has returned (at once when it was never started).
    void wait_for();
    bool started() const { return thread_.joinable() || joined_; }
    /// What escaped the body, once wait_for() has returned; null when nothing did.
    std::exception_ptr fatal_exception() const { return fatal_; }

private:
    std::function<void()> body_;
    std::exception_ptr fatal_;
    bool joined_ = false;
    std::thread thread_;
};

} // namespace plat
