// Windows of this process: lifetime, properties, geometry and enumeration.
#include "core/host_text.h"
#include "core/screen_profile.h"
#include "user/user_internal.h"
#include "user/window_manager.h"
#include "win/kernel.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unistd.h>

namespace platform {

namespace {

// WM_DESTROY goes from the top down: a window hears it before its children. The child list is
// copied after the window's own handler has run, so children it destroyed or added are accounted
// for, and no lock is held while procedures run.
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

// WM_NCDESTROY goes from the bottom up. For a parent P with a child C the whole sequence is
// WM_DESTROY to P, WM_DESTROY to C, WM_NCDESTROY to C, WM_NCDESTROY to P. Each handle stays valid
// during its last message and leaves the map and the table right after it.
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
        // The caller's list keeps the record alive after it leaves the map, so its surface can be
        // released once all messages are done.
        gone.push_back(w);
        wm_windows().erase(hwnd);
        table_remove(hwnd);
        // The queue's mutex is taken inside wm_mutex. Code needing both must keep that order, or
        // two threads could block each other.
        std::lock_guard qlock(w->queue->mutex);
        auto& timers = w->queue->timers;
        // Timers of the window go too, so none is left to fire for a handle that no longer exists.
        timers.erase(
            std::remove_if(timers.begin(), timers.end(), [&](const TimerEntry& t) { return t.hwnd == hwnd; }),
            timers.end());
        auto& posted = w->queue->posted;
        // Input that goes with the window still moves its keys: no key stays held.
        posted.erase(std::remove_if(posted.begin(), posted.end(),
                         [&](const PostedMessage& m) {
                             if (m.hwnd != hwnd)
                                 return false;
                             // The predicate has a side effect, which works because remove_if
                             // calls it exactly once per element. It runs with both locks held.
                             input_taken(m);
                             return true;
                         }),
            posted.end());
        // A handler may have made the window active or focused again during destruction, so the
        // queue's references are cleared once more here.
        if (w->queue->active == hwnd)
            w->queue->active = nullptr;
        if (w->queue->focus == hwnd)
            w->queue->focus = nullptr;
    }
}

} // namespace

// Allocated once and never freed, so threads still running at process exit do not meet a destroyed
// mutex. The window map below is kept the same way.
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

// The returned pointer keeps the record alive after the lock is dropped, but not the window:
// another thread may remove it from the map at any time.
std::shared_ptr<Window> find_window(HWND hwnd)
{
    std::lock_guard lock(wm_mutex());
    return window_locked(hwnd);
}

std::shared_ptr<Window> window_locked(HWND hwnd)
{
    auto it = wm_windows().find(hwnd);
    return it == wm_windows().end() ? nullptr : it->second;
}

// A child's rect is relative to its parent and a top-level window's to the screen, so the offsets
// are summed up the chain. A top-level window at (100, 50) with a child at (10, 20) puts the
// child's origin at (110, 70). No frame is added, so the client area starts at the window's
// corner.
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

// Follows parents only, not owners. A top-level window yields itself, and a handle that is not in
// this process's map yields null.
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

bool local_window(HWND hwnd, std::shared_ptr<Window>& window)
{
    window = find_window(hwnd);
    if (!window) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

// The terminator takes one place of max_count: ten characters into a buffer of 4 copy three and
// return 3. With a null buffer or a count of zero or less nothing is written.
int copy_text(const std::u16string_view text, LPWSTR buffer, int max_count)
{
    if (!buffer || max_count <= 0)
        return 0;
    int n = std::min<int>(int(text.size()), max_count - 1);
    std::memcpy(buffer, text.data(), size_t(n) * 2);
    buffer[n] = 0;
    return n;
}

} // namespace platform

using namespace platform;

// Creation and destruction --------------------------------------------------------------------

namespace {

// Finds the class and checks the parent (a WS_CHILD window's) or the owner (a top-level one's,
// which may belong to another process). Expects the lock held; false with the error set.
bool resolve_class_and_parent_locked(Window& window, LPCWSTR class_name, DWORD style, HWND parent, HMENU menu)
{
    window.window_class = find_class_locked(class_name);
    if (!window.window_class) {
        set_error(ERROR_CANNOT_FIND_WND_CLASS);
        return false;
    }
    if (style & WS_CHILD) {
        if (!window_locked(parent)) {
            set_error(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        window.parent = parent;
        // For a child window the menu argument carries its id instead of a menu.
        window.id = LONG_PTR(reinterpret_cast<ULONG_PTR>(menu));
    } else if (parent) {
        // An owner given as a child window is replaced by its top-level ancestor. A window of
        // another process has no record here, so it is looked up in the table and kept as given.
        HWND top = top_level_locked(parent);
        TableWindow entry;
        if (!top && !table_find(parent, entry)) {
            set_error(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        window.owner = top ? top : parent;
    }
    return true;
}

// CW_USEDEFAULT: a top-level window covers the work area between the bars, a child sits at its
// parent's origin with no size.
void apply_default_placement(bool child, int& x, int& y, int& width, int& height)
{
    if (!child) {
        const ScreenProfile& screen = screen_profile();
        RECT work { 0, screen.bar_height, screen.width, screen.height - screen.bar_height };
        // x alone decides for both coordinates, and width below for both sizes; the y or height
        // passed with them is then ignored. With a screen of 240 by 320 and bars of 24, the work
        // area is {0, 24, 240, 296} and the default size 240 by 272.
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
}

// Makes the window known: in the process's map, on top of its parent's children, in the table.
void link_into_tree(const std::shared_ptr<Window>& window)
{
    // This has to happen before the first message is sent, because messages find the window's
    // procedure through its handle.
    std::lock_guard lock(wm_mutex());
    wm_windows()[window->hwnd] = window;
    if (window->parent) {
        auto& siblings = window_locked(window->parent)->children;
        siblings.insert(siblings.begin(), window->hwnd);
    }
    table_add(*window);
}

void unlink_from_parent(const Window& window)
{
    // The parent may already be gone, in which case there is no list to update.
    std::lock_guard lock(wm_mutex());
    if (window.parent)
        if (auto parent = window_locked(window.parent)) {
            auto& list = parent->children;
            list.erase(std::remove(list.begin(), list.end(), window.hwnd), list.end());
        }
}

// Owned windows go before their owner.
void destroy_owned_windows(HWND owner)
{
    // The handles are collected first because DestroyWindow runs window procedures and removes
    // entries from the map, neither of which may happen during this loop under the lock.
    std::vector<HWND> owned;
    {
        std::lock_guard lock(wm_mutex());
        for (auto& [other, w] : wm_windows())
            if (w->owner == owner && !w->destroying)
                owned.push_back(other);
    }
    for (HWND other : owned)
        if (IsWindow(other))
            DestroyWindow(other);
}

// Marks the window and all its descendants as being destroyed, so that nothing destroys them
// twice, and drops the capture when one of them holds it.
void mark_subtree_destroying(HWND hwnd)
{
    std::lock_guard lock(wm_mutex());
    std::vector<HWND> subtree { hwnd };
    // Walks the tree level by level while the vector grows. It uses an index because each insert
    // may move the storage and invalidate iterators.
    for (size_t i = 0; i < subtree.size(); ++i)
        if (auto w = window_locked(subtree[i]))
            subtree.insert(subtree.end(), w->children.begin(), w->children.end());
    for (HWND h : subtree)
        if (auto w = window_locked(h))
            w->destroying = true;
    if (std::find(subtree.begin(), subtree.end(), capture_locked()) != subtree.end())
        set_capture_locked(nullptr);
}

// A top-level window being destroyed stops being the active and the foreground window.
void give_up_activation(HWND hwnd)
{
    // The calling thread's queue is the window's own, since DestroyWindow refuses other threads.
    // The active window is cleared before WM_ACTIVATE is sent, so the handler no longer finds
    // itself active.
    auto queue = current_queue();
    if (queue->active == hwnd) {
        queue->active = nullptr;
        send(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
    }
    leave_foreground(hwnd);
}

// Whether a window is another one or lies within it.
bool is_within(HWND hwnd, HWND ancestor)
{
    // The walk starts at the window itself, so a window counts as lying within itself. An unknown
    // handle gives false.
    std::lock_guard lock(wm_mutex());
    for (auto w = window_locked(hwnd); w; w = window_locked(w->parent))
        if (w->hwnd == ancestor)
            return true;
    return false;
}

// The focus leaves a window being destroyed and whatever lies within it: a child hands it to its
// parent, a top-level window to nobody.
void hand_back_focus(const Window& window)
{
    auto queue = current_queue();
    if (!queue->focus || !is_within(queue->focus, window.hwnd))
        return;
    // SetFocus does the whole change when the parent can take the focus. A parent that is being
    // destroyed itself is passed over, and the focus then goes to nobody.
    if (auto parent = find_window(window.parent); parent && !parent->destroying) {
        SetFocus(window.parent);
        return;
    }
    // Remembered before it is cleared, because WM_KILLFOCUS must reach the window that had the
    // focus, which may be a descendant of the one being destroyed.
    HWND focus = queue->focus;
    {
        std::lock_guard lock(queue->mutex); // other threads read the focus under it
        queue->focus = nullptr;
    }
    send(focus, WM_KILLFOCUS, 0, 0);
}

// Runs without the lock and after the last message, so handlers can still use their surface. The
// pointer is cleared because others may still hold the record, and a surface must be released once
// only.
void release_surfaces(const std::vector<std::shared_ptr<Window>>& gone)
{
    for (auto& w : gone)
        if (w->surface && w->surface_release) {
            w->surface_release(w->surface);
            w->surface = nullptr;
        }
}

} // namespace

// Checks the arguments, takes a handle, fills the record and links it into the tree, and only then
// sends WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE. Showing comes last. Handlers run in between
// and may destroy the window, hence the repeated IsWindow checks.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID create_params)
{
    auto window = std::make_shared<Window>();
    {
        // Class and parent are checked before a handle is taken, so a refused call leaves nothing
        // to undo.
        std::lock_guard lock(wm_mutex());
        if (!resolve_class_and_parent_locked(*window, class_name, style, parent, menu))
            return nullptr;
    }
    transport_start();
    window->hwnd = table_new_hwnd();
    if (!window->hwnd) {
        set_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    window->procedure = window->window_class->info.lpfnWndProc;
    // The window starts hidden even when WS_VISIBLE is asked for. ShowWindow at the end must see
    // the change from hidden to shown, or it would skip WM_SHOWWINDOW and the first invalidation.
    window->style = style & ~WS_VISIBLE;
    window->ex_style = ex_style;
    window->text = std::u16string(text_view(window_name));
    window->instance = instance;
    window->thread_id = current_thread_id();
    // Ties the window to the creating thread: its messages run there, and only that thread may
    // destroy it.
    window->queue = current_queue();
    apply_default_placement(window->parent != nullptr, x, y, width, height);
    window->rect = RECT { x, y, x + std::max(width, 0), y + std::max(height, 0) };
    link_into_tree(window);
    HWND hwnd = window->hwnd;
    // Handlers get the placement with the defaults already filled in, but the style as the caller
    // gave it, WS_VISIBLE included.
    CREATESTRUCTW create {
        .lpCreateParams = create_params,
        .hInstance = instance,
        .hMenu = menu,
        .hwndParent = parent,
        .cy = height,
        .cx = width,
        .y = y,
        .x = x,
        .style = LONG(style),
        .lpszName = window_name,
        .lpszClass = class_name,
        .dwExStyle = ex_style,
    };
    // Zero from WM_NCCREATE or -1 from WM_CREATE refuses the window. The order of the conditions
    // matters: WM_CREATE is not sent after a refusal or to a window its WM_NCCREATE handler
    // destroyed.
    if (!send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) || !IsWindow(hwnd)
        || send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // WM_CREATE may report success and still have destroyed the window.
    if (!IsWindow(hwnd))
        return nullptr;
    send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    send(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
    bump_generation();
    if (style & WS_VISIBLE)
        ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

// The order is fixed: owned windows go first, then activation and focus are given up while the
// window can still receive messages, then the two destroy messages run through the tree. Surfaces
// are released last.
BOOL DestroyWindow(HWND hwnd)
{
    std::shared_ptr<Window> window;
    if (!local_window(hwnd, window))
        return FALSE;
    // Only the owning thread may destroy a window, as the steps below work on the calling thread's
    // queue.
    if (window->thread_id != current_thread_id()) {
        set_error(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A handler calling DestroyWindow again during destruction, for instance from WM_DESTROY, ends
    // here with success.
    if (window->destroying)
        return TRUE;
    // Set before any procedure runs, so that a nested call from an owned window's handler stops at
    // the check above.
    window->destroying = true;
    destroy_owned_windows(hwnd);
    mark_subtree_destroying(hwnd);
    if (!window->parent)
        give_up_activation(hwnd);
    hand_back_focus(*window);
    send_destroy(hwnd);
    std::vector<std::shared_ptr<Window>> gone;
    send_nc_destroy(hwnd, gone);
    // The record is out of the map by now, but the local pointer keeps its parent handle readable.
    unlink_from_parent(*window);
    release_surfaces(gone);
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
    // A table entry carrying this process's id but missing from its map is not a live window, so
    // only entries of other processes count.
    return table_find(hwnd, entry) && entry.pid != ::getpid() ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd)
{
    if (find_window(hwnd))
        return window_shown(hwnd) ? TRUE : FALSE;
    TableWindow entry;
    // A window of another process is visible only if all its ancestors are. The limit of 64 levels
    // ends the walk, with FALSE, should the parent links form a loop.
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

// Zero means failure. The process id is then left unwritten.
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
        // On the owning thread the procedure is asked, so a window that answers WM_GETTEXT itself
        // is respected. Other threads read the stored text, which avoids waiting for the owner.
        // Windows of other processes are answered from the table.
        if (w->thread_id == current_thread_id())
            return int(send(hwnd, WM_GETTEXT, WPARAM(max_count), reinterpret_cast<LPARAM>(buffer)));
        std::lock_guard lock(wm_mutex());
        return copy_text(w->text, buffer, max_count);
    }
    TableWindow entry;
    if (!table_find(hwnd, entry)) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        // Leaves a valid empty string for callers that do not check the result.
        if (buffer && max_count > 0)
            buffer[0] = 0;
        return 0;
    }
    return copy_text(std::u16string_view(entry.text, entry.text_length), buffer, max_count);
}

int GetWindowTextLengthW(HWND hwnd)
{
    if (auto w = find_window(hwnd)) {
        // Split the same way as GetWindowTextW, so length and text come from the same source.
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
    // Nothing is stored here. The window's procedure handles WM_SETTEXT, and its answer becomes
    // the result.
    return send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

// The result tells whether the window was disabled before, not whether the call succeeded.
BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    std::shared_ptr<Window> window;
    if (!local_window(hwnd, window))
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
    // Nothing changed, so no WM_ENABLE is sent. Disabling an already disabled window compares true
    // with true; enabling an enabled one compares false with false.
    if (was_disabled == !enable)
        return was_disabled ? TRUE : FALSE;
    // A disabled window must not keep the focus. The test is for this very window, so focus held
    // by one of its children stays.
    if (!enable && window->thread_id == current_thread_id()) {
        auto queue = current_queue();
        if (queue->focus == hwnd)
            SetFocus(nullptr);
    }
    send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    bump_generation();
    return was_disabled ? TRUE : FALSE;
}

// Returns whether the window was visible before the call. Messages and invalidation happen only
// when visibility really changes, while activation may follow on a window already shown.
BOOL ShowWindow(HWND hwnd, int command)
{
    std::shared_ptr<Window> window;
    if (!local_window(hwnd, window))
        return FALSE;
    bool was_visible = (window->style & WS_VISIBLE) != 0;
    if (command == SW_HIDE) {
        if (!was_visible)
            return FALSE;
        {
            // The style and the table change before WM_SHOWWINDOW is sent, so the handler and
            // other processes already see the new state.
            std::lock_guard lock(wm_mutex());
            window->style &= ~WS_VISIBLE;
            table_update(*window);
        }
        send(hwnd, WM_SHOWWINDOW, FALSE, 0);
        if (!window->parent) {
            // Local activation belongs to the owning thread's queue, so another thread skips this
            // step and only passes the foreground on.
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
        // The whole tree is marked, as the descendants become visible together with this window
        // and need painting too.
        invalidate_tree(hwnd);
    }
    bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && command != SW_SHOWMINNOACTIVE
        && command != SW_SHOWMINIMIZED && command != SW_MINIMIZE;
    // Children and WS_EX_NOACTIVATE windows never take the foreground here, whatever the command.
    if (!window->parent && activate && !(window->ex_style & WS_EX_NOACTIVATE))
        SetForegroundWindow(hwnd);
    bump_generation();
    return was_visible ? TRUE : FALSE;
}

HWND GetParent(HWND hwnd)
{
    if (auto w = find_window(hwnd)) {
        if (w->parent)
            return w->parent;
        // An owner is reported as the parent only for WS_POPUP windows. Other top-level windows
        // give null even when they have an owner.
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

// Keeps the window at the same place on the screen while its coordinates change their base. Null
// is returned on failure, but also when the window had no parent before.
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
    // Must be computed before the parent changes, because it depends on the old chain.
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
        // Converts from screen to parent coordinates: a window at (110, 70) on the screen under a
        // parent at (100, 50) is stored at (10, 20).
        window->rect = RECT { screen.left - origin.x, screen.top - origin.y, screen.right - origin.x,
            screen.bottom - origin.y };
    } else {
        window->style &= ~WS_CHILD;
        window->rect = screen;
    }
    table_update(*window);
    // A window that becomes top-level needs a place in the table's z-order, which its former
    // parent's child list used to provide.
    if (!new_parent)
        table_place(child, HWND_TOP);
    bump_generation();
    return old;
}

HWND GetDesktopWindow()
{
    // A fixed handle, not one handed out by table_new_hwnd.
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
        // Child lists exist only for this process's windows, so a window of another process
        // reports no child.
        return window && !window->children.empty() ? window->children.front() : nullptr;
    }
    // Siblings come from the parent's child list, or from the table for top-level windows. Both
    // run from top to bottom, so next means lower in the z-order.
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
        // The end is tested first, as stepping past it would be undefined. A window missing from
        // the list has no neighbours.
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
        // Extra values live in a map keyed by their offset, and the check asks for 4 bytes within
        // cbWndExtra. With 8 extra bytes offset 4 passes and offset 5 fails, since 5 + 4 is 9. A
        // value never written reads as 0.
        if (index >= 0 && index + 4 <= w->window_class->info.cbWndExtra) {
            auto it = w->extra.find(index);
            return it == w->extra.end() ? 0 : it->second;
        }
        set_error(ERROR_INVALID_INDEX);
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
        // Only the pointer is exchanged. The old one is returned so that a subclassing procedure
        // can pass messages on to it.
        w->procedure = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_STYLE:
        old = LONG_PTR(w->style);
        w->style = DWORD(value);
        // Style changes are copied to the table, where other processes read them. No message is
        // sent and nothing is repainted.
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
            // The first access creates the entry with 0, so the previous value is right even for
            // an offset never written.
            old = w->extra[index];
            w->extra[index] = value;
            break;
        }
        set_error(ERROR_INVALID_INDEX);
        return 0;
    }
    // The previous value may itself be 0. Clearing the error lets the caller tell that apart from
    // a failure.
    set_error(ERROR_SUCCESS);
    return old;
}

// Geometry ----------------------------------------------------------------------------------

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    if (!rect)
        return FALSE;
    {
        std::lock_guard lock(wm_mutex());
        // For a window of this process the screen position is computed from the current parent
        // chain; for others the table's rectangle is used.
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

// Windows have no frame here, so the client area is the whole window moved to the origin: {10, 20,
// 110, 70} gives {0, 0, 100, 50}.
BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    RECT r;
    if (!rect || !GetWindowRect(hwnd, &r))
        return FALSE;
    *rect = RECT { 0, 0, r.right - r.left, r.bottom - r.top };
    return TRUE;
}

// Geometry and z-order change in one locked step; the messages follow after the lock is released,
// and only for what really changed.
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height, UINT flags)
{
    std::shared_ptr<Window> window;
    if (!local_window(hwnd, window))
        return FALSE;
    bool moved = false, sized = false;
    RECT r;
    {
        std::lock_guard lock(wm_mutex());
        r = window->rect;
        if (!(flags & SWP_NOMOVE) && (x != r.left || y != r.top)) {
            int w = r.right - r.left, h = r.bottom - r.top;
            // A move keeps the size, and the resize below then works from the new corner. {0, 0,
            // 100, 50} moved to (10, 5) is {10, 5, 110, 55}, and sized to 80 by 40 it is {10, 5,
            // 90, 45}.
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
                    // The window is taken out before its new place is looked up, as erasing would
                    // invalidate the position. Moving A behind B in A, B, C gives B, A, C. An
                    // insert_after that is no sibling puts the window on top.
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
                // The table must hold the new WS_EX_TOPMOST bit before the window is placed.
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
        // Only a change of size invalidates the content; a plain move leaves it as it is.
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
    // The null insert_after has no effect, because SWP_NOZORDER skips the z-order step.
    return SetWindowPos(
        hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point)
{
    RECT r;
    if (!point || !GetWindowRect(hwnd, &r))
        return FALSE;
    // The window's corner serves as the client origin, since there is no frame between them.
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

// Enumeration -----------------------------------------------------------------------------

BOOL EnumWindows(WNDENUMPROC procedure, LPARAM lparam)
{
    if (!procedure)
        return FALSE;
    // Works on a snapshot, because the callback may create or destroy windows. Each handle is
    // checked again before its turn, and a callback returning zero ends the enumeration with
    // FALSE.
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
        // Lists each child directly before its own descendants: a parent with A, which holds A1,
        // and B gives A, A1, B. The handles are collected first so that the callback runs without
        // the lock.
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

// Returns the topmost match. A null argument matches anything; class names are compared without
// regard to case, titles exactly.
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
            // Windows of this process are compared by their current full text, as the table's copy
            // has room for only 260 characters.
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
