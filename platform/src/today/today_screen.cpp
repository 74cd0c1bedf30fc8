// The Today screen: its thread and window, the items' records and layout, the colours and the
// background the items ask for, selection and the action key, and rebuilding on a change.
#include "today/today_screen.h"

#include "screen/home_screen.h"

#include "win/gdi.h"
#include "win/kernel.h"
#include "win/registry.h"
#include "win/sync.h"
#include "win/today.h"
#include "win/user.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// Runs the home screen as one popup window whose child windows are made by libraries named in the
// registry. run_on_this_thread creates the window, builds the items and pumps messages; today_proc
// turns timer, key and setting messages into work on the item list in the shared State. That list
// belongs to the Today thread, while the window and thread handles are shared with callers under
// the mutex. Start and stop wait for the thread outside that mutex, because the thread takes it to
// publish and clear its window.
const char16_t window_class[] = u"TodayScreen";
const char16_t items_key[] = u"SOFTWARE\\Microsoft\\Today\\Items";
const char16_t ready_event_name[] = u"SYSTEM/ShellAPIReady";

constexpr UINT_PTR refresh_timer = 1;
// Posted to the Today window: come to the front (from the shell's input thread).
constexpr UINT msg_to_front = WM_APP + 1;
constexpr UINT refresh_interval_ms = 2000;
// WM_WININICHANGE wParam: the Today items changed; the screen's resolution or work area changed.
constexpr WPARAM items_changed = 0xF2;
constexpr WPARAM resolution_changed = 0x3002;

// The Today look: a light surface with faint rules, dark text on it.
constexpr COLORREF surface = RGB(0xF4, 0xF5, 0xF2), rule = RGB(0xE3, 0xE6, 0xE1);
constexpr COLORREF text_color = RGB(0x1E, 0x27, 0x2C);
constexpr int rule_spacing = 8;

// Held through unique_ptr because the entry function and the refresh query receive the address of
// record; growing the items vector then moves only pointers, never a record.
struct Item {
    TODAYLISTITEM record {};
    HWND window = nullptr;
    uint32_t selectability = 0;
};

// Lives for the whole process and serves one run after another; the stop path clears the handles
// so that a later start can fill them again.
struct State {
    std::mutex mutex; // guards window and thread between the Today thread and the callers
    HWND window = nullptr;
    HANDLE thread = nullptr;
    // Manual-reset, set after the first build or a failed window creation. On the run_home_screen
    // path, where thread stays null, a non-null value also marks the screen as running.
    HANDLE started = nullptr;
    HANDLE ready = nullptr; // "SYSTEM/ShellAPIReady", held while the screen runs
    // Depth of today_proc calls rather than a flag: a message sent to an item can lead to another
    // call of today_proc before the first returns.
    std::atomic<int> busy { 0 };
    bool start_failed = false;
    // Touched by the Today thread only.
    std::vector<std::unique_ptr<Item>> items;
    // Index into items, -1 for none. destroy_items resets it and navigate clamps it, so a value of
    // 0 or more is a valid index.
    int selected = -1;
    std::map<std::u16string, HMODULE> libraries; // by path, never unloaded
};

State& state()
{
    static State s;
    return s;
}

// Two steps only: 96 dpi gives 1, 191 still gives 1, and 192 or more gives 2. Without a device
// context 96 dpi is assumed.
int screen_scale()
{
    HDC dc = GetDC(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc)
        ReleaseDC(nullptr, dc);
    return dpi >= 192 ? 2 : 1;
}

RECT work_area()
{
    // Stays in force as the fallback when the system call does not fill the rectangle.
    RECT area { 0, 0, 240, 294 };
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

// Writes value only when the entry exists, is a REG_DWORD and has four bytes, so a caller's
// default survives a missing or mistyped entry.
bool read_dword(HKEY key, const char16_t* name, uint32_t& value)
{
    DWORD type = 0, data = 0, size = sizeof data;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS
        || type != REG_DWORD || size != sizeof data)
        return false;
    value = data;
    return true;
}

bool read_text(HKEY key, const char16_t* name, std::u16string& value)
{
    char16_t data[TODAY_ITEM_PATH_LENGTH + 1] = {};
    // One unit is held back so the zeroed buffer stays terminated. A longer value makes the query
    // fail, which leaves the library name empty and the item skipped by build_items.
    DWORD type = 0, size = sizeof data - sizeof(char16_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS
        || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    value.assign(data, size / sizeof(char16_t));
    // The stored size usually counts the terminator: "ab" with its null is 6 bytes, so 3 units are
    // assigned and one is removed here. Left in, it would break comparisons and the path lookup.
    while (!value.empty() && value.back() == 0)
        value.pop_back();
    return true;
}

HMODULE library_of(const std::u16string& path)
{
    auto& libraries = state().libraries;
    auto found = libraries.find(path);
    if (found != libraries.end())
        return found->second;
    // Only a successful load is remembered, so a library that failed is tried again at the next
    // rebuild.
    HMODULE module = LoadLibraryW(path.c_str());
    if (module)
        libraries[path] = module;
    return module;
}

// Moves the selection and tells both items, the old one first. An index of -1 clears it; any other
// index must be within items, as only the old one is range-checked here.
void select(int index)
{
    State& s = state();
    if (index == s.selected)
        return;
    if (s.selected >= 0 && s.selected < int(s.items.size()))
        SendMessageW(s.items[size_t(s.selected)]->window, WM_TODAYCUSTOM_LOSTSELECTION, 0, 0);
    s.selected = index;
    if (index >= 0)
        SendMessageW(s.items[size_t(index)]->window, WM_TODAYCUSTOM_RECEIVEDSELECTION, 0, 0);
}

// The items one under the other, each as high as its record says.
void lay_out()
{
    State& s = state();
    RECT client {};
    GetClientRect(s.window, &client);
    int y = 0;
    for (const auto& item : s.items) {
        // The limit is applied while the height is still unsigned: 0xFFFFFFFF becomes 4096, where
        // a plain conversion to int would give a negative height and pull the following items
        // upwards.
        const int height = int(std::min<DWORD>(item->record.cyp, 4096));
        MoveWindow(item->window, 0, y, client.right - client.left, height, TRUE);
        y += height;
    }
    InvalidateRect(s.window, nullptr, TRUE);
}

// Asks each item whether it changed its height; lays them out again when one did.
void query_items()
{
    bool changed = false;
    for (const auto& item : state().items)
        changed = SendMessageW(item->window, WM_TODAYCUSTOM_QUERYREFRESHCACHE,
                      reinterpret_cast<WPARAM>(&item->record), 0)
                != FALSE
            || changed;
    if (changed)
        lay_out();
}

void destroy_items()
{
    State& s = state();
    // Cleared before the windows go, so no selection message is aimed at an item being destroyed.
    s.selected = -1;
    for (const auto& item : s.items)
        if (IsWindow(item->window))
            DestroyWindow(item->window);
    s.items.clear();
}

// Starts from nothing on every call, so the selection is lost and item windows are made anew,
// while library_of hands back modules already loaded. An item that fails at one of the steps is
// left out and the rest still appear.
void build_items()
{
    State& s = state();
    destroy_items();
    for (const TodayItemKey& key : read_today_item_keys()) {
        if (key.type != tlitCustom || !key.enabled || key.library.empty())
            continue;
        HMODULE library = library_of(key.library);
        if (!library)
            continue;
        FARPROC address = GetProcAddressW(library, MAKEINTRESOURCEW(TODAY_ITEM_ENTRY_ORDINAL));
        if (!address)
            continue;
        // The generic address is copied bytewise into the typed pointer, which avoids a cast
        // between unrelated function types.
        PFNCUSTOMINITIALIZEITEM entry = nullptr;
        std::memcpy(&entry, &address, sizeof entry);
        auto item = std::make_unique<Item>();
        // At most LENGTH - 1 units are copied into a zeroed record, so a name that is too long is
        // cut but still ends in a null. The path below follows the same rule.
        const size_t name_units = std::min<size_t>(key.name.size(), TODAY_ITEM_NAME_LENGTH - 1);
        std::copy_n(key.name.begin(), name_units, item->record.szName);
        const size_t path_units = std::min<size_t>(key.library.size(), TODAY_ITEM_PATH_LENGTH - 1);
        std::copy_n(key.library.begin(), path_units, item->record.szDLLPath);
        item->record.tlit = tlitCustom;
        item->record.dwOrder = key.order;
        item->record.fEnabled = key.enabled ? TRUE : FALSE;
        item->record.hinstDLL = reinterpret_cast<HINSTANCE>(library);
        item->selectability = key.selectability;
        // The entry function reads the record and creates its window under the Today window, so
        // the record must be filled and s.window published before this call.
        item->window = entry(&item->record, s.window);
        if (!item->window || !IsWindow(item->window))
            continue;
        item->record.hwndCustom = item->window;
        s.items.push_back(std::move(item));
    }
    // Gives the items a chance to report their heights first. The layout after it is
    // unconditional, since new windows need placing even when no item reports a change.
    query_items();
    lay_out();
}

// Gates the refresh timer: items are not queried while another program is in front.
bool in_front()
{
    HWND front = GetForegroundWindow();
    State& s = state();
    if (front == s.window)
        return true;
    for (const auto& item : s.items)
        if (front == item->window)
            return true;
    return false;
}

// Up and Down go to the selected item first; when it does not take them the selection moves on.
void navigate(WPARAM key)
{
    State& s = state();
    if (s.items.empty())
        return;
    if (s.selected >= 0
        && SendMessageW(s.items[size_t(s.selected)]->window, WM_TODAYCUSTOM_USERNAVIGATION, key, 0))
        return;
    const int count = int(s.items.size());
    // With three items and none selected, Down picks 0 and Up picks 2. At the ends the index is
    // clamped, not wrapped: Down on 2 gives 2 again, and select returns without sending anything.
    int next = s.selected;
    if (key == VK_DOWN)
        next = s.selected < 0 ? 0 : std::min(s.selected + 1, count - 1);
    else
        next = s.selected < 0 ? count - 1 : std::max(s.selected - 1, 0);
    select(next);
}

// The action key on the selected item: a tap at (1, 1) for an item selectable as a whole, else
// WM_TODAYCUSTOM_ACTION; never both, since the item takes each as Enter.
void act()
{
    State& s = state();
    if (s.selected < 0)
        return;
    const Item& item = *s.items[size_t(s.selected)];
    if (item.selectability == 1) {
        SendMessageW(item.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
        SendMessageW(item.window, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
    } else {
        SendMessageW(item.window, WM_TODAYCUSTOM_ACTION, VK_RETURN, 0);
    }
}

void draw_watermark(const TODAYDRAWWATERMARKINFO& info)
{
    if (!info.hdc)
        return;
    POINT origin { 0, 0 };
    if (info.hwnd) {
        RECT item {}, today {};
        GetWindowRect(info.hwnd, &item);
        GetWindowRect(state().window, &today);
        // Offset of the item within the Today window: an item at screen y 94 in a window at 24
        // gets 70. The pattern is then drawn as if the item were see-through. Without a window the
        // offset stays zero.
        origin = { item.left - today.left, item.top - today.top };
    }
    paint_today_background(info.hdc, info.rc, origin, screen_scale());
}

LRESULT CALLBACK today_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    State& s = state();
    s.busy.fetch_add(1);
    // Lowers the counter on every way out of the switch, the early returns included.
    struct Done {
        State& s;
        ~Done() { s.busy.fetch_sub(1); }
    } done { s };
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps {};
        HDC dc = BeginPaint(window, &ps);
        if (dc)
            paint_today_background(dc, ps.rcPaint, POINT { 0, 0 }, screen_scale());
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Claims the background as erased; WM_PAINT fills the whole area itself, so erasing first
        // would only add flicker.
        return 1;
    case TODAYM_GETCOLOR:
        return wparam == TODAYCOLOR_TEXT ? text_color : surface;
    case TODAYM_DRAWWATERMARK:
        if (lparam)
            draw_watermark(*reinterpret_cast<const TODAYDRAWWATERMARKINFO*>(lparam));
        return TRUE;
    case WM_TIMER:
        if (wparam == refresh_timer && in_front())
            query_items();
        return 0;
    case WM_KEYDOWN:
        if (wparam == VK_UP || wparam == VK_DOWN)
            navigate(wparam);
        else if (wparam == VK_RETURN)
            act();
        return 0;
    case WM_WININICHANGE:
        if (wparam == resolution_changed) {
            // The window is resized before the rebuild below, because lay_out takes the item width
            // from the client area.
            const RECT area = work_area();
            MoveWindow(window, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        }
        if (wparam == items_changed || wparam == resolution_changed)
            build_items();
        return 0;
    case msg_to_front:
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        SetForegroundWindow(window);
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        KillTimer(window, refresh_timer);
        // Runs on the Today thread while the window still exists; the quit message posted next
        // ends the loop in run_on_this_thread.
        destroy_items();
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Makes the window and the items, then runs the thread's messages until WM_QUIT (the window
// closing, or the automation channel's "quit").
void run_on_this_thread()
{
    State& s = state();
    WNDCLASSW wc {};
    wc.lpfnWndProc = today_proc;
    wc.lpszClassName = window_class;
    RegisterClassW(&wc);
    const RECT area = work_area();
    HWND window = CreateWindowExW(0, window_class, u"Today", WS_POPUP | WS_VISIBLE, area.left, area.top,
        area.right - area.left, area.bottom - area.top, nullptr, nullptr, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Published before anything is built, since build_items and lay_out use s.window as the
        // parent and as the source of the width.
        s.window = window;
        s.start_failed = window == nullptr;
    }
    if (!window) {
        // Set on failure too, otherwise start_today_screen would wait forever; start_failed tells
        // it which case it woke to.
        SetEvent(s.started);
        return;
    }
    // Comes before build_items, so an item that waits for this event while being created does not
    // block its own build.
    SetEvent(s.ready);
    build_items();
    SetTimer(window, refresh_timer, refresh_interval_ms, nullptr);
    SetForegroundWindow(window);
    SetEvent(s.started);
    MSG msg;
    // Stops on WM_QUIT, which yields 0, and on an error, which yields -1.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    ResetEvent(s.ready);
    // True when the loop ended without the window being closed, as with a bare quit message;
    // destroying it here also takes the items down.
    if (IsWindow(window))
        DestroyWindow(window);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.window = nullptr;
}

DWORD WINAPI today_thread(LPVOID)
{
    run_on_this_thread();
    return 0;
}

// The device shell's home screen: the Today screen on the shell's thread for it.
void run_home_screen()
{
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Either handle means a run is under way or starting, so a second call returns at once.
        if (s.thread || s.started)
            return;
        s.started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        s.ready = CreateEventW(nullptr, TRUE, FALSE, ready_event_name);
    }
    run_on_this_thread();
    std::lock_guard<std::mutex> lock(s.mutex);
    CloseHandle(s.started);
    CloseHandle(s.ready);
    s.started = s.ready = nullptr;
}

// Evaluated during static initialisation, which installs both hooks without any explicit call. The
// variable exists only to run the lambda.
[[maybe_unused]] const bool registered = [] {
    set_home_screen(run_home_screen);
    set_home_screen_front(bring_today_screen_to_front);
    return true;
}();

} // namespace

std::vector<TodayItemKey> read_today_item_keys()
{
    std::vector<TodayItemKey> keys;
    HKEY items = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, items_key, 0, KEY_READ, &items) != ERROR_SUCCESS)
        return keys;
    for (DWORD index = 0;; ++index) {
        char16_t name[256] = {};
        // Reset on each round because the call uses it both ways: buffer size going in, name
        // length without the terminator coming out.
        DWORD size = 256;
        if (RegEnumKeyExW(items, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY key = nullptr;
        if (RegOpenKeyExW(items, name, 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        TodayItemKey item;
        item.name.assign(name, size);
        read_text(key, u"DLL", item.library);
        read_dword(key, u"Type", item.type);
        uint32_t enabled = 0;
        // A missing or mistyped entry counts as disabled.
        item.enabled = read_dword(key, u"Enabled", enabled) && enabled != 0;
        read_dword(key, u"Selectability", item.selectability);
        read_dword(key, u"Order", item.order);
        RegCloseKey(key);
        keys.push_back(std::move(item));
    }
    RegCloseKey(items);
    std::stable_sort(keys.begin(), keys.end(), [](const TodayItemKey& a, const TodayItemKey& b) {
        // An item without an "Order" value keeps 0 and so sorts ahead of those with a positive
        // one.
        return a.order != b.order ? a.order < b.order : a.name < b.name;
    });
    return keys;
}

void paint_today_background(HDC dc, const RECT& target, POINT today_origin, int scale)
{
    HBRUSH plain = CreateSolidBrush(surface);
    HBRUSH ruled = CreateSolidBrush(rule);
    FillRect(dc, &target, plain);
    // A rule every few pixels of the Today window, one pixel (two at scale 2) thick, so the pattern
    // lines up across the items and the space between them.
    const int spacing = rule_spacing * scale;
    const int top = target.top + today_origin.y;
    // First multiple of the spacing at or below the top edge, in Today coordinates. At scale 1
    // with target.top 5 and origin y 20, top is 25: 25 / 8 * 8 gives 24, raised to 32, drawn at 32
    // - 20 = 12 in the item.
    int first = (top / spacing) * spacing;
    if (first < top)
        first += spacing;
    for (int y = first; y < target.bottom + today_origin.y; y += spacing) {
        RECT line { target.left, y - today_origin.y, target.right,
            std::min<LONG>(y - today_origin.y + scale, target.bottom) };
        FillRect(dc, &line, ruled);
    }
    DeleteObject(ruled);
    DeleteObject(plain);
}

bool start_today_screen()
{
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.thread)
            return false;
        s.started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        s.ready = CreateEventW(nullptr, TRUE, FALSE, ready_event_name);
        DWORD id = 0;
        // Created under the lock, so a second caller finds s.thread set and gets false instead of
        // a second thread.
        s.thread = CreateThread(nullptr, 0, today_thread, nullptr, 0, &id);
        if (!s.thread) {
            CloseHandle(s.started);
            CloseHandle(s.ready);
            s.started = s.ready = nullptr;
            return false;
        }
    }
    // Waited for without the mutex, which the new thread needs to publish its window.
    WaitForSingleObject(s.started, INFINITE);
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.start_failed) {
        // Waiting with the mutex held cannot deadlock here: on this path the thread returns right
        // after setting the event and takes no further lock.
        WaitForSingleObject(s.thread, INFINITE);
        CloseHandle(s.thread);
        CloseHandle(s.started);
        CloseHandle(s.ready);
        s.thread = s.started = s.ready = nullptr;
        return false;
    }
    return true;
}

// Must not be called on the Today thread, which would then wait for its own end.
void stop_today_screen()
{
    State& s = state();
    HANDLE thread = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        thread = s.thread;
        if (!thread)
            return;
        if (s.window)
            PostMessageW(s.window, WM_CLOSE, 0, 0);
    }
    WaitForSingleObject(thread, INFINITE);
    std::lock_guard<std::mutex> lock(s.mutex);
    CloseHandle(s.thread);
    CloseHandle(s.started);
    // The event is named, so another process may hold it open; resetting it before closing keeps
    // it from staying signalled there.
    ResetEvent(s.ready);
    CloseHandle(s.ready);
    s.thread = s.started = s.ready = nullptr;
}

HWND today_screen_window()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.window;
}

void bring_today_screen_to_front()
{
    if (HWND window = today_screen_window())
        PostMessageW(window, msg_to_front, 0, 0);
}

bool today_screen_busy()
{
    return state().busy.load() > 0;
}

} // namespace platform
