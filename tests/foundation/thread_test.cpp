// Tests of worker threads, critical sections, events and the interlocked counters.
#include "foundation/critical_section.h"
#include "foundation/event.h"
#include "foundation/thread.h"

#include "win/kernel.h"
#include "win/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

namespace {

// A thread whose body is a function.
class FunctionThread : public Thread {
public:
    // The body receives the thread object itself, so a test can call suspend() or stop_requested()
    // from inside the worker. The lambdas capture locals by reference, which is why the tests wait
    // for the worker before those go out of scope.
    explicit FunctionThread(std::function<void(FunctionThread&)> body)
        : m_body(std::move(body))
    {
    }

protected:
    // Runs on the worker thread. The function is kept, not used up, so a second start runs it
    // again.
    void run() override { m_body(*this); }

private:
    std::function<void(FunctionThread&)> m_body;
};

TEST(Thread, RunsAndJoins)
{
    std::atomic<int> runs { 0 };
    FunctionThread thread([&](FunctionThread&) { ++runs; });
    // Waiting for a thread that was never started counts as finished, even with a timeout of 0.
    EXPECT_TRUE(thread.wait(0)); // never started
    ASSERT_TRUE(thread.start());
    EXPECT_TRUE(thread.wait(INFINITE));
    EXPECT_EQ(runs, 1);
    // A successful wait also gives up the handle, and that is what allows the next start.
    EXPECT_EQ(thread.handle(), nullptr);
    // Once joined it may start again.
    ASSERT_TRUE(thread.start());
    EXPECT_TRUE(thread.wait(INFINITE));
    EXPECT_EQ(runs, 2);
}

TEST(Thread, SecondStartWhileRunningFails)
{
    Event release(true);
    FunctionThread thread([&](FunctionThread&) { release.wait(); });
    ASSERT_TRUE(thread.start());
    EXPECT_FALSE(thread.start());
    // The worker is blocked on the event, so the wait runs out after 20 ms and reports false. The
    // refused second start has not disturbed the first one.
    EXPECT_FALSE(thread.wait(20));
    // Has to come before the endless wait, or neither thread could go on.
    release.set();
    EXPECT_TRUE(thread.wait(INFINITE));
}

TEST(Thread, ThreadThatEndedByItselfReleasedItsHandle)
{
    Event done(true);
    FunctionThread thread([&](FunctionThread&) { done.set(); });
    ASSERT_TRUE(thread.start());
    // The event is set inside the body, so the worker may still be on its way out at this point.
    // Hence the polling of the handle below.
    done.wait();
    // The thread clears its handle on its way out; wait then answers at once.
    while (thread.handle() != nullptr)
        Sleep(1);
    EXPECT_TRUE(thread.wait(0));
}

TEST(Thread, ManyShortThreadsReleaseEachHandleOnce)
{
    // Threads that end at once race their own release against start() and wait().
    for (int i = 0; i < 200; ++i) {
        FunctionThread thread([](FunctionThread&) {});
        ASSERT_TRUE(thread.start());
        // Giving up the time slice in every second round varies the timing, so the worker may end
        // before the wait as well as during it.
        if (i % 2)
            Sleep(0);
        EXPECT_TRUE(thread.wait(INFINITE));
    }
}

TEST(Thread, StopRequestIsPolledAndClearedByStart)
{
    std::atomic<int> loops { 0 };
    FunctionThread thread([&](FunctionThread& self) {
        while (!self.stop_requested()) {
            ++loops;
            Sleep(1);
        }
    });
    // Requested before the start on purpose: start() has to drop it, or the loop would end without
    // a single pass.
    thread.request_stop();
    ASSERT_TRUE(thread.start());
    EXPECT_FALSE(thread.stop_requested());
    // Three passes show that the worker is really looping before it is asked to stop.
    while (loops < 3)
        Sleep(1);
    thread.request_stop();
    EXPECT_TRUE(thread.wait(INFINITE));
}

TEST(Thread, PriorityLevelsAreClamped)
{
    Event release(true);
    FunctionThread thread([&](FunctionThread&) { release.wait(); });
    EXPECT_FALSE(thread.set_priority(0)); // no thread yet
    ASSERT_TRUE(thread.start());
    // Levels from -2 to 2 each have their own system priority. Anything outside takes the nearest
    // end, so -7 acts as -2 and 5 as 2.
    const struct {
        int level;
        int system;
    } cases[] = {
        { -7, THREAD_PRIORITY_LOWEST },
        { -2, THREAD_PRIORITY_LOWEST },
        { -1, THREAD_PRIORITY_BELOW_NORMAL },
        { 0, THREAD_PRIORITY_NORMAL },
        { 1, THREAD_PRIORITY_ABOVE_NORMAL },
        { 2, THREAD_PRIORITY_HIGHEST },
        { 5, THREAD_PRIORITY_HIGHEST },
    };
    for (const auto& c : cases) {
        // Raising above normal is best effort on the host; when accepted it must be the right one.
        if (thread.set_priority(c.level))
            EXPECT_EQ(GetThreadPriority(thread.handle()), c.system) << c.level;
        else
            EXPECT_LT(c.system, THREAD_PRIORITY_NORMAL) << c.level;
    }
    release.set();
    EXPECT_TRUE(thread.wait(INFINITE));
}

TEST(Thread, ResumeBeforeSuspendIsNotLost)
{
    Event resumed(true);
    std::atomic<bool> passed { false };
    FunctionThread thread([&](FunctionThread& self) {
        resumed.wait();
        self.suspend(); // the resume came first: returns at once
        passed = true;
    });
    ASSERT_TRUE(thread.start());
    // The worker is still held by the event, so this resume surely comes before its suspend(). It
    // is remembered, and the suspend uses it up.
    thread.resume();
    resumed.set();
    EXPECT_TRUE(thread.wait(INFINITE));
    EXPECT_TRUE(passed);
}

TEST(Thread, SuspendedThreadWakesOnResume)
{
    std::atomic<int> stage { 0 };
    FunctionThread thread([&](FunctionThread& self) {
        stage = 1;
        self.suspend();
        stage = 2;
    });
    ASSERT_TRUE(thread.start());
    // Stage 1 is set just before suspend(), so it shows that the worker has come this far but not
    // that it is already asleep.
    while (stage != 1)
        Sleep(1);
    // Gives a suspend() that failed to block enough time to reach stage 2 and be caught.
    Sleep(20);
    EXPECT_EQ(stage, 1);
    thread.resume();
    EXPECT_TRUE(thread.wait(INFINITE));
    EXPECT_EQ(stage, 2);
}

TEST(Thread, ResumeOfAThreadNeverStartedDoesNothing)
{
    std::atomic<bool> passed { false };
    FunctionThread thread([&](FunctionThread& self) {
        self.suspend();
        passed = true;
    });
    // Unlike a resume given to a running thread, this one leaves nothing behind, so the suspend in
    // the body must still block.
    thread.resume();
    ASSERT_TRUE(thread.start());
    Sleep(30);
    EXPECT_FALSE(passed); // no permit was kept from before the start
    thread.resume();
    EXPECT_TRUE(thread.wait(INFINITE));
    EXPECT_TRUE(passed);
}

TEST(CriticalSection, ExcludesOtherThreadsAndIsReentrant)
{
    CriticalSection section;
    int counter = 0;
    // Held by pointer so that each thread object keeps its address while its worker runs, even
    // when the vector grows.
    std::vector<std::unique_ptr<FunctionThread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(std::make_unique<FunctionThread>([&](FunctionThread&) {
            for (int i = 0; i < 2000; ++i) {
                // The same thread takes the section twice, once by reference and once by pointer.
                // A section that was not reentrant would deadlock at the second lock.
                ScopedLock outer(section);
                ScopedLock inner(&section);
                ++counter;
            }
        }));
        ASSERT_TRUE(threads.back()->start());
    }
    for (auto& thread : threads)
        EXPECT_TRUE(thread->wait(INFINITE));
    // The counter is a plain int, so 4 times 2000 comes out whole only if the section kept the
    // increments apart. It is read after all workers have ended.
    EXPECT_EQ(counter, 8000);
}

TEST(CriticalSection, DestroyedWhileHeldByTheDestroyingThread)
{
    auto* section = new CriticalSection;
    // Entered twice and never left, so the destructor has two levels to release.
    section->enter();
    section->enter();
    delete section; // released first, then deleted
    SUCCEED();
}

TEST(Event, AutoAndManualReset)
{
    Event automatic(false);
    automatic.set();
    EXPECT_EQ(automatic.wait(0), WAIT_OBJECT_0);
    // The first successful wait used up the signal, so an automatic event lets one wait through
    // for one set().
    EXPECT_EQ(automatic.wait(0), WAIT_TIMEOUT);

    Event manual(true);
    EXPECT_EQ(manual.wait(0), WAIT_TIMEOUT);
    manual.set();
    EXPECT_EQ(manual.wait(), WAIT_OBJECT_0);
    // A manual event stays set through any number of waits until reset() is called.
    EXPECT_EQ(manual.wait(0), WAIT_OBJECT_0);
    manual.reset();
    EXPECT_EQ(manual.wait(0), WAIT_TIMEOUT);
}

TEST(Atomic, IncrementAndDecrementFromManyThreads)
{
    volatile int32_t value = 0;
    // Both functions return the new value, not the one before the change.
    EXPECT_EQ(atomic_increment(&value), 1);
    EXPECT_EQ(atomic_decrement(&value), 0);
    std::vector<std::unique_ptr<FunctionThread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(std::make_unique<FunctionThread>([&](FunctionThread&) {
            for (int i = 0; i < 5000; ++i) {
                atomic_increment(&value);
                atomic_increment(&value);
                atomic_decrement(&value);
            }
        }));
        ASSERT_TRUE(threads.back()->start());
    }
    for (auto& thread : threads)
        EXPECT_TRUE(thread->wait(INFINITE));
    // Each round adds two and takes one away, a net gain of one: 4 times 5000 is 20000. A lost
    // update would change the sum.
    EXPECT_EQ(value, 20000);
}

TEST(SleepSeconds, TruncatesToMilliseconds)
{
    // 0.0199 s is 19 ms; at least that long passes (an upper bound would be a timing test).
    DWORD before = GetTickCount();
    sleep_seconds(0.0199);
    // 0.0199 s is 19.9 ms, cut to 19. The unsigned difference stays right even if the tick counter
    // wraps in between.
    EXPECT_GE(GetTickCount() - before, 19u);
}

} // namespace
