// The date and time picker window ("SysDateTimePick32"), drawn in the shell's look.
#include "commctrl/date_controls.h"
#include "core/screen_profile.h"
#include "shell_ui/shell_ui.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace platform {

namespace {

enum class Field { month, day, year, hour, minute, second, half };

// The state of one picker window. The window owns it through extra slot 0, from WM_NCCREATE to
// WM_NCDESTROY.
struct Picker {
    // Kept valid by checking each change with valid_system_time before it is stored, with
    // wDayOfWeek worked out again from the date.
    SYSTEMTIME value {};
    bool time = false; // DTS_TIMEFORMAT: hours, minutes, seconds and AM/PM, else "M/d/yy"
    int field = 0; // index into fields()
    // Reset to -1 whenever the field or its value changes by other means, so that the next digit
    // starts a new number.
    int typed = -1; // the digits typed into the field so far (-1: none)
    bool focused = false;
    CalendarColours colours = default_calendar_colours(); // of the pop-up calendar
    // Null while closed. The picker destroys it through close_popup.
    HWND popup = nullptr;
};

// Null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared the slot, so
// callers check it.
Picker* picker_of(HWND hwnd)
{
    return reinterpret_cast<Picker*>(GetWindowLongW(hwnd, 0));
}

// The order here is the order on screen, and Picker::field is an index into it. Painting, hit
// tests, typing and the window text all go through this list.
std::vector<Field> fields(const Picker& p)
{
    if (p.time)
        return { Field::hour, Field::minute, Field::second, Field::half };
    return { Field::month, Field::day, Field::year };
}

std::u16string field_text(const SYSTEMTIME& t, Field f)
{
    switch (f) {
    case Field::month:
        return number_text(t.wMonth);
    case Field::day:
        return number_text(t.wDay);
    case Field::year:
        // Shows just the last two digits, so 2005 reads "05"; the full year stays in the value.
        return number_text(t.wYear % 100, 2);
    case Field::hour:
        // On the 12-hour clock both 0 and 12 read as 12, and 13 reads as 1.
        return number_text(t.wHour % 12 == 0 ? 12 : t.wHour % 12);
    case Field::minute:
        return number_text(t.wMinute, 2);
    case Field::second:
        return number_text(t.wSecond, 2);
    case Field::half:
        return t.wHour < 12 ? u"AM" : u"PM";
    }
    return {};
}

// What stands before a field: "M/d/yy" and "h:mm:ss AM".
const char16_t* separator_before(Field f)
{
    switch (f) {
    case Field::day:
    case Field::year:
        return u"/";
    case Field::minute:
    case Field::second:
        return u":";
    case Field::half:
        return u" ";
    default:
        return u"";
    }
}

std::u16string shown_text(const Picker& p)
{
    std::u16string text;
    for (Field f : fields(p))
        text += separator_before(f) + field_text(p.value, f);
    return text;
}

// Worked out anew at each use from the shell's current scale, so nothing is cached.
struct Layout {
    int margin, button_width, font_height;
    static Layout now() { return Layout { scaled(3), scaled(15), scaled(11) }; }
};

HFONT picker_font()
{
    return shell_font(Layout::now().font_height, false);
}

// Measures the text in front of the field, so a field moves when an earlier one gains a digit.
// Painting and tapping both use this and therefore agree. The index must be within fields(), as
// list[index] is read unchecked.
RECT field_rect(HWND hwnd, const Picker& p, size_t index)
{
    RECT client;
    GetClientRect(hwnd, &client);
    const Layout l = Layout::now();
    HFONT font = picker_font();
    const std::vector<Field> list = fields(p);
    std::u16string before;
    for (size_t i = 0; i < index && i < list.size(); ++i)
        before += separator_before(list[i]) + field_text(p.value, list[i]);
    // The field's own separator counts as text before it, so the rectangle covers the value alone.
    before += separator_before(list[index]);
    const int left = l.margin + shell_text_width(font, before);
    const int width = shell_text_width(font, field_text(p.value, list[index]));
    return RECT { left, client.top, left + width, client.bottom };
}

// A time picker splits the button into an upper half (part 0) and a lower half (any other part). A
// date picker has one button and ignores the part.
RECT button_rect(HWND hwnd, const Picker& p, int part)
{
    RECT client;
    GetClientRect(hwnd, &client);
    const int border = (GetWindowLongW(hwnd, GWL_STYLE) & WS_BORDER) ? scaled(1) : 0;
    RECT r { client.right - border - Layout::now().button_width, client.top + border, client.right - border,
        client.bottom - border };
    if (p.time) {
        const int middle = (r.top + r.bottom) / 2;
        if (part == 0)
            r.bottom = middle;
        else
            r.top = middle;
    }
    return r;
}

bool inside(const RECT& r, POINT pt)
{
    // Right and bottom edges are outside, so the row where the two arrow halves meet belongs to
    // the lower one alone.
    return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}

void fill_arrow(HDC dc, const RECT& box, bool up, COLORREF colour)
{
    // An odd width lets the arrow end in a single pixel. A box 15 wide gives width 7 and 4 rows,
    // which are 1, 3, 5 and 7 pixels wide when pointing up.
    const int width = std::max<int>(((box.right - box.left) / 2) | 1, 3);
    const int rows = width / 2 + 1;
    const int left = box.left + (box.right - box.left - width) / 2;
    const int top = box.top + (box.bottom - box.top - rows) / 2;
    for (int i = 0; i < rows; ++i) {
        // Each row loses a pixel on both sides toward the tip, which is the first row of an up
        // arrow and the last of a down arrow.
        int inset = up ? rows - 1 - i : i;
        shell_fill(dc, RECT { left + inset, top + i, left + width - inset, top + i + 1 }, colour);
    }
}

void paint(HWND hwnd, Picker& p)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    const bool border = (GetWindowLongW(hwnd, GWL_STYLE) & WS_BORDER) != 0;
    const int b = border ? scaled(1) : 0;
    // The border is drawn by filling all of the client area black and then covering the inside
    // with white.
    if (border)
        shell_fill(dc, client, RGB(0, 0, 0));
    shell_fill(dc, RECT { client.left + b, client.top + b, client.right - b, client.bottom - b },
        RGB(255, 255, 255));
    HFONT font = picker_font();
    const std::vector<Field> list = fields(p);
    for (size_t i = 0; i < list.size(); ++i) {
        RECT r = field_rect(hwnd, p, i);
        // The separator ends where the field begins, so its left edge is found by going back its
        // own width.
        RECT separator { r.left - shell_text_width(font, separator_before(list[i])), r.top, r.left,
            r.bottom };
        shell_text(dc, separator, separator_before(list[i]), font, RGB(0, 0, 0),
            DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        COLORREF text = RGB(0, 0, 0);
        // Just the field that keys act on is highlighted, and only with the focus; its text turns
        // white to stay readable on the dark fill.
        if (p.focused && int(i) == p.field) {
            shell_fill(dc, RECT { r.left, r.top + b + scaled(2), r.right, r.bottom - b - scaled(2) },
                RGB(0, 0, 128));
            text = RGB(255, 255, 255);
        }
        shell_text(dc, r, field_text(p.value, list[i]), font, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    const COLORREF face = RGB(216, 216, 216);
    // The buttons are drawn after the text, so they cover any text that reaches under them.
    if (p.time) {
        for (int part : { 0, 1 }) {
            RECT r = button_rect(hwnd, p, part);
            shell_fill(dc, r, face);
            fill_arrow(dc, RECT { r.left, r.top, r.right, r.bottom }, part == 0, RGB(0, 0, 0));
        }
    } else {
        RECT r = button_rect(hwnd, p, 0);
        shell_fill(dc, r, face);
        fill_arrow(dc, r, false, RGB(0, 0, 0));
    }
    EndPaint(hwnd, &ps);
}

void changed(HWND hwnd)
{
    // No erase is asked for, because paint fills the whole client area itself.
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Sets one field; false when the value it gives is refused (the value is then kept).
bool set_field(Picker& p, Field f, int value)
{
    // Works on a copy, so a value refused below leaves the picker as it was.
    SYSTEMTIME t = p.value;
    switch (f) {
    case Field::month:
        t.wMonth = WORD(value);
        break;
    case Field::day:
        t.wDay = WORD(value);
        break;
    case Field::year:
        t.wYear = WORD(value);
        break;
    case Field::hour: // 1 to 12, keeping the half of the day
        // The remainder turns 12 into 0 before the half is added: 12 in the morning becomes hour
        // 0, 12 in the afternoon hour 12.
        t.wHour = WORD(value % 12 + (p.value.wHour >= 12 ? 12 : 0));
        break;
    case Field::minute:
        t.wMinute = WORD(value);
        break;
    case Field::second:
        t.wSecond = WORD(value);
        break;
    case Field::half:
        // A nonzero value means PM. The hour within the half stays, so 9 becomes 21 and 21 becomes
        // 9.
        t.wHour = WORD(p.value.wHour % 12 + (value ? 12 : 0));
        break;
    }
    // A new month or year may be shorter, so the day is cut to fit instead of the change being
    // refused: 31 January set to month 2 of 2023 gives the 28th. A day set directly gets no such
    // cut.
    if ((f == Field::month || f == Field::year) && t.wMonth >= 1 && t.wMonth <= 12)
        t.wDay = WORD(std::min<int>(t.wDay, days_in_month(t.wYear, t.wMonth)));
    if (!valid_system_time(t))
        return false;
    t.wDayOfWeek = WORD(day_of_week(t.wYear, t.wMonth, t.wDay));
    p.value = t;
    return true;
}

// Up (+1) or down (-1) through the field's values, round from the last to the first; the year
// stops at the ends of the calendar.
void step_field(Picker& p, int step)
{
    const Field f = fields(p)[size_t(p.field)];
    const SYSTEMTIME& t = p.value;
    auto round = [&](int value, int low, int high) {
        // The range is added back because a remainder can be negative. January stepped down: (1 -
        // 1 - 1) % 12 is -1, plus 12 is 11, and 1 + 11 gives 12.
        return low + ((value - low + step) % (high - low + 1) + (high - low + 1)) % (high - low + 1);
    };
    switch (f) {
    case Field::month:
        set_field(p, f, round(t.wMonth, 1, 12));
        break;
    case Field::day:
        set_field(p, f, round(t.wDay, 1, days_in_month(t.wYear, t.wMonth)));
        break;
    case Field::year:
        // Not wrapped: past the first or last year set_field refuses the value, which is what
        // stops it there.
        set_field(p, f, t.wYear + step);
        break;
    case Field::hour:
        // Steps the hour as shown, 1 to 12, and set_field keeps the half, so going round never
        // switches between AM and PM.
        set_field(p, f, round(t.wHour % 12 == 0 ? 12 : t.wHour % 12, 1, 12));
        break;
    case Field::minute:
        set_field(p, f, round(t.wMinute, 0, 59));
        break;
    case Field::second:
        set_field(p, f, round(t.wSecond, 0, 59));
        break;
    case Field::half:
        // With two values, up and down both mean the other one.
        set_field(p, f, t.wHour < 12 ? 1 : 0);
        break;
    }
}

void move_field(Picker& p, int step)
{
    const int count = int(fields(p).size());
    // Stops at the first and last field rather than going round.
    p.field = std::clamp(p.field + step, 0, count - 1);
    // Digits typed into the field just left must not combine with the next one's.
    p.typed = -1;
}

// A digit typed into the field: with the one before it when the two make a value of the field,
// else alone. A field that can take no further digit passes on to the next one.
void type_digit(Picker& p, int digit)
{
    const Field f = fields(p)[size_t(p.field)];
    if (f == Field::half)
        return;
    // The largest number the field takes, which decides whether a second digit can still follow.
    // For the day it depends on the month being shown.
    const int high = f == Field::month ? 12
        : f == Field::day              ? days_in_month(p.value.wYear, p.value.wMonth)
        : f == Field::year             ? 99
        : f == Field::hour             ? 12
                                       : 59;
    // A leading 0 is no month, day or hour by itself, but it is remembered, so "0" then "7" makes
    // 7.
    const int low = (f == Field::month || f == Field::day || f == Field::hour) ? 1 : 0;
    // In the month field, 1 then 2 makes 12, but 1 then 5 would make 15, which is above 12, so the
    // 5 starts afresh.
    int value = p.typed >= 0 && p.typed * 10 + digit <= high ? p.typed * 10 + digit : digit;
    const bool two_digits = p.typed >= 0 && value == p.typed * 10 + digit;
    p.typed = value;
    if (value >= low) {
        // The two typed digits replace the last two of the year and keep its century: 2024 with 9
        // typed becomes 2009, and a following 5 makes 2095.
        const int year = p.value.wYear / 100 * 100 + value;
        set_field(p, f, f == Field::year ? year : value);
    }
    // Moves on after a second digit, or when no second one could fit: 2 as a month moves on at
    // once since 20 is above 12, while 1 waits.
    if (two_digits || value * 10 > high)
        move_field(p, 1);
}

void close_popup(Picker& p)
{
    if (HWND popup = p.popup) {
        // Cleared before the window is destroyed, so a message that reaches the picker meanwhile
        // finds no pop-up and can't destroy it twice.
        p.popup = nullptr;
        DestroyWindow(popup);
    }
}

void open_popup(HWND hwnd, Picker& p)
{
    if (p.popup)
        return;
    RECT size { 0, 0, 0, 0 };
    RECT at;
    GetWindowRect(hwnd, &at);
    // Created hidden and without a size, as the size comes from the calendar itself.
    // WS_EX_NOACTIVATE helps the focus stay with the picker, whose WM_KILLFOCUS closes the pop-up.
    HWND popup = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOPMOST, MONTHCAL_CLASSW, u"", WS_POPUP | WS_BORDER,
        0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
    if (!popup)
        return;
    SendMessageW(popup, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&size));
    // Colours, selected day and picker are all handed over before the window is shown, so it first
    // appears in its final state.
    for (int i = 0; i <= MCSC_TRAILINGTEXT; ++i)
        SendMessageW(popup, MCM_SETCOLOR, WPARAM(i), LPARAM(p.colours.colour[i]));
    SendMessageW(popup, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&p.value));
    SendMessageW(popup, internal_calendar_attach, reinterpret_cast<WPARAM>(hwnd), 0);
    // Below the picker where it fits above the menu bar, else above the picker.
    const ScreenProfile& screen = screen_profile();
    const int height = size.bottom - size.top;
    int top = at.bottom;
    // Placed above, the calendar's bottom edge meets the picker's top. The top is held at 0, so a
    // picker at 100 with a calendar 150 high gives 0, not -50.
    if (top + height > screen.height - screen.bar_height)
        top = std::max<int>(at.top - height, 0);
    SetWindowPos(
        popup, HWND_TOP, at.left, top, size.right - size.left, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Stored last, so until the calendar is placed and shown the rest of the picker treats it as
    // closed.
    p.popup = popup;
}

void tap(HWND hwnd, Picker& p, POINT pt)
{
    if (p.time) {
        for (int part : { 0, 1 })
            if (inside(button_rect(hwnd, p, part), pt)) {
                // The arrows act on the field already selected, which a tap on them doesn't
                // change.
                step_field(p, part == 0 ? 1 : -1);
                p.typed = -1;
                return;
            }
    } else if (inside(button_rect(hwnd, p, 0), pt)) {
        // The same button opens and closes the calendar.
        if (p.popup)
            close_popup(p);
        else
            open_popup(hwnd, p);
        return;
    }
    const size_t count = fields(p).size();
    for (size_t i = 0; i < count; ++i) {
        RECT r = field_rect(hwnd, p, i);
        // A tap between two fields picks the one after it.
        if (pt.x < r.right || i + 1 == count) {
            p.field = int(i);
            p.typed = -1;
            return;
        }
    }
}

void key(HWND hwnd, Picker& p, WPARAM key)
{
    // While the calendar is open it gets the keys, though the focus stays here; its answer comes
    // back as internal_calendar_pick.
    if (p.popup) {
        SendMessageW(p.popup, WM_KEYDOWN, key, 0);
        return;
    }
    switch (key) {
    case VK_LEFT:
        move_field(p, -1);
        break;
    case VK_RIGHT:
        move_field(p, 1);
        break;
    case VK_UP:
        step_field(p, 1);
        p.typed = -1;
        break;
    case VK_DOWN:
        step_field(p, -1);
        p.typed = -1;
        break;
    default:
        // A key without a meaning here changes nothing, so no repaint is asked for.
        return;
    }
    changed(hwnd);
}

LRESULT CALLBACK picker_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    Picker* p = picker_of(hwnd);
    switch (message) {
    case WM_NCCREATE: {
        auto made = std::make_unique<Picker>();
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        // DTS_TIMEFORMAT has more than one bit and shares one with DTS_UPDOWN, so the whole mask
        // is compared.
        made->time = (DWORD(create->style) & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
        GetLocalTime(&made->value);
        made->value.wMilliseconds = 0;
        // From here the window owns the state; the message then goes on to DefWindowProcW, whose
        // result lets creation continue.
        SetWindowLongW(hwnd, 0, reinterpret_cast<LONG_PTR>(made.release()));
        break;
    }
    case WM_DESTROY:
        // The pop-up is closed while the picker's state still exists; that state is freed later,
        // in WM_NCDESTROY.
        if (p)
            close_popup(*p);
        break;
    case WM_NCDESTROY:
        delete p;
        // Clearing the slot makes picker_of return null for whatever still asks about this window.
        SetWindowLongW(hwnd, 0, 0);
        break;
    case WM_ERASEBKGND:
        // Reports the background as done, since paint covers it all; erasing first would only add
        // flicker.
        return 1;
    case WM_PAINT:
        if (!p)
            break;
        paint(hwnd, *p);
        return 0;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        if (!p)
            break;
        const std::u16string text = shown_text(*p);
        if (message == WM_GETTEXTLENGTH)
            return LRESULT(text.size());
        auto* buffer = reinterpret_cast<char16_t*>(lparam);
        // A size of 0 must be caught here, as the subtraction below would wrap round to a huge
        // count.
        if (!buffer || wparam == 0)
            return 0;
        // wParam counts the terminator, so one place is kept for it: a size of 4 on "3/7/24"
        // copies "3/7" and returns 3.
        const size_t n = std::min(text.size(), size_t(wparam) - 1);
        std::copy(text.begin(), text.begin() + n, buffer);
        buffer[n] = 0;
        return LRESULT(n);
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (!p)
            break;
        p->focused = message == WM_SETFOCUS;
        // A calendar left open would outlive the focus that its keys arrive through.
        if (!p->focused)
            close_popup(*p);
        changed(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
        if (!p)
            break;
        SetFocus(hwnd);
        // The casts to short keep the sign, so a point left of or above the client area stays
        // negative.
        tap(hwnd, *p, POINT { short(LOWORD(lparam)), short(HIWORD(lparam)) });
        changed(hwnd);
        return 0;
    case WM_KEYDOWN:
        if (!p)
            break;
        key(hwnd, *p, wparam);
        return 0;
    case WM_CHAR:
        // Digits don't edit the fields while the calendar is open, because the keyboard belongs to
        // it then.
        if (!p || p->popup)
            break;
        if (wparam >= u'0' && wparam <= u'9')
            type_digit(*p, int(wparam - u'0'));
        else if (p->time && fields(*p)[size_t(p->field)] == Field::half && (wparam | 0x20) == u'a')
            set_field(*p, Field::half, 0);
        else if (p->time && fields(*p)[size_t(p->field)] == Field::half && (wparam | 0x20) == u'p')
            set_field(*p, Field::half, 1);
        else
            break;
        changed(hwnd);
        return 0;
    case DTM_GETSYSTEMTIME:
        if (!p || !lparam)
            return GDT_ERROR;
        *reinterpret_cast<SYSTEMTIME*>(lparam) = p->value;
        return GDT_VALID;
    case DTM_SETSYSTEMTIME: {
        const auto* t = reinterpret_cast<const SYSTEMTIME*>(lparam);
        // Only a full, valid date and time is accepted; GDT_NONE is refused and the old value
        // stays.
        if (!p || wparam != GDT_VALID || !t || !valid_system_time(*t))
            return FALSE;
        p->value = *t;
        // The caller's day of the week isn't checked, so it is worked out from the date.
        p->value.wDayOfWeek = WORD(day_of_week(t->wYear, t->wMonth, t->wDay));
        p->typed = -1;
        changed(hwnd);
        return TRUE;
    }
    case DTM_SETMCCOLOR:
    case DTM_GETMCCOLOR: {
        if (!p)
            return -1;
        const LRESULT previous = exchange_colour(p->colours, wparam, lparam, message == DTM_SETMCCOLOR);
        // The picker's own set serves the next pop-up, so one already open must be told as well. A
        // bad index has returned -1 and isn't passed on.
        if (previous != -1 && message == DTM_SETMCCOLOR && p->popup)
            SendMessageW(p->popup, MCM_SETCOLOR, wparam, lparam);
        return previous;
    }
    case internal_calendar_pick: {
        if (!p)
            return 0;
        // A null day means the calendar was left without a choice, so it just closes. Otherwise
        // the date fields alone are taken over and the time of day stays.
        if (const auto* day = reinterpret_cast<const SYSTEMTIME*>(lparam)) {
            SYSTEMTIME t = p->value;
            t.wYear = day->wYear;
            t.wMonth = day->wMonth;
            t.wDay = day->wDay;
            t.wDayOfWeek = WORD(day_of_week(t.wYear, t.wMonth, t.wDay));
            if (valid_system_time(t))
                p->value = t;
        }
        // Comes after the day has been read, since this destroys the window that sent it.
        close_popup(*p);
        changed(hwnd);
        return 0;
    }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

} // namespace

void register_date_picker()
{
    register_control_class(DATETIMEPICK_CLASSW, picker_procedure);
}

RECT date_picker_field_rect(HWND picker, int field)
{
    Picker* p = picker_of(picker);
    // field_rect doesn't check its index, so this does. The test for a negative field comes before
    // the cast, which would turn it into a large number.
    if (!p || field < 0 || size_t(field) >= fields(*p).size())
        return RECT {};
    return field_rect(picker, *p, size_t(field));
}

RECT date_picker_button_rect(HWND picker, int part)
{
    Picker* p = picker_of(picker);
    // A window without picker state gives an empty rectangle, which no point lies inside.
    return p ? button_rect(picker, *p, part) : RECT {};
}

HWND date_picker_popup(HWND picker)
{
    Picker* p = picker_of(picker);
    return p ? p->popup : nullptr;
}

} // namespace platform
