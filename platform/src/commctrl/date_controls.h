// What the month calendar and the date/time picker share: dates, the look's metrics, colours.
#pragma once

#include "win/commctrl.h"
#include "win/kernel.h"

#include <cstdint>
#include <string>

namespace platform {

// Dates of the Gregorian calendar from 1 January 1753 to 31 December 9999.
constexpr int first_year = 1753;
constexpr int last_year = 9999;
int days_in_month(int year, int month);
int day_of_week(int year, int month, int day); // 0 for Sunday
// A real date within those years and a real time of day (wDayOfWeek is not looked at).
bool valid_system_time(const SYSTEMTIME& time);
// Days since 1 January 1753, and back (the day of the week filled, the time fields 0).
int64_t day_number(int year, int month, int day);
SYSTEMTIME date_of_day(int64_t day);
// Moves a date by days, or by months keeping the day within the month; false (unchanged) when the
// result would leave the years above. The time fields are kept.
bool add_days(SYSTEMTIME& date, int days);
bool add_months(SYSTEMTIME& date, int months);

// A number in decimal digits, with leading zeros up to the width.
std::u16string number_text(int value, int width = 1);

// A length of the shell's look at 96 dpi, at the screen's density.
int scaled(int length_at_96);

// The six MCSC_* colours of a month calendar.
struct CalendarColours {
    COLORREF colour[6];
};
CalendarColours default_calendar_colours();
// MCM_GETCOLOR / MCM_SETCOLOR on a set of colours: the colour before, -1 for an index of none.
LRESULT exchange_colour(CalendarColours& colours, WPARAM index, LPARAM colour, bool set);

// Registers a control's class: its state lives behind a pointer in the window's extra slot 0.
void register_control_class(const char16_t* name, WNDPROC procedure);

// Window classes, registered once by InitCommonControlsEx(ICC_DATE_CLASSES).
void register_month_calendar();
void register_date_picker();

// The picker's pop-up calendar: a calendar told its picker reports the day a tap or Return picks
// (internal_calendar_pick, lParam the SYSTEMTIME) and Escape (lParam null). Sent by the picker.
constexpr UINT internal_calendar_attach = 0xC001F101; // wParam the picker
constexpr UINT internal_calendar_pick = 0xC001F102;

// Where the parts of the controls are, in client coordinates (what a tap hits).
RECT month_calendar_day_rect(HWND calendar, int row, int column);
RECT month_calendar_arrow_rect(HWND calendar, bool next);
RECT date_picker_field_rect(HWND picker, int field);
// The drop-down button of a date picker (part 0), the up (0) and down (1) arrows of a time picker.
RECT date_picker_button_rect(HWND picker, int part);
HWND date_picker_popup(HWND picker); // null when closed

} // namespace platform
