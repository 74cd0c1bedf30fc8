// Window classes and windows of this process: lifetime, properties, geometry, z-order, focus.
#include "core/host_text.h"
#include "core/screen_profile.h"
#include "user/input_method.h"
#include "user/user_internal.h"
#include "user/window_manager.h"
#include "win/kernel.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unistd.h>

#ifndef ERROR_CLASS_HAS_WINDOWS_VALUE
#define ERROR_CLASS_HAS_WINDOWS_VALUE 1412L
#endif
#ifndef ERROR_INVALID_INDEX_VALUE
#define ERROR_INVALID_INDEX_VALUE 1413L
#endif

namespace platform {

namespace {

struct Classes {
    std::vector<std::shared_ptr<WindowClass>> list;
    ATOM next_atom = 0xC000;
    std::map<ATOM, std::shared_ptr<WindowClass>> by_atom;
};

Classes& classes()
{
    static auto* c = new Classes;
    return *c;
}

std::atomic<uint64_t> g_generation { 1 };
std::atomic<void (*)()> g_listener { nullptr };
std::atomic<EraseHandler> g_erase { nullptr };
std::atomic<BeginPaintFunction> g_begin_paint { nullptr };
std::atomic<EndPaintFunction> g_end_paint { nullptr };
HWND g_capture = nullptr; // guarded by wm_mutex
std::atomic<uint8_t> g_keys[256];

LRESULT CALLBACK static_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void register_builtin_classes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto c = std::make_shared<WindowClass>();
    c->name = u"STATIC";
    c->info.lpfnWndProc = static_procedure;
    c->info.style = CS_DBLCLKS;
    classes().list.push_back(c);
}

std::shared_ptr<WindowClass> find_class(LPCWSTR name)
{
    register_builtin_classes();
    if (!name)
        return nullptr;
    if (IS_INTRESOURCE(name)) {
        auto it = classes().by_atom.find(ATOM(reinterpret_cast<ULONG_PTR>(name)));
        return it == classes().by_atom.end() ? nullptr : it->second;
    }
    for (auto& c : classes().list)
        if (equal_no_case(c->name, text_view(name)))
            return c;
    return nullptr;
}

std::shared_ptr<Window> window_locked(HWND hwnd)
{
    auto it = wm_windows().find(hwnd);
    return it == wm_windows().end() ? nullptr : it->second;
}

POINT client_origin_locked(const Window& window)
{
    POINT p { window.rect.left, window.rect.top };
    for (auto parent = window_locked(window.parent); parent; parent = window_locked(parent->parent)) {
        p.x += parent->rect.left;
        p.y += parent->rect.top;
    }
    return p;
}

RECT screen_rect_locked(const Window& window)
{
    POINT origin = client_origin_locked(window);
    return RECT { origin.x, origin.y, origin.x + (window.rect.right - window.rect.left),
        origin.y + (window.rect.bottom - window.rect.top) };
}

HWND top_level_locked(HWND hwnd)
{
    auto window = window_locked(hwnd);
    while (window && window->parent) {
        auto parent = window_locked(window->parent);
        if (!parent)
            break;
        window = parent;
    }
    return window ? window->hwnd : nullptr;
}

void notify_listener()
{
    if (auto listener = g_listener.load())
        listener();
}

WindowInfo info_locked(const Window& w)
{
    WindowInfo info;
    info.hwnd = w.hwnd;
    info.parent = w.parent;
    info.owner = w.owner;
    info.rect = screen_rect_locked(w);
    info.visible = (w.style & WS_VISIBLE) != 0;
    info.enabled = (w.style & WS_DISABLED) == 0;
    info.style = w.style;
    info.ex_style = w.ex_style;
    info.thread_id = w.thread_id;
    info.text = w.text;
    info.class_name = w.window_class ? w.window_class->name : u"";
    info.background = w.window_class ? w.window_class->info.hbrBackground : nullptr;
    return info;
}

LRESULT send(HWND hwnd, UINT message, WPARAM wparam = 0, LPARAM lparam = 0)
{
    return SendMessageW(hwnd, message, wparam, lparam);
}

void invalidate_tree(HWND hwnd)
{
    std::vector<HWND> children;
    {
        std::lock_guard lock(wm_mutex());
        auto window = window_locked(hwnd);
        if (!window)
            return;
        window->has_update = true;
        window->update_erase = true;
        window->update
            = RECT { 0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top };
        children = window->children;
        window->queue->notify();
    }
    for (HWND child : children)
        invalidate_tree(child);
}

// The next visible top-level window of any process that could take the foreground.
HWND next_foreground_candidate(HWND leaving)
{
    for (auto& entry : table_top_level()) {
        HWND hwnd = to_hwnd(entry.hwnd);
        if (hwnd != leaving && (entry.enabled_visible & 1) && (entry.enabled_visible & 2)
            && !(entry.ex_style & WS_EX_NOACTIVATE))
            return hwnd;
    }
    return nullptr;
}

// Asks a window's thread (here or in another process) to activate or deactivate it.
void request_activation(HWND hwnd, bool active)
{
    if (!hwnd)
        return;
    auto window = find_window(hwnd);
    if (window) {
        if (window->thread_id == current_thread_id())
            activate_locally(hwnd, active);
        else
            post_to_queue(*window->queue, hwnd, active ? internal_activate : internal_deactivate, 0, 0);
        return;
    }
    TableWindow entry;
    if (table_find(hwnd, entry) && entry.pid != ::getpid())
        remote_post(entry.pid, hwnd, active ? internal_activate : internal_deactivate, 0, 0);
}

void leave_foreground(HWND hwnd)
{
    if (table_foreground() != hwnd)
        return;
    HWND next = next_foreground_candidate(hwnd);
    table_set_foreground(next);
    if (next)
        request_activation(next, true);
}

void send_destroy(HWND hwnd)
{
    send(hwnd, WM_DESTROY);
    std::vector<HWND> children;
    {
        std::lock_guard lock(wm_mutex());
        if (auto w = window_locked(hwnd))
            children = w->children;
    }
    for (HWND child : children)
        send_destroy(child);
}

void send_nc_destroy(HWND hwnd, std::vector<std::shared_ptr<Window>>& gone)
{
    std::vector<HWND> children;
    {
        std::lock_guard lock(wm_mutex());
        if (auto w = window_locked(hwnd))
            children = w->children;
    }
    for (HWND child : children)
        send_nc_destroy(child, gone);
    send(hwnd, WM_NCDESTROY);
    std::lock_guard lock(wm_mutex());
    if (auto w = window_locked(hwnd)) {
        gone.push_back(w);
        wm_windows().erase(hwnd);
        table_remove(hwnd);
        std::lock_guard qlock(w->queue->mutex);
        auto& timers = w->queue->timers;
        timers.erase(
            std::remove_if(timers.begin(), timers.end(), [&](const TimerEntry& t) { return t.hwnd == hwnd; }),
            timers.end());
        auto& posted = w->queue->posted;
        posted.erase(
            std::remove_if(posted.begin(), posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
            posted.end());
        if (w->queue->active == hwnd)
            w->queue->active = nullptr;
        if (w->queue->focus == hwnd)
            w->queue->focus = nullptr;
    }
}

bool local_window_of_thread(HWND hwnd, std::shared_ptr<Window>& window)
{
    window = find_window(hwnd);
    if (!window) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

} // namespace

std::recursive_mutex& wm_mutex()
{
    static auto* m = new std::recursive_mutex;
    return *m;
}

std::unordered_map<HWND, std::shared_ptr<Window>>& wm_windows()
{
    static auto* w = new std::unordered_map<HWND, std::shared_ptr<Window>>;
    return *w;
}

std::shared_ptr<Window> find_window(HWND hwnd)
{
    std::lock_guard lock(wm_mutex());
    return window_locked(hwnd);
}

void bump_generation()
{
    g_generation.fetch_add(1);
    notify_listener();
}

void activate_locally(HWND hwnd, bool active)
{
    auto queue = current_queue();
    if (active) {
        if (find_window(hwnd))
            SetActiveWindow(hwnd);
        return;
    }
    if (queue->active != hwnd)
        return;
    queue->active = nullptr;
    send(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
    if (queue->focus && (queue->focus == hwnd || top_level_of(queue->focus) == hwnd))
        SetFocus(nullptr);
}

// window_manager.h ---------------------------------------------------------------------------

std::vector<WindowInfo> process_top_level_windows()
{
    std::vector<WindowInfo> out;
    auto order = table_top_level();
    std::lock_guard lock(wm_mutex());
    for (auto& entry : order)
        if (entry.pid == ::getpid())
            if (auto w = window_locked(to_hwnd(entry.hwnd)))
                out.push_back(info_locked(*w));
    return out;
}

std::vector<WindowInfo> child_windows(HWND parent)
{
    std::vector<WindowInfo> out;
    std::lock_guard lock(wm_mutex());
    if (auto w = window_locked(parent))
        for (HWND child : w->children)
            if (auto c = window_locked(child))
                out.push_back(info_locked(*c));
    return out;
}

bool window_info(HWND hwnd, WindowInfo& info)
{
    std::lock_guard lock(wm_mutex());
    auto w = window_locked(hwnd);
    if (!w)
        return false;
    info = info_locked(*w);
    return true;
}

HWND top_level_of(HWND hwnd)
{
    std::lock_guard lock(wm_mutex());
    return top_level_locked(hwnd);
}

bool window_shown(HWND hwnd)
{
    std::lock_guard lock(wm_mutex());
    auto w = window_locked(hwnd);
    if (!w)
        return false;
    for (; w; w = window_locked(w->parent)) {
        if (!(w->style & WS_VISIBLE))
            return false;
        if (!w->parent)
            break;
    }
    return true;
}

uint64_t window_generation()
{
    return g_generation.load();
}

void set_window_change_listener(void (*listener)())
{
    g_listener.store(listener);
}

void set_window_surface(HWND hwnd, void* surface, void (*release)(void*))
{
    void* old = nullptr;
    void (*old_release)(void*) = nullptr;
    {
        std::lock_guard lock(wm_mutex());
        auto w = window_locked(hwnd);
        if (!w)
            return;
        old = w->surface;
        old_release = w->surface_release;
        w->surface = surface;
        w->surface_release = release;
    }
    if (old && old != surface && old_release)
        old_release(old);
}

void* window_surface(HWND hwnd)
{
    std::lock_guard lock(wm_mutex());
    auto w = window_locked(hwnd);
    return w ? w->surface : nullptr;
}

bool begin_paint_update(HWND hwnd, RECT& rect, bool& erase)
{
    std::lock_guard lock(wm_mutex());
    auto w = window_locked(hwnd);
    rect = RECT {};
    erase = false;
    if (!w || !w->has_update)
        return false;
    rect = w->update;
    erase = w->update_erase;
    w->has_update = false;
    w->update_erase = false;
    w->update = RECT {};
    return true;
}

void set_erase_handler(EraseHandler handler)
{
    g_erase.store(handler);
}

void set_paint_functions(BeginPaintFunction begin, EndPaintFunction end)
{
    g_begin_paint.store(begin);
    g_end_paint.store(end);
}

HWND process_capture()
{
    std::lock_guard lock(wm_mutex());
    return g_capture;
}

HWND process_focus()
{
    HWND foreground = table_foreground();
    auto window = find_window(foreground);
    if (!window)
        return nullptr;
    std::lock_guard lock(window->queue->mutex);
    return window->queue->focus;
}

namespace {

// The deepest enabled, visible window of this process under a screen point.
HWND hit_test(POINT p)
{
    std::function<HWND(HWND)> descend = [&](HWND hwnd) -> HWND {
        auto w = window_locked(hwnd);
        if (!w)
            return nullptr;
        for (HWND child : w->children) {
            auto c = window_locked(child);
            if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED))
                continue;
            RECT r = screen_rect_locked(*c);
            if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
                return descend(child);
        }
        return hwnd;
    };
    auto order = table_top_level();
    std::lock_guard lock(wm_mutex());
    for (auto& entry : order) {
        auto w = window_locked(to_hwnd(entry.hwnd));
        if (!w || !(w->style & WS_VISIBLE))
            continue;
        RECT r = screen_rect_locked(*w);
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
            if (w->style & WS_DISABLED)
                return nullptr;
            return descend(w->hwnd);
        }
    }
    return nullptr;
}

} // namespace

HWND deliver_mouse(UINT message, POINT p, WPARAM key_flags)
{
    HWND target = process_capture();
    if (!target)
        target = hit_test(p);
    if (!target)
        return nullptr;
    std::shared_ptr<Window> window = find_window(target);
    if (!window)
        return nullptr;
    POINT client;
    bool double_click = false;
    {
        std::lock_guard lock(wm_mutex());
        POINT origin = client_origin_locked(*window);
        client = POINT { p.x - origin.x, p.y - origin.y };
        if (message == WM_LBUTTONDOWN) {
            int64_t now = monotonic_ns();
            bool dbl = window->window_class && (window->window_class->info.style & CS_DBLCLKS);
            if (dbl && window->last_press_ns && now - window->last_press_ns < 500000000
                && std::abs(p.x - window->last_press.x) <= 4 && std::abs(p.y - window->last_press.y) <= 4) {
                double_click = true;
                window->last_press_ns = 0;
            } else {
                window->last_press_ns = now;
                window->last_press = p;
            }
        }
    }
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)
        g_keys[VK_LBUTTON].store(message == WM_LBUTTONDOWN ? 0x80 : 0);
    if (message == WM_LBUTTONDOWN) {
        HWND top = top_level_of(target);
        WindowInfo info;
        if (top && top != table_foreground() && window_info(top, info) && !(info.ex_style & WS_EX_NOACTIVATE))
            SetForegroundWindow(top);
    }
    post_to_queue(*window->queue, target, double_click ? WM_LBUTTONDBLCLK : message, key_flags,
        MAKELPARAM(client.x, client.y));
    return target;
}

HWND deliver_key(UINT message, WPARAM key, LPARAM flags)
{
    if ((message == WM_KEYDOWN || message == WM_KEYUP) && key < 256) {
        uint8_t old = g_keys[key].load();
        uint8_t toggled = old & 1;
        if (message == WM_KEYDOWN && !(old & 0x80))
            toggled ^= 1;
        g_keys[key].store(uint8_t((message == WM_KEYDOWN ? 0x80 : 0) | toggled));
    }
    HWND foreground = table_foreground();
    auto window = find_window(foreground);
    if (!window)
        return nullptr;
    HWND target = foreground;
    {
        std::lock_guard lock(window->queue->mutex);
        if (window->queue->focus)
            target = window->queue->focus;
    }
    post_to_queue(*window->queue, target, message, key, flags);
    return target;
}

} // namespace platform

using namespace platform;

// Classes ------------------------------------------------------------------------------------

ATOM RegisterClassW(const WNDCLASSW* info)
{
    if (!info || !info->lpszClassName || IS_INTRESOURCE(info->lpszClassName) || !*info->lpszClassName) {
        set_error(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(wm_mutex());
    if (find_class(info->lpszClassName)) {
        set_error(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_shared<WindowClass>();
    c->name = std::u16string(text_view(info->lpszClassName));
    c->info = *info;
    if (info->lpszMenuName && !IS_INTRESOURCE(info->lpszMenuName))
        c->menu_name = std::u16string(text_view(info->lpszMenuName));
    c->info.lpszClassName = c->name.c_str();
    c->info.lpszMenuName = IS_INTRESOURCE(info->lpszMenuName) ? info->lpszMenuName : c->menu_name.c_str();
    ATOM atom = classes().next_atom++;
    classes().list.push_back(c);
    classes().by_atom[atom] = c;
    return atom;
}

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE)
{
    std::lock_guard lock(wm_mutex());
    auto c = find_class(name);
    if (!c || c->name == u"STATIC") {
        set_error(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    for (auto& [hwnd, window] : wm_windows())
        if (window->window_class == c) {
            set_error(ERROR_CLASS_HAS_WINDOWS_VALUE);
            return FALSE;
        }
    auto& list = classes().list;
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    for (auto it = classes().by_atom.begin(); it != classes().by_atom.end();)
        it = it->second == c ? classes().by_atom.erase(it) : std::next(it);
    return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR name, LPWNDCLASSW out)
{
    std::lock_guard lock(wm_mutex());
    auto c = find_class(name);
    if (!c || !out) {
        set_error(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *out = c->info;
    return TRUE;
}

// Creation and destruction --------------------------------------------------------------------

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID create_params)
{
    auto window = std::make_shared<Window>();
    {
        std::lock_guard lock(wm_mutex());
        window->window_class = find_class(class_name);
        if (!window->window_class) {
            set_error(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        if (style & WS_CHILD) {
            if (!window_locked(parent)) {
                set_error(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            window->parent = parent;
            window->id = LONG_PTR(reinterpret_cast<ULONG_PTR>(menu));
        } else if (parent) {
            HWND top = top_level_locked(parent);
            TableWindow entry;
            if (!top && !table_find(parent, entry)) {
                set_error(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            window->owner = top ? top : parent;
        }
    }
    transport_start();
    window->hwnd = table_new_hwnd();
    if (!window->hwnd) {
        set_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    window->procedure = window->window_class->info.lpfnWndProc;
    window->style = style & ~WS_VISIBLE;
    window->ex_style = ex_style;
    window->text = std::u16string(text_view(window_name));
    window->instance = instance;
    window->thread_id = current_thread_id();
    window->queue = current_queue();
    if (!window->parent) {
        const ScreenProfile& screen = screen_profile();
        RECT work { 0, screen.bar_height, screen.width, screen.height - screen.bar_height };
        if (x == CW_USEDEFAULT) {
            x = work.left;
            y = work.top;
        }
        if (width == CW_USEDEFAULT) {
            width = work.right - work.left;
            height = work.bottom - work.top;
        }
    } else {
        if (x == CW_USEDEFAULT)
            x = y = 0;
        if (width == CW_USEDEFAULT)
            width = height = 0;
    }
    window->rect = RECT { x, y, x + std::max(width, 0), y + std::max(height, 0) };
    {
        std::lock_guard lock(wm_mutex());
        wm_windows()[window->hwnd] = window;
        if (window->parent)
            window_locked(window->parent)
                ->children.insert(window_locked(window->parent)->children.begin(), window->hwnd);
        table_add(*window);
    }
    HWND hwnd = window->hwnd;
    CREATESTRUCTW create {};
    create.lpCreateParams = create_params;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.cx = width;
    create.cy = height;
    create.x = x;
    create.y = y;
    create.style = LONG(style);
    create.lpszName = window_name;
    create.lpszClass = class_name;
    create.dwExStyle = ex_style;
    if (!send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) || !IsWindow(hwnd)
        || send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!IsWindow(hwnd))
        return nullptr;
    send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    send(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
    bump_generation();
    if (style & WS_VISIBLE)
        ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd)
{
    std::shared_ptr<Window> window;
    if (!local_window_of_thread(hwnd, window))
        return FALSE;
    if (window->thread_id != current_thread_id()) {
        set_error(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (window->destroying)
        return TRUE;
    window->destroying = true;
    // Owned windows go first.
    std::vector<HWND> owned;
    {
        std::lock_guard lock(wm_mutex());
        for (auto& [other, w] : wm_windows())
            if (w->owner == hwnd && !w->destroying)
                owned.push_back(other);
    }
    for (HWND other : owned)
        if (IsWindow(other))
            DestroyWindow(other);
    {
        std::lock_guard lock(wm_mutex());
        std::vector<HWND> subtree { hwnd };
        for (size_t i = 0; i < subtree.size(); ++i)
            if (auto w = window_locked(subtree[i]))
                subtree.insert(subtree.end(), w->children.begin(), w->children.end());
        for (HWND h : subtree)
            if (auto w = window_locked(h))
                w->destroying = true;
        if (g_capture && std::find(subtree.begin(), subtree.end(), g_capture) != subtree.end())
            g_capture = nullptr;
    }
    if (!window->parent) {
        auto queue = current_queue();
        if (queue->active == hwnd) {
            queue->active = nullptr;
            send(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
        }
        leave_foreground(hwnd);
    }
    {
        auto queue = current_queue();
        if (queue->focus && (queue->focus == hwnd || top_level_of(queue->focus) == hwnd)) {
            HWND focus = queue->focus;
            {
                std::lock_guard lock(queue->mutex); // other threads read the focus under it
                queue->focus = nullptr;
            }
            send(focus, WM_KILLFOCUS, 0, 0);
        }
    }
    send_destroy(hwnd);
    std::vector<std::shared_ptr<Window>> gone;
    send_nc_destroy(hwnd, gone);
    {
        std::lock_guard lock(wm_mutex());
        if (window->parent)
            if (auto parent = window_locked(window->parent)) {
                auto& list = parent->children;
                list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
            }
    }
    for (auto& w : gone)
        if (w->surface && w->surface_release) {
            w->surface_release(w->surface);
            w->surface = nullptr;
        }
    bump_generation();
    return TRUE;
}

// Properties --------------------------------------------------------------------------------

BOOL IsWindow(HWND hwnd)
{
    if (!hwnd)
        return FALSE;
    if (find_window(hwnd))
        return TRUE;
    TableWindow entry;
    return table_find(hwnd, entry) && entry.pid != ::getpid() ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd)
{
    if (find_window(hwnd))
        return window_shown(hwnd) ? TRUE : FALSE;
    TableWindow entry;
    for (int depth = 0; depth < 64 && table_find(hwnd, entry); ++depth) {
        if (!(entry.enabled_visible & 1))
            return FALSE;
        if (!entry.parent)
            return TRUE;
        hwnd = to_hwnd(entry.parent);
    }
    return FALSE;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    if (auto w = find_window(hwnd))
        return (w->style & WS_DISABLED) ? FALSE : TRUE;
    TableWindow entry;
    return table_find(hwnd, entry) && (entry.enabled_visible & 2) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD process_id)
{
    if (auto w = find_window(hwnd)) {
        if (process_id)
            *process_id = DWORD(::getpid());
        return w->thread_id;
    }
    TableWindow entry;
    if (!table_find(hwnd, entry)) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (process_id)
        *process_id = DWORD(entry.pid);
    return entry.tid;
}

namespace {

int copy_text(const std::u16string_view text, LPWSTR buffer, int max_count)
{
    if (!buffer || max_count <= 0)
        return 0;
    int n = std::min<int>(int(text.size()), max_count - 1);
    std::memcpy(buffer, text.data(), size_t(n) * 2);
    buffer[n] = 0;
    return n;
}

} // namespace

int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_count)
{
    if (auto w = find_window(hwnd))
        return copy_text(w->window_class->name, buffer, max_count);
    TableWindow entry;
    if (!table_find(hwnd, entry)) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return copy_text(std::u16string_view(entry.class_name, entry.class_length), buffer, max_count);
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count)
{
    if (auto w = find_window(hwnd)) {
        if (w->thread_id == current_thread_id())
            return int(send(hwnd, WM_GETTEXT, WPARAM(max_count), reinterpret_cast<LPARAM>(buffer)));
        std::lock_guard lock(wm_mutex());
        return copy_text(w->text, buffer, max_count);
    }
    TableWindow entry;
    if (!table_find(hwnd, entry)) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        if (buffer && max_count > 0)
            buffer[0] = 0;
        return 0;
    }
    return copy_text(std::u16string_view(entry.text, entry.text_length), buffer, max_count);
}

int GetWindowTextLengthW(HWND hwnd)
{
    if (auto w = find_window(hwnd)) {
        if (w->thread_id == current_thread_id())
            return int(send(hwnd, WM_GETTEXTLENGTH));
        std::lock_guard lock(wm_mutex());
        return int(w->text.size());
    }
    TableWindow entry;
    return table_find(hwnd, entry) ? entry.text_length : 0;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text)
{
    if (!IsWindow(hwnd)) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    std::shared_ptr<Window> window;
    if (!local_window_of_thread(hwnd, window))
        return FALSE;
    bool was_disabled;
    {
        std::lock_guard lock(wm_mutex());
        was_disabled = (window->style & WS_DISABLED) != 0;
        if (enable)
            window->style &= ~WS_DISABLED;
        else
            window->style |= WS_DISABLED;
        table_update(*window);
    }
    if (was_disabled == !enable)
        return was_disabled ? TRUE : FALSE;
    if (!enable && window->thread_id == current_thread_id()) {
        auto queue = current_queue();
        if (queue->focus == hwnd)
            SetFocus(nullptr);
    }
    send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    bump_generation();
    return was_disabled ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int command)
{
    std::shared_ptr<Window> window;
    if (!local_window_of_thread(hwnd, window))
        return FALSE;
    bool was_visible = (window->style & WS_VISIBLE) != 0;
    if (command == SW_HIDE) {
        if (!was_visible)
            return FALSE;
        {
            std::lock_guard lock(wm_mutex());
            window->style &= ~WS_VISIBLE;
            table_update(*window);
        }
        send(hwnd, WM_SHOWWINDOW, FALSE, 0);
        if (!window->parent) {
            if (window->thread_id == current_thread_id()) {
                auto queue = current_queue();
                if (queue->active == hwnd)
                    activate_locally(hwnd, false);
            }
            leave_foreground(hwnd);
        }
        bump_generation();
        return TRUE;
    }
    if (!was_visible) {
        {
            std::lock_guard lock(wm_mutex());
            window->style |= WS_VISIBLE;
            table_update(*window);
        }
        send(hwnd, WM_SHOWWINDOW, TRUE, 0);
        invalidate_tree(hwnd);
    }
    bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && command != SW_SHOWMINNOACTIVE
        && command != SW_SHOWMINIMIZED && command != SW_MINIMIZE;
    if (!window->parent && activate && !(window->ex_style & WS_EX_NOACTIVATE))
        SetForegroundWindow(hwnd);
    bump_generation();
    return was_visible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd)
{
    std::shared_ptr<Window> window;
    if (!local_window_of_thread(hwnd, window))
        return FALSE;
    if (window->has_update && window_shown(hwnd))
        send(hwnd, WM_PAINT);
    return TRUE;
}

HWND GetParent(HWND hwnd)
{
    if (auto w = find_window(hwnd)) {
        if (w->parent)
            return w->parent;
        return (w->style & WS_POPUP) ? w->owner : nullptr;
    }
    TableWindow entry;
    if (!table_find(hwnd, entry)) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (entry.parent)
        return to_hwnd(entry.parent);
    return (entry.style & WS_POPUP) ? to_hwnd(entry.owner) : nullptr;
}

HWND SetParent(HWND child, HWND new_parent)
{
    std::lock_guard lock(wm_mutex());
    auto window = window_locked(child);
    if (!window || (new_parent && !window_locked(new_parent))) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HWND old = window->parent;
    if (old == new_parent)
        return old;
    RECT screen = screen_rect_locked(*window);
    if (auto p = window_locked(old)) {
        auto& list = p->children;
        list.erase(std::remove(list.begin(), list.end(), child), list.end());
    }
    window->parent = new_parent;
    if (new_parent) {
        auto p = window_locked(new_parent);
        p->children.insert(p->children.begin(), child);
        window->style |= WS_CHILD;
        window->style &= ~WS_POPUP;
        POINT origin = client_origin_locked(*p);
        window->rect = RECT { screen.left - origin.x, screen.top - origin.y, screen.right - origin.x,
            screen.bottom - origin.y };
    } else {
        window->style &= ~WS_CHILD;
        window->rect = screen;
    }
    table_update(*window);
    if (!new_parent)
        table_place(child, HWND_TOP);
    bump_generation();
    return old;
}

HWND GetDesktopWindow()
{
    return reinterpret_cast<HWND>(uintptr_t(0x10010));
}

HWND GetWindow(HWND hwnd, UINT command)
{
    auto window = find_window(hwnd);
    TableWindow entry;
    if (!window && !table_find(hwnd, entry)) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HWND parent = window ? window->parent : to_hwnd(entry.parent);
    if (command == GW_OWNER)
        return window ? window->owner : to_hwnd(entry.owner);
    std::vector<HWND> siblings;
    if (command == GW_CHILD) {
        std::lock_guard lock(wm_mutex());
        return window && !window->children.empty() ? window->children.front() : nullptr;
    }
    if (parent) {
        std::lock_guard lock(wm_mutex());
        if (auto p = window_locked(parent))
            siblings = p->children;
    } else {
        for (auto& e : table_top_level())
            siblings.push_back(to_hwnd(e.hwnd));
    }
    auto it = std::find(siblings.begin(), siblings.end(), hwnd);
    switch (command) {
    case GW_HWNDFIRST:
        return siblings.empty() ? nullptr : siblings.front();
    case GW_HWNDLAST:
        return siblings.empty() ? nullptr : siblings.back();
    case GW_HWNDNEXT:
        return it == siblings.end() || it + 1 == siblings.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return it == siblings.end() || it == siblings.begin() ? nullptr : *(it - 1);
    default:
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

LONG_PTR GetWindowLongW(HWND hwnd, int index)
{
    std::lock_guard lock(wm_mutex());
    auto w = window_locked(hwnd);
    if (!w) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->procedure);
    case GWL_STYLE:
        return LONG_PTR(w->style);
    case GWL_EXSTYLE:
        return LONG_PTR(w->ex_style);
    case GWL_USERDATA:
        return w->user_data;
    case GWL_ID:
        return w->id;
    case GWL_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    default:
        if (index >= 0 && index + 4 <= w->window_class->info.cbWndExtra) {
            auto it = w->extra.find(index);
            return it == w->extra.end() ? 0 : it->second;
        }
        set_error(ERROR_INVALID_INDEX_VALUE);
        return 0;
    }
}

LONG_PTR SetWindowLongW(HWND hwnd, int index, LONG_PTR value)
{
    std::lock_guard lock(wm_mutex());
    auto w = window_locked(hwnd);
    if (!w) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    switch (index) {
    case GWL_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->procedure);
        w->procedure = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_STYLE:
        old = LONG_PTR(w->style);
        w->style = DWORD(value);
        table_update(*w);
        break;
    case GWL_EXSTYLE:
        old = LONG_PTR(w->ex_style);
        w->ex_style = DWORD(value);
        table_update(*w);
        break;
    case GWL_USERDATA:
        old = w->user_data;
        w->user_data = value;
        break;
    case GWL_ID:
        old = w->id;
        w->id = value;
        break;
    default:
        if (index >= 0 && index + 4 <= w->window_class->info.cbWndExtra) {
            old = w->extra[index];
            w->extra[index] = value;
            break;
        }
        set_error(ERROR_INVALID_INDEX_VALUE);
        return 0;
    }
    set_error(ERROR_SUCCESS);
    return old;
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    return procedure ? procedure(hwnd, message, wparam, lparam) : 0;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SETTEXT: {
        std::lock_guard lock(wm_mutex());
        auto w = window_locked(hwnd);
        if (!w)
            return FALSE;
        w->text = std::u16string(text_view(reinterpret_cast<LPCWSTR>(lparam)));
        table_update(*w);
        g_generation.fetch_add(1);
        return TRUE;
    }
    case WM_GETTEXT: {
        std::lock_guard lock(wm_mutex());
        auto w = window_locked(hwnd);
        return w ? copy_text(w->text, reinterpret_cast<LPWSTR>(lparam), int(wparam)) : 0;
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard lock(wm_mutex());
        auto w = window_locked(hwnd);
        return w ? LRESULT(w->text.size()) : 0;
    }
    case WM_IME_COMPOSITION:
        return default_composition(hwnd, lparam);
    case WM_ERASEBKGND:
        if (auto erase = g_erase.load())
            return erase(hwnd, reinterpret_cast<HDC>(wparam));
        return 0;
    case WM_PAINT: {
        auto begin = g_begin_paint.load();
        auto end = g_end_paint.load();
        if (begin && end) {
            alignas(16) unsigned char paint[128] = {};
            begin(hwnd, paint);
            end(hwnd, paint);
        } else {
            ValidateRect(hwnd, nullptr);
        }
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wparam) != WA_INACTIVE)
            SetFocus(hwnd);
        return 0;
    default:
        return 0;
    }
}

// Geometry ----------------------------------------------------------------------------------

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    if (!rect)
        return FALSE;
    {
        std::lock_guard lock(wm_mutex());
        if (auto w = window_locked(hwnd)) {
            *rect = screen_rect_locked(*w);
            return TRUE;
        }
    }
    TableWindow entry;
    if (!table_find(hwnd, entry)) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = entry.rect;
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    RECT r;
    if (!rect || !GetWindowRect(hwnd, &r))
        return FALSE;
    *rect = RECT { 0, 0, r.right - r.left, r.bottom - r.top };
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height, UINT flags)
{
    std::shared_ptr<Window> window;
    if (!local_window_of_thread(hwnd, window))
        return FALSE;
    bool moved = false, sized = false;
    RECT r;
    {
        std::lock_guard lock(wm_mutex());
        r = window->rect;
        if (!(flags & SWP_NOMOVE) && (x != r.left || y != r.top)) {
            int w = r.right - r.left, h = r.bottom - r.top;
            r = RECT { x, y, x + w, y + h };
            moved = true;
        }
        if (!(flags & SWP_NOSIZE) && (width != r.right - r.left || height != r.bottom - r.top)) {
            r.right = r.left + std::max(width, 0);
            r.bottom = r.top + std::max(height, 0);
            sized = true;
        }
        window->rect = r;
        if (!(flags & SWP_NOZORDER)) {
            if (window->parent) {
                if (auto p = window_locked(window->parent)) {
                    auto& list = p->children;
                    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
                    auto at = list.begin();
                    if (insert_after == HWND_BOTTOM)
                        at = list.end();
                    else if (insert_after != HWND_TOP && insert_after != HWND_TOPMOST
                        && insert_after != HWND_NOTOPMOST) {
                        auto found = std::find(list.begin(), list.end(), insert_after);
                        at = found == list.end() ? list.begin() : found + 1;
                    }
                    list.insert(at, hwnd);
                }
            } else {
                if (insert_after == HWND_TOPMOST)
                    window->ex_style |= WS_EX_TOPMOST;
                else if (insert_after == HWND_NOTOPMOST)
                    window->ex_style &= ~WS_EX_TOPMOST;
                table_update(*window);
                table_place(hwnd, insert_after);
            }
        }
        table_update(*window);
    }
    if (moved)
        send(hwnd, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
    if (sized) {
        send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right - r.left, r.bottom - r.top));
        if (!(flags & SWP_NOREDRAW))
            InvalidateRect(hwnd, nullptr, TRUE);
    }
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    bump_generation();
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(
        hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point)
{
    RECT r;
    if (!point || !GetWindowRect(hwnd, &r))
        return FALSE;
    point->x += r.left;
    point->y += r.top;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point)
{
    RECT r;
    if (!point || !GetWindowRect(hwnd, &r))
        return FALSE;
    point->x -= r.left;
    point->y -= r.top;
    return TRUE;
}

HWND WindowFromPoint(POINT point)
{
    if (HWND local = hit_test(point))
        return local;
    for (auto& entry : table_top_level())
        if ((entry.enabled_visible & 1) && point.x >= entry.rect.left && point.x < entry.rect.right
            && point.y >= entry.rect.top && point.y < entry.rect.bottom)
            return entry.pid == ::getpid() ? nullptr : to_hwnd(entry.hwnd);
    return nullptr;
}

// Enumeration -----------------------------------------------------------------------------

BOOL EnumWindows(WNDENUMPROC procedure, LPARAM lparam)
{
    if (!procedure)
        return FALSE;
    for (auto& entry : table_top_level())
        if (IsWindow(to_hwnd(entry.hwnd)) && !procedure(to_hwnd(entry.hwnd), lparam))
            return FALSE;
    return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM lparam)
{
    if (!procedure)
        return FALSE;
    std::vector<HWND> order;
    {
        std::lock_guard lock(wm_mutex());
        std::function<void(HWND)> walk = [&](HWND h) {
            auto w = window_locked(h);
            if (!w)
                return;
            for (HWND child : w->children) {
                order.push_back(child);
                walk(child);
            }
        };
        walk(parent);
    }
    for (HWND child : order)
        if (IsWindow(child) && !procedure(child, lparam))
            return FALSE;
    return TRUE;
}

HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name)
{
    for (auto& entry : table_top_level()) {
        if (class_name
            && !equal_no_case(
                std::u16string_view(entry.class_name, entry.class_length), text_view(class_name)))
            continue;
        if (window_name) {
            std::u16string text;
            HWND hwnd = to_hwnd(entry.hwnd);
            if (auto w = find_window(hwnd)) {
                std::lock_guard lock(wm_mutex());
                text = w->text;
            } else {
                text.assign(entry.text, entry.text_length);
            }
            if (text != text_view(window_name))
                continue;
        }
        return to_hwnd(entry.hwnd);
    }
    return nullptr;
}

// Activation, focus, capture -------------------------------------------------------------------

BOOL SetForegroundWindow(HWND hwnd)
{
    HWND top = top_level_of(hwnd);
    if (!top) {
        TableWindow entry;
        if (!table_find(hwnd, entry)) {
            set_error(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        for (int depth = 0; depth < 64 && entry.parent && table_find(to_hwnd(entry.parent), entry); ++depth) {
        }
        top = to_hwnd(entry.hwnd);
    }
    HWND previous = table_foreground();
    table_place(top, HWND_TOP);
    table_set_foreground(top);
    if (previous && previous != top) {
        auto prev = find_window(previous);
        auto now = find_window(top);
        // Within one thread, SetActiveWindow deactivates the previous window itself.
        if (!(prev && now && prev->thread_id == now->thread_id))
            request_activation(previous, false);
    }
    request_activation(top, true);
    bump_generation();
    return TRUE;
}

HWND GetForegroundWindow()
{
    HWND hwnd = table_foreground();
    return IsWindow(hwnd) ? hwnd : nullptr;
}

HWND SetActiveWindow(HWND hwnd)
{
    auto queue = current_queue();
    HWND old = queue->active;
    if (hwnd) {
        auto w = find_window(hwnd);
        if (!w || w->thread_id != current_thread_id()) {
            set_error(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        hwnd = top_level_of(hwnd);
    }
    if (old == hwnd)
        return old;
    queue->active = hwnd;
    if (old && IsWindow(old))
        send(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    if (hwnd)
        send(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    return old;
}

HWND GetActiveWindow()
{
    return current_queue()->active;
}

HWND SetFocus(HWND hwnd)
{
    auto queue = current_queue();
    if (hwnd) {
        auto w = find_window(hwnd);
        if (!w || w->thread_id != current_thread_id()) {
            set_error(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }
    HWND old = queue->focus;
    if (old == hwnd)
        return old;
    {
        std::lock_guard lock(queue->mutex); // other threads read the focus under it
        queue->focus = hwnd;
    }
    if (old && IsWindow(old))
        send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd && queue->focus == hwnd)
        send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus()
{
    return current_queue()->focus;
}

HWND SetCapture(HWND hwnd)
{
    HWND old;
    {
        std::lock_guard lock(wm_mutex());
        if (!window_locked(hwnd)) {
            set_error(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        old = g_capture;
        g_capture = hwnd;
    }
    if (old && old != hwnd)
        send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL ReleaseCapture()
{
    HWND old;
    {
        std::lock_guard lock(wm_mutex());
        old = g_capture;
        g_capture = nullptr;
    }
    if (old)
        send(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    std::lock_guard lock(wm_mutex());
    return g_capture;
}

// Painting state ----------------------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    std::lock_guard lock(wm_mutex());
    auto w = window_locked(hwnd);
    if (!w) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT client { 0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top };
    RECT r = rect ? *rect : client;
    r.left = std::max(r.left, client.left);
    r.top = std::max(r.top, client.top);
    r.right = std::min(r.right, client.right);
    r.bottom = std::min(r.bottom, client.bottom);
    if (r.right <= r.left || r.bottom <= r.top)
        return TRUE;
    if (w->has_update) {
        w->update.left = std::min(w->update.left, r.left);
        w->update.top = std::min(w->update.top, r.top);
        w->update.right = std::max(w->update.right, r.right);
        w->update.bottom = std::max(w->update.bottom, r.bottom);
    } else {
        w->update = r;
        w->has_update = true;
    }
    w->update_erase = w->update_erase || erase;
    w->queue->notify();
    g_generation.fetch_add(1);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
    std::lock_guard lock(wm_mutex());
    auto w = window_locked(hwnd);
    if (!w) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!rect
        || (rect->left <= w->update.left && rect->top <= w->update.top && rect->right >= w->update.right
            && rect->bottom >= w->update.bottom)) {
        w->has_update = false;
        w->update_erase = false;
        w->update = RECT {};
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL)
{
    std::lock_guard lock(wm_mutex());
    auto w = window_locked(hwnd);
    if (!w)
        return FALSE;
    if (rect)
        *rect = w->has_update ? w->update : RECT {};
    return w->has_update ? TRUE : FALSE;
}

SHORT GetKeyState(int key)
{
    if (key < 0 || key > 255)
        return 0;
    uint8_t state = g_keys[key].load();
    return SHORT(((state & 0x80) ? 0x8000 : 0) | (state & 1));
}

SHORT GetAsyncKeyState(int key)
{
    return SHORT(GetKeyState(key) & 0x8000);
}
