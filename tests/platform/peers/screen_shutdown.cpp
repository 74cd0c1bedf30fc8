// A program that ends while the screen is busy: its window repaints on every timer tick, and
// after a number of paints it ends, with its window destroyed first ("destroy") or still open
// ("keep"). The device's shell shows its window meanwhile (the program's link to it runs, and the
// program itself runs no window presenter). Exits 0 when all that held.
#include "win/windows.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>

namespace {

int g_paints = 0;
bool g_destroy = true;
int g_status = 0;

// Whether a thread of this process has the name.
bool thread_running(const char* thread_name)
{
    bool found = false;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == thread_name)
                found = true;
        }
        closedir(tasks);
    }
    return found;
}

LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        HBRUSH brush = CreateSolidBrush(RGB(g_paints * 37 % 256, 0, 255));
        RECT all { 0, 0, 240, 268 };
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &paint);
        if (++g_paints == 20 && (!thread_running("wv-shell-link") || thread_running("wv-presenter")))
            g_status = 5; // the shell does not show the window, or the program shows it itself
        if (g_paints == 40) {
            KillTimer(hwnd, 1);
            if (g_destroy)
                DestroyWindow(hwnd);
            PostQuitMessage(0);
        }
        return 0;
    }
    case WM_TIMER:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

} // namespace

int main(int argc, char** argv)
{
    g_destroy = !(argc > 1 && std::strcmp(argv[1], "keep") == 0);
    WNDCLASSW window_class {};
    window_class.lpfnWndProc = procedure;
    window_class.lpszClassName = u"Busy";
    RegisterClassW(&window_class);
    HWND window = CreateWindowExW(
        0, u"Busy", u"Busy", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268, nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return 3;
    SetTimer(window, 1, 1, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return g_paints < 40 ? 4 : g_status;
}
