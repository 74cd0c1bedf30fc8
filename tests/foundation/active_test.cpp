// Tests of active objects, their scheduler and the one-shot timer on a pumping message loop.
#include "foundation/active_object.h"
#include "foundation/application.h"
#include "foundation/thread.h"

#include "temp_device.h"
#include "win/kernel.h"
#include "win/sync.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Dispatches messages until the condition holds or the time is up; true when it held.
bool pump_until(const std::function<bool()>& condition, DWORD timeout_ms = 5000)
{
    // Elapsed time is an unsigned difference, which stays right when the tick count wraps to zero.
    DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        // The queue is drained before the condition is tested, so even a timeout of 0 dispatches
        // what is already waiting.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (condition())
            return true;
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeout_ms)
            return false;
        // Sleeps until a message arrives or the remaining time is over. A condition that another
        // thread makes true without posting a message is noticed only at the next wake-up.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeout_ms - elapsed, QS_ALLINPUT);
    }
}

// Dispatches what is queued for a while.
void pump_for(DWORD ms)
{
    // The condition never holds, so this lasts the full time; tests use it to show that nothing
    // more happens.
    pump_until([] { return false; }, ms);
}

// An active object whose request another party completes by notify().
class Request : public CActive {
public:
    explicit Request(std::vector<std::string>* journal, std::string name)
        : m_journal(journal)
        , m_name(std::move(name))
    {
    }
    // The cancel has to happen here, while DoCancel still resolves to this class. In the base
    // destructor the override is already gone, and destroying an active object is fatal.
    ~Request() override
    {
        if (is_active())
            Cancel();
    }
    void RunL() override
    {
        ++runs;
        run_thread = GetCurrentThreadId();
        if (m_journal)
            m_journal->push_back(m_name);
        // Called last, so the hook sees the run already counted and may arm the request again.
        if (on_run)
            on_run(*this);
    }
    // Cancel waits for the request's notification, so one must be sent here unless complete() has
    // already done it.
    void DoCancel() override
    {
        ++cancels;
        if (!notified)
            notify();
    }
    // Records the notification so that a later Cancel does not send a second one. A test that
    // cancels a ready request must complete it this way, not by a bare notify(). The flag is not
    // cleared afterwards.
    void complete()
    {
        notified = true;
        notify();
    }

    int runs { 0 };
    int cancels { 0 };
    bool notified { false };
    DWORD run_thread { 0 };
    std::function<void(Request&)> on_run;

private:
    // Not owned and may be null; a test that passes a journal keeps it alive longer than the
    // request.
    std::vector<std::string>* m_journal;
    std::string m_name;
};

// Stores the firing before calling the hook, so on_fire finds its own firing counted in
// fired.size(). Entries of fired and ticks with the same index belong together.
class Recorder : public TimerListener {
public:
    void on_timer(ActiveTimer& timer) override
    {
        fired.push_back(&timer);
        ticks.push_back(GetTickCount());
        if (on_fire)
            on_fire(timer);
    }
    std::vector<ActiveTimer*> fired;
    std::vector<DWORD> ticks;
    std::function<void(ActiveTimer&)> on_fire;
};

// A worker thread that completes a request.
class Completer : public Thread {
public:
    explicit Completer(Request& request)
        : m_request(request)
    {
    }

protected:
    // Runs on the worker thread and only notifies; RunL is left to the thread that pumps messages.
    void run() override { m_request.notify(); }

private:
    Request& m_request;
};

// Each test gets its own application, and with it a scheduler. Active objects are locals of the
// test body, so they are gone before TearDown destroys the scheduler, which must not happen while
// one is active.
class ActiveTest : public ::testing::Test {
protected:
    void SetUp() override { m_application = std::make_unique<Application>(nullptr, u"ActiveTest"); }
    void TearDown() override { m_application.reset(); }

    CActiveScheduler& scheduler() { return m_application->scheduler(); }

    std::unique_ptr<Application> m_application;
};

TEST_F(ActiveTest, SchedulerOwnsItsHiddenWindow)
{
    HWND window = scheduler().window();
    ASSERT_NE(window, nullptr);
    char16_t text[64] = {};
    GetClassNameW(window, text, 64);
    // The application's name is part of both the class name and the title of the window.
    EXPECT_EQ(std::u16string(text), u"CActiveFaceterClass_ActiveTest");
    GetWindowTextW(window, text, 64);
    EXPECT_EQ(std::u16string(text), u"CActiveFaceterClass_ActiveTest");
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(scheduler().active_count(), 0);
}

TEST_F(ActiveTest, WorkerCompletionRunsOnTheUserInterfaceThread)
{
    Request request(nullptr, "a");
    // The request must be active before the worker starts, because notifying an inactive object is
    // fatal.
    request.set_active();
    EXPECT_TRUE(request.is_active());
    EXPECT_EQ(scheduler().active_count(), 1);
    Completer worker(request);
    ASSERT_TRUE(worker.start());
    // Once the worker has ended the notification has been sent, so the zero runs below are due to
    // the missing pump and not to a slow thread.
    EXPECT_TRUE(worker.wait(INFINITE));
    EXPECT_EQ(request.runs, 0); // nothing runs until the loop pumps
    ASSERT_TRUE(pump_until([&] { return request.runs == 1; }));
    EXPECT_EQ(request.run_thread, GetCurrentThreadId());
    EXPECT_FALSE(request.is_active());
    EXPECT_EQ(scheduler().active_count(), 0);
}

TEST_F(ActiveTest, ReadyObjectsRunInTheOrderOfNotification)
{
    std::vector<std::string> journal;
    Request a(&journal, "a"), b(&journal, "b"), c(&journal, "c");
    for (Request* r : { &a, &b, &c })
        r->set_active();
    // The order differs from that of activation (a, b, c), so a scheduler running objects in
    // activation order would fail.
    c.notify();
    a.notify();
    b.notify();
    ASSERT_TRUE(pump_until([&] { return journal.size() == 3; }));
    EXPECT_EQ(journal, (std::vector<std::string> { "c", "a", "b" }));
    EXPECT_NE(a.id(), b.id());
}

TEST_F(ActiveTest, RunCanRearmItself)
{
    Request request(nullptr, "a");
    // Arming from inside RunL works only because the object is already inactive by then; otherwise
    // set_active would be fatal. Runs 1 and 2 arm it again and run 3 does not.
    request.on_run = [](Request& self) {
        if (self.runs < 3) {
            self.set_active();
            self.notify();
        }
    };
    request.set_active();
    request.notify();
    ASSERT_TRUE(pump_until([&] { return request.runs == 3; }));
    pump_for(30);
    EXPECT_EQ(request.runs, 3);
    EXPECT_FALSE(request.is_active());
}

TEST_F(ActiveTest, CancelOfAPendingRequestSkipsRun)
{
    Request request(nullptr, "a");
    request.set_active();
    // DoCancel sends the notification and Cancel uses it up, so no run is left in the queue for
    // the pump below.
    request.Cancel();
    EXPECT_EQ(request.cancels, 1);
    EXPECT_FALSE(request.is_active());
    EXPECT_EQ(scheduler().active_count(), 0);
    pump_for(30);
    EXPECT_EQ(request.runs, 0);
    // Nothing happens for an idle object.
    request.Cancel();
    EXPECT_EQ(request.cancels, 1);
}

TEST_F(ActiveTest, CancelOfAReadyRequestLeavesOthersQueued)
{
    std::vector<std::string> journal;
    Request a(&journal, "a"), b(&journal, "b"), c(&journal, "c");
    for (Request* r : { &a, &b, &c })
        r->set_active();
    a.complete();
    b.complete();
    c.complete();
    // All three are in the ready queue by now; taking out the middle one must leave its neighbours
    // in place and in order.
    b.Cancel();
    ASSERT_TRUE(pump_until([&] { return journal.size() == 2; }));
    pump_for(30);
    EXPECT_EQ(journal, (std::vector<std::string> { "a", "c" }));
    EXPECT_EQ(b.runs, 0);
}

TEST_F(ActiveTest, CancelWaitingForALateNotificationKeepsOtherNotifications)
{
    // The request is completed by a worker only when DoCancel asks it to; meanwhile another
    // object's notification arrives, and must still run afterwards.
    std::vector<std::string> journal;
    Request other(&journal, "other");
    other.set_active();

    class LateRequest : public CActive {
    public:
        explicit LateRequest(Request& other)
            : m_other(other)
        {
        }
        void RunL() override { ++runs; }
        // The other object's notification is sent first, so Cancel, waiting for its own, meets a
        // foreign one and has to keep it for later.
        void DoCancel() override
        {
            m_other.notify();
            m_worker = std::make_unique<Notifier>(*this);
            m_worker->start();
        }
        // The worker holds a reference to this object, so it must have ended before the object is
        // destroyed.
        void join() { m_worker->wait(INFINITE); }
        int runs { 0 };

    private:
        class Notifier : public Thread {
        public:
            explicit Notifier(CActive& target)
                : m_target(target)
            {
            }

        protected:
            void run() override
            {
                // The delay makes it likely that Cancel is already waiting when the notification
                // comes.
                Sleep(20);
                m_target.notify();
            }

        private:
            CActive& m_target;
        };
        Request& m_other;
        std::unique_ptr<Notifier> m_worker;
    };

    LateRequest late(other);
    late.set_active();
    late.Cancel();
    late.join();
    EXPECT_FALSE(late.is_active());
    ASSERT_TRUE(pump_until([&] { return journal.size() == 1; }));
    EXPECT_EQ(late.runs, 0);
}

TEST_F(ActiveTest, TimerFiresOnceAfterItsDelay)
{
    Recorder recorder;
    ActiveTimer timer(recorder);
    EXPECT_FALSE(timer.is_active());
    DWORD start = GetTickCount();
    timer.start(0.05);
    EXPECT_TRUE(timer.is_active());
    ASSERT_TRUE(pump_until([&] { return recorder.fired.size() == 1; }));
    // Only a lower bound is checked: a busy machine may fire late, but the timer must not fire
    // early.
    EXPECT_GE(recorder.ticks[0] - start, 50u);
    EXPECT_EQ(recorder.fired[0], &timer);
    EXPECT_FALSE(timer.is_active());
    pump_for(100);
    EXPECT_EQ(recorder.fired.size(), 1u);
}

TEST_F(ActiveTest, TimerDelayRoundsToTheNearestMillisecond)
{
    Recorder recorder;
    ActiveTimer owner(recorder);
    const struct {
        double seconds;
        DWORD ms;
    } cases[] = { { 0.0199, 20 }, { 0.0194, 19 }, { 0.0195, 20 }, { 0.0, 0 }, { 2.0, 2000 } };
    for (const auto& c : cases) {
        TimerActive probe(owner);
        // The deadline is the tick at the start plus the delay, and that tick lies between these
        // two readings. With readings 1000 and 1001 and a delay of 20, the deadline is 1020 or
        // 1021.
        DWORD before = GetTickCount();
        scheduler().start_timer(probe, c.seconds);
        DWORD after = GetTickCount();
        // As signed distances: a tick may pass after the deadline was taken, putting it before
        // after + ms.
        EXPECT_GE(int32_t(probe.deadline() - before), int32_t(c.ms)) << c.seconds;
        EXPECT_LE(int32_t(probe.deadline() - after), int32_t(c.ms)) << c.seconds;
        // The probe is destroyed at the end of each pass and must not be active then.
        probe.Cancel();
    }
    EXPECT_EQ(scheduler().active_count(), 0);
}

TEST_F(ActiveTest, TimersFireInDeadlineOrder)
{
    Recorder recorder;
    ActiveTimer slow(recorder), fast(recorder);
    // The slower timer starts first, so firing in the order of starting would fail the test.
    slow.start(0.25);
    fast.start(0.1);
    ASSERT_TRUE(pump_until([&] { return recorder.fired.size() == 2; }));
    EXPECT_EQ(recorder.fired[0], &fast);
    EXPECT_EQ(recorder.fired[1], &slow);
}

TEST_F(ActiveTest, RestartCountsFromNowAndFiresOnce)
{
    Recorder recorder;
    ActiveTimer timer(recorder);
    timer.start(0.1);
    pump_for(60);
    DWORD restart = GetTickCount();
    // If the first deadline survived the restart, the timer would fire about 40 ms from here
    // instead of 100.
    timer.start(0.1);
    ASSERT_TRUE(pump_until([&] { return recorder.fired.size() == 1; }));
    EXPECT_GE(recorder.ticks[0] - restart, 100u);
    pump_for(150);
    EXPECT_EQ(recorder.fired.size(), 1u);
}

TEST_F(ActiveTest, CancelledTimersNeverFire)
{
    Recorder recorder;
    // One timer is cancelled while waiting for its deadline and one when already queued. The third
    // shows that the queue still delivers after both cancels.
    ActiveTimer pending(recorder), ready(recorder), kept(recorder);
    pending.start(0.05);
    ready.start(0.0); // due at once: already in the ready queue
    kept.start(0.0);
    EXPECT_TRUE(ready.is_active());
    pending.cancel();
    ready.cancel();
    EXPECT_FALSE(pending.is_active());
    EXPECT_FALSE(ready.is_active());
    ASSERT_TRUE(pump_until([&] { return recorder.fired.size() == 1; }));
    // Runs past the 50 ms deadline of the pending timer, which would fire here if its cancel had
    // failed.
    pump_for(120);
    ASSERT_EQ(recorder.fired.size(), 1u);
    EXPECT_EQ(recorder.fired[0], &kept);
    EXPECT_EQ(scheduler().active_count(), 0);
}

TEST_F(ActiveTest, ListenerMayRestartItsTimer)
{
    Recorder recorder;
    ActiveTimer timer(recorder);
    recorder.on_fire = [&](ActiveTimer& fired) {
        // The current firing is already counted, so the first and second restart the timer and the
        // third lets it rest.
        if (recorder.fired.size() < 3)
            fired.start(0.01);
    };
    timer.start(0.01);
    ASSERT_TRUE(pump_until([&] { return recorder.fired.size() == 3; }));
    pump_for(50);
    EXPECT_EQ(recorder.fired.size(), 3u);
}

TEST_F(ActiveTest, DestroyingATimerCancelsIt)
{
    Recorder recorder;
    {
        ActiveTimer timer(recorder);
        timer.start(0.02);
    }
    // The destructor must withdraw the timer from the scheduler, which would otherwise hold a
    // pointer to a dead object.
    EXPECT_EQ(scheduler().active_count(), 0);
    pump_for(60);
    EXPECT_TRUE(recorder.fired.empty());
}

// Broken invariants end the process through the fatal report.
bool ended_by_fatal_error(int status)
{
    // Accepts a regular exit with code 0 or 3; death by a signal does not match. Code 0 cannot
    // hide a missing check, because a death test also fails when its statement runs to the end.
    return ::testing::ExitedWithCode(0)(status) || ::testing::ExitedWithCode(3)(status);
}

class ActiveDeathTest : public ActiveTest {
protected:
    void SetUp() override
    {
        // In this style the child process runs the test again from its start instead of continuing
        // from a fork, which would carry over only the calling thread. It must be set before the
        // first EXPECT_EXIT.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ActiveTest::SetUp();
    }
};

TEST_F(ActiveDeathTest, MisuseIsFatal)
{
    // Four misuses follow, each in its own child process: arming twice, notifying an idle object,
    // destroying an active object, and destroying the scheduler under one.
    EXPECT_EXIT(
        {
            Request request(nullptr, "a");
            request.set_active();
            request.set_active();
        },
        ended_by_fatal_error, "");
    EXPECT_EXIT(
        {
            Request request(nullptr, "a");
            request.notify();
        },
        ended_by_fatal_error, "");
    // Unlike Request, this class has no destructor that cancels, so the base destructor meets an
    // object that is still active.
    EXPECT_EXIT(
        {
            class Leaky : public CActive {
                void RunL() override { }
                void DoCancel() override { }
            };
            auto* leaky = new Leaky;
            leaky->set_active();
            delete static_cast<CActive*>(leaky);
        },
        ended_by_fatal_error, "");
    // The object is allocated and never deleted, so the end of the scheduler is the only misuse in
    // this case.
    EXPECT_EXIT(
        {
            class Pending : public CActive {
            public:
                ~Pending() override { }
                void RunL() override { }
                void DoCancel() override { }
            };
            static Pending* pending = new Pending;
            pending->set_active();
            m_application.reset(); // the scheduler goes while an object is active
        },
        ended_by_fatal_error, "");
}

TEST(ApplicationDeathTest, SecondApplicationIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both objects are alive at once; one after the other is allowed, as the next test shows.
    EXPECT_EXIT(
        {
            Application first(nullptr, u"One");
            Application second(nullptr, u"Two");
        },
        ended_by_fatal_error, "");
}

TEST(Application, RegistersAndClearsItself)
{
    EXPECT_EQ(Application::instance(), nullptr);
    {
        Application application(nullptr, u"Wavorium");
        EXPECT_EQ(Application::instance(), &application);
        EXPECT_EQ(application.window_class_name(), u"FaceterClass_Wavorium");
        EXPECT_EQ(application.name(), u"Wavorium");
    }
    // The destructor has to clear the instance, or creating the next application would be fatal.
    EXPECT_EQ(Application::instance(), nullptr);
    Application again(nullptr, u"Again");
    EXPECT_EQ(Application::instance(), &again);
}

TEST(ActiveTimerWrap, TimersWorkAcrossTheTickCountWrap)
{
    // The peer starts with its tick count offset to about a second before the wrap.
    std::string folder = test_support::temp_device_root() + "/bin";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(WAVORIUM_TEST_PEERS) + "/foundation_app_timer_wrap",
        folder + "/wrap.exe", std::filesystem::copy_options::overwrite_existing);
    DWORD now = GetTickCount();
    // The peer's count is the real one plus this offset. With now at 5000 the offset is
    // 4294961296, which gives 4294966296, 1000 ms before the wrap at 4294967296.
    int64_t offset = int64_t(0x100000000LL) - 1000 - int64_t(now);
    // Set just before the start, because the peer inherits this environment, and removed right
    // after so that later child processes run with normal ticks.
    setenv("WAVORIUM_TICK_OFFSET", std::to_string(offset).c_str(), 1);
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    bool started = CreateProcessW(
        u"\\bin\\wrap.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    unsetenv("WAVORIUM_TICK_OFFSET");
    ASSERT_TRUE(started);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    // Starts at a value that counts as failure, so a failed query of the exit code cannot pass for
    // success.
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    // The handles are closed before the skip below, which returns from the test at once.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (code == 2)
        GTEST_SKIP() << "the peer started too late to cross the wrap";
    EXPECT_EQ(code, 0u);
}

} // namespace
