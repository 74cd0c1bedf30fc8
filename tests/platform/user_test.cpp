// Classes, windows, queues, sends between threads, timers, painting state, focus, capture, cursors.
#include "win/kernel.h"
#include "win/sync.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records the messages its windows get, by window, as "name:message" entries.
struct Log {
    // Windows created on other threads use the same logging procedure, so entries can be added
    // concurrently.
    std::mutex mutex;
    std::vector<std::string> entries;
    void add(const std::string& e)
    {
        std::lock_guard lock(mutex);
        entries.push_back(e);
    }
    // Copies and clears under one lock, so an entry added meanwhile lands in either this result or
    // the next, and is neither lost nor repeated. Tests call it with the result ignored to drop
    // entries they don't want to compare.
    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex);
        auto out = entries;
        entries.clear();
        return out;
    }
};
// Shared by all tests in this file, since a window procedure has no parameter through which a log
// could be passed.
Log g_log;

// Null gives an empty string. The cast keeps plain ASCII intact; wider characters do not survive
// it, so window names used in logged entries should be ASCII.
std::string narrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += char(*text);
    return out;
}

// Reads at most 63 characters, leaving room for the terminator. Log entries depend on the title
// being readable as early as WM_CREATE and as late as WM_NCDESTROY.
std::string name_of(HWND hwnd)
{
    char16_t text[64] = {};
    GetWindowTextW(hwnd, text, 64);
    return narrow(text);
}

// Procedure of UserTestClass. Cases that break are logged and still get the default handling
// below; WM_PAINT and the WM_USER cases return their own result. A newly logged message will show
// up in the exact log comparisons of the tests.
LRESULT CALLBACK logging_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CREATE:
        g_log.add(name_of(hwnd) + ":create");
        break;
    case WM_SIZE:
        g_log.add(name_of(hwnd) + ":size");
        break;
    case WM_MOVE:
        g_log.add(name_of(hwnd) + ":move");
        break;
    case WM_DESTROY:
        g_log.add(name_of(hwnd) + ":destroy");
        break;
    case WM_NCDESTROY:
        g_log.add(name_of(hwnd) + ":ncdestroy");
        break;
    case WM_SETFOCUS:
        g_log.add(name_of(hwnd) + ":setfocus");
        break;
    case WM_KILLFOCUS:
        g_log.add(name_of(hwnd) + ":killfocus");
        break;
    case WM_CAPTURECHANGED:
        g_log.add(name_of(hwnd) + ":capturechanged");
        break;
    case WM_TIMER:
        // The timer id becomes part of the entry, so timer 7 of window t reads t:timer7.
        g_log.add(name_of(hwnd) + ":timer" + std::to_string(wparam));
        break;
    case WM_PAINT:
        g_log.add(name_of(hwnd) + ":paint");
        // Validation is what ends the painting: while the update region is not empty, the queue
        // keeps producing WM_PAINT.
        ValidateRect(hwnd, nullptr);
        return 0;
    case WM_USER + 1:
        // Gives senders a result they can check: 10 comes back as 20. The subclassing and
        // cross-thread tests build on this doubling.
        return LRESULT(wparam * 2);
    case WM_USER + 20:
        return 1234;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Fixture that gives the tests a registered logging class and an empty log. Windows are not
// cleaned up here, so each test has to destroy what it creates.
class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = logging_proc;
        wc.lpszClassName = u"UserTestClass";
        wc.style = CS_DBLCLKS;
        // Eight extra bytes per window; the window-long test uses offset 4 as inside and offset 8
        // as outside.
        wc.cbWndExtra = 8;
        // Classes outlive a test, so when several tests run in one process this fails from the
        // second one on and the first registration stays in force. The result is therefore not
        // checked.
        RegisterClassW(&wc);
        // Removes what earlier tests left behind.
        g_log.take();
    }
    // The default is a hidden, unowned pop-up of 100 by 50 at the origin. For a WS_CHILD style,
    // parent is the real parent; for a pop-up it becomes the owner.
    HWND make(const char16_t* name, DWORD style = WS_POPUP, HWND parent = nullptr)
    {
        return CreateWindowExW(
            0, u"UserTestClass", name, style, 0, 0, 100, 50, parent, nullptr, nullptr, nullptr);
    }
};

TEST_F(WindowTest, ClassesRegisterOnceAndMatchIgnoringCase)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"usertestclass";
    // SetUp registered UserTestClass; the lower-case spelling is the same class to the look-up, so
    // the second registration is refused.
    EXPECT_EQ(RegisterClassW(&wc), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
    HWND hwnd = CreateWindowExW(
        0, u"USERTESTCLASS", u"w", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    char16_t name[64];
    // The returned length, 13, excludes the terminator. The text has the case used in SetUp and
    // not the one passed to CreateWindowExW.
    EXPECT_EQ(GetClassNameW(hwnd, name, 64), 13);
    EXPECT_EQ(std::u16string(name), u"UserTestClass");
    // A size of 5 leaves four characters and a terminator, and the return value is the copied
    // length.
    EXPECT_EQ(GetClassNameW(hwnd, name, 5), 4) << "cut to the buffer, terminated";
    EXPECT_EQ(std::u16string(name), u"User");
    EXPECT_EQ(
        CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
    // The test registers no such class, so this checks that a system class is available without
    // setup.
    EXPECT_NE(CreateWindowExW(0, u"static", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    DestroyWindow(hwnd);
}

TEST_F(WindowTest, CreationSendsCreateSizeMove)
{
    HWND hwnd = make(u"a");
    // All three messages are delivered before CreateWindowExW returns, so no message loop is
    // needed to see them.
    EXPECT_EQ(g_log.take(), (std::vector<std::string> { "a:create", "a:size", "a:move" }));
    RECT r;
    EXPECT_TRUE(GetClientRect(hwnd, &r));
    // The pop-up has no frame, so its client area is the full 100 by 50 given by make.
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 50);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    DestroyWindow(hwnd);
    EXPECT_FALSE(IsWindow(hwnd));
}

// Returning -1 from WM_CREATE makes window creation fail; other messages get the default handling,
// so this is the one reason for the refusal.
LRESULT CALLBACK refusing_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_CREATE)
        return -1;
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

TEST_F(WindowTest, CreateResultMinusOneRefusesTheWindow)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = refusing_proc;
    wc.lpszClassName = u"Refusing";
    RegisterClassW(&wc);
    EXPECT_EQ(CreateWindowExW(0, u"Refusing", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
}

// Builds owner with a child, a grandchild below that child, and a pop-up owned by owner, then
// destroys the root and compares the complete order of messages.
TEST_F(WindowTest, DestroyOrderOwnedFirstThenParentBeforeChildrenAndNcDestroyChildrenFirst)
{
    HWND owner = make(u"owner");
    HWND child = make(u"child", WS_CHILD, owner);
    HWND grandchild = make(u"grand", WS_CHILD, child);
    HWND owned = make(u"owned", WS_POPUP, owner);
    (void)grandchild;
    // Four creations have been logged by now; the comparison below is exact and must start empty.
    g_log.take();
    EXPECT_EQ(GetParent(child), owner);
    EXPECT_EQ(GetParent(owned), owner) << "a pop-up's parent is its owner";
    EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
    EXPECT_TRUE(DestroyWindow(owner));
    // The owned pop-up goes completely before its owner starts. In the child tree WM_DESTROY then
    // runs from the top down, while WM_NCDESTROY runs from the bottom up, so a parent outlives its
    // children.
    EXPECT_EQ(g_log.take(),
        (std::vector<std::string> { "owned:destroy", "owned:ncdestroy", "owner:destroy", "child:destroy",
            "grand:destroy", "grand:ncdestroy", "child:ncdestroy", "owner:ncdestroy" }));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(owned));
}

TEST_F(WindowTest, OnlyTheOwningThreadDestroys)
{
    HWND hwnd = make(u"mine");
    std::thread other([&] {
        EXPECT_FALSE(DestroyWindow(hwnd));
        // The last error is kept per thread, so it has to be read inside the lambda.
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    });
    other.join();
    // The refused call must leave the window intact for its owner.
    EXPECT_TRUE(IsWindow(hwnd));
    DestroyWindow(hwnd);
}

TEST_F(WindowTest, TextAndWindowLongs)
{
    HWND hwnd = make(u"title");
    EXPECT_EQ(GetWindowTextLengthW(hwnd), 5);
    EXPECT_TRUE(SetWindowTextW(hwnd, u"new title"));
    char16_t text[4];
    // Four slots take three characters and the terminator, so "new title" is cut to "new".
    EXPECT_EQ(GetWindowTextW(hwnd, text, 4), 3);
    EXPECT_EQ(std::u16string(text), u"new");
    int value = 5;
    // SetWindowLongW returns the previous value, which is 0 for a fresh window. The same holds for
    // the extra bytes below.
    EXPECT_EQ(SetWindowLongW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&value)), 0);
    // The round trip needs a slot as wide as a pointer; a 32-bit one would cut the address on a
    // 64-bit build.
    EXPECT_EQ(reinterpret_cast<int*>(GetWindowLongW(hwnd, GWL_USERDATA)), &value) << "pointers survive";
    // Non-negative indexes are byte offsets into the extra bytes: 4 lies inside the 8 reserved in
    // SetUp, 8 is just past the end and reads as 0.
    EXPECT_EQ(SetWindowLongW(hwnd, 4, 77), 0);
    EXPECT_EQ(GetWindowLongW(hwnd, 4), 77);
    EXPECT_EQ(GetWindowLongW(hwnd, 8), 0) << "beyond cbWndExtra";
    EXPECT_EQ(DWORD(GetWindowLongW(hwnd, GWL_STYLE)) & WS_POPUP, WS_POPUP);
    DestroyWindow(hwnd);
}

// The procedure that subclass_proc forwards to. It has to be set before the subclassed window
// receives a message.
WNDPROC g_previous = nullptr;
// Adds 1 to the result of WM_USER + 1 and forwards everything else unchanged, which makes its
// presence in the chain visible to the caller.
LRESULT CALLBACK subclass_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_USER + 1)
        return CallWindowProcW(g_previous, hwnd, message, wparam, lparam) + 1;
    return CallWindowProcW(g_previous, hwnd, message, wparam, lparam);
}

TEST_F(WindowTest, SubclassingThroughTheWindowProcedure)
{
    HWND hwnd = make(u"sub");
    // Replacing the procedure returns the old one, which is kept for forwarding and for the
    // restore below.
    g_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(subclass_proc)));
    EXPECT_EQ(g_previous, logging_proc);
    // The original doubles 10 to 20 and the subclass adds 1. Once the original is restored, the
    // same message gives plain 20.
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 10, 0), 21);
    SetWindowLongW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 10, 0), 20);
    DestroyWindow(hwnd);
}

// Tracks the order from the top: b, a after creation; a, b after HWND_TOP; b, a after HWND_BOTTOM,
// and still b, a when a is placed behind b.
TEST_F(WindowTest, ZOrderOfTopLevelWindowsAndSiblings)
{
    HWND a = make(u"a");
    HWND b = make(u"b");
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a) << "a new window goes on top";
    // SWP_NOMOVE and SWP_NOSIZE make the zero coordinates irrelevant, so the stacking alone
    // changes.
    SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Expects nothing below a, so a top-level window left over from another test could make this
    // fail.
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetWindow(b, GW_HWNDLAST), a);
    SetWindowPos(a, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a) << "right below the window given";
    HWND c1 = make(u"c1", WS_CHILD, a);
    HWND c2 = make(u"c2", WS_CHILD, a);
    // GW_CHILD gives the topmost child, which is the newest one: c2, then c1.
    EXPECT_EQ(GetWindow(a, GW_CHILD), c2);
    EXPECT_EQ(GetWindow(c2, GW_HWNDNEXT), c1);
    // The second argument is the window to go behind, so c2 moves below c1 and c1 becomes the top
    // child.
    SetWindowPos(c2, c1, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(a, GW_CHILD), c1);
    // Takes c1 and c2 with it, as they are children of a.
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_F(WindowTest, GeometryOfChildrenFollowsTheParent)
{
    HWND parent = CreateWindowExW(
        0, u"UserTestClass", u"p", WS_POPUP, 10, 20, 200, 100, nullptr, nullptr, nullptr, nullptr);
    HWND child = CreateWindowExW(
        0, u"UserTestClass", u"c", WS_CHILD, 5, 6, 50, 40, parent, nullptr, nullptr, nullptr);
    RECT r;
    GetWindowRect(child, &r);
    // Child positions are relative to the parent's client area: 10 + 5 = 15 and 20 + 6 = 26 on the
    // screen.
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.top, 26);
    g_log.take();
    EXPECT_TRUE(MoveWindow(parent, 30, 40, 200, 100, TRUE));
    // The size stays 200 by 100, so no size entry appears. The child gets no message either,
    // because its position relative to the parent is unchanged.
    EXPECT_EQ(g_log.take(), (std::vector<std::string> { "p:move" }));
    GetWindowRect(child, &r);
    // The child followed: 30 + 5 = 35 on the left, and 40 + 6 + 40 = 86 at the bottom.
    EXPECT_EQ(r.left, 35);
    EXPECT_EQ(r.bottom, 86);
    POINT p { 0, 0 };
    ClientToScreen(child, &p);
    EXPECT_EQ(p.x, 35);
    MoveWindow(child, 5, 6, 60, 40, TRUE);
    // The position is the same and the width grows from 50 to 60, so a size message comes without
    // a move.
    EXPECT_EQ(g_log.take(), (std::vector<std::string> { "c:size" }));
    DestroyWindow(parent);
}

TEST_F(WindowTest, ShowHideEnable)
{
    HWND parent = make(u"p");
    HWND child = make(u"c", WS_CHILD | WS_VISIBLE, parent);
    // WS_VISIBLE is set on the child, but effective visibility needs the whole chain of parents to
    // be visible.
    EXPECT_FALSE(IsWindowVisible(child)) << "its parent is hidden";
    // ShowWindow returns whether the window was visible before, not whether the call succeeded:
    // FALSE here, TRUE when hiding below.
    EXPECT_FALSE(ShowWindow(parent, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(child));
    // SW_SHOW also activates the window, unlike the SW_SHOWNA used by the painting test.
    EXPECT_EQ(GetForegroundWindow(), parent);
    EXPECT_EQ(GetActiveWindow(), parent);
    EXPECT_TRUE(ShowWindow(parent, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(parent));
    EXPECT_NE(GetForegroundWindow(), parent);
    // The result tells whether the window was disabled before, so the first call on an enabled
    // window gives FALSE.
    EXPECT_FALSE(EnableWindow(child, FALSE));
    EXPECT_FALSE(IsWindowEnabled(child));
    EXPECT_TRUE(EnableWindow(child, TRUE)) << "it was disabled";
    DestroyWindow(parent);
}

// A filter and the message it should meet first in the fixed queue that the test below builds.
struct FilterCase {
    const char* name;
    bool by_window; // filter on window b
    // Both ends are included; the pair 0, 0 switches the range filter off.
    UINT first, last;
    UINT expected; // message found first, 0 for none
};

class QueueFilters : public WindowTest, public testing::WithParamInterface<FilterCase> { };

// The queue holds WM_USER + 1 for a, + 2 for b, + 3 for the thread and + 4 for b, in that order.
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
    // With b as the filter, the thread message is passed over even when its number is in range: of
    // + 3 to + 9, the first match is + 4. A null filter takes thread messages as well.
    BOOL found = PeekMessageW(&msg, c.by_window ? b : nullptr, c.first, c.last, PM_NOREMOVE);
    // An expected value of 0 means that nothing may be found; msg is then not looked at.
    EXPECT_EQ(found != FALSE, c.expected != 0);
    if (found) {
        EXPECT_EQ(msg.message, c.expected);
    }
    // Empties the queue, which belongs to the thread and outlives the test.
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
    // WM_QUIT is delivered after the posted messages have been taken, with the exit code 3 in
    // wParam.
    PostQuitMessage(3);
    MSG msg;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
        EXPECT_EQ(msg.wParam, WPARAM(i));
    }
    // FALSE is the loop-ending result for WM_QUIT, though msg is still filled in.
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    // The quit state is cleared by its retrieval, so a later loop on this thread would not end at
    // once.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, QueueIsCapped)
{
    int posted = 0;
    // Nothing reads the queue meanwhile. The 10000th post succeeds, the next fails, and 20000 is a
    // stop for a queue without a limit.
    while (PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0) && posted < 20000)
        ++posted;
    EXPECT_EQ(posted, 10000);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_QUOTA));
    MSG msg;
    // A full queue would make posts in later tests on this thread fail.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) { }
}

// Two events fix the order: the thread is running, the message is posted, and only then does the
// thread make its first queue call.
TEST_F(WindowTest, ThreadQueueExistsFromTheThreadsStart)
{
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Handed to the thread by pointer, since CreateThread takes a plain function without captures.
    struct Shared {
        HANDLE ready, go;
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
    // Has to come after the post, or the message might arrive when GetMessageW is already waiting
    // and the case under test would be missed.
    SetEvent(go);
    WaitForSingleObject(thread, 5000);
    EXPECT_EQ(s.got.load(), UINT(WM_USER + 7));
    CloseHandle(thread);
    CloseHandle(ready);
    CloseHandle(go);
}

// Checks a nested send across threads: this thread waits for a reply while the other thread's
// procedure needs a reply from this one.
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
        SetWindowLongW(
            hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                if (m == WM_USER + 30) {
                    HWND back = reinterpret_cast<HWND>(GetWindowLongW(h, GWL_USERDATA));
                    return SendMessageW(back, WM_USER + 1, w, 0) + 1;
                }
                return DefWindowProcW(h, m, w, l);
            }));
        // Storing the handle releases the waiting first thread, so it comes after the window has
        // been fully set up.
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
    // The value goes 21 to the other window, back to mine where logging_proc doubles it to 42, and
    // returns with 1 added.
    EXPECT_EQ(SendMessageW(theirs.load(), WM_USER + 30, 21, 0), 43);
    EXPECT_FALSE(InSendMessage());
    stop = true;
    other.join();
    // The thread destroyed its window before the join returned, so the handle is dead and the send
    // gives 0 without blocking.
    EXPECT_EQ(SendMessageW(theirs.load(), WM_USER + 30, 1, 0), 0) << "gone with its thread";
    DestroyWindow(mine);
}

// Incremented during dispatch and reset at the start of the test that uses it, so a repeated run
// counts from 0.
std::atomic<int> g_posted_seen { 0 };
// A sent message returns a value derived from its argument, so the sender can verify its own
// reply; a posted one has no reply and is counted instead.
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

TEST_F(WindowTest, ManyThreadsSendAndPostToOneLoop)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = counting_proc;
    wc.lpszClassName = u"Counting";
    RegisterClassW(&wc);
    HWND hwnd
        = CreateWindowExW(0, u"Counting", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    g_posted_seen = 0;
    constexpr int senders = 4, rounds = 200;
    std::atomic<int> wrong { 0 }, finished { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < senders; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                // The factor 1000 exceeds the 200 rounds, so no two threads send the same number.
                // Thread 2 in round 7 sends 2007 and needs 2008 back.
                if (SendMessageW(hwnd, WM_USER + 40, WPARAM(t * 1000 + i), 0) != LRESULT(t * 1000 + i + 1))
                    ++wrong;
                PostMessageW(hwnd, WM_USER + 41, 0, 0);
            }
            ++finished;
        });
    MSG msg;
    // Both conditions are needed: senders may still wait for replies, and posts may still be
    // queued after the last sender has finished. The total is 4 * 200 = 800.
    while (finished.load() < senders || g_posted_seen.load() < senders * rounds) {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        else
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    // By now the senders have made their last call; a join before the loop would block, since
    // their sends need this thread.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(g_posted_seen.load(), senders * rounds);
    DestroyWindow(hwnd);
}

// Both threads send to each other at the same time, and the answer to each send needs another send
// in the opposite direction.
TEST_F(WindowTest, TwoThreadsSendingToEachOtherNeverDeadlock)
{
    // Each thread's window answers by sending to the other thread's window once.
    static std::atomic<HWND> windows[2];
    windows[0] = nullptr; // a repeated run must not see the last run's windows
    windows[1] = nullptr;
    WNDCLASSW wc = {};
    wc.lpszClassName = u"PingPong";
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER + 50) {
            // One procedure serves both windows, so the peer is whichever entry is not h.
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
        // A window belongs to the thread that creates it, so creation happens inside the thread
        // body.
        windows[me]
            = CreateWindowExW(0, u"PingPong", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        // A null peer handle would make the sends fail, so each thread waits until the other has
        // stored its window.
        while (!windows[1 - me].load())
            Sleep(1);
        for (int i = 0; i < 100; ++i)
            if (SendMessageW(windows[1 - me].load(), WM_USER + 50, WPARAM(i), 0) != LRESULT(i * 10 + 1))
                ++wrong;
        ++done;
        MSG msg;
        // Leaving early would strand the other thread, whose remaining sends need this window.
        // Once both have counted themselves, no sends are outstanding.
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

TEST_F(WindowTest, TranslateMessagePostsTheCharacterNext)
{
    HWND hwnd = make(u"k");
    PostMessageW(hwnd, WM_KEYDOWN, 'A', 0);
    PostMessageW(hwnd, WM_USER + 9, 0, 0);
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    // Queues WM_CHAR so that the next retrieval returns it, ahead of WM_USER + 9, which was posted
    // earlier.
    EXPECT_TRUE(TranslateMessage(&msg));
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_CHAR));
    EXPECT_EQ(msg.wParam, WPARAM('a'));
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_USER + 9));
    // Reuses the last message as a made-up key press; an arrow key yields no character, so nothing
    // is posted.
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
    // Passes the 30 ms period, so the timer is due before the post is made and the order below
    // depends on priority.
    Sleep(40);
    PostMessageW(hwnd, WM_USER + 5, 0, 0);
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_USER + 5)) << "posted messages come before a due timer";
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_TIMER));
    EXPECT_EQ(msg.wParam, 7u);
    DispatchMessageW(&msg);
    EXPECT_EQ(g_log.take(), (std::vector<std::string> { "t:timer7" }));
    // Retrieving the message starts a new 30 ms period.
    EXPECT_FALSE(PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE)) << "one per due time";
    // The same id replaces the timer; another id is a second timer.
    SetTimer(hwnd, 7, 10, nullptr);
    SetTimer(hwnd, 8, 10, nullptr);
    Sleep(20);
    std::vector<WPARAM> ids;
    while (PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE))
        ids.push_back(msg.wParam);
    // A replaced timer does not count twice, and the periods that passed during the sleep do not
    // pile up: one message for 7 and one for 8.
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_TRUE(KillTimer(hwnd, 7));
    // The first call removed the timer, so there is nothing left to kill.
    EXPECT_FALSE(KillTimer(hwnd, 7));
    KillTimer(hwnd, 8);
    Sleep(20);
    EXPECT_FALSE(PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE));
    DestroyWindow(hwnd);
}

std::atomic<int> g_timer_calls { 0 };
TEST_F(WindowTest, ThreadTimerWithProcedureRunsThroughDispatch)
{
    g_timer_calls = 0; // counts this run's calls (the test may run repeatedly in one process)
    // Without a window the system chooses the id, so the passed 0 is ignored and the result is
    // needed for KillTimer.
    UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT m, UINT_PTR, DWORD) {
        if (m == WM_TIMER)
            ++g_timer_calls;
    });
    EXPECT_NE(id, 0u);
    MSG msg;
    // Blocks until the timer is due, so no sleep is needed.
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_TIMER));
    EXPECT_EQ(msg.hwnd, nullptr);
    DispatchMessageW(&msg);
    EXPECT_EQ(g_timer_calls.load(), 1);
    KillTimer(nullptr, id);
    // A WM_TIMER whose lParam is no timer's procedure calls nothing.
    PostThreadMessageW(GetCurrentThreadId(), WM_TIMER, 99, LPARAM(0x1234));
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    // Dispatch must recognise that 0x1234 belongs to no timer; calling it as a function would
    // crash.
    EXPECT_EQ(DispatchMessageW(&msg), 0);
    EXPECT_EQ(g_timer_calls.load(), 1);
}

TEST_F(WindowTest, PaintIsSynthesisedForInvalidVisibleWindowsUntilValidated)
{
    HWND hwnd = make(u"p");
    MSG msg;
    InvalidateRect(hwnd, nullptr, FALSE);
    EXPECT_FALSE(PeekMessageW(&msg, hwnd, WM_PAINT, WM_PAINT, PM_NOREMOVE))
        << "hidden windows are not painted";
    ShowWindow(hwnd, SW_SHOWNA);
    RECT a { 10, 10, 15, 15 }, b { 30, 40, 40, 50 };
    // Empties the update region left by the earlier invalidation and by showing the window.
    ValidateRect(hwnd, nullptr);
    InvalidateRect(hwnd, &a, FALSE);
    InvalidateRect(hwnd, &b, FALSE);
    RECT update;
    EXPECT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
    // The two separate rectangles are reported as one box, from the smallest left and top, 10 and
    // 10, to the largest right and bottom, 40 and 50.
    EXPECT_EQ(update.left, 10);
    EXPECT_EQ(update.top, 10);
    EXPECT_EQ(update.right, 40);
    EXPECT_EQ(update.bottom, 50);
    // WM_PAINT has the lower priority: it is made up when the queue has no posted message to
    // return.
    PostMessageW(hwnd, WM_USER + 3, 0, 0);
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_USER + 3));
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_PAINT));
    g_log.take();
    DispatchMessageW(&msg); // the procedure validates
    EXPECT_EQ(g_log.take(), (std::vector<std::string> { "p:paint" }));
    EXPECT_FALSE(PeekMessageW(&msg, hwnd, 0, 0, PM_NOREMOVE));
    InvalidateRect(hwnd, nullptr, FALSE);
    // Sends WM_PAINT directly to the procedure, whose validation leaves no update region behind.
    EXPECT_TRUE(UpdateWindow(hwnd));
    EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE)) << "UpdateWindow painted at once";
    DestroyWindow(hwnd);
}

TEST_F(WindowTest, MsgWaitReportsHandlesAndInput)
{
    // Auto-reset, so the wait that reports the event also clears it; otherwise the third wait
    // would return the handle again instead of the input.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10, QS_ALLINPUT), WAIT_TIMEOUT);
    SetEvent(event);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10, QS_ALLINPUT), WAIT_OBJECT_0);
    // The capture evaluates the id on the test's thread, which is the one whose queue must wake.
    std::thread poster([id = GetCurrentThreadId()] {
        Sleep(20);
        PostThreadMessageW(id, WM_USER, 0, 0);
    });
    // Index 0 is the event; the value one past the last handle reports input in the queue.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    poster.join();
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    CloseHandle(event);
}

TEST_F(WindowTest, FocusAndCaptureNotifyTheWindowsConcerned)
{
    HWND a = make(u"a");
    HWND b = make(u"b");
    g_log.take();
    EXPECT_EQ(SetFocus(a), nullptr);
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(GetFocus(), b);
    // Three entries for two calls: a had no predecessor to notify, and the loser is told before
    // the gainer.
    EXPECT_EQ(g_log.take(), (std::vector<std::string> { "a:setfocus", "a:killfocus", "b:setfocus" }));
    SetCapture(a);
    EXPECT_EQ(SetCapture(b), a);
    EXPECT_EQ(GetCapture(), b);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    // One entry from b taking the capture and one from the release; the window that gains it is
    // not told.
    EXPECT_EQ(g_log.take(), (std::vector<std::string> { "a:capturechanged", "b:capturechanged" }));
    DestroyWindow(b);
    // The focus does not pass to a when the focused window is destroyed.
    EXPECT_EQ(GetFocus(), nullptr);
    DestroyWindow(a);
}

TEST_F(WindowTest, CursorsReturnThePreviousOne)
{
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(wait, nullptr);
    EXPECT_NE(arrow, wait);
    SetCursor(arrow);
    // The previous cursor comes back, so a caller can restore it later.
    EXPECT_EQ(SetCursor(wait), arrow);
    EXPECT_EQ(GetCursor(), wait);
    EXPECT_EQ(SetCursor(arrow), wait);
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
}

TEST_F(WindowTest, FindWindowByClassAndTitle)
{
    HWND a = make(u"alpha");
    HWND b = make(u"beta");
    EXPECT_EQ(FindWindowW(u"usertestclass", u"alpha"), a);
    EXPECT_EQ(FindWindowW(nullptr, u"beta"), b);
    // A null argument matches anything, so both windows qualify; b was created last and lies on
    // top.
    EXPECT_EQ(FindWindowW(u"UserTestClass", nullptr), b) << "the topmost match";
    EXPECT_EQ(FindWindowW(u"UserTestClass", u"ALPHA"), nullptr) << "titles compare exactly";
    DestroyWindow(a);
    DestroyWindow(b);
}

} // namespace
