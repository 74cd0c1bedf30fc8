// Drawing into a window on one thread while the compositor reads the window on another: the
// window's pixels and the screen picture are only touched under the screen's lock.
#include "win/windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// The compositor's entry points (the platform's own, not part of its C interface).
namespace platform {
void screen_invalidate_all();
bool screen_compose();
} // namespace platform

namespace {

TEST(ScreenLock, DrawingAndComposingAtOnceEndWithTheLastDrawing)
{
    WNDCLASSW info {};
    info.lpfnWndProc = DefWindowProcW;
    info.lpszClassName = u"ScreenLockWindow";
    RegisterClassW(&info);
    HWND window = CreateWindowExW(0, u"ScreenLockWindow", u"lock", WS_POPUP | WS_VISIBLE, 20, 40, 100, 80,
        nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    HBRUSH brushes[2] = { CreateSolidBrush(RGB(255, 0, 0)), CreateSolidBrush(RGB(0, 0, 255)) };
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(100, 80, 1, 32, nullptr);
    SelectObject(memory, bitmap);

    std::atomic<bool> drawing { true };
    std::thread compositor([&] {
        // Paced as the presenter is, so that the drawing thread gets the lock in between.
        while (drawing.load()) {
            platform::screen_invalidate_all();
            platform::screen_compose();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const RECT all { 0, 0, 100, 80 };
    for (int round = 0; round < 100; ++round) {
        HDC dc = GetDC(window);
        FillRect(memory, &all, brushes[round % 2]);
        BitBlt(dc, 0, 0, 100, 80, memory, 0, 0, SRCCOPY); // as a form copies its back buffer
        FillRect(dc, &all, brushes[round % 2]);
        SetPixel(dc, 5, 5, RGB(0, 255, 0));
        ReleaseDC(window, dc);
    }
    drawing = false;
    compositor.join();

    platform::screen_invalidate_all();
    platform::screen_compose();
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetPixel(screen, 20 + 50, 40 + 40), RGB(0, 0, 255)) << "the last round's colour";
    EXPECT_EQ(GetPixel(screen, 20 + 5, 40 + 5), RGB(0, 255, 0));
    ReleaseDC(nullptr, screen);

    DeleteDC(memory);
    DeleteObject(bitmap);
    DeleteObject(brushes[0]);
    DeleteObject(brushes[1]);
    DestroyWindow(window);
}

} // namespace
