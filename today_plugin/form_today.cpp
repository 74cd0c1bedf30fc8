// The item window's message handling and the Today form's background and text colour.
#include "today_plugin/form_today.h"

#include "foundation/log.h"
#include "skin/canvas.h"
#include "skin/key_codes.h"
#include "win/kernel.h"
#include "win/sync.h"
#include "win/today.h"

#include <algorithm>

namespace {

// Set by the device shell once the Today screen serves its items.
const char16_t shell_ready_event[] = u"SYSTEM/ShellAPIReady";

// Opens the named event if it exists, otherwise creates it unsignalled, so before anyone has set
// it the answer is simply false. The zero timeout only polls, so a message handler calling this
// never blocks.
bool is_shell_ready()
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, shell_ready_event);
    if (!event)
        return false;
    const bool ready = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    // Closed on each call, so an event that this call created does not outlive it unless someone
    // else has opened it meanwhile.
    CloseHandle(event);
    return ready;
}

// The tap the Today screen sends for the action key of an item it selects as a whole.
bool is_action_tap(LPARAM lparam)
{
    return LOWORD(lparam) == 1 && HIWORD(lparam) == 1;
}

} // namespace

FormTodayImpl::FormTodayImpl(HWND item_window)
    : FormImpl(item_window, false)
{
    get_log() << u"FormTodayImpl::FormTodayImpl\n";
}

FormTodayImpl::~FormTodayImpl()
{
    get_log() << u"FormTodayImpl::~FormTodayImpl\n";
}

// Branches that settle a message here set pass_on to false; the others leave it as it came in or
// hand it to the base class. owner() may be null, so every use of the panel is guarded.
LRESULT FormTodayImpl::window_proc(UINT message, WPARAM wparam, LPARAM lparam, bool& pass_on)
{
    Form* panel = owner();
    switch (message) {
    case WM_DESTROY:
        get_log() << int(GetTickCount()) << u" FormTodayImpl::WM_DESTROY 1\n";
        get_log() << int(GetTickCount()) << u" FormTodayImpl::WM_DESTROY 2\n";
        pass_on = false;
        return 0;
    case WM_MOVE:
    case WM_ERASEBKGND:
        // The background is drawn by the parent window behind the item, so after a move the whole
        // panel must be repainted, not just the part newly uncovered.
        if (panel)
            panel->invalidate({ 0, 0 }, panel->size());
        return 0;
    case WM_LBUTTONDOWN:
        pass_on = false;
        if (panel && is_action_tap(lparam)) {
            // The tap becomes a press of the enter key here and its release in WM_LBUTTONUP. Taps
            // at other points reach the base class as ordinary pointer input.
            panel->on_key_down(KEY_ENTER);
            return 1;
        }
        return FormImpl::window_proc(message, wparam, lparam, pass_on);
    case WM_LBUTTONUP:
        pass_on = false;
        if (panel && is_action_tap(lparam)) {
            panel->on_key_up(KEY_ENTER);
            return 1;
        }
        return FormImpl::window_proc(message, wparam, lparam, pass_on);
    case WM_TODAYCUSTOM_QUERYREFRESHCACHE:
        return query_refresh_cache(wparam, pass_on);
    case WM_TODAYCUSTOM_RECEIVEDSELECTION:
        pass_on = false;
        get_log() << u"WM_TODAYCUSTOM_RECEIVEDSELECTION\n";
        if (panel)
            panel->set_has_focus(true);
        get_log() << u"WM_TODAYCUSTOM_RECEIVEDSELECTION 1\n";
        return 1;
    case WM_TODAYCUSTOM_LOSTSELECTION:
        pass_on = false;
        get_log() << u"WM_TODAYCUSTOM_LOSTSELECTION\n";
        if (panel)
            panel->set_has_focus(false);
        return 1;
    case WM_TODAYCUSTOM_USERNAVIGATION: {
        pass_on = false;
        const KeyCode key = key_from_virtual_key(uint32_t(wparam));
        get_log() << u"WM_TODAYCUSTOM_USERNAVIGATION = '" << key_name(key) << u"'\n";
        // 1 keeps the selection inside this item; 0, for a key the panel did not use or with no
        // panel, lets the Today screen move on to another item.
        return panel && panel->on_key_down(key) ? 1 : 0;
    }
    case WM_TODAYCUSTOM_ACTION:
        if (panel && wparam == VK_RETURN) {
            // One message stands for the whole key stroke, so press and release are sent together.
            // The message still goes to the base class afterwards.
            panel->on_key_down(KEY_ENTER);
            panel->on_key_up(KEY_ENTER);
        }
        return FormImpl::window_proc(message, wparam, lparam, pass_on);
    default:
        return FormImpl::window_proc(message, wparam, lparam, pass_on);
    }
}

// Answers TRUE only after storing a height in the item. With cyp 0 and a panel 40 high, the first
// query stores 40 and returns TRUE; the next finds 40 already there and returns FALSE.
LRESULT FormTodayImpl::query_refresh_cache(WPARAM wparam, bool& pass_on)
{
    pass_on = false;
    Form* panel = owner();
    if (!panel)
        return FALSE;
    // Runs before the checks below, so the panel gets its refresh command even when the answer
    // turns out to be FALSE.
    panel->on_command_line(u"refresh");
    auto* item = reinterpret_cast<TODAYLISTITEM*>(wparam);
    if (!item)
        return FALSE;
    if (!is_shell_ready())
        return FALSE;
    // Clamped while still signed: a height of -1 converted to DWORD would become 4294967295.
    const DWORD height = DWORD(std::max(panel->size().second, 0));
    if (item->cyp != 0 && item->cyp == height)
        return FALSE;
    item->cyp = height;
    return TRUE;
}

void FormToday::paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size)
{
    HWND window = hwnd();
    TODAYDRAWWATERMARKINFO info {};
    info.hdc = canvas.dc();
    GetClientRect(window, &info.rc);
    info.hwnd = window;
    // SendMessageW returns only once the parent has handled the message, so the background is in
    // the canvas before the controls are drawn over it. The rectangle is the full client area,
    // whatever the clip.
    SendMessageW(GetParent(window), TODAYM_DRAWWATERMARK, 0, reinterpret_cast<LPARAM>(&info));
    Form::paint(canvas, clip_position, clip_size);
}

// Asks the parent window on each call and keeps nothing, so a changed Today colour is picked up by
// the next call.
SkinColor FormToday::today_text_color()
{
    const COLORREF color = COLORREF(SendMessageW(GetParent(hwnd()), TODAYM_GETCOLOR, TODAYCOLOR_TEXT, 0));
    return SkinColor { GetRValue(color), GetGValue(color), GetBValue(color), 255 };
}

void set_label_color(TodayText& label, SkinColor color)
{
    label.set_normal_color(color);
    // set_normal_color only stores the value; without this the label would keep its old colour on
    // screen until something else repainted it.
    label.invalidate();
}
