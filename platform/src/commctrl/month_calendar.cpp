// The month calendar window ("SysMonthCal32"), drawn in the shell's look.
#include "commctrl/date_controls.h"
#include "shell_ui/shell_ui.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace platform {

namespace {

// Both tables are indexed from 0: months by wMonth - 1, weekdays by grid column with Sunday first.
const char16_t* const g_months[] = { u"January", u"February", u"March", u"April", u"May", u"June", u"July",
    u"August", u"September", u"October", u"November", u"December" };
const char16_t* const g_weekdays[] = { u"S", u"M", u"T", u"W", u"T", u"F", u"S" };

struct Calendar {
    SYSTEMTIME selected {}; // the day (time fields 0)
    // Month 0 is not drawable, since paint indexes g_months with shown_month - 1. WM_NCCREATE
    // calls show_selected before the pointer is stored, so a Calendar reached through the window
    // has a real month.
    int shown_year = 0; // the month on show
    int shown_month = 0;
    CalendarColours colours = default_calendar_colours();
    HWND picker = nullptr; // the picker this calendar pops up for, if any
};

// The pointer sits at offset 0 of the window's extra bytes. It is null until WM_NCCREATE stores it
// and again after WM_NCDESTROY, so callers must test it.
Calendar* calendar_of(HWND hwnd)
{
    return reinterpret_cast<Calendar*>(GetWindowLongW(hwnd, 0));
}

// Where the parts of a month are, from the client area's top left.
struct Layout {
    // Painting, hit testing and the exported rectangles all take their geometry from here, so a
    // changed measure moves them together. If scaled() left its arguments unchanged, the width
    // would be 7 * 22 + 2 = 156 and the height 20 + 15 + 2 + 6 * 15 + 2 = 129.
    int border, cell_width, cell_height, title_height, weekday_height, gap, font_height;

    static Layout now()
    {
        return Layout { scaled(1), scaled(22), scaled(15), scaled(20), scaled(15), scaled(2), scaled(11) };
    }
    int width() const { return 7 * cell_width + 2 * border; }
    int height() const { return title_height + weekday_height + gap + 6 * cell_height + 2 * border; }
    RECT title() const { return RECT { border, border, border + 7 * cell_width, border + title_height }; }
    // The arrows cover the first and last columns of the title bar, so they overlap the title
    // rectangle.
    RECT arrow(bool next) const
    {
        int left = border + (next ? 6 * cell_width : 0);
        return RECT { left, border, left + cell_width, border + title_height };
    }
    RECT weekday(int column) const
    {
        int left = border + column * cell_width, top = border + title_height;
        return RECT { left, top, left + cell_width, top + weekday_height };
    }
    RECT day(int row, int column) const
    {
        int left = border + column * cell_width;
        int top = border + title_height + weekday_height + gap + row * cell_height;
        return RECT { left, top, left + cell_width, top + cell_height };
    }
};

// Right and bottom edges are excluded, so a point on the edge shared by two cells belongs to just
// one of them.
bool inside(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The first day of the 6 x 7 grid: the Sunday on or before the 1st of the month shown.
int64_t first_cell(const Calendar& c)
{
    // With the 1st on a Wednesday (3) the grid starts three days earlier; with the 1st on a Sunday
    // it starts on the 1st itself. The result can fall below 0 near the start of the day range,
    // which paint and tap check for each cell.
    return day_number(c.shown_year, c.shown_month, 1) - day_of_week(c.shown_year, c.shown_month, 1);
}

void show_selected(HWND hwnd, Calendar& c, SYSTEMTIME day) // a copy: day may be c.selected
{
    // Clearing everything first zeroes the time fields. The weekday is then computed from the
    // date, so whatever weekday the caller passed is ignored.
    c.selected = SYSTEMTIME {};
    c.selected.wYear = day.wYear;
    c.selected.wMonth = day.wMonth;
    c.selected.wDay = day.wDay;
    c.selected.wDayOfWeek = WORD(day_of_week(day.wYear, day.wMonth, day.wDay));
    c.shown_year = day.wYear;
    c.shown_month = day.wMonth;
    InvalidateRect(hwnd, nullptr, FALSE);
}

void fill_triangle(HDC dc, const RECT& box, bool pointing_right, COLORREF colour)
{
    // The height is forced odd so that one middle row forms the tip. A box 20 high gives 10 | 1 =
    // 11 rows, whose lengths run 1, 2, up to 6 at row 5, and back down to 1.
    const int height = std::max<int>(((box.bottom - box.top) / 2) | 1, 3);
    const int top = box.top + (box.bottom - box.top - height) / 2;
    const int centre = (box.left + box.right) / 2;
    for (int i = 0; i < height; ++i) {
        int length = (height / 2 + 1) - std::abs(i - height / 2);
        RECT row = pointing_right
            ? RECT { centre - height / 4, top + i, centre - height / 4 + length, top + i + 1 }
            : RECT { centre + height / 4 - length, top + i, centre + height / 4, top + i + 1 };
        shell_fill(dc, row, colour);
    }
}

void paint(HWND hwnd, Calendar& c)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const Layout l = Layout::now();
    const COLORREF* colour = c.colours.colour;
    RECT client;
    GetClientRect(hwnd, &client);
    shell_fill(dc, client, colour[MCSC_BACKGROUND]);
    // The frame is what remains of this black fill once the month background is laid over it,
    // inset by the border width. The order of the two fills therefore matters.
    if (GetWindowLongW(hwnd, GWL_STYLE) & WS_BORDER)
        shell_fill(dc, RECT { 0, 0, l.width(), l.height() }, RGB(0, 0, 0));
    shell_fill(
        dc, RECT { l.border, l.border, l.width() - l.border, l.height() - l.border }, colour[MCSC_MONTHBK]);
    HFONT font = shell_font(l.font_height, false);
    HFONT bold = shell_font(l.font_height, true);
    const UINT centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

    shell_fill(dc, l.title(), colour[MCSC_TITLEBK]);
    std::u16string title = std::u16string(g_months[c.shown_month - 1]) + u" " + number_text(c.shown_year);
    shell_text(dc, l.title(), title, bold, colour[MCSC_TITLETEXT], centred);
    fill_triangle(dc, l.arrow(false), false, colour[MCSC_TITLETEXT]);
    fill_triangle(dc, l.arrow(true), true, colour[MCSC_TITLETEXT]);

    for (int column = 0; column < 7; ++column)
        shell_text(dc, l.weekday(column), g_weekdays[column], font, colour[MCSC_TEXT], centred);
    RECT line = l.weekday(0);
    line.top = line.bottom + l.gap / 2;
    // The rule sits inside the gap below the weekday letters: a gap of 2 puts it one pixel down
    // and one pixel high. The minimum of 1 keeps it visible when the gap is smaller.
    line.bottom = line.top + std::max(1, l.gap / 2);
    line.right = l.weekday(6).right;
    shell_fill(dc, line, colour[MCSC_TEXT]);

    const int64_t first = first_cell(c);
    const int64_t selected = day_number(c.selected.wYear, c.selected.wMonth, c.selected.wDay);
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 7; ++column) {
            const int64_t number = first + row * 7 + column;
            const SYSTEMTIME day = date_of_day(number);
            // Cells outside the supported day range stay blank, and tap ignores the same cells.
            if (number < 0 || day.wYear > last_year)
                continue;
            const RECT cell = l.day(row, column);
            // Comparing the month without the year is enough, because 42 days around the shown
            // month reach only into its direct neighbours.
            COLORREF text = day.wMonth == c.shown_month ? colour[MCSC_TEXT] : colour[MCSC_TRAILINGTEXT];
            if (number == selected) {
                shell_fill(dc, cell, colour[MCSC_TITLEBK]);
                text = colour[MCSC_TITLETEXT];
            }
            shell_text(dc, cell, number_text(day.wDay), font, text, centred);
        }
    EndPaint(hwnd, &ps);
}

// A day picked by a tap or Return: selected here, and reported to the picker of a pop-up. The
// picker may destroy this window while it handles the report, so nothing here runs after it.
void pick(HWND hwnd, Calendar& c, const SYSTEMTIME& day)
{
    show_selected(hwnd, c, day);
    if (c.picker) {
        // SendMessageW returns only after the picker has handled the message, so this local
        // outlives its use. A pointer into c would dangle if the picker destroyed the calendar.
        SYSTEMTIME picked = c.selected;
        SendMessageW(c.picker, internal_calendar_pick, 0, reinterpret_cast<LPARAM>(&picked));
    }
}

void tap(HWND hwnd, Calendar& c, POINT p)
{
    const Layout l = Layout::now();
    for (bool next : { false, true })
        if (inside(l.arrow(next), p)) {
            SYSTEMTIME month {};
            month.wYear = WORD(c.shown_year);
            month.wMonth = WORD(c.shown_month);
            // Stepping from the 1st avoids days the next month lacks, such as the 31st. Only the
            // month on show changes; the selected day stays, and a failed step leaves the view as
            // it was.
            month.wDay = 1;
            if (add_months(month, next ? 1 : -1)) {
                c.shown_year = month.wYear;
                c.shown_month = month.wMonth;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return;
        }
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 7; ++column)
            if (inside(l.day(row, column), p)) {
                // This must be the same cell arithmetic as in paint, or a tap would pick a
                // different day from the one drawn.
                const int64_t number = first_cell(c) + row * 7 + column;
                const SYSTEMTIME day = date_of_day(number);
                if (number >= 0 && day.wYear <= last_year)
                    pick(hwnd, c, day);
                return;
            }
}

void key(HWND hwnd, Calendar& c, WPARAM key)
{
    // The move is tried on a copy, so a step that fails leaves the selection alone. Moving by key
    // does not notify the picker; Return and Escape do.
    SYSTEMTIME day = c.selected;
    bool moved = false;
    switch (key) {
    case VK_LEFT:
        moved = add_days(day, -1);
        break;
    case VK_RIGHT:
        moved = add_days(day, 1);
        break;
    case VK_UP:
        moved = add_days(day, -7);
        break;
    case VK_DOWN:
        moved = add_days(day, 7);
        break;
    case VK_PRIOR:
        moved = add_months(day, -1);
        break;
    case VK_NEXT:
        moved = add_months(day, 1);
        break;
    case VK_RETURN:
        if (c.picker)
            pick(hwnd, c, c.selected);
        return;
    case VK_ESCAPE:
        // A null lparam tells the picker that no day was chosen. The picker may destroy this
        // window here too, so the function returns at once.
        if (c.picker)
            SendMessageW(c.picker, internal_calendar_pick, 0, 0);
        return;
    default:
        return;
    }
    if (moved)
        show_selected(hwnd, c, day);
}

LRESULT CALLBACK calendar_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    Calendar* c = calendar_of(hwnd);
    switch (message) {
    case WM_NCCREATE: {
        auto made = std::make_unique<Calendar>();
        SYSTEMTIME now;
        GetLocalTime(&now);
        show_selected(hwnd, *made, now);
        // Ownership passes from the unique_ptr to the window, and WM_NCDESTROY deletes the object.
        // The break lets DefWindowProcW supply the result that allows creation to continue.
        SetWindowLongW(hwnd, 0, reinterpret_cast<LONG_PTR>(made.release()));
        break;
    }
    case WM_NCDESTROY:
        delete c;
        SetWindowLongW(hwnd, 0, 0);
        break;
    case WM_ERASEBKGND:
        return 1; // the paint covers the whole window
    case WM_PAINT:
        if (!c)
            break;
        paint(hwnd, *c);
        return 0;
    case WM_LBUTTONDOWN:
        if (!c)
            break;
        // A calendar attached to a picker leaves the focus where it is; a standalone one takes it
        // so that it receives the arrow keys.
        if (!c->picker)
            SetFocus(hwnd);
        // The casts to short keep negative coordinates negative. After tap or key the window and c
        // may be gone, so neither is used again.
        tap(hwnd, *c, POINT { short(LOWORD(lparam)), short(HIWORD(lparam)) });
        return 0;
    case WM_KEYDOWN:
        if (!c)
            break;
        key(hwnd, *c, wparam);
        return 0;
    case MCM_GETCURSEL:
        if (!c || !lparam)
            return FALSE;
        *reinterpret_cast<SYSTEMTIME*>(lparam) = c->selected;
        return TRUE;
    case MCM_SETCURSEL: {
        const auto* day = reinterpret_cast<const SYSTEMTIME*>(lparam);
        // The date is checked before anything changes, so a refused one leaves both selection and
        // view intact.
        if (!c || !day || !valid_system_time(*day))
            return FALSE;
        show_selected(hwnd, *c, *day);
        return TRUE;
    }
    case MCM_GETMINREQRECT: {
        auto* r = reinterpret_cast<RECT*>(lparam);
        if (!r)
            return FALSE;
        const Layout l = Layout::now();
        *r = RECT { 0, 0, l.width(), l.height() };
        return TRUE;
    }
    case MCM_SETCOLOR:
    case MCM_GETCOLOR: {
        if (!c)
            return -1;
        const LRESULT previous = exchange_colour(c->colours, wparam, lparam, message == MCM_SETCOLOR);
        // A result of -1 is passed back without a repaint, as is a plain query.
        if (previous != -1 && message == MCM_SETCOLOR)
            InvalidateRect(hwnd, nullptr, FALSE);
        return previous;
    }
    case internal_calendar_attach:
        if (c)
            c->picker = reinterpret_cast<HWND>(wparam);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

} // namespace

void register_month_calendar()
{
    register_control_class(MONTHCAL_CLASSW, calendar_procedure);
}

// The window argument is unused, and row and column are not range checked. The rectangle is in
// client coordinates.
RECT month_calendar_day_rect(HWND, int row, int column)
{
    return Layout::now().day(row, column);
}

RECT month_calendar_arrow_rect(HWND, bool next)
{
    return Layout::now().arrow(next);
}

} // namespace platform
