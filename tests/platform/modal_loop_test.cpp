// Many periodic timers at once, and a program's own modal loop run from inside a window's stylus
// or key handling (as a drop-down runs its list): every window keeps getting its timers, its
// paints and its input meanwhile.
#include "win/windows.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

constexpr UINT end_loop = WM_USER + 33;
constexpr int window_count = 12;

struct Counts {
    std::map<UINT_PTR, int> ticks; // by timer id
    int paints = 0;
    int keys = 0;
    int presses = 0;
};

std::map<HWND, Counts> g_counts;
std::vector<HWND> g_windows;
std::map<HWND, Counts> g_at_entry; // what each window had when the modal loop began
bool g_in_loop = false;
bool g_loop_done = false;
bool g_all_seen = false;
UINT g_opening = 0; // the message the loop runs inside

// The loop ends once every window got, during the loop, ticks of each of its timers, a paint
// and input.
bool everything_seen()
{
    for (HWND window : g_windows) {
        const Counts& now = g_counts[window];
        Counts& then = g_at_entry[window];
        for (UINT_PTR id : { 1, 2, 3 })
            if (now.ticks.count(id) == 0 || now.ticks.at(id) - then.ticks[id] < (id == 1 ? 3 : 1))
                return false;
        if (now.paints <= then.paints || now.keys <= then.keys || now.presses <= then.presses)
            return false;
    }
    return true;
}

VOID CALLBACK check(HWND, UINT, UINT_PTR, DWORD)
{
    if (!g_in_loop)
        return;
    // Work for every window while the loop runs: a repaint and some input.
    for (HWND window : g_windows) {
        InvalidateRect(window, nullptr, FALSE);
        PostMessageW(window, WM_KEYDOWN, VK_DOWN, 1);
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    }
    if (everything_seen()) {
        g_all_seen = true;
        PostMessageW(g_windows.front(), end_loop, 0, 0);
    }
}

// The program's modal loop: dispatches everything until the loop-ending message.
void run_modal_loop()
{
    g_at_entry = g_counts;
    g_in_loop = true;
    const UINT_PTR checker = SetTimer(nullptr, 0, 20, check);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        if (message.message == end_loop)
            break;
    }
    KillTimer(nullptr, checker);
    g_in_loop = false;
    g_loop_done = true;
}

LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    Counts& counts = g_counts[hwnd];
    switch (message) {
    case WM_TIMER:
        ++counts.ticks[wparam];
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(hwnd, &paint);
        EndPaint(hwnd, &paint);
        ++counts.paints;
        return 0;
    }
    case WM_KEYDOWN:
        ++counts.keys;
        if (wparam == VK_RETURN && message == g_opening && !g_in_loop)
            run_modal_loop();
        return 0;
    case WM_LBUTTONDOWN:
        ++counts.presses;
        return 0;
    case WM_LBUTTONUP:
        if (message == g_opening && !g_in_loop)
            run_modal_loop();
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

class ModalLoop : public ::testing::TestWithParam<UINT> {
protected:
    void SetUp() override
    {
        WNDCLASSW window_class {};
        window_class.lpfnWndProc = procedure;
        window_class.lpszClassName = u"modal_loop_test";
        RegisterClassW(&window_class);
        g_counts.clear();
        g_windows.clear();
        g_in_loop = g_loop_done = g_all_seen = false;
        for (int i = 0; i < window_count; ++i) {
            HWND window = CreateWindowExW(0, u"modal_loop_test", u"", WS_POPUP | WS_VISIBLE, i * 10,
                26 + i * 10, 60, 40, nullptr, nullptr, nullptr, nullptr);
            ASSERT_NE(window, nullptr);
            g_windows.push_back(window);
            // An edit's caret, a lamp's blink and a held scroll part's repeat, in every window.
            SetTimer(window, 1, 50, nullptr);
            SetTimer(window, 2, 500, nullptr);
            SetTimer(window, 3, 100, nullptr);
        }
    }
    void TearDown() override
    {
        for (HWND window : g_windows)
            DestroyWindow(window);
        g_windows.clear();
    }
};

TEST_P(ModalLoop, EveryWindowKeepsItsTimersPaintsAndInput)
{
    g_opening = GetParam();
    if (g_opening == WM_LBUTTONUP)
        PostMessageW(g_windows.front(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    else
        PostMessageW(g_windows.front(), WM_KEYDOWN, VK_RETURN, 1);
    const DWORD start = GetTickCount();
    MSG message;
    // Limited only so that a loop that never ends fails instead of hanging.
    while (!g_loop_done && GetTickCount() - start < 60000) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
    }
    EXPECT_TRUE(g_loop_done) << "the modal loop ended";
    EXPECT_TRUE(g_all_seen) << "every window got timers, paints and input during it";
    for (HWND window : g_windows)
        for (UINT_PTR id : { 1, 2, 3 })
            EXPECT_GT(g_counts[window].ticks[id], 0) << "timer " << id;
}

INSTANTIATE_TEST_SUITE_P(InsideTheOwnersHandling, ModalLoop,
    ::testing::Values(UINT(WM_LBUTTONUP), UINT(WM_KEYDOWN)), [](const ::testing::TestParamInfo<UINT>& info) {
        return info.param == WM_LBUTTONUP ? std::string("StylusLifted") : std::string("KeyPressed");
    });

} // namespace
