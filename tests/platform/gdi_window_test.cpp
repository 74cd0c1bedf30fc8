// Window DCs and painting: GetDC of a window and of a child reaches the top-level window's
// surface at the client origin, BeginPaint clips to the update rectangle and erases with the
// class brush, EndPaint validates.
#include "win/gdi.h"
#include "win/user.h"

#include <gtest/gtest.h>

namespace {

// The window procedure records its last paint here for the tests to read. The values outlive each
// test, so one that counts paints must reset g_paints first.
RECT g_paint_rect {};
// Neither TRUE nor FALSE until the first paint.
BOOL g_paint_erase = -1;
int g_paints = 0;

LRESULT CALLBACK painting_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        g_paint_rect = paint.rcPaint;
        g_paint_erase = paint.fErase;
        ++g_paints;
        // Far larger than the window on purpose: the clip set by BeginPaint alone decides what
        // turns red.
        RECT all { 0, 0, 1000, 1000 };
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &all, red); // only the update rectangle changes
        DeleteObject(red);
        // Ends the request to paint. If the update rectangle stayed pending, WM_PAINT would keep
        // coming and pump() would not return.
        EndPaint(hwnd, &paint);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

class GdiWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs once per process, as a class name can be registered only once while the fixture is
        // set up for each test. The brush is left to the class and is not deleted here.
        static bool registered = [] {
            WNDCLASSW window_class {};
            window_class.lpfnWndProc = painting_procedure;
            window_class.lpszClassName = u"GdiWindowTest";
            window_class.hbrBackground = CreateSolidBrush(RGB(0, 0, 255));
            return RegisterClassW(&window_class) != 0;
        }();
        ASSERT_TRUE(registered);
        window = CreateWindowExW(0, u"GdiWindowTest", u"Paint", WS_POPUP | WS_VISIBLE, 0, 26, 100, 80,
            nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        // Handles the first paint now, so each test starts with a red window and no update
        // pending.
        pump();
    }
    void TearDown() override { DestroyWindow(window); }
    void pump()
    {
        MSG msg;
        // The null window takes messages for every window of this thread, children included.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    // Coordinates are relative to the client area, not the screen, so the window's place at y = 26
    // does not matter.
    COLORREF pixel(int x, int y)
    {
        HDC dc = GetDC(window);
        COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return colour;
    }
    HWND window = nullptr;
};

TEST_F(GdiWindow, BeginPaintClipsToTheUpdateRectangleAndEndPaintValidates)
{
    HDC dc = GetDC(window);
    RECT all { 0, 0, 100, 80 };
    // Turns the red window white, so that red found later can only come from the partial paint.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 100);
    EXPECT_EQ(box.bottom, 80);
    // The refused release leaves the DC alive, and so the correct one after it still succeeds.
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0) << "released for the wrong window";
    EXPECT_EQ(ReleaseDC(window, dc), 1);

    g_paints = 0;
    // Covers columns 10 to 29 and rows 20 to 24, since right and bottom are exclusive. The pixel
    // checks take two opposite corners inside and the neighbours at columns 30 and 9.
    RECT part { 10, 20, 30, 25 };
    InvalidateRect(window, &part, FALSE);
    pump();
    EXPECT_EQ(g_paints, 1);
    EXPECT_EQ(g_paint_rect.left, 10);
    EXPECT_EQ(g_paint_rect.bottom, 25);
    EXPECT_FALSE(g_paint_erase);
    EXPECT_EQ(pixel(10, 20), RGB(255, 0, 0));
    EXPECT_EQ(pixel(29, 24), RGB(255, 0, 0));
    EXPECT_EQ(pixel(30, 24), RGB(255, 255, 255));
    EXPECT_EQ(pixel(9, 20), RGB(255, 255, 255));
    EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
}

TEST_F(GdiWindow, ErasingFillsWithTheClassBrush)
{
    RECT part { 0, 0, 5, 5 };
    InvalidateRect(window, &part, TRUE);
    // Paint without drawing: answer WM_PAINT through DefWindowProcW, which erases first.
    MSG msg;
    // Used in place of pump(), because painting_procedure would cover the erased background with
    // red.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_PAINT) {
            PAINTSTRUCT paint;
            // Erases on its own by way of the window procedure, which passes the message to
            // DefWindowProcW, and that fills with the class's blue brush.
            HDC dc = BeginPaint(window, &paint);
            EXPECT_FALSE(paint.fErase) << "the background was erased";
            EXPECT_NE(dc, nullptr);
            EndPaint(window, &paint);
        } else {
            DispatchMessageW(&msg);
        }
    }
    EXPECT_EQ(pixel(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(pixel(4, 4), RGB(0, 0, 255));
}

TEST_F(GdiWindow, ChildDcsDrawAtTheChildsPlaceInTheTopLevelSurface)
{
    // Takes up columns 10 to 29 and rows 15 to 24 of the parent's client area.
    HWND child = CreateWindowExW(
        0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 10, 15, 20, 10, window, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    // Lets pending paints finish first, so that none of them draws over the black fill.
    pump();
    HDC dc = GetDC(child);
    ASSERT_NE(dc, nullptr);
    // Reaches beyond the child on all sides, so only the DC's clip can keep the parent's pixels.
    RECT all { -50, -50, 200, 200 };
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(child, dc);
    EXPECT_EQ(pixel(10, 15), RGB(0, 0, 0));
    EXPECT_EQ(pixel(29, 24), RGB(0, 0, 0));
    EXPECT_NE(pixel(30, 24), RGB(0, 0, 0)) << "limited to the child's client area";
    EXPECT_NE(pixel(9, 15), RGB(0, 0, 0));
    DestroyWindow(child);
    EXPECT_EQ(GetDC(child), nullptr) << "a destroyed window has no DC";
}

} // namespace
