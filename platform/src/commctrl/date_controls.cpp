// Dates, metrics and colours of the month calendar and the date/time picker.
#include "commctrl/date_controls.h"
#include "shell_ui/shell_ui.h"

#include <algorithm>

namespace platform {

namespace {

bool is_leap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1 March of year 0 (proleptic Gregorian), after the civil-from-days method.
int64_t civil_days(int year, int month, int day)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    year -= month <= 2;
    const int64_t era = year / 400;
    const int64_t year_of_era = year - era * 400;
    // Months count from March as 0, and (153 * m + 2) / 5 gives the days before month m: April is
    // 1, so 155 / 5 = 31.
    const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // The Gregorian pattern repeats every 400 years, which are 146097 days. 1 March 2000 gives era
    // 5 and day 0 of it, so 730485.
    return era * 146097 + day_of_era;
}

const int64_t g_epoch = civil_days(first_year, 1, 1);
const int64_t g_last = civil_days(last_year, 12, 31);

} // namespace

int days_in_month(int year, int month)
{
    static const int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Month 0 or 13 gives 0 days, so no day can be valid in it and the table is not read out of
    // range.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

int day_of_week(int year, int month, int day)
{
    // 1 March of year 0 was a Wednesday.
    return int(((civil_days(year, month, day) + 3) % 7 + 7) % 7);
}

bool valid_system_time(const SYSTEMTIME& t)
{
    return t.wYear >= first_year && t.wYear <= last_year && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1
        && t.wDay <= days_in_month(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60
        && t.wMilliseconds < 1000;
}

int64_t day_number(int year, int month, int day)
{
    return civil_days(year, month, day) - g_epoch;
}

SYSTEMTIME date_of_day(int64_t number)
{
    const int64_t z = number + g_epoch;
    // Division truncates toward zero, so a negative day is shifted first to round down to its era.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t day_of_era = z - era * 146097;
    // The leap days are taken out before dividing by 365. Day 1460 is the 29 February that ends
    // year 3: (1460 - 1) / 365 = 3, where 1460 / 365 would give 4.
    const int64_t year_of_era
        = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Undoes the month formula of civil_days. For day 365 of the year, mp is 1827 / 153 = 11, the
    // day is 365 - 337 + 1 = 29 and the month is 2.
    const int64_t mp = (5 * day_of_year + 2) / 153;
    const int day = int(day_of_year - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const int year = int(year_of_era + era * 400 + (month <= 2));
    SYSTEMTIME t {};
    t.wYear = WORD(year);
    t.wMonth = WORD(month);
    t.wDay = WORD(day);
    t.wDayOfWeek = WORD(day_of_week(year, month, day));
    return t;
}

bool add_days(SYSTEMTIME& date, int days)
{
    const int64_t moved = civil_days(date.wYear, date.wMonth, date.wDay) + days;
    // Checked before the conversion, so a refused move leaves the date untouched and the year fits
    // its WORD.
    if (moved < g_epoch || moved > g_last)
        return false;
    SYSTEMTIME d = date_of_day(moved - g_epoch);
    // Copies just the date fields, since date_of_day returns a time of midnight that would
    // overwrite the caller's.
    date.wYear = d.wYear;
    date.wMonth = d.wMonth;
    date.wDay = d.wDay;
    date.wDayOfWeek = d.wDayOfWeek;
    return true;
}

bool add_months(SYSTEMTIME& date, int months)
{
    // Counts months from year 0, so carrying into another year is plain division. 31 January 2023
    // plus 1 month lands on month 2 of 2023, and the day is cut to 28.
    const int64_t index = int64_t(date.wYear) * 12 + (date.wMonth - 1) + months;
    const int year = int(index / 12), month = int(index % 12) + 1;
    if (index < 0 || year < first_year || year > last_year)
        return false;
    date.wYear = WORD(year);
    date.wMonth = WORD(month);
    date.wDay = WORD(std::min<int>(date.wDay, days_in_month(year, month)));
    date.wDayOfWeek = WORD(day_of_week(year, month, date.wDay));
    return true;
}

std::u16string number_text(int value, int width)
{
    std::u16string digits;
    // Runs until the digits are used up and the width is reached, so 7 at width 2 gives "07". A
    // width of at least 1 makes 0 come out as "0"; negative values count as 0.
    for (unsigned v = unsigned(value < 0 ? 0 : value); v || int(digits.size()) < std::max(width, 1); v /= 10)
        digits.insert(digits.begin(), char16_t(u'0' + v % 10));
    return digits;
}

int scaled(int length_at_96)
{
    // Adding 13, half of 26, rounds to the nearest pixel: length 3 with a unit of 39 is 130 / 26 =
    // 5.
    return (length_at_96 * shell_unit() + 13) / 26;
}

CalendarColours default_calendar_colours()
{
    CalendarColours c {};
    c.colour[MCSC_BACKGROUND] = RGB(255, 255, 255);
    c.colour[MCSC_TEXT] = RGB(0, 0, 0);
    c.colour[MCSC_TITLEBK] = RGB(0, 0, 128);
    c.colour[MCSC_TITLETEXT] = RGB(255, 255, 255);
    c.colour[MCSC_MONTHBK] = RGB(255, 255, 255);
    c.colour[MCSC_TRAILINGTEXT] = RGB(128, 128, 128);
    return c;
}

LRESULT exchange_colour(CalendarColours& colours, WPARAM index, LPARAM colour, bool set)
{
    // WPARAM is unsigned, so a negative index becomes a large one and is refused here too.
    if (index > MCSC_TRAILINGTEXT)
        return -1;
    const COLORREF previous = colours.colour[index];
    // The mask keeps a stored colour to 24 bits, so it can't be mistaken for the -1 that reports a
    // bad index.
    if (set)
        colours.colour[index] = COLORREF(colour) & 0xFFFFFF;
    return LRESULT(previous);
}

void register_control_class(const char16_t* name, WNDPROC procedure)
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = procedure;
    // Room for the one pointer that a control keeps in slot 0.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

} // namespace platform
