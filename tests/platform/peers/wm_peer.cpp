// A second process of the device for the cross-process window, message and named-object tests.
//
// Its one argument names the role: "server" (a window that answers the tests' messages),
// "windows" (two top-level windows "peer-a" then "peer-b"), "mutex NAME" (takes the named mutex
// and ends without releasing it), "mapping NAME" (reads and bumps the first word of the named
// mapping; the exit code is what it read), "event NAME" (sets the named event), "clipboard"
// (exit code: the length of the clipboard's text).
#include "win/kernel.h"
#include "win/sync.h"
#include "win/user.h"

#include <string>

namespace {

constexpr UINT msg_double = WM_USER + 1; // returns wParam * 2
constexpr UINT msg_call_back
    = WM_USER + 2; // sends WM_USER + 3 (wParam) to the window in lParam, returns that + 1
constexpr UINT msg_nested = WM_USER + 4; // runs a nested loop until WM_USER + 5 arrives, returns 77
constexpr UINT msg_nested_end = WM_USER + 5;
constexpr UINT msg_hang = WM_USER + 6; // never returns
constexpr UINT msg_post_back = WM_USER + 7; // posts WM_USER + 8 (wParam + 1) to the window in lParam
constexpr UINT msg_broadcast = WM_USER + 9; // posts WM_USER + 8 (100) to the test window

HANDLE ready_event()
{
    return CreateEventW(nullptr, TRUE, FALSE, u"wm-peer-ready");
}

LRESULT CALLBACK server_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_COPYDATA: {
        auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        // A checksum of what arrived: dwData, size and bytes.
        LRESULT sum = LRESULT(data->dwData) * 100000 + LRESULT(data->cbData) * 1000;
        auto* bytes = static_cast<const unsigned char*>(data->lpData);
        for (DWORD i = 0; i < data->cbData; ++i)
            sum += bytes[i];
        return sum;
    }
    case msg_double:
        return LRESULT(wparam * 2);
    case msg_call_back:
        return SendMessageW(reinterpret_cast<HWND>(lparam), WM_USER + 3, wparam, 0) + 1;
    case msg_nested: {
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0)) {
            if (msg.message == msg_nested_end)
                return 77;
            DispatchMessageW(&msg);
        }
        return 0;
    }
    case msg_hang:
        Sleep(60000);
        return 1;
    case msg_post_back:
        PostMessageW(reinterpret_cast<HWND>(lparam), WM_USER + 8, wparam + 1, 0);
        return 1;
    case msg_broadcast:
        PostMessageW(FindWindowW(u"CrossTest", nullptr), WM_USER + 8, 100, 0);
        return 1;
    case WM_CLOSE:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

int run_loop()
{
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

int server()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = server_proc;
    wc.lpszClassName = u"PeerServer";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(
        0, u"PeerServer", u"Server", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd)
        return 2;
    SetEvent(ready_event());
    return run_loop();
}

int windows()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = server_proc;
    wc.lpszClassName = u"PeerWindows";
    RegisterClassW(&wc);
    CreateWindowExW(0, u"PeerWindows", u"peer-a", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    CreateWindowExW(0, u"PeerWindows", u"peer-b", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetEvent(ready_event());
    return run_loop();
}

std::u16string widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

} // namespace

int main(int argc, char** argv)
{
    std::string line = argc > 1 ? argv[1] : "";
    std::string role = line.substr(0, line.find(' '));
    std::u16string name = line.find(' ') == std::string::npos ? u"" : widen(line.substr(line.find(' ') + 1));
    if (role == "server")
        return server();
    if (role == "windows")
        return windows();
    if (role == "mutex") {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
        if (WaitForSingleObject(mutex, 5000) != WAIT_OBJECT_0)
            return 2;
        SetEvent(ready_event());
        return 0; // ends owning it
    }
    if (role == "mapping") {
        HANDLE mapping
            = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
        if (!mapping || GetLastError() != ERROR_ALREADY_EXISTS)
            return 200;
        auto* word = static_cast<DWORD*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (!word)
            return 201;
        DWORD value = word[0];
        word[0] = value + 1;
        return int(value);
    }
    if (role == "event") {
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
        return event && GetLastError() == ERROR_ALREADY_EXISTS && SetEvent(event) ? 0 : 1;
    }
    if (role == "clipboard") {
        if (!OpenClipboard(nullptr))
            return 200;
        HANDLE data = GetClipboardData(CF_UNICODETEXT);
        int length = data ? int(LocalSize(data) / 2) : 201;
        CloseClipboard();
        return length;
    }
    return 1;
}
