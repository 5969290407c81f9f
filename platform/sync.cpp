/*
 * Builds waitable events and two kinds of worker thread from mutexes, condition variables and
 * flags. An event is a flag that waiters test under its lock. A suspendable thread parks before
 * each run of its body until resumed or terminated, and its destructor terminates and then joins
 * it. The plain thread runs its body when started, and its destructor waits for the end.
 */
#include "platform/sync.h"

#include <chrono>

namespace plat {

Event::Event(bool manual_reset, bool initially_set) : manual_(manual_reset), set_(initially_set) {}

// Calls do not add up: two sets of an auto-reset event before any wait let one waiter through, and
// the next one blocks.
void Event::set()
{
    {
        std::lock_guard<std::mutex> l(m_);
        set_ = true;
    }
    if (manual_)
        cv_.notify_all();
    else
        cv_.notify_one();
}

void Event::reset()
{
    std::lock_guard<std::mutex> l(m_);
    set_ = false;
}

bool Event::wait(int timeout_ms)
{
    std::unique_lock<std::mutex> l(m_);
    auto is_set = [this] { return set_; };
    if (timeout_ms < 0)
        cv_.wait(l, is_set);
    else if (!cv_.wait_for(l, std::chrono::milliseconds(timeout_ms), is_set))
        return false;
    // An auto-reset event lets exactly one waiter through per set().
    if (!manual_)
        set_ = false;
    return true;
}

bool Event::is_set() const
{
    std::lock_guard<std::mutex> l(m_);
    return set_;
}

SuspendedThread::SuspendedThread(std::function<void(SuspendedThread&)> body) : body_(std::move(body))
{
    // Started last, once every member it reads is in place.
    thread_ = std::thread([this] { run(); });
}

SuspendedThread::~SuspendedThread()
{
    terminate();
    join();
}

void SuspendedThread::run()
{
    while (true) {
        {
            std::unique_lock<std::mutex> l(m_);
            suspended_ = true;
            cv_.notify_all();
            // A resume made while the body was running has left go_ true, so the body runs again
            // at once.
            cv_.wait(l, [this] { return go_ || terminated_.load(); });
            if (terminated_.load())
                return;
            go_ = false;
            suspended_ = false;
        }
        if (body_)
            body_(*this);
    }
}

void SuspendedThread::resume()
{
    {
        std::lock_guard<std::mutex> l(m_);
        // Remembered when the thread is still busy, so a resume that comes just
        // before the body's own suspend() is not lost.
        go_ = true;
    }
    cv_.notify_all();
}

void SuspendedThread::suspend()
{
    std::unique_lock<std::mutex> l(m_);
    suspended_ = true;
    cv_.notify_all();
    // Termination also ends this wait, but the body must then return by itself, as join() waits
    // for that.
    cv_.wait(l, [this] { return go_ || terminated_.load(); });
    go_ = false;
    suspended_ = false;
}

void SuspendedThread::terminate()
{
    {
        // Without the lock the change could fall between a waiter's test and its sleep, losing the
        // wake-up.
        std::lock_guard<std::mutex> l(m_);
        terminated_ = true;
    }
    cv_.notify_all();
}

void SuspendedThread::join()
{
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

Thread::Thread(std::function<void()> body) : body_(std::move(body)) {}

Thread::~Thread() { wait_for(); }

void Thread::start()
{
    if (started())
        return;
    thread_ = std::thread([this] {
        try {
            if (body_)
                body_();
        } catch (...) {
            // An exception leaving the thread's function would end the whole process, so it is
            // kept here.
            fatal_ = std::current_exception();
        }
    });
}

void Thread::wait_for()
{
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
        joined_ = true;
    }
}

} // namespace plat
