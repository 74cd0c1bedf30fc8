// What the drawing service, the compositor and the presenter ask of the window manager, and the
// window generation they watch.
#include "user/window_manager.h"
#include "user/user_internal.h"

#include <unistd.h>

namespace platform {

namespace {

// Starts at 1, so 0 can stand for "nothing drawn yet" in a watcher.
std::atomic<uint64_t> g_generation { 1 };
std::atomic<void (*)()> g_listener { nullptr };

void notify_listener()
{
    // Loaded once into a local, so a listener cleared by another thread cannot turn null between
    // the test and the call.
    if (auto listener = g_listener.load())
        listener();
}

// The caller must hold wm_mutex(). Texts are copied, so the result stays usable after the lock is
// released.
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

} // namespace

// The counter grows before the listener runs, so a listener that reads window_generation() already
// sees the new value.
void bump_generation()
{
    g_generation.fetch_add(1);
    notify_listener();
}

// Counts a change without calling the listener; watchers notice it when they next read the
// generation.
void advance_generation()
{
    g_generation.fetch_add(1);
}

std::vector<WindowInfo> process_top_level_windows()
{
    std::vector<WindowInfo> out;
    // Taken before wm_mutex() is locked, so a window may vanish in between; the look-up below
    // drops such entries, and the pid test drops those of other processes.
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
    // Climbs from the window to its top-level window and stops at the first hidden one: a visible
    // child of a hidden parent gives false.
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

// There is one slot: a new listener replaces the previous one, and null switches notification off.
void set_window_change_listener(void (*listener)())
{
    g_listener.store(listener);
}

} // namespace platform
