// A program for the tests of one device screen shared by two processes: one window of a colour
// with a title, and a menu bar ("Go", command 100, and a "Menu" drop-down of "First" 201 and
// "Second" 202). It writes what it gets to a file, a line each ("down 10 40", "key 88",
// "command 100", "initmenupopup", "answer 1", "chose 201", "setting 12290"), and on keys: "f"
// raises the window titled OTHER (SetForegroundWindow), "m" shows a message box, "p" a pop-up
// menu, "h" stops reading its queue a little later ("hang" when it does). A message WM_APP
// repaints the window.
//   device_peer TITLE X Y WIDTH HEIGHT RRGGBB LOG OTHER
#include "win/windows.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

FILE* g_log = nullptr;
COLORREF g_colour = 0;
std::u16string g_other;
HMENU g_popup = nullptr;

void log_line(const std::string& line)
{
    std::fprintf(g_log, "%s\n", line.c_str());
    std::fflush(g_log);
}

std::u16string wide(const char* text)
{
    std::u16string out;
    for (const char* c = text; *c; ++c)
        out.push_back(char16_t(static_cast<unsigned char>(*c)));
    return out;
}

HMENU two_items()
{
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 201, u"First");
    AppendMenuW(menu, MF_STRING, 202, u"Second");
    return menu;
}

void add_button(HWND bar, int command, const char16_t* text, BYTE style, HMENU menu)
{
    TBBUTTON button {};
    button.iBitmap = I_IMAGENONE;
    button.idCommand = command;
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = BYTE(TBSTYLE_AUTOSIZE | style);
    button.dwData = reinterpret_cast<DWORD_PTR>(menu);
    button.iString = reinterpret_cast<INT_PTR>(text);
    SendMessageW(bar, TB_INSERTBUTTON, WPARAM(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0)),
        reinterpret_cast<LPARAM>(&button));
}

LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    const int x = short(LOWORD(lparam)), y = short(HIWORD(lparam));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        RECT client {};
        GetClientRect(hwnd, &client);
        HBRUSH brush = CreateSolidBrush(g_colour);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_APP:
        log_line("repaint");
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
        log_line("down " + std::to_string(x) + " " + std::to_string(y));
        return 0;
    case WM_LBUTTONUP:
        log_line("up " + std::to_string(x) + " " + std::to_string(y));
        return 0;
    case WM_KEYDOWN:
        log_line("key " + std::to_string(wparam));
        if (wparam == 'F') {
            HWND other = FindWindowW(nullptr, g_other.c_str());
            log_line(std::string("raise ") + (other && SetForegroundWindow(other) ? "ok" : "failed"));
        } else if (wparam == 'M') {
            log_line("answer " + std::to_string(MessageBoxW(hwnd, u"Shown over its owner", u"Peer", MB_OK)));
        } else if (wparam == 'P') {
            const int chosen = TrackPopupMenuEx(
                g_popup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, 40, 100, hwnd, nullptr);
            log_line("chose " + std::to_string(chosen));
        } else if (wparam == 'H') {
            SetTimer(hwnd, 1, 300, nullptr);
        }
        return 0;
    case WM_TIMER:
        // Stops taking anything from its queue, for good.
        KillTimer(hwnd, 1);
        log_line("hang");
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    case WM_COMMAND:
        log_line("command " + std::to_string(LOWORD(wparam)));
        return 0;
    case WM_INITMENUPOPUP:
        log_line("initmenupopup");
        return 0;
    case WM_WININICHANGE:
        log_line("setting " + std::to_string(wparam));
        return 0;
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

int main(int argc, char** argv)
{
    if (argc != 9)
        return 2;
    const std::u16string title = wide(argv[1]);
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    const int width = std::atoi(argv[4]), height = std::atoi(argv[5]);
    const unsigned long rgb = std::strtoul(argv[6], nullptr, 16);
    g_colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    g_log = std::fopen(argv[7], "ae"); // not for the shell it may start
    g_other = wide(argv[8]);
    if (!g_log)
        return 3;
    g_popup = two_items();
    const std::u16string class_name = u"DevicePeer" + title;
    WNDCLASSW window_class {};
    window_class.lpfnWndProc = procedure;
    window_class.lpszClassName = class_name.c_str();
    RegisterClassW(&window_class);
    HWND window = CreateWindowExW(0, class_name.c_str(), title.c_str(), WS_POPUP | WS_VISIBLE, x, y, width,
        height, nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return 4;
    SetForegroundWindow(window);
    SetFocus(window);
    SHMENUBARINFO bar {};
    bar.cbSize = sizeof bar;
    bar.hwndParent = window;
    bar.dwFlags = SHCMBF_EMPTYBAR;
    if (SHCreateMenuBar(&bar)) {
        add_button(bar.hwndMB, 100, u"Go", 0, nullptr);
        add_button(bar.hwndMB, 110, u"Menu", TBSTYLE_DROPDOWN, two_items());
    }
    log_line("ready");
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
