// Painting state: update rectangles and the WM_PAINT the queue synthesises.
#include "user_test_support.h"

namespace {

using namespace user_test;

TEST_F(WindowTest, PaintIsSynthesisedForInvalidVisibleWindowsUntilValidated)
{
    HWND hwnd = make(u"p");
    MSG msg;
    InvalidateRect(hwnd, nullptr, FALSE);
    EXPECT_FALSE(PeekMessageW(&msg, hwnd, WM_PAINT, WM_PAINT, PM_NOREMOVE))
        << "hidden windows are not painted";
    ShowWindow(hwnd, SW_SHOWNA);
    RECT a { 10, 10, 15, 15 }, b { 30, 40, 40, 50 };
    // Clears the whole-window invalidation made above, so the rectangle read below comes from a
    // and b alone.
    ValidateRect(hwnd, nullptr);
    InvalidateRect(hwnd, &a, FALSE);
    InvalidateRect(hwnd, &b, FALSE);
    RECT update;
    EXPECT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
    // The result is the bounding box of both: left min(10, 30), top min(10, 40), right max(15,
    // 40), bottom max(15, 50).
    EXPECT_EQ(update.left, 10);
    EXPECT_EQ(update.top, 10);
    EXPECT_EQ(update.right, 40);
    EXPECT_EQ(update.bottom, 50);
    // Posted after the window became invalid, yet retrieved first, because WM_PAINT waits until no
    // posted message is left.
    PostMessageW(hwnd, WM_USER + 3, 0, 0);
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_USER + 3));
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_PAINT));
    g_log.take();
    DispatchMessageW(&msg); // the procedure validates
    EXPECT_EQ(g_log.take(), (std::vector<std::string> { "p:paint" }));
    // Without the validation during dispatch, WM_PAINT would be found here again.
    EXPECT_FALSE(PeekMessageW(&msg, hwnd, 0, 0, PM_NOREMOVE));
    InvalidateRect(hwnd, nullptr, FALSE);
    // No message loop runs here; the paint is sent straight to the procedure.
    EXPECT_TRUE(UpdateWindow(hwnd));
    EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE)) << "UpdateWindow painted at once";
    DestroyWindow(hwnd);
}

} // namespace
