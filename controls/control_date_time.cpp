// The date and time control: its native window by appearance, colours, placement, focus and value.
#include "controls/control_date_time.h"

#include "skin/control_container.h"
#include "skin/form.h"
#include "win/commctrl.h"

namespace {

// COLORREF keeps red in the lowest byte, then green, then blue; alpha is dropped. Red 255, green
// 128, blue 0 gives 0x0080FF.
COLORREF colour_ref(SkinColor c)
{
    return COLORREF(c.red | (c.green << 8) | (c.blue << 16));
}

} // namespace

ControlDateTimeHook::ControlDateTimeHook(HWND window, ControlDateTime& owner)
    : m_owner(owner)
{
    attach(window);
}

ControlDateTimeHook::~ControlDateTimeHook()
{
    // The handle is taken before detach() so that it is still at hand for DestroyWindow; a null
    // handle skips the destruction.
    HWND window = this->window();
    detach();
    if (window)
        DestroyWindow(window);
}

LRESULT ControlDateTimeHook::on_message(UINT message, WPARAM wparam, LPARAM, bool& pass_on)
{
    if (message == WM_SETFOCUS) {
        // on_focus_gained() gives the native window the focus, which brings this message back; the
        // check stops the two from calling each other in turn.
        if (!m_owner.is_focused())
            m_owner.set_focus();
    } else if (message == WM_KEYDOWN && wparam == VK_TAB && GetKeyState(VK_CONTROL) >= 0) {
        // As from any skin control: the form moves the focus through its containers.
        const bool forward = GetKeyState(VK_SHIFT) >= 0;
        // GetKeyState is negative while a key is down, so Shift+Tab moves backward, and Tab with
        // Ctrl held never gets here.
        if (Form* form = m_owner.form())
            form->move_focus(forward);
        pass_on = false;
        return 0;
    }
    return 0;
}

ControlDateTime::ControlDateTime(ControlContainer* container, const std::u16string& name, int32_t kind)
    : Control(container, name, kind)
{
    // The load creates the native window with zero size, so the placement has to follow it.
    load_date_time();
    apply_rect();
}

ControlDateTime::~ControlDateTime()
{
    // The hook holds a reference to this control, so it goes while all the other members still
    // exist.
    m_hook.reset();
}

void ControlDateTime::load_date_time()
{
    // The value is read before the old window is destroyed and set again at the end, so a reload
    // keeps what the user entered. On the first load there is no window and this is the initial
    // m_value.
    const DateTime value = date();
    if (kind() != KIND_NONE) {
        m_appearance = text_property(u"Appearance", u"Calendar");
        m_background = color_property(u"Background", SkinColor { 0, 0, 0, 255 });
        m_title_background = color_property(u"TitleBackground", SkinColor { 0, 0, 0, 255 });
        m_text = color_property(u"Text", SkinColor { 0, 0, 0, 255 });
        m_title_text = color_property(u"TitleText", SkinColor { 0, 0, 0, 255 });
    } else {
        m_appearance = u"Calendar";
    }
    // From here until a new window is created native_window() is null; an unknown appearance or a
    // control without a form stays that way, and the value then lives in m_value.
    m_hook.reset();
    const char16_t* window_class = nullptr;
    DWORD style = WS_CHILD | WS_BORDER;
    if (m_appearance == u"Calendar") {
        window_class = MONTHCAL_CLASSW;
    } else if (m_appearance == u"DatePicker") {
        window_class = DATETIMEPICK_CLASSW;
        style |= DTS_SHORTDATEFORMAT;
    } else if (m_appearance == u"TimePicker") {
        window_class = DATETIMEPICK_CLASSW;
        style |= DTS_TIMEFORMAT | DTS_UPDOWN;
    }
    Form* owner_form = form();
    HWND parent = owner_form ? owner_form->hwnd() : nullptr;
    if (window_class && parent) {
        // The date classes must be registered before CreateWindowExW can find them.
        const INITCOMMONCONTROLSEX init { sizeof(INITCOMMONCONTROLSEX), ICC_DATE_CLASSES };
        InitCommonControlsEx(&init);
        // The style lacks WS_VISIBLE, so the window stays hidden until its colours are set and
        // ShowWindow below decides.
        HWND window = CreateWindowExW(
            0, window_class, u"DateTime", style, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
        if (window)
            m_hook = std::make_unique<ControlDateTimeHook>(window, *this);
    }
    if (HWND window = native_window()) {
        // A calendar takes the colours itself; a picker passes them to the month calendar it drops
        // down. Both messages use the same MCSC_ part codes.
        const UINT set = is_calendar() ? UINT(MCM_SETCOLOR) : UINT(DTM_SETMCCOLOR);
        SendMessageW(window, set, MCSC_TEXT, LPARAM(colour_ref(m_text)));
        SendMessageW(window, set, MCSC_TITLETEXT, LPARAM(colour_ref(m_title_text)));
        SendMessageW(window, set, MCSC_MONTHBK, LPARAM(colour_ref(m_background)));
        SendMessageW(window, set, MCSC_TITLEBK, LPARAM(colour_ref(m_title_background)));
        ShowWindow(window, is_visible() ? SW_SHOW : SW_HIDE);
        // When a focused control reloads, the window that had the keyboard has just been
        // destroyed, so its successor takes the focus.
        if (is_focused())
            SetFocus(window);
    }
    set_date(value);
}

DateTime ControlDateTime::date() const
{
    HWND window = native_window();
    if (!window)
        return m_value;
    SYSTEMTIME st {};
    if (is_calendar()) {
        // The message returns zero on failure, which gives the zero value rather than a date made
        // from an unfilled structure.
        if (!SendMessageW(window, MCM_GETCURSEL, 0, LPARAM(&st)))
            return DateTime();
    } else if (SendMessageW(window, DTM_GETSYSTEMTIME, 0, LPARAM(&st)) != GDT_VALID) {
        return DateTime();
    }
    return DateTime::from_systemtime(st);
}

void ControlDateTime::set_date(const DateTime& value)
{
    // m_value is kept even with a window, but date() then asks the window, and edits by the user
    // do not come back to m_value.
    m_value = value;
    HWND window = native_window();
    if (!window)
        return;
    const SYSTEMTIME st = value.to_systemtime();
    if (is_calendar())
        SendMessageW(window, MCM_SETCURSEL, 0, LPARAM(&st));
    else
        SendMessageW(window, DTM_SETSYSTEMTIME, GDT_VALID, LPARAM(&st));
}

void ControlDateTime::on_focus_gained()
{
    // Testing GetFocus first avoids a needless second focus change when the user clicked straight
    // into the native window.
    if (HWND window = native_window())
        if (GetFocus() != window)
            SetFocus(window);
    invalidate();
}

void ControlDateTime::on_focus_lost()
{
    // The focus goes back to the form only if the native window still holds it; a focus that has
    // already moved elsewhere is left alone.
    if (Form* owner_form = form())
        if (native_window() && GetFocus() == native_window())
            SetFocus(owner_form->hwnd());
    invalidate();
}

void ControlDateTime::on_visible_changed(bool visible)
{
    if (HWND window = native_window())
        ShowWindow(window, visible && is_visible() ? SW_SHOW : SW_HIDE);
}

void ControlDateTime::paint(Canvas& canvas, SkinPair, SkinPair)
{
    draw_focus(canvas);
}

void ControlDateTime::place_window()
{
    HWND window = native_window();
    if (!window)
        return;
    const SkinPair p = position(), s = size();
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (is_calendar()) {
        RECT r {};
        // A month calendar is not stretched: it gets the size it needs for one month and is
        // centred. With a control at x 10, 300 wide, and a month 220 wide, it starts at 10 + 40 =
        // 50. A month larger than the control sticks out on both sides.
        SendMessageW(window, MCM_GETMINREQRECT, 0, LPARAM(&r));
        const int32_t cx = r.right - r.left, cy = r.bottom - r.top;
        SetWindowPos(
            window, nullptr, p.first + (s.first - cx) / 2, p.second + (s.second - cy) / 2, cx, cy, flags);
    } else {
        SetWindowPos(window, nullptr, p.first, p.second, s.first, s.second, flags);
    }
}

void ControlDateTime::set_rect(SkinPair position, SkinPair size)
{
    // The base call comes first because place_window() reads the rectangle back through position()
    // and size().
    Control::set_rect(position, size);
    place_window();
}

void ControlDateTime::reload()
{
    Control::reload();
    load_date_time();
    // The reload has made a new window of zero size, which needs the current rectangle.
    place_window();
}
