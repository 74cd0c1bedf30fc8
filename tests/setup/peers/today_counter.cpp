// A process of the device with a top-level window that counts the Today screen's reload
// broadcasts (WM_WININICHANGE with wParam 0xF2), as the Today screen would see them.
//
// On WM_USER + 1 (posted by the test after the calls it watches, so it arrives after what they
// posted) it writes the count since the last report into the first word of the mapping
// "today-counter" and sets the event "today-counter-report". It sets "today-counter-ready" once
// its window exists and ends on WM_CLOSE.
#include "win/kernel.h"
#include "win/sync.h"
#include "win/user.h"

namespace {

constexpr UINT msg_report = WM_USER + 1;
constexpr WPARAM today_items_changed = 0xF2;

DWORD g_count = 0;
DWORD* g_report = nullptr;
HANDLE g_reported = nullptr;

LRESULT CALLBACK counter_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_WININICHANGE:
        if (wparam == today_items_changed && lparam == 0)
            ++g_count;
        return 0;
    case msg_report:
        *g_report = g_count;
        g_count = 0;
        SetEvent(g_reported);
        return 0;
    case WM_CLOSE:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

} // namespace

int main()
{
    HANDLE mapping
        = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, u"today-counter");
    g_report = mapping ? static_cast<DWORD*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
    g_reported = CreateEventW(nullptr, FALSE, FALSE, u"today-counter-report");
    if (!g_report || !g_reported)
        return 2;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = counter_proc;
    wc.lpszClassName = u"TodayCounter";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(
        0, u"TodayCounter", u"Today", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd)
        return 3;
    SetEvent(CreateEventW(nullptr, TRUE, FALSE, u"today-counter-ready"));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
