// Window hooks: the process-wide map of hooked windows and the procedure that runs their hooks.
#include "skin/window_hook.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// An entry is made with the first hook of a window and erased with the last, so previous is the
// procedure that was there before any hook here.
struct HookEntry {
    WNDPROC previous = nullptr;
    std::vector<WindowHook*> hooks; // in order of attachment
};

std::map<HWND, HookEntry>& hook_map()
{
    // Allocated once and not destroyed at exit, so a hook with static lifetime can still detach in
    // its destructor.
    static auto* map = new std::map<HWND, HookEntry>;
    return *map;
}

// Compares the pointer without following it, so it may be asked about a hook that has already been
// destroyed.
bool still_attached(HWND window, WindowHook* hook)
{
    auto it = hook_map().find(window);
    if (it == hook_map().end())
        return false;
    const auto& hooks = it->second.hooks;
    return std::find(hooks.begin(), hooks.end(), hook) != hooks.end();
}

} // namespace

WindowHook::~WindowHook()
{
    detach();
}

void WindowHook::attach(HWND window)
{
    // A hook serves one window at a time; attaching again, even to the same window, makes it the
    // newest.
    detach();
    m_window = window;
    auto& map = hook_map();
    auto it = map.find(window);
    // Only the first hook subclasses. A second pass would store hook_window_proc as previous, and
    // the procedure would call itself.
    if (it == map.end()) {
        HookEntry entry;
        entry.previous = reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWL_WNDPROC));
        it = map.emplace(window, std::move(entry)).first;
        SetWindowLongW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&hook_window_proc));
    }
    it->second.hooks.push_back(this);
}

void WindowHook::detach()
{
    if (!m_window)
        return;
    auto& map = hook_map();
    auto it = map.find(m_window);
    if (it != map.end()) {
        auto& hooks = it->second.hooks;
        hooks.erase(std::remove(hooks.begin(), hooks.end(), this), hooks.end());
        if (hooks.empty()) {
            // A window that is already gone has no procedure to restore, but its entry must still
            // go.
            if (IsWindow(m_window))
                SetWindowLongW(m_window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.previous));
            map.erase(it);
        }
    }
    m_window = nullptr;
}

LRESULT CALLBACK hook_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto it = hook_map().find(window);
    if (it == hook_map().end())
        return 0;
    const WNDPROC previous = it->second.previous;
    // Copied because on_message may attach or detach hooks, which changes the vector or erases the
    // entry.
    const std::vector<WindowHook*> hooks = it->second.hooks;
    bool consumed = false;
    LRESULT result = 0;
    // Clearing pass_on does not stop the loop: older hooks still see the message, and the last one
    // to consume it sets the result.
    for (auto hook = hooks.rbegin(); hook != hooks.rend(); ++hook) {
        if (!still_attached(window, *hook))
            continue; // detached (or gone) while an earlier hook ran
        bool pass_on = true;
        const LRESULT answer = (*hook)->on_message(message, wparam, lparam, pass_on);
        if (!pass_on) {
            consumed = true;
            result = answer;
        }
    }
    // Looked up afresh each round, since detaching the last hook erases the entry. The copied
    // previous can still be called below.
    if (message == WM_DESTROY) {
        auto now = hook_map().find(window);
        while (now != hook_map().end() && !now->second.hooks.empty()) {
            now->second.hooks.back()->detach();
            now = hook_map().find(window);
        }
    }
    if (!consumed && previous)
        return CallWindowProcW(previous, window, message, wparam, lparam);
    return result;
}

size_t hooked_window_count()
{
    return hook_map().size();
}
