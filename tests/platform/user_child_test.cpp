// Child windows: the focus when one is destroyed, stylus and keys routed to them, and a parent's
// drawing that never covers them.
#include "user_test_support.h"
#include "win/gdi.h"

// The presenter's entry points into the window manager (the platform's own, not its C interface).
namespace platform {
// Declared here by hand, so both signatures must stay in step with their definitions. The tests
// rely on each returning the window that the message was sent to.
HWND deliver_mouse(UINT message, POINT screen_point, WPARAM key_flags);
HWND deliver_key(UINT message, WPARAM virtual_key_or_char, LPARAM flags);
} // namespace platform

namespace {

using namespace user_test;

// A shown form at (0, 26), 100 x 80, with two children side by side and a grandchild in the first.
class ChildWindows : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // A popup without a border has its client origin at its window origin, so screen point (x,
        // y) is form point (x, y - 26). Child positions are relative to the parent: left begins at
        // screen (10, 36), inner at (15, 41) and right at (50, 36).
        form = CreateWindowExW(0, u"UserTestClass", u"form", WS_POPUP | WS_VISIBLE, 0, 26, 100, 80, nullptr,
            nullptr, nullptr, nullptr);
        left = CreateWindowExW(0, u"UserTestClass", u"left", WS_CHILD | WS_VISIBLE, 10, 10, 30, 20, form,
            nullptr, nullptr, nullptr);
        inner = CreateWindowExW(0, u"UserTestClass", u"inner", WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, left,
            nullptr, nullptr, nullptr);
        right = CreateWindowExW(0, u"UserTestClass", u"right", WS_CHILD | WS_VISIBLE, 50, 10, 30, 20, form,
            nullptr, nullptr, nullptr);
        ASSERT_TRUE(form && left && inner && right);
        // Creation leaves messages and log entries behind. Both are cleared so that a test sees
        // only what it causes itself.
        pump();
        g_log.take();
    }
    void TearDown() override
    {
        // Some tests destroy the form themselves. Destroying it takes its children along, so they
        // need no cleanup of their own.
        if (IsWindow(form))
            DestroyWindow(form);
        pump();
    }
    // Dispatches until the queue is empty, for all windows of this thread. Key messages are not
    // translated, so no character messages arise from them.
    void pump()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    HWND form = nullptr, left = nullptr, inner = nullptr, right = nullptr;
};

TEST_F(ChildWindows, DestroyingTheFocusedChildLeavesTheFocusToItsParent)
{
    SetFocus(left);
    // Drops the entries from taking the focus, so that index 0 below is the first effect of the
    // destruction.
    g_log.take();
    DestroyWindow(left);
    EXPECT_EQ(GetFocus(), form);
    auto log = g_log.take();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "left:killfocus");
    EXPECT_EQ(log[1], "form:setfocus");
}

// The focus sits in a grandchild, so destroying the child must look at the whole subtree. The
// focus goes to the parent of the destroyed window, not to the parent of the focused one, which is
// disappearing too.
TEST_F(ChildWindows, DestroyingAChildThatHoldsTheFocusWithinLeavesItToItsParent)
{
    SetFocus(inner);
    DestroyWindow(left);
    EXPECT_EQ(GetFocus(), form);
    SetFocus(right);
    DestroyWindow(form);
    EXPECT_EQ(GetFocus(), nullptr) << "a destroyed form hands the focus to nobody";
}

TEST_F(ChildWindows, DestroyingAnotherChildKeepsTheFocus)
{
    SetFocus(right);
    DestroyWindow(left);
    EXPECT_EQ(GetFocus(), right);
}

// The tapped point is in screen coordinates; the expected point is relative to the client area of
// the target window.
struct TapCase {
    const char* name;
    POINT screen;
    const char* disable; // a child disabled first, or null
    const char* hide; // a child hidden first, or null
    const char* target;
    POINT client;
};

class Taps : public ChildWindows, public testing::WithParamInterface<TapCase> { };

TEST_P(Taps, GoToTheDeepestEnabledVisibleWindowUnderThePoint)
{
    const TapCase& c = GetParam();
    auto by_name = [&](const char* name) {
        std::string n = name;
        // Any name other than the first three means the right child, so a misspelt name in the
        // table would not be noticed here.
        return n == "form" ? form : n == "left" ? left : n == "inner" ? inner : right;
    };
    if (c.disable)
        EnableWindow(by_name(c.disable), FALSE);
    if (c.hide)
        ShowWindow(by_name(c.hide), SW_HIDE);
    pump();
    EXPECT_EQ(platform::deliver_mouse(WM_LBUTTONDOWN, c.screen, MK_LBUTTON), by_name(c.target));
    platform::deliver_mouse(WM_LBUTTONUP, c.screen, 0);
    MSG msg;
    // The message is still queued because nothing has pumped since the delivery. Peeking for this
    // one message skips everything else in the queue.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, by_name(c.target));
    EXPECT_EQ(LOWORD(msg.lParam), c.client.x);
    EXPECT_EQ(HIWORD(msg.lParam), c.client.y);
}

// For the grandchild, (16, 42) less the form's (0, 26) is (16, 16), less left's (10, 10) is (6,
// 6), less inner's (5, 5) is (1, 1). The right and bottom edges are exclusive: right covers x 50
// to 79, so 79 hits it and 80 falls to the form. Hiding left takes inner out of reach as well.
INSTANTIATE_TEST_SUITE_P(Table, Taps,
    testing::Values(TapCase { "form", { 5, 31 }, nullptr, nullptr, "form", { 5, 5 } },
        TapCase { "child", { 12, 38 }, nullptr, nullptr, "left", { 2, 2 } },
        TapCase { "grandchild", { 16, 42 }, nullptr, nullptr, "inner", { 1, 1 } },
        TapCase { "second_child", { 79, 55 }, nullptr, nullptr, "right", { 29, 19 } },
        TapCase { "just_outside", { 80, 56 }, nullptr, nullptr, "form", { 80, 30 } },
        TapCase { "disabled_child", { 55, 40 }, "right", nullptr, "form", { 55, 14 } },
        TapCase { "hidden_child", { 16, 42 }, nullptr, "left", "form", { 16, 16 } }),
    [](const testing::TestParamInfo<TapCase>& info) { return std::string(info.param.name); });

TEST_F(ChildWindows, KeysGoToTheChildThatTookTheFocus)
{
    ASSERT_EQ(GetForegroundWindow(), form);
    SetFocus(right);
    // The old window loses the focus before the new one gains it, and the log must hold nothing
    // else.
    EXPECT_EQ(g_log.take(), (std::vector<std::string> { "form:killfocus", "right:setfocus" }));
    EXPECT_EQ(platform::deliver_key(WM_KEYDOWN, 'A', 0), right);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, right);
    platform::deliver_key(WM_KEYUP, 'A', 0);
    pump();
}

// Paints its whole client area in the colour kept in its user data.
LRESULT CALLBACK colour_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        // Larger than any window made here; clipping cuts the fill down to what the window may
        // draw on. That makes the parent's fill a real test, as it spans its children.
        RECT all { 0, 0, 1000, 1000 };
        HBRUSH brush = CreateSolidBrush(COLORREF(GetWindowLongW(hwnd, GWL_USERDATA)));
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &paint);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

TEST(ChildPainting, AParentsDrawingNeverCoversItsVisibleChildren)
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = colour_proc;
    wc.lpszClassName = u"ColourWindow";
    RegisterClassW(&wc);
    // The form is created hidden, so its colour is in place before ShowWindow can cause a first
    // paint.
    auto make = [](HWND parent, DWORD style, int x, int y, int w, int h, COLORREF colour) {
        HWND hwnd
            = CreateWindowExW(0, u"ColourWindow", u"", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
        SetWindowLongW(hwnd, GWL_USERDATA, LONG_PTR(colour));
        return hwnd;
    };
    HWND form = make(nullptr, WS_POPUP, 0, 26, 100, 80, RGB(255, 0, 0));
    HWND shown = make(form, WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, RGB(0, 255, 0));
    HWND hidden = make(form, WS_CHILD, 50, 10, 20, 20, RGB(0, 0, 255));
    ShowWindow(form, SW_SHOW);
    UpdateWindow(shown);
    UpdateWindow(form); // after the child: its fill reaches over the child's rectangle
    // Reads through the form's own DC, so coordinates inside a child are still relative to the
    // form.
    auto pixel = [&](int x, int y) {
        HDC dc = GetDC(form);
        COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(form, dc);
        return colour;
    };
    EXPECT_EQ(pixel(15, 15), RGB(0, 255, 0));
    EXPECT_EQ(pixel(5, 5), RGB(255, 0, 0));
    EXPECT_EQ(pixel(55, 15), RGB(255, 0, 0)) << "a hidden child is painted over";
    // Draws outside WM_PAINT, with no clipping set up by the caller, so the DC itself has to leave
    // out the visible child.
    HDC dc = GetDC(form);
    RECT all { 0, 0, 100, 80 };
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(form, dc);
    EXPECT_EQ(pixel(15, 15), RGB(0, 255, 0)) << "GetDC drawing keeps off the child too";
    // The child starts at 10 and is 20 wide, so 29 is its last pixel and 30 the first that belongs
    // to the form.
    EXPECT_EQ(pixel(29, 29), RGB(0, 255, 0));
    EXPECT_EQ(pixel(30, 30), RGB(255, 255, 255));
    ShowWindow(hidden, SW_SHOW);
    UpdateWindow(hidden);
    EXPECT_EQ(pixel(55, 15), RGB(0, 0, 255));
    DestroyWindow(form);
    MSG msg;
    // Empties the queue so that leftovers of these windows do not reach a later test on this
    // thread.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

} // namespace
