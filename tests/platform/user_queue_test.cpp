// Thread queues: filters, posts, sends between threads, translation, timers, waits.
#include "user_test_support.h"

namespace {

using namespace user_test;

// One row of the filter table. All rows run against the same four posted messages, so expected
// depends on the filter alone.
struct FilterCase {
    const char* name;
    bool by_window; // filter on window b
    // Inclusive message range; 0, 0 means no range filter.
    UINT first, last;
    UINT expected; // message found first, 0 for none
};

class QueueFilters : public WindowTest, public testing::WithParamInterface<FilterCase> { };

// Posts two messages to b, one to a and one to the thread itself, then checks which one a filter
// meets first.
TEST_P(QueueFilters, PeekFindsTheFirstMatchingMessage)
{
    const FilterCase& c = GetParam();
    HWND a = make(u"a");
    HWND b = make(u"b");
    PostMessageW(a, WM_USER + 1, 0, 0);
    PostMessageW(b, WM_USER + 2, 0, 0);
    PostMessageW(nullptr, WM_USER + 3, 0, 0);
    PostMessageW(b, WM_USER + 4, 0, 0);
    MSG msg;
    // A null window accepts messages of every window of this thread and its thread messages too,
    // which is why the range row finds WM_USER + 3. Filtering on b skips that one, so
    // window_and_range gets WM_USER + 4 instead.
    BOOL found = PeekMessageW(&msg, c.by_window ? b : nullptr, c.first, c.last, PM_NOREMOVE);
    EXPECT_EQ(found != FALSE, c.expected != 0);
    if (found) {
        EXPECT_EQ(msg.message, c.expected);
    }
    // The peek removed nothing, so all four messages are still queued. They would reach the next
    // test on this thread if they were not drained.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) { }
    DestroyWindow(a);
    DestroyWindow(b);
}

INSTANTIATE_TEST_SUITE_P(Table, QueueFilters,
    testing::Values(FilterCase { "any", false, 0, 0, WM_USER + 1 },
        FilterCase { "window", true, 0, 0, WM_USER + 2 },
        FilterCase { "range", false, WM_USER + 3, WM_USER + 4, WM_USER + 3 },
        FilterCase { "window_and_range", true, WM_USER + 3, WM_USER + 9, WM_USER + 4 },
        FilterCase { "none", false, WM_USER + 5, WM_USER + 9, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, PostedMessagesComeInOrderAndQuitAfterThem)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 10, WPARAM(i), 0));
    // Quit is posted last but would have to wait anyway: WM_QUIT is handed out after the posted
    // messages. Its argument, 3, arrives as wParam.
    PostQuitMessage(3);
    MSG msg;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
        EXPECT_EQ(msg.wParam, WPARAM(i));
    }
    // GetMessageW returns FALSE for WM_QUIT while still filling in msg.
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    // The quit is reported once; after that the queue is empty.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, QueueIsCapped)
{
    int posted = 0;
    // The post numbered 10001 fails and ends the loop with posted at 10000. The 20000 bound ends
    // it if no limit is enforced.
    while (PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0) && posted < 20000)
        ++posted;
    EXPECT_EQ(posted, 10000);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_QUOTA));
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) { }
}

// The new thread signals ready and then blocks without touching its queue, so the post from this
// thread arrives before the first GetMessageW call there.
TEST_F(WindowTest, ThreadQueueExistsFromTheThreadsStart)
{
    // Both events are manual-reset and start unsignalled.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct Shared {
        HANDLE ready, go;
        // Stays 0 if the thread receives nothing, which the final comparison would catch.
        std::atomic<UINT> got { 0 };
    } s { ready, go };
    DWORD id = 0;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* s = static_cast<Shared*>(p);
            SetEvent(s->ready);
            WaitForSingleObject(s->go, INFINITE); // the message was posted before any queue call
            MSG msg;
            if (GetMessageW(&msg, nullptr, 0, 0))
                s->got = msg.message;
            return 0;
        },
        &s, 0, &id);
    WaitForSingleObject(ready, INFINITE);
    EXPECT_TRUE(PostThreadMessageW(id, WM_USER + 7, 0, 0));
    SetEvent(go);
    WaitForSingleObject(thread, 5000);
    EXPECT_EQ(s.got.load(), UINT(WM_USER + 7));
    CloseHandle(thread);
    CloseHandle(ready);
    CloseHandle(go);
}

// This thread blocks in a send to the other thread, whose procedure sends back to a window of this
// thread. The outer send can finish only if the waiting thread serves the inner one.
TEST_F(WindowTest, SendToAnotherThreadWaitsWhileServingMessagesSentBack)
{
    HWND mine = make(u"mine");
    std::atomic<HWND> theirs { nullptr };
    std::atomic<bool> stop { false };
    std::thread other([&] {
        HWND hwnd = CreateWindowExW(
            0, u"UserTestClass", u"theirs", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        // Its procedure sends back to the first thread's window while the first thread waits.
        SetWindowLongW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(mine));
        // The lambda captures nothing, so it converts to a plain procedure pointer; the handle of
        // mine therefore travels through GWL_USERDATA.
        SetWindowLongW(
            hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                if (m == WM_USER + 30) {
                    HWND back = reinterpret_cast<HWND>(GetWindowLongW(h, GWL_USERDATA));
                    return SendMessageW(back, WM_USER + 1, w, 0) + 1;
                }
                return DefWindowProcW(h, m, w, l);
            }));
        // Published after the user data and the procedure are in place, so the first thread cannot
        // send to a half-prepared window.
        theirs = hwnd;
        MSG msg;
        while (!stop.load()) {
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            else
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        DestroyWindow(hwnd);
    });
    while (!theirs.load())
        Sleep(1);
    // The procedure passes 21 back to mine, which has to answer 42, and adds 1.
    EXPECT_EQ(SendMessageW(theirs.load(), WM_USER + 30, 21, 0), 43);
    EXPECT_FALSE(InSendMessage());
    stop = true;
    other.join();
    // The owner thread destroyed the window before it ended, so the stale handle makes the send
    // return 0 instead of waiting.
    EXPECT_EQ(SendMessageW(theirs.load(), WM_USER + 30, 1, 0), 0) << "gone with its thread";
    DestroyWindow(mine);
}

std::atomic<int> g_posted_seen { 0 };
// Separates the two kinds of traffic: WM_USER + 40 is answered with wparam + 1 for the sender to
// check, WM_USER + 41 is merely counted.
LRESULT CALLBACK counting_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_USER + 40)
        return LRESULT(wparam + 1);
    if (message == WM_USER + 41) {
        ++g_posted_seen;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Four threads mix blocking sends with posts to one window, and this thread is the one that pumps
// for all of them.
TEST_F(WindowTest, ManyThreadsSendAndPostToOneLoop)
{
    HWND hwnd = make_of_class(u"Counting", counting_proc);
    g_posted_seen = 0;
    constexpr int senders = 4, rounds = 200;
    std::atomic<int> wrong { 0 }, finished { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < senders; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                // With i below 200, t * 1000 + i is unique across threads: t = 3, i = 5 sends 3005
                // and expects 3006. A reply delivered to the wrong sender would show up in wrong.
                if (SendMessageW(hwnd, WM_USER + 40, WPARAM(t * 1000 + i), 0) != LRESULT(t * 1000 + i + 1))
                    ++wrong;
                PostMessageW(hwnd, WM_USER + 41, 0, 0);
            }
            ++finished;
        });
    MSG msg;
    // Finished senders alone are not enough, since their posts may still be queued; the loop also
    // waits for all 4 * 200 = 800 to be dispatched.
    while (finished.load() < senders || g_posted_seen.load() < senders * rounds) {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        else
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    // Joining has to follow the loop: the senders block in SendMessageW until this thread serves
    // them.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(g_posted_seen.load(), senders * rounds);
    DestroyWindow(hwnd);
}

TEST_F(WindowTest, TwoThreadsSendingToEachOtherNeverDeadlock)
{
    // Each thread's window answers by sending to the other thread's window once.
    static std::atomic<HWND> windows[2];
    windows[0] = nullptr; // a repeated run must not see the last run's windows
    windows[1] = nullptr;
    WNDCLASSW wc = {};
    wc.lpszClassName = u"PingPong";
    // Captures nothing, so it can serve as a window procedure; it reaches windows because that
    // array is static.
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER + 50) {
            // The procedure runs for both windows, so it picks the peer by comparing h with the
            // first entry.
            HWND other = windows[0].load() == h ? windows[1].load() : windows[0].load();
            return SendMessageW(other, WM_USER + 51, w, 0) + 1;
        }
        if (m == WM_USER + 51)
            return LRESULT(w * 10);
        return DefWindowProcW(h, m, w, l);
    };
    RegisterClassW(&wc);
    std::atomic<int> done { 0 };
    std::atomic<int> wrong { 0 };
    auto body = [&](int me) {
        windows[me]
            = CreateWindowExW(0, u"PingPong", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        // Sending starts once both handles are stored, so the look-up in the procedure finds no
        // null peer.
        while (!windows[1 - me].load())
            Sleep(1);
        for (int i = 0; i < 100; ++i)
            if (SendMessageW(windows[1 - me].load(), WM_USER + 50, WPARAM(i), 0) != LRESULT(i * 10 + 1))
                ++wrong;
        ++done;
        MSG msg;
        // A thread that is done keeps pumping, because the other one may still need its window to
        // answer. When done is 2, neither has sends left.
        while (done.load() < 2) {
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            else
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        HWND mine = windows[me].load();
        DestroyWindow(mine);
    };
    std::thread a(body, 0), b(body, 1);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The translated character has to overtake WM_USER + 9, which was already queued.
TEST_F(WindowTest, TranslateMessagePostsTheCharacterNext)
{
    HWND hwnd = make(u"k");
    PostMessageW(hwnd, WM_KEYDOWN, 'A', 0);
    PostMessageW(hwnd, WM_USER + 9, 0, 0);
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_TRUE(TranslateMessage(&msg));
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_CHAR));
    // Key code 'A' without Shift gives the lower-case letter.
    EXPECT_EQ(msg.wParam, WPARAM('a'));
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_USER + 9));
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_LEFT;
    EXPECT_FALSE(TranslateMessage(&msg)) << "no character";
    DestroyWindow(hwnd);
}

TEST_F(WindowTest, TimersFireWhenDueAndOnlyWhenTheQueueIsEmpty)
{
    HWND hwnd = make(u"t");
    g_log.take();
    EXPECT_EQ(SetTimer(hwnd, 7, 30, nullptr), 7u);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE)) << "not due yet";
    Sleep(40);
    // Queued after the timer is due, so its coming first shows priority and not arrival order.
    PostMessageW(hwnd, WM_USER + 5, 0, 0);
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_USER + 5)) << "posted messages come before a due timer";
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_TIMER));
    EXPECT_EQ(msg.wParam, 7u);
    DispatchMessageW(&msg);
    EXPECT_EQ(g_log.take(), (std::vector<std::string> { "t:timer7" }));
    EXPECT_FALSE(PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE)) << "one per due time";
    // The same id replaces the timer; another id is a second timer.
    SetTimer(hwnd, 7, 10, nullptr);
    SetTimer(hwnd, 8, 10, nullptr);
    Sleep(20);
    std::vector<WPARAM> ids;
    // The 20 ms sleep covers about two periods of 10 ms, yet each timer reports once: missed
    // periods are not queued up.
    while (PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE))
        ids.push_back(msg.wParam);
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_TRUE(KillTimer(hwnd, 7));
    EXPECT_FALSE(KillTimer(hwnd, 7));
    KillTimer(hwnd, 8);
    // Long enough for both timers to have come due again if they were still alive.
    Sleep(20);
    EXPECT_FALSE(PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE));
    DestroyWindow(hwnd);
}

std::atomic<int> g_timer_calls { 0 };
TEST_F(WindowTest, ThreadTimerWithProcedureRunsThroughDispatch)
{
    g_timer_calls = 0; // counts this run's calls (the test may run repeatedly in one process)
    // With no window, the id passed in is ignored and the returned one identifies the timer.
    UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT m, UINT_PTR, DWORD) {
        if (m == WM_TIMER)
            ++g_timer_calls;
    });
    EXPECT_NE(id, 0u);
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_TIMER));
    EXPECT_EQ(msg.hwnd, nullptr);
    // The message has no window, so dispatch calls the timer procedure that the message carries.
    DispatchMessageW(&msg);
    EXPECT_EQ(g_timer_calls.load(), 1);
    KillTimer(nullptr, id);
    // A WM_TIMER whose lParam is no timer's procedure calls nothing.
    PostThreadMessageW(GetCurrentThreadId(), WM_TIMER, 99, LPARAM(0x1234));
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(DispatchMessageW(&msg), 0);
    EXPECT_EQ(g_timer_calls.load(), 1);
}

TEST_F(WindowTest, MsgWaitReportsHandlesAndInput)
{
    // Auto-reset: the successful wait below consumes the signal, so the last wait can end only
    // through the posted message.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10, QS_ALLINPUT), WAIT_TIMEOUT);
    SetEvent(event);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10, QS_ALLINPUT), WAIT_OBJECT_0);
    // The id is read while the lambda is created, on this thread; read inside the body it would
    // name the poster.
    std::thread poster([id = GetCurrentThreadId()] {
        Sleep(20);
        PostThreadMessageW(id, WM_USER, 0, 0);
    });
    // With one handle, the result one past it stands for queue input.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    poster.join();
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    CloseHandle(event);
}

} // namespace
