// A program for the screen tests: shows one window painted with a skin picture and a text and
// runs its message loop until it is told to quit (by the automation channel).
#include "screen_scene.h"
#include "win/windows.h"

#include <string>

namespace {

std::u16string g_bitmap;

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        screen_scene::paint(dc, g_bitmap);
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

} // namespace

// argv[1]: the device path of the picture's bitmap, without ".bmp".
int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::string name = argv[1];
    g_bitmap.assign(name.begin(), name.end());
    WNDCLASSW window_class {};
    window_class.lpfnWndProc = window_procedure;
    window_class.lpszClassName = u"ScreenPaint";
    if (!RegisterClassW(&window_class))
        return 3;
    const RECT& r = screen_scene::window;
    HWND hwnd = CreateWindowExW(0, u"ScreenPaint", u"Shot", WS_POPUP | WS_VISIBLE, r.left, r.top,
        r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd)
        return 4;
    SetForegroundWindow(hwnd);
    UpdateWindow(hwnd);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
