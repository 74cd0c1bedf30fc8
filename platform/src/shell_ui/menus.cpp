// Native menus: the menu table, menu editing calls, and TrackPopupMenuEx with its pop-up window.
#include "core/screen_profile.h"
#include "shell_ui/shell_ui.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace platform {

namespace {

// Stores menus as records under generated handles and runs them as modal pop-up windows. The
// editing calls take the table's lock, find the record and change its entries. track copies the
// entries, sizes and places a window, then pumps messages until popup_proc marks its PopupState
// done; a sub-menu runs as a nested track called from choose, and its result passes back up
// through each level. The table's lock is not held while a menu is on the screen. Attaching a
// sub-menu gives it to its parent, which destroys it along with itself.
struct MenuRecord {
    bool popup = true;
    std::vector<MenuEntry> entries;
};

struct MenuTable {
    // Not recursive: code that holds it must use the helpers find_entry and destroy_locked, since
    // a call such as DestroyMenu would lock again.
    std::mutex mutex;
    std::map<HMENU, MenuRecord> menus;
    uintptr_t next = 1;
};

MenuTable& table()
{
    static auto* t = new MenuTable;
    return *t;
}

HMENU new_menu(bool popup)
{
    MenuTable& t = table();
    std::lock_guard lock(t.mutex);
    // The counter only grows, so a handle is not given out twice and a stale one fails its lookup.
    // The first is 0x3E000010, the next 0x3E000020.
    HMENU handle = reinterpret_cast<HMENU>(uintptr_t(0x3E000000) + (t.next++ << 4));
    t.menus[handle].popup = popup;
    return handle;
}

// The entry of an item by command (searching sub-menus too) or by position; null when none.
MenuEntry* find_entry(MenuRecord& record, UINT item, UINT flags)
{
    // A position counts in this menu only and may name a sub-menu entry, whereas a command is
    // looked for in depth and skips separators. The table's lock must be held, and the pointer is
    // good only until the entries change.
    if (flags & MF_BYPOSITION)
        return item < record.entries.size() ? &record.entries[item] : nullptr;
    for (MenuEntry& entry : record.entries) {
        if (!entry.sub && !(entry.flags & MF_SEPARATOR) && entry.id == item)
            return &entry;
        if (entry.sub) {
            auto sub = table().menus.find(entry.sub);
            if (sub != table().menus.end())
                if (MenuEntry* found = find_entry(sub->second, item, flags))
                    return found;
        }
    }
    return nullptr;
}

void destroy_locked(HMENU menu)
{
    auto it = table().menus.find(menu);
    if (it == table().menus.end())
        return;
    // The entries are moved out and the record is erased before the recursion, so a menu met a
    // second time is no longer found and the descent ends.
    std::vector<MenuEntry> entries = std::move(it->second.entries);
    table().menus.erase(it);
    for (const MenuEntry& entry : entries)
        if (entry.sub)
            destroy_locked(entry.sub);
}

MenuEntry make_entry(UINT flags, UINT_PTR id, LPCWSTR text)
{
    MenuEntry entry;
    entry.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
    // With MF_POPUP the id argument carries the sub-menu's handle, so such an entry gets no
    // command of its own.
    if (flags & MF_POPUP)
        entry.sub = reinterpret_cast<HMENU>(id);
    else
        entry.id = id;
    if (text && !(flags & MF_SEPARATOR))
        entry.text = text;
    return entry;
}

} // namespace

bool menu_entries(HMENU menu, std::vector<MenuEntry>& entries)
{
    std::lock_guard lock(table().mutex);
    auto it = table().menus.find(menu);
    if (it == table().menus.end())
        return false;
    entries = it->second.entries;
    return true;
}

// The pop-up window of TrackPopupMenuEx -----------------------------------------------------------

namespace {

// Lives on the stack of track and is reached by the window through GWL_USERDATA. rows runs
// parallel to entries, hot is the highlighted row or -1, and a result of 0 means that nothing was
// chosen.
struct PopupState {
    std::vector<MenuEntry> entries;
    std::vector<RECT> rows; // client coordinates
    int hot = -1;
    bool done = false;
    UINT_PTR result = 0;
    HWND window = nullptr;
    int width = 0;
};

int row_height()
{
    return std::max(16, shell_unit() * 18 / 26);
}

int separator_height()
{
    return std::max(5, shell_unit() * 7 / 26);
}

HFONT menu_font()
{
    return shell_font(std::max(10, shell_unit() * 12 / 26), false);
}

bool selectable(const MenuEntry& entry)
{
    return !(entry.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED));
}

void split_shortcut(const std::u16string& text, std::u16string& caption, std::u16string& shortcut)
{
    const size_t tab = text.find(u'\t');
    // Splits at the first tab: "Copy", tab, "Ctrl+C" gives both parts. Without a tab, substr up to
    // npos keeps the whole text as the caption.
    caption = text.substr(0, tab);
    shortcut = tab == std::u16string::npos ? std::u16string() : text.substr(tab + 1);
}

std::u16string strip_mnemonic(const std::u16string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Drops a single ampersand and keeps one of a pair: "&File" becomes "File" and "Save &&
        // Exit" becomes "Save & Exit".
        if (text[i] == u'&' && i + 1 < text.size() && text[i + 1] != u'&')
            continue;
        out.push_back(text[i]);
    }
    return out;
}

void paint_popup(HDC dc, const PopupState& state)
{
    RECT client {};
    GetClientRect(state.window, &client);
    shell_fill(dc, client, RGB(255, 255, 255));
    const int unit = shell_unit();
    const int pad = std::max(4, unit * 6 / 26);
    const int check = row_height();
    HFONT font = menu_font();
    for (size_t i = 0; i < state.entries.size(); ++i) {
        const MenuEntry& entry = state.entries[i];
        const RECT& row = state.rows[i];
        if (entry.flags & MF_SEPARATOR) {
            const int y = (row.top + row.bottom) / 2;
            shell_fill(dc, RECT { row.left + pad, y, row.right - pad, y + 1 }, RGB(160, 160, 160));
            continue;
        }
        const bool hot = int(i) == state.hot;
        if (hot)
            shell_fill(dc, row, RGB(0x1F, 0x3F, 0x7F));
        const COLORREF colour = !selectable(entry) ? RGB(150, 150, 150)
            : hot                                  ? RGB(255, 255, 255)
                                                   : RGB(0, 0, 0);
        if (entry.flags & MF_CHECKED) {
            // A check mark: two strokes.
            HPEN pen = CreatePen(0, std::max(1, unit / 13), colour);
            HGDIOBJ previous = SelectObject(dc, pen);
            const int x = row.left + check / 4, y = row.top + check / 2, s = check / 6;
            MoveToEx(dc, x, y, nullptr);
            LineTo(dc, x + s, y + s);
            LineTo(dc, x + 3 * s, y - 2 * s);
            SelectObject(dc, previous);
            DeleteObject(pen);
        }
        std::u16string caption, shortcut;
        split_shortcut(entry.text, caption, shortcut);
        RECT text_box { row.left + check, row.top, row.right - pad - (entry.sub ? check / 2 : 0),
            row.bottom };
        shell_text(dc, text_box, strip_mnemonic(caption), font, colour, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (!shortcut.empty())
            shell_text(dc, text_box, shortcut, font, colour, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        if (entry.sub) {
            // The sub-menu arrow.
            const int x = row.right - pad - check / 4, y = (row.top + row.bottom) / 2, s = check / 6;
            // Draws one column at a time, each two pixels shorter than the last: with s at 3 the
            // heights are 7, 5, 3 and 1, a triangle pointing right.
            for (int k = 0; k <= s; ++k)
                shell_fill(dc, RECT { x - s + k, y - s + k, x - s + k + 1, y + s - k + 1 }, colour);
        }
    }
    // The frame.
    shell_fill(dc, RECT { 0, 0, client.right, 1 }, RGB(0, 0, 0));
    shell_fill(dc, RECT { 0, client.bottom - 1, client.right, client.bottom }, RGB(0, 0, 0));
    shell_fill(dc, RECT { 0, 0, 1, client.bottom }, RGB(0, 0, 0));
    shell_fill(dc, RECT { client.right - 1, 0, client.right, client.bottom }, RGB(0, 0, 0));
}

int row_at(const PopupState& state, POINT p)
{
    for (size_t i = 0; i < state.rows.size(); ++i) {
        const RECT& r = state.rows[i];
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
            return int(i);
    }
    return -1;
}

// Runs a pop-up menu; by_keyboard: opened with a key, so its first enabled item is highlighted.
UINT_PTR track(HMENU menu, UINT flags, int x, int y, HWND owner, bool by_keyboard);

void set_hot(PopupState& state, int hot)
{
    if (hot == state.hot)
        return;
    state.hot = hot;
    InvalidateRect(state.window, nullptr, FALSE);
}

// Acts on a row. A plain item stores its command and ends the loop in track; a sub-menu runs to
// its end first and closes this level only if something was chosen in it. Separators, disabled
// items and an index of -1 from row_at are ignored.
void choose(PopupState& state, int index, bool by_keyboard)
{
    if (index < 0 || index >= int(state.entries.size()) || !selectable(state.entries[size_t(index)]))
        return;
    const MenuEntry& entry = state.entries[size_t(index)];
    if (entry.sub) {
        RECT window {};
        GetWindowRect(state.window, &window);
        const UINT_PTR chosen = track(entry.sub, TPM_RETURNCMD, window.right - 2,
            window.top + state.rows[size_t(index)].top, GetWindow(state.window, GW_OWNER), by_keyboard);
        // The nested menu took capture and focus, so both are taken back; without capture, a tap
        // outside would no longer reach this window to dismiss it.
        SetCapture(state.window);
        SetFocus(state.window);
        if (chosen) {
            state.result = chosen;
            state.done = true;
        }
        return;
    }
    state.result = entry.id;
    state.done = true;
}

void move_hot(PopupState& state, int step)
{
    const int count = int(state.entries.size());
    if (count == 0)
        return;
    int at = state.hot;
    for (int tries = 0; tries < count; ++tries) {
        // Adding count keeps the remainder from going negative: with 4 entries, up from 0 gives (0
        // - 1 + 4) % 4 = 3, and down from 3 wraps to 0. With no highlight, down starts at the
        // first entry and up at the last.
        at = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
        if (selectable(state.entries[size_t(at)])) {
            set_hot(state, at);
            return;
        }
    }
}

LRESULT CALLBACK popup_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto* state = reinterpret_cast<PopupState*>(GetWindowLongW(window, GWL_USERDATA));
    if (!state)
        return DefWindowProcW(window, message, wparam, lparam);
    // Read as signed, because capture also delivers points left of or above the window.
    const POINT p { int16_t(LOWORD(lparam)), int16_t(HIWORD(lparam)) };
    RECT client {};
    GetClientRect(window, &client);
    const bool inside = p.x >= 0 && p.y >= 0 && p.x < client.right && p.y < client.bottom;
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (dc)
            paint_popup(dc, *state);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!inside) {
            state->done = true; // a tap outside dismisses the menu
            return 0;
        }
        set_hot(*state, row_at(*state, p));
        return 0;
    case WM_MOUSEMOVE:
        if (inside && (wparam & MK_LBUTTON))
            set_hot(*state, row_at(*state, p));
        return 0;
    case WM_LBUTTONUP:
        // Acts on release, so the stylus can slide to another row first; a release outside leaves
        // the menu open.
        if (inside)
            choose(*state, row_at(*state, p), false);
        return 0;
    case WM_KEYDOWN:
        switch (wparam) {
        case VK_UP:
            move_hot(*state, -1);
            break;
        case VK_DOWN:
            move_hot(*state, 1);
            break;
        case VK_RETURN:
            choose(*state, state->hot, true);
            break;
        case VK_RIGHT:
            // Opens the highlighted item's sub-menu; a plain item is not chosen by it.
            if (state->hot >= 0 && state->entries[size_t(state->hot)].sub)
                choose(*state, state->hot, true);
            break;
        case VK_ESCAPE:
        case VK_LEFT:
            // Closes this level with result 0, so a parent menu stays open.
            state->done = true;
            break;
        default:
            break;
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lparam) != window && !state->done) {
            // Something else took the stylus: the menu goes, unless one of its sub-menus took it.
            char16_t name[64] = {};
            HWND taker = reinterpret_cast<HWND>(lparam);
            // lparam names the window that gains the capture. A sub-menu is known by its class
            // name; null means the capture was just released, which also closes the menu.
            if (!taker || GetClassNameW(taker, name, 64) <= 0 || std::u16string(name) != u"shell_popup_menu")
                state->done = true;
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

const char16_t g_popup_class[] = u"shell_popup_menu";

void register_popup_class()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSW window_class {};
        window_class.lpfnWndProc = popup_proc;
        window_class.lpszClassName = g_popup_class;
        RegisterClassW(&window_class);
    });
}

UINT_PTR track(HMENU menu, UINT flags, int x, int y, HWND owner, bool by_keyboard)
{
    PopupState state;
    if (!menu_entries(menu, state.entries) || state.entries.empty())
        return 0;
    if (by_keyboard)
        for (size_t i = 0; i < state.entries.size() && state.hot < 0; ++i)
            if (selectable(state.entries[i]))
                state.hot = int(i);
    register_popup_class();
    const int unit = shell_unit();
    const int pad = std::max(4, unit * 6 / 26);
    const int check = row_height();
    HFONT font = menu_font();
    // Height starts at 2 for the frame's top and bottom lines, and the rows start at 1 to clear
    // the top one. With a unit of 26, two items and a separator give 2 + 18 + 18 + 7 = 45.
    int caption_width = 0, shortcut_width = 0, height = 2;
    bool has_sub = false;
    for (const MenuEntry& entry : state.entries) {
        std::u16string caption, shortcut;
        split_shortcut(entry.text, caption, shortcut);
        caption_width = std::max(caption_width, shell_text_width(font, strip_mnemonic(caption)));
        shortcut_width = std::max(shortcut_width, shell_text_width(font, shortcut));
        has_sub |= entry.sub != nullptr;
        height += (entry.flags & MF_SEPARATOR) ? separator_height() : check;
    }
    // Columns from the left: check mark, caption, shortcut, sub-menu arrow. With a unit of 26, a
    // caption of 60 and a shortcut of 40, that is 18 + 60 + 52 + 12 = 142.
    int width = check + caption_width + (shortcut_width ? pad * 2 + shortcut_width : 0)
        + (has_sub ? check / 2 : 0) + pad * 2;
    const ScreenProfile& screen = screen_profile();
    width = std::min(width, screen.width);
    // Alignment at the point, kept on the screen between the bars.
    int left = x, top = y;
    if (flags & TPM_CENTERALIGN)
        left = x - width / 2;
    else if (flags & TPM_RIGHTALIGN)
        left = x - width;
    if (flags & TPM_VCENTERALIGN)
        top = y - height / 2;
    else if (flags & TPM_BOTTOMALIGN)
        top = y - height;
    left = std::clamp(left, 0, std::max(0, screen.width - width));
    const int area_top = screen.bar_height, area_bottom = screen.height - screen.bar_height;
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires; a menu too tall for the space starts under the top bar. For a screen height of
    // 320, bars of 26 and a menu of 45, top ranges from 26 to 249.
    top = std::clamp(top, area_top, std::max(area_top, area_bottom - height));
    int row_top = 1;
    for (const MenuEntry& entry : state.entries) {
        const int h = (entry.flags & MF_SEPARATOR) ? separator_height() : check;
        state.rows.push_back(RECT { 1, row_top, width - 1, row_top + h });
        row_top += h;
    }
    HWND previous_focus = GetFocus();
    HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, g_popup_class, u"",
        WS_POPUP, left, top, width, height, owner, nullptr, nullptr, nullptr);
    if (!window)
        return 0;
    state.window = window;
    // From here popup_proc sees the state, so entries, rows and window must be filled in already.
    SetWindowLongW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    ShowWindow(window, SW_SHOWNA);
    SetCapture(window);
    SetFocus(window);
    MSG message;
    while (!state.done) {
        // A null window filter takes messages for all of the thread's windows, so its other
        // windows keep working while the menu is open.
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1 || ends_inner_loop(message))
            break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    state.done = true;
    // Cleared before capture and window go, because both steps send messages that must no longer
    // find this stack object.
    SetWindowLongW(window, GWL_USERDATA, 0);
    if (GetCapture() == window)
        ReleaseCapture();
    DestroyWindow(window);
    if (previous_focus && IsWindow(previous_focus))
        SetFocus(previous_focus);
    return state.result;
}

} // namespace

} // namespace platform

using namespace platform;

HMENU CreatePopupMenu()
{
    return new_menu(true);
}

HMENU CreateMenu()
{
    return new_menu(false);
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text)
{
    std::lock_guard lock(table().mutex);
    auto it = table().menus.find(menu);
    if (it == table().menus.end())
        return FALSE;
    it->second.entries.push_back(make_entry(flags, id, text));
    return TRUE;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text)
{
    std::lock_guard lock(table().mutex);
    auto it = table().menus.find(menu);
    if (it == table().menus.end())
        return FALSE;
    auto& entries = it->second.entries;
    size_t at = entries.size();
    if (flags & MF_BYPOSITION) {
        at = std::min<size_t>(position, entries.size());
    } else {
        // Only this menu's own commands are compared; sub-menus are neither matched nor searched.
        // Without a match the entry goes to the end.
        for (size_t i = 0; i < entries.size(); ++i)
            if (!entries[i].sub && entries[i].id == position) {
                at = i;
                break;
            }
    }
    entries.insert(entries.begin() + ptrdiff_t(at), make_entry(flags & ~MF_BYPOSITION, id, text));
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    std::lock_guard lock(table().mutex);
    auto it = table().menus.find(menu);
    if (it == table().menus.end())
        return FALSE;
    auto& entries = it->second.entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool match
            = (flags & MF_BYPOSITION) ? i == position : (!entries[i].sub && entries[i].id == position);
        if (!match)
            continue;
        // Read before the erase destroys the entry; the sub-menu belongs to it and goes too.
        HMENU sub = entries[i].sub;
        entries.erase(entries.begin() + ptrdiff_t(i));
        if (sub)
            destroy_locked(sub);
        return TRUE;
    }
    return FALSE;
}

BOOL DestroyMenu(HMENU menu)
{
    std::lock_guard lock(table().mutex);
    if (table().menus.find(menu) == table().menus.end())
        return FALSE;
    destroy_locked(menu);
    return TRUE;
}

int GetMenuItemCount(HMENU menu)
{
    std::lock_guard lock(table().mutex);
    auto it = table().menus.find(menu);
    return it == table().menus.end() ? -1 : int(it->second.entries.size());
}

DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags)
{
    std::lock_guard lock(table().mutex);
    auto it = table().menus.find(menu);
    if (it == table().menus.end())
        return DWORD(-1);
    MenuEntry* entry = find_entry(it->second, item, flags);
    if (!entry)
        return DWORD(-1);
    // Just the two disabling bits are returned, and both are replaced by those in flags: passing
    // neither enables the item.
    const DWORD previous = entry->flags & (MF_GRAYED | MF_DISABLED);
    entry->flags = (entry->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags)
{
    std::lock_guard lock(table().mutex);
    auto it = table().menus.find(menu);
    if (it == table().menus.end())
        return DWORD(-1);
    MenuEntry* entry = find_entry(it->second, item, flags);
    if (!entry)
        return DWORD(-1);
    const DWORD previous = entry->flags & MF_CHECKED;
    entry->flags = (entry->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return previous;
}

// Without TPM_RETURNCMD the choice is posted to the owner's queue, and the result is TRUE even
// when the menu was dismissed. With it, nothing is posted and the command itself is returned, 0
// for none.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS*)
{
    const UINT_PTR chosen = track(menu, flags, x, y, owner, false);
    if (flags & TPM_RETURNCMD)
        return BOOL(chosen);
    if (chosen && owner)
        PostMessageW(owner, WM_COMMAND, WPARAM(chosen), 0);
    return TRUE;
}
