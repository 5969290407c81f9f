/*
 * Checks events, suspended threads and the critical section with real threads. In the
 * suspended-thread tests, events set the order of steps between the test and the body. Their 5000
 * ms limits turn a lost resume into a failure instead of a hang.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(Event, ManualResetStaysSetUntilReset)
{
    plat::Event e(true, false);
    EXPECT_FALSE(e.wait(0));
    e.set();
    EXPECT_TRUE(e.wait(0));
    EXPECT_TRUE(e.wait(0));
    e.reset();
    EXPECT_FALSE(e.is_set());
    EXPECT_FALSE(e.wait(1));
}

TEST(Event, AutoResetLetsOneWaitThrough)
{
    plat::Event e(false, true);
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.wait(0));
    std::thread t([&] { e.set(); });
    // The thread may not have started yet, so this wait has to last until its set() arrives.
    EXPECT_TRUE(e.wait(-1));
    t.join();
    EXPECT_FALSE(e.is_set());
}

TEST(SuspendedThread, RunsOneRoundPerResume)
{
    std::atomic<int> rounds{0};
    plat::Event done(false);
    plat::SuspendedThread t([&](plat::SuspendedThread&) {
        ++rounds;
        done.set();
    });
    EXPECT_TRUE(t.suspended());
    EXPECT_FALSE(done.wait(20));  // created suspended: nothing runs yet
    t.resume();
    ASSERT_TRUE(done.wait(5000));
    // done resets itself after one wait, so the second wait can succeed only if the body ran
    // again.
    t.resume();
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(rounds.load(), 2);
    t.terminate();
    t.join();
    EXPECT_TRUE(t.terminated());
}

TEST(SuspendedThread, SuspendContinuesWhereTheBodyLeftOff)
{
    std::atomic<int> step{0};
    plat::Event first(false), second(false), go(true);
    plat::SuspendedThread t([&](plat::SuspendedThread& self) {
        step = 1;
        first.set();
        go.wait();
        self.suspend();  // the resume that came while busy is not lost
        if (self.terminated())
            return;
        step = 2;
        second.set();
        self.suspend();
    });
    t.resume();
    ASSERT_TRUE(first.wait(5000));
    // The body is still held at go.wait(), so this resume arrives before its suspend() call.
    t.resume();
    go.set();
    ASSERT_TRUE(second.wait(5000));
    EXPECT_EQ(step.load(), 2);
    // The destructor ends the thread while it waits inside suspend().
}

TEST(CriticalSection, IsReentrant)
{
    plat::CriticalSection cs;
    plat::Lock outer(cs);
    plat::Lock inner(cs);
    // Starts true, so the check also proves that the other thread ran.
    bool other_got_it = true;
    std::thread([&] { other_got_it = cs.try_enter(); }).join();
    EXPECT_FALSE(other_got_it);
}

} // namespace
