// A program for the screen tests: a grey window under a smaller blue one that marks where the
// stylus touches it, turns green on Enter and red on the character 'r', shows the wait cursor on
// 'w' and hides it on 'n'; it runs until told to quit. Given a file, it writes the stylus and key
// messages the top window gets there, one line each ("down 20 20", "keydown 65 shift ctrl",
// "char 97"); "slow" after it makes the program take 50 ms over each key (a busy program) and
// recognise the hold gesture at each press ("hold" when it is one); "late" makes it show its
// windows only a while after it started, with a hidden window of its own meanwhile.
#include "win/windows.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

COLORREF g_colour = RGB(0, 0, 255);
std::vector<POINT> g_marks;
FILE* g_log = nullptr;
bool g_slow = false;

void log_message(UINT message, WPARAM wparam, LPARAM lparam)
{
    if (!g_log)
        return;
    const int x = short(LOWORD(lparam)), y = short(HIWORD(lparam));
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE: {
        const char* name = message == WM_LBUTTONDOWN ? "down"
            : message == WM_LBUTTONDBLCLK            ? "dblclk"
            : message == WM_LBUTTONUP                ? "up"
                                                     : "move";
        std::fprintf(g_log, "%s %d %d%s\n", name, x, y, (wparam & MK_LBUTTON) ? " pressed" : "");
        break;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
        std::fprintf(g_log, "%s %u%s%s\n", message == WM_KEYDOWN ? "keydown" : "keyup", unsigned(wparam),
            (GetKeyState(VK_SHIFT) & 0x8000) ? " shift" : "",
            (GetKeyState(VK_CONTROL) & 0x8000) ? " ctrl" : "");
        break;
    case WM_CHAR:
        std::fprintf(g_log, "char %u\n", unsigned(wparam));
        break;
    default:
        return;
    }
    std::fflush(g_log);
}

void fill(HDC dc, const RECT& r, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

LRESULT CALLBACK back_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        fill(dc, RECT { 0, 0, 240, 320 }, RGB(128, 128, 128));
        EndPaint(hwnd, &paint);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK top_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    log_message(message, wparam, lparam);
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        fill(dc, RECT { 0, 0, 100, 60 }, g_colour);
        for (const POINT& p : g_marks)
            fill(dc, RECT { p.x, p.y, p.x + 2, p.y + 2 }, RGB(0, 0, 0));
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_LBUTTONDOWN:
        g_marks.push_back(POINT { LONG(short(LOWORD(lparam))), LONG(short(HIWORD(lparam))) });
        InvalidateRect(hwnd, nullptr, FALSE);
        if (g_slow && g_log) {
            SHRGINFO info { sizeof(SHRGINFO), hwnd, g_marks.back(), SHRG_RETURNCMD };
            if (SHRecognizeGesture(&info) == GN_CONTEXTMENU) {
                std::fprintf(g_log, "hold\n");
                std::fflush(g_log);
            }
        }
        return 0;
    case WM_KEYDOWN:
        if (g_slow)
            Sleep(50);
        if (wparam == VK_RETURN) {
            g_colour = RGB(0, 255, 0);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_CHAR:
        if (wparam == 'r') {
            g_colour = RGB(255, 0, 0);
            InvalidateRect(hwnd, nullptr, FALSE);
        } else if (wparam == 'w') {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        } else if (wparam == 'n') {
            SetCursor(nullptr);
        }
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

HWND make(LPCWSTR name, WNDPROC procedure, LPCWSTR title, RECT r)
{
    WNDCLASSW window_class {};
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = procedure;
    window_class.lpszClassName = name;
    RegisterClassW(&window_class);
    return CreateWindowExW(0, name, title, WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left,
        r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        g_log = std::fopen(argv[1], "w");
    g_slow = argc > 2 && std::string(argv[2]) == "slow";
    if (argc > 2 && std::string(argv[2]) == "late") {
        WNDCLASSW hidden_class {};
        hidden_class.lpfnWndProc = DefWindowProcW;
        hidden_class.lpszClassName = u"Hidden";
        RegisterClassW(&hidden_class);
        HWND hidden
            = CreateWindowExW(0, u"Hidden", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        // Idle in its message loop, with nothing on the screen yet.
        SetTimer(hidden, 1, 400, nullptr);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != WM_TIMER)
            DispatchMessageW(&msg);
        KillTimer(hidden, 1);
    }
    HWND back = make(u"Back", back_procedure, u"Back", RECT { 0, 26, 240, 294 });
    HWND top = make(u"Top", top_procedure, u"Top", RECT { 40, 100, 140, 160 });
    if (!back || !top)
        return 3;
    SetForegroundWindow(top);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
