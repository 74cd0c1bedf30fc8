// A process of the device with a top-level window that watches the Today screen's reload
// broadcasts (WM_WININICHANGE with wParam 0xF2) as the Today screen would: at each one it reads
// the Today item's "Enabled" value and the registered "TodaySkin".
//
// The mapping "today-watcher" holds the number of broadcasts since the last report, then for each
// of the first eight the value of "Enabled" (-1 when unreadable) and "TodaySkin" (empty when
// unreadable, at most 255 units). On WM_USER + 1 (posted by the test after the calls it watches,
// so it arrives after what they posted) it writes its record, starts a new one and sets the event
// "today-watcher-report". It sets "today-watcher-ready" once its window exists and ends on WM_CLOSE.
#include "win/kernel.h"
#include "win/registry.h"
#include "win/sync.h"
#include "win/user.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UINT msg_report = WM_USER + 1;
constexpr WPARAM today_items_changed = 0xF2;

struct Seen {
    int32_t enabled = -1;
    std::u16string skin;
};

std::vector<Seen> g_seen;
uint8_t* g_report = nullptr;
HANDLE g_reported = nullptr;

Seen read_registry()
{
    Seen seen;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Today\\Items\\Wavorium", 0, 0, &key)
        == ERROR_SUCCESS) {
        DWORD value = 0, type = 0, size = sizeof value;
        if (RegQueryValueExW(key, u"Enabled", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size)
                == ERROR_SUCCESS
            && type == REG_DWORD)
            seen.enabled = int32_t(value);
        RegCloseKey(key);
    }
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\APPS\\Tesmar Wavorium", 0, 0, &key) == ERROR_SUCCESS) {
        char16_t text[256] = {};
        DWORD type = 0, size = sizeof text - sizeof(char16_t);
        if (RegQueryValueExW(key, u"TodaySkin", nullptr, &type, reinterpret_cast<BYTE*>(text), &size)
                == ERROR_SUCCESS
            && type == REG_SZ)
            seen.skin = text;
        RegCloseKey(key);
    }
    return seen;
}

void write_report()
{
    std::memset(g_report, 0, 4096);
    const uint32_t count = uint32_t(g_seen.size());
    std::memcpy(g_report, &count, 4);
    for (size_t i = 0; i < g_seen.size() && i < 8; ++i) {
        uint8_t* at = g_report + 4 + i * 512;
        std::memcpy(at, &g_seen[i].enabled, 4);
        const std::u16string& skin = g_seen[i].skin;
        std::memcpy(at + 4, skin.data(), std::min<size_t>(skin.size(), 254) * 2);
    }
    g_seen.clear();
}

LRESULT CALLBACK watcher_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_WININICHANGE:
        if (wparam == today_items_changed && lparam == 0)
            g_seen.push_back(read_registry());
        return 0;
    case msg_report:
        write_report();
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
        = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"today-watcher");
    g_report
        = mapping ? static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
    g_reported = CreateEventW(nullptr, FALSE, FALSE, u"today-watcher-report");
    if (!g_report || !g_reported)
        return 2;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = watcher_proc;
    wc.lpszClassName = u"TodayWatcher";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(
        0, u"TodayWatcher", u"Today", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd)
        return 3;
    SetEvent(CreateEventW(nullptr, TRUE, FALSE, u"today-watcher-ready"));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
