// The month calendar and the date and time pickers: months laid out as python3's calendar module
// lays them out, values that round-trip as GNU date prints them, keys, taps, colours and refusals.
#include "win/commctrl.h"
#include "win/gdi.h"
#include "win/kernel.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Where the parts of the controls are (the platform's own, not part of its C interface).
namespace platform {
// Rows and columns count from zero and column 0 is Sunday. The rectangle is in client coordinates
// and belongs to whichever month is on show, so it must be asked for again after the month turns.
RECT month_calendar_day_rect(HWND calendar, int row, int column);
RECT month_calendar_arrow_rect(HWND calendar, bool next);
// Fields count from the left. In these tests 0, 1 and 2 are month, day and year in the date
// picker; the time picker has hour, minute, second and the AM or PM half as 0 to 3.
RECT date_picker_field_rect(HWND picker, int field);
// For the time picker part 0 is the up arrow and part 1 the down arrow; for the date picker part 0
// is the button that opens the calendar.
RECT date_picker_button_rect(HWND picker, int part);
// Null while no calendar is open. The handle dies when the pop-up closes, so it is fetched again
// after each opening.
HWND date_picker_popup(HWND picker);
} // namespace platform

namespace {

// Gives back what the command wrote to standard output. The exit status is dropped: a tool that
// fails shows up as empty or short output, which the callers have to check for.
std::string run(const std::string& command)
{
    std::string out;
    // The deleter closes the pipe on each way out, and pclose also waits for the child. It is not
    // called for a null pipe.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return out;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        out.append(buffer, n);
    return out;
}

// The day of the week is left at 0, so a right weekday read back from a control was worked out by
// the control. Values out of range pass through unchanged, which the refusal test relies on.
SYSTEMTIME make_time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return SYSTEMTIME { WORD(year), WORD(month), 0, WORD(day), WORD(hour), WORD(minute), WORD(second),
        WORD(ms) };
}

std::string ymd(const SYSTEMTIME& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.wYear, t.wMonth, t.wDay);
    return text;
}

// Each UTF-16 unit is cut down to one char, which holds for the ASCII digits, slashes, colons and
// AM or PM shown here. At most 63 characters fit beside the terminator.
std::string text_of(HWND hwnd)
{
    char16_t text[64] = {};
    GetWindowTextW(hwnd, text, 64);
    return std::string(text, text + std::char_traits<char16_t>::length(text));
}

LPARAM centre_of(const RECT& r)
{
    return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Each test gets a new form holding one calendar and two pickers. The helpers talk to them with
// SendMessageW, so a control has finished its work by the time a helper returns.
class DateControls : public testing::Test {
protected:
    void SetUp() override
    {
        // The calendar and picker classes must be registered before the windows below can be
        // created from them.
        INITCOMMONCONTROLSEX init { sizeof(INITCOMMONCONTROLSEX), ICC_DATE_CLASSES };
        ASSERT_TRUE(InitCommonControlsEx(&init));
        form = CreateWindowExW(0, u"STATIC", u"form", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268, nullptr,
            nullptr, nullptr, nullptr);
        // Created with no size, because the size it needs can be asked only of an existing
        // calendar. It is then moved to that size, so that all its day cells have room.
        calendar = CreateWindowExW(0, MONTHCAL_CLASSW, u"DateTime", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0,
            0, 0, form, nullptr, nullptr, nullptr);
        RECT min {};
        ASSERT_TRUE(SendMessageW(calendar, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&min)));
        MoveWindow(calendar, 10, 10, min.right, min.bottom, FALSE);
        date = CreateWindowExW(0, DATETIMEPICK_CLASSW, u"DateTime",
            WS_CHILD | WS_VISIBLE | WS_BORDER | DTS_SHORTDATEFORMAT, 10, 200, 100, 20, form, nullptr, nullptr,
            nullptr);
        time = CreateWindowExW(0, DATETIMEPICK_CLASSW, u"DateTime",
            WS_CHILD | WS_VISIBLE | WS_BORDER | DTS_TIMEFORMAT, 120, 200, 100, 20, form, nullptr, nullptr,
            nullptr);
        ASSERT_TRUE(form && calendar && date && time);
    }
    void TearDown() override
    {
        // Destroying the form destroys its three children too. The queue is then emptied, so that
        // no message left by one test is dispatched during the next on the same thread.
        DestroyWindow(form);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    // A failed query is recorded but does not stop the test; the zeroed time then goes back to the
    // caller.
    SYSTEMTIME selected()
    {
        SYSTEMTIME t {};
        EXPECT_TRUE(SendMessageW(calendar, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&t)));
        return t;
    }
    // Hands on the control's own answer, so that a test can demand either acceptance or refusal.
    bool select(const SYSTEMTIME& t)
    {
        return SendMessageW(calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&t)) != FALSE;
    }
    SYSTEMTIME value(HWND picker)
    {
        SYSTEMTIME t {};
        EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&t)), GDT_VALID);
        return t;
    }
    bool set_value(HWND picker, const SYSTEMTIME& t)
    {
        return SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t)) != FALSE;
    }
    // Sends the button press alone, with no release, so the controls have to act on the press.
    void tap(HWND hwnd, const RECT& r) { SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, centre_of(r)); }
    // Keys as letters: U D L R (arrows), < > (PageUp, PageDown), E (Return), X (Escape); digits and
    // a / p as typed characters.
    void press(HWND hwnd, const std::string& keys)
    {
        const std::map<char, WPARAM> virtual_keys { { 'U', VK_UP }, { 'D', VK_DOWN }, { 'L', VK_LEFT },
            { 'R', VK_RIGHT }, { '<', VK_PRIOR }, { '>', VK_NEXT }, { 'E', VK_RETURN }, { 'X', VK_ESCAPE } };
        for (char k : keys) {
            // Keys go straight to the window without TranslateMessage, so a key message brings no
            // character with it and typed characters are sent as WM_CHAR. A space sends nothing:
            // "4 7" is simply 4 and then 7.
            if (auto it = virtual_keys.find(k); it != virtual_keys.end())
                SendMessageW(hwnd, WM_KEYDOWN, it->second, 0);
            else if (k != ' ')
                SendMessageW(hwnd, WM_CHAR, WPARAM(k), 0);
        }
    }

    HWND form = nullptr, calendar = nullptr, date = nullptr, time = nullptr;
};

// Python lists each date with the row and column it belongs in. The test taps that cell and
// compares the selection it gives, including the days of the neighbouring months that fill the
// first and last weeks.
TEST_F(DateControls, MonthsAreLaidOutAsPythonsCalendarFromSunday)
{
    // Century years fall on both sides of the leap rule: 1800, 1900 and 2100 have no 29 February,
    // 2000 has. February 2015 starts on a Sunday and fills exactly four rows. The list ends at
    // November 9999, because the last week of December would need days of the year 10000.
    const std::vector<std::pair<int, int>> months { { 1753, 1 }, { 1800, 2 }, { 1900, 2 }, { 2000, 2 },
        { 2008, 3 }, { 2015, 2 }, { 2024, 9 }, { 2026, 12 }, { 2100, 2 }, { 9999, 11 } };
    std::string list;
    for (auto [year, month] : months)
        list += "(" + std::to_string(year) + "," + std::to_string(month) + "),";
    // Calendar(6) starts its weeks on Sunday. The remainder by 7 turns Python's Sunday, 7, into
    // the 0 of wDayOfWeek and leaves Monday to Saturday as 1 to 6.
    const std::string script = "import calendar\n"
                               "for y, m in ["
        + list
        + "]:\n"
          "  for r, week in enumerate(calendar.Calendar(6).monthdatescalendar(y, m)):\n"
          "    for c, d in enumerate(week): print(y, m, r, c, d.isoformat(), d.isoweekday() % 7)\n";
    // The script stands in single quotes for the shell, so it must not contain one itself; its
    // line breaks pass through as they are.
    std::istringstream lines(run("python3 -c '" + script + "'"));
    int year, month, row, column, weekday, cells = 0;
    std::string expected;
    while (lines >> year >> month >> row >> column >> expected >> weekday) {
        ++cells;
        SCOPED_TRACE(std::to_string(year) + "-" + std::to_string(month) + " row " + std::to_string(row)
            + " column " + std::to_string(column));
        // Selecting the 15th before each tap brings the month back on show and gives a known
        // selection, whatever the previous tap picked.
        ASSERT_TRUE(select(make_time(year, month, 15)));
        tap(calendar, platform::month_calendar_day_rect(calendar, row, column));
        SYSTEMTIME picked = selected();
        // ISO dates of four-digit years sort as text in date order. The one cell caught here is 31
        // December 1752, in front of Monday 1 January 1753, and tapping it must leave the 15th
        // selected.
        if (expected < "1753-01-01") { // before the first day: not picked
            EXPECT_EQ(ymd(picked), "1753-01-15");
            continue;
        }
        EXPECT_EQ(ymd(picked), expected);
        EXPECT_EQ(picked.wDayOfWeek, weekday);
    }
    // Without Python's output the loop never runs and nothing would be compared. Ten months of at
    // least 28 days make 280 cells the least that counts as an answer.
    EXPECT_GE(cells, int(months.size()) * 28) << "python3 gave the months";
}

TEST_F(DateControls, CalendarArrowsTurnTheMonthAndKeepTheSelection)
{
    ASSERT_TRUE(select(make_time(2008, 3, 15)));
    // The selection does not tell which month is on show, so the turn is proved by the next tap:
    // row 0, column 2 is 1 April only if April is showing.
    tap(calendar, platform::month_calendar_arrow_rect(calendar, true));
    EXPECT_EQ(ymd(selected()), "2008-03-15");
    tap(calendar, platform::month_calendar_day_rect(calendar, 0, 2)); // 1 April 2008 was a Tuesday
    EXPECT_EQ(ymd(selected()), "2008-04-01");
    // Two steps back from April pass March and reach February.
    tap(calendar, platform::month_calendar_arrow_rect(calendar, false));
    tap(calendar, platform::month_calendar_arrow_rect(calendar, false));
    tap(calendar, platform::month_calendar_day_rect(calendar, 0, 5)); // 1 February 2008, a Friday
    EXPECT_EQ(ymd(selected()), "2008-02-01");
    ASSERT_TRUE(select(make_time(1753, 1, 10)));
    // January 1753 is the first month, so this arrow must do nothing; the tap that follows finds 1
    // January where January has it.
    tap(calendar, platform::month_calendar_arrow_rect(calendar, false));
    tap(calendar, platform::month_calendar_day_rect(calendar, 0, 1)); // 1 January 1753, a Monday
    EXPECT_EQ(ymd(selected()), "1753-01-01") << "no month before the first";
    tap(calendar, platform::month_calendar_day_rect(calendar, 0, 0));
    EXPECT_EQ(ymd(selected()), "1753-01-01") << "the day before the first is not picked";
}

TEST_F(DateControls, CalendarKeysMoveTheSelection)
{
    struct Case {
        SYSTEMTIME start;
        std::string keys;
        const char* expected;
    };
    // Page keys keep the day number and cut it to the month's length: 31 March goes back to 29
    // February 2008. A move that would leave the range is dropped whole, not cut to the limit: a
    // week after 28 December 9999 is out of range, so the 28th stays.
    const Case cases[] = {
        { make_time(2008, 3, 1), "L", "2008-02-29" },
        { make_time(2008, 3, 31), "R", "2008-04-01" },
        { make_time(2008, 3, 5), "U", "2008-02-27" },
        { make_time(2008, 3, 5), "D", "2008-03-12" },
        { make_time(2008, 3, 31), "<", "2008-02-29" },
        { make_time(2008, 1, 31), ">", "2008-02-29" },
        { make_time(2007, 12, 31), "R", "2008-01-01" },
        { make_time(1900, 2, 28), "R", "1900-03-01" },
        { make_time(2000, 2, 28), "R", "2000-02-29" },
        { make_time(1753, 1, 1), "L", "1753-01-01" }, // the first day stays
        { make_time(1753, 1, 20), "<", "1753-01-20" },
        { make_time(9999, 12, 31), "R", "9999-12-31" }, // so does the last
        { make_time(9999, 12, 28), "D", "9999-12-28" },
        { make_time(9999, 12, 15), ">", "9999-12-15" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ymd(c.start) + " " + c.keys);
        ASSERT_TRUE(select(c.start));
        press(calendar, c.keys);
        EXPECT_EQ(ymd(selected()), c.expected);
    }
}

TEST_F(DateControls, BothRefuseInvalidTimesAndYearsOutside1753To9999)
{
    // A valid value goes in first, so that each refusal can be shown to leave the old one
    // untouched.
    const SYSTEMTIME kept = make_time(2008, 3, 5, 14, 7, 9);
    ASSERT_TRUE(select(kept));
    ASSERT_TRUE(set_value(date, kept));
    // Each entry breaks one rule, mostly by a single step: hour 24, minute 60, second 60,
    // millisecond 1000, month 0 or 13, and 29 February in 1900, which was no leap year.
    const SYSTEMTIME refused[] = { make_time(2008, 2, 30), make_time(1900, 2, 29), make_time(1752, 12, 31),
        make_time(10000, 1, 1), make_time(2008, 0, 1), make_time(2008, 13, 1), make_time(2008, 1, 0),
        make_time(2008, 1, 1, 24), make_time(2008, 1, 1, 0, 60), make_time(2008, 1, 1, 0, 0, 60),
        make_time(2008, 1, 1, 0, 0, 0, 1000) };
    for (const SYSTEMTIME& t : refused) {
        SCOPED_TRACE(ymd(t) + " " + std::to_string(t.wHour) + ":" + std::to_string(t.wMinute) + ":"
            + std::to_string(t.wSecond) + "." + std::to_string(t.wMilliseconds));
        EXPECT_FALSE(select(t));
        EXPECT_FALSE(set_value(date, t));
        EXPECT_EQ(ymd(selected()), "2008-03-05");
        EXPECT_EQ(text_of(date), "3/5/08");
    }
    SYSTEMTIME none = make_time(2009, 1, 1);
    EXPECT_FALSE(SendMessageW(date, DTM_SETSYSTEMTIME, GDT_NONE, reinterpret_cast<LPARAM>(&none)))
        << "no empty value without DTS_SHOWNONE";
    // The limits themselves are accepted, down to the last millisecond of 9999, which pins the
    // range from inside as the refusals do from outside.
    for (const SYSTEMTIME& t :
        { make_time(1753, 1, 1), make_time(9999, 12, 31, 23, 59, 59, 999), make_time(2000, 2, 29) }) {
        EXPECT_TRUE(select(t));
        EXPECT_TRUE(set_value(date, t));
    }
}

TEST_F(DateControls, BothStartAtTheLocalTime)
{
    SYSTEMTIME before, after;
    // The clock is read before and after both controls are created, so their starting values must
    // lie between the two readings however slow the machine is.
    GetLocalTime(&before);
    HWND fresh = CreateWindowExW(0, DATETIMEPICK_CLASSW, u"", WS_CHILD | DTS_TIMEFORMAT, 0, 0, 100, 20, form,
        nullptr, nullptr, nullptr);
    HWND month
        = CreateWindowExW(0, MONTHCAL_CLASSW, u"", WS_CHILD, 0, 0, 0, 0, form, nullptr, nullptr, nullptr);
    GetLocalTime(&after);
    SYSTEMTIME shown = value(fresh);
    // An ordering key, not a true count of seconds. Month times 32 plus day runs from 33 to 415,
    // so 31 December gives 415 and the next 1 January 400 + 33 = 433, still later. The sum needs
    // 64 bits: a year's part alone is about 70 thousand million.
    auto seconds = [](const SYSTEMTIME& t) {
        return ((int64_t(t.wYear) * 400 + t.wMonth * 32 + t.wDay) * 24 + t.wHour) * 3600 + t.wMinute * 60
            + t.wSecond;
    };
    EXPECT_LE(seconds(before), seconds(shown));
    EXPECT_LE(seconds(shown), seconds(after));
    SYSTEMTIME today {};
    SendMessageW(month, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&today));
    // Midnight may pass between the two clock readings, so either day will do.
    EXPECT_TRUE(ymd(today) == ymd(before) || ymd(today) == ymd(after));
}

TEST_F(DateControls, ValuesRoundTripAndShowAsGnuDatePrintsThem)
{
    // The times take in both limits and the places where a 12-hour clock goes wrong: noon, half
    // past midnight, the last second before noon and one in the afternoon.
    const SYSTEMTIME cases[] = { make_time(2008, 3, 5, 14, 7, 9), make_time(1753, 1, 1, 0, 0, 0),
        make_time(9999, 12, 31, 23, 59, 59, 999), make_time(2000, 2, 29, 12, 0, 0),
        make_time(1999, 12, 31, 0, 30, 5), make_time(2026, 12, 26, 11, 59, 59),
        make_time(1900, 3, 1, 13, 1, 1), make_time(2100, 10, 10, 9, 5, 0) };
    for (const SYSTEMTIME& t : cases) {
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay,
            t.wHour, t.wMinute, t.wSecond);
        SCOPED_TRACE(stamp);
        // The C locale fixes AM and PM, and UTC has no hours skipped by summer time. The dashes
        // drop the padding, so 2008-03-05 14:07:09 prints as "3/5/08 2:07:09 PM 3", the last 3
        // being Wednesday.
        std::istringstream printed(
            run(std::string("LC_ALL=C TZ=UTC date -d '") + stamp + "' '+%-m/%-d/%y %-I:%M:%S %p %w'"));
        std::string short_date, clock, half;
        // With no output at all this stays -1, which matches no weekday, so a missing answer
        // cannot pass.
        int weekday = -1;
        printed >> short_date >> clock >> half >> weekday;
        ASSERT_TRUE(set_value(date, t));
        ASSERT_TRUE(set_value(time, t));
        // Each picker shows half of the value but must keep all of it: the date picker holds the
        // time and the time picker the date, both to the millisecond.
        for (HWND picker : { date, time }) {
            SYSTEMTIME back = value(picker);
            EXPECT_EQ(ymd(back), ymd(t));
            EXPECT_EQ(back.wHour, t.wHour);
            EXPECT_EQ(back.wMinute, t.wMinute);
            EXPECT_EQ(back.wSecond, t.wSecond);
            EXPECT_EQ(back.wMilliseconds, t.wMilliseconds);
            EXPECT_EQ(back.wDayOfWeek, weekday);
        }
        EXPECT_EQ(text_of(date), short_date);
        EXPECT_EQ(text_of(time), clock + " " + half);
        ASSERT_TRUE(select(t));
        EXPECT_EQ(selected().wDayOfWeek, weekday);
    }
}

TEST_F(DateControls, PickerKeysChangeMoveAndTypeFields)
{
    struct Case {
        bool time;
        SYSTEMTIME start;
        std::string keys;
        const char* shown;
    };
    const SYSTEMTIME march = make_time(2008, 3, 5, 14, 7, 9);
    // Going round never carries: three Downs from March reach December of the same year, and
    // minute 59 goes to 0 with the hour still 2. A typed digit moves on once no second digit could
    // fit: in "R75" no minute starts with 7, so 7 is the minute and 5 the second. Typing 09 at 2
    // PM keeps the half and gives 9 PM.
    const Case cases[] = {
        { false, march, "U", "4/5/08" },
        { false, march, "DDD", "12/5/08" }, // months go round
        { false, march, "RU", "3/6/08" },
        { false, march, "RRU", "3/5/09" },
        { false, march, "RRRRU", "3/5/09" }, // Right stops at the last field
        { false, march, "LU", "4/5/08" }, // and Left at the first
        { false, make_time(2008, 1, 31), "U", "2/29/08" }, // the day keeps within the month
        { false, make_time(2008, 2, 29), "RRU", "2/28/09" },
        { false, make_time(2008, 3, 31), "RU", "3/1/08" },
        { false, march, "12", "12/5/08" }, // two digits fill the month, then the day is typed
        { false, march, "1231", "12/31/08" },
        { false, march, "4 7", "4/7/08" }, // a digit that can take no other moves on
        { false, march, "0 9", "9/5/08" },
        { false, march, "RR99", "3/5/99" }, // the year within its century
        { false, make_time(1753, 6, 1), "RR49", "6/1/53" }, // 1749 is refused
        { false, make_time(9999, 6, 1), "RRU", "6/1/99" },
        { true, march, "U", "3:07:09 PM" },
        { true, march, "RD", "2:06:09 PM" },
        { true, make_time(2008, 3, 5, 14, 59, 9), "RU", "2:00:09 PM" }, // minutes go round alone
        { true, march, "RRRU", "2:07:09 AM" },
        { true, march, "RRRa", "2:07:09 AM" },
        { true, make_time(2008, 3, 5, 2, 7, 9), "RRRp", "2:07:09 PM" },
        { true, make_time(2008, 3, 5, 11, 0, 0), "U", "12:00:00 AM" }, // hours go round within the half
        { true, make_time(2008, 3, 5, 0, 0, 0), "U", "1:00:00 AM" },
        { true, march, "09", "9:07:09 PM" },
        { true, march, "1245", "12:45:09 PM" },
        { true, march, "R7", "2:07:09 PM" }, // a lone 7 is 07
        { true, march, "R75", "2:07:05 PM" }, // then the seconds
        { true, march, "RR5", "2:07:05 PM" },
    };
    for (const Case& c : cases) {
        HWND picker = c.time ? time : date;
        SCOPED_TRACE(std::string(c.time ? "time " : "date ") + ymd(c.start) + " " + c.keys);
        ASSERT_TRUE(set_value(picker, c.start));
        // The field chosen in the case before may still be current. Three Lefts reach the first of
        // the time picker's four fields from anywhere, and any to spare stop there.
        SendMessageW(picker, WM_KEYDOWN, VK_LEFT, 0); // the first field
        SendMessageW(picker, WM_KEYDOWN, VK_LEFT, 0);
        SendMessageW(picker, WM_KEYDOWN, VK_LEFT, 0);
        press(picker, c.keys);
        EXPECT_EQ(text_of(picker), c.shown);
    }
}

TEST_F(DateControls, PickerTapsPickFieldsAndTheArrowsChangeThem)
{
    ASSERT_TRUE(set_value(time, make_time(2008, 3, 5, 14, 7, 9)));
    tap(time, platform::date_picker_field_rect(time, 1));
    // A tap on a field also takes the keyboard focus, as typing into it needs.
    EXPECT_EQ(GetFocus(), time);
    // The arrows act on the field tapped last and leave it chosen: minute 7 goes up to 8, then two
    // taps down bring it to 6.
    tap(time, platform::date_picker_button_rect(time, 0));
    EXPECT_EQ(text_of(time), "2:08:09 PM");
    tap(time, platform::date_picker_button_rect(time, 1));
    tap(time, platform::date_picker_button_rect(time, 1));
    EXPECT_EQ(text_of(time), "2:06:09 PM");
    // Field 3 is the half of the day, where a step up turns PM into AM and leaves the digits
    // alone.
    tap(time, platform::date_picker_field_rect(time, 3));
    tap(time, platform::date_picker_button_rect(time, 0));
    EXPECT_EQ(text_of(time), "2:06:09 AM");

    ASSERT_TRUE(set_value(date, make_time(2008, 3, 5)));
    tap(date, platform::date_picker_field_rect(date, 1));
    press(date, "U");
    EXPECT_EQ(text_of(date), "3/6/08");
    tap(date, platform::date_picker_field_rect(date, 2));
    press(date, "D");
    EXPECT_EQ(text_of(date), "3/6/07");
}

TEST_F(DateControls, DatePickerButtonOpensACalendarInItsColours)
{
    ASSERT_TRUE(set_value(date, make_time(2008, 3, 5, 14, 7, 9)));
    // Setting a colour returns the one it replaces, so the first call on each part shows the
    // default: dark blue behind the title, white behind the month.
    EXPECT_EQ(SendMessageW(date, DTM_SETMCCOLOR, MCSC_TITLEBK, RGB(0, 128, 0)), LRESULT(RGB(0, 0, 128)));
    EXPECT_EQ(SendMessageW(date, DTM_SETMCCOLOR, MCSC_MONTHBK, RGB(1, 2, 3)), LRESULT(RGB(255, 255, 255)));
    // Index 6 lies just past the last MCSC_ part and gets -1 in place of a colour.
    EXPECT_EQ(SendMessageW(date, DTM_SETMCCOLOR, 6, 0), -1);
    EXPECT_EQ(SendMessageW(date, DTM_GETMCCOLOR, MCSC_TITLEBK, 0), LRESULT(RGB(0, 128, 0)));
    tap(date, platform::date_picker_button_rect(date, 0));
    HWND popup = platform::date_picker_popup(date);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(IsWindowVisible(popup));
    // The colours were set while no calendar was open, so the picker has to store them and hand
    // them to the pop-up it creates.
    EXPECT_EQ(SendMessageW(popup, MCM_GETCOLOR, MCSC_TITLEBK, 0), LRESULT(RGB(0, 128, 0)));
    EXPECT_EQ(SendMessageW(popup, MCM_GETCOLOR, MCSC_MONTHBK, 0), LRESULT(RGB(1, 2, 3)));
    SYSTEMTIME shown {};
    SendMessageW(popup, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&shown));
    EXPECT_EQ(ymd(shown), "2008-03-05");
    RECT picker_rect, popup_rect;
    GetWindowRect(date, &picker_rect);
    GetWindowRect(popup, &popup_rect);
    EXPECT_EQ(popup_rect.left, picker_rect.left);
    // The pop-up touches the picker along one edge, either hanging below it or standing above it.
    EXPECT_TRUE(popup_rect.top == picker_rect.bottom || popup_rect.bottom == picker_rect.top);

    // Keys go to the pop-up while it is open; Escape closes it and keeps the date.
    press(date, "R");
    // The key was sent to the picker, yet it is the pop-up's selection that moves, while the
    // picker's own date waits for a choice.
    SendMessageW(popup, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&shown));
    EXPECT_EQ(ymd(shown), "2008-03-06");
    press(date, "X");
    EXPECT_EQ(platform::date_picker_popup(date), nullptr);
    // Closing destroys the window rather than hiding it.
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_EQ(text_of(date), "3/5/08");

    // A tapped day is the date, the time kept; Return picks the selected day.
    tap(date, platform::date_picker_button_rect(date, 0));
    popup = platform::date_picker_popup(date);
    ASSERT_NE(popup, nullptr);
    // 1 March 2008 is a Saturday, the last column of row 0. Row 1 therefore starts at the 2nd and
    // row 5 at the 30th, which puts the 31st in column 1.
    tap(popup, platform::month_calendar_day_rect(popup, 5, 1)); // 31 March 2008
    EXPECT_EQ(platform::date_picker_popup(date), nullptr);
    EXPECT_EQ(text_of(date), "3/31/08");
    // The calendar supplies the day alone; the hour set at the start of the test has to survive
    // the choice.
    EXPECT_EQ(value(date).wHour, 14);
    tap(date, platform::date_picker_button_rect(date, 0));
    ASSERT_NE(platform::date_picker_popup(date), nullptr);
    press(date, ">");
    SendMessageW(platform::date_picker_popup(date), MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&shown));
    // A month on from 31 March is cut to the 30 days of April.
    EXPECT_EQ(ymd(shown), "2008-04-30");
    press(date, "E");
    EXPECT_EQ(text_of(date), "4/30/08");
    EXPECT_EQ(platform::date_picker_popup(date), nullptr);
}

TEST_F(DateControls, CalendarColoursAreReturnedAndPainted)
{
    EXPECT_EQ(SendMessageW(calendar, MCM_SETCOLOR, MCSC_TITLEBK, RGB(0, 128, 0)), LRESULT(RGB(0, 0, 128)));
    EXPECT_EQ(
        SendMessageW(calendar, MCM_SETCOLOR, MCSC_MONTHBK, RGB(200, 200, 0)), LRESULT(RGB(255, 255, 255)));
    EXPECT_EQ(SendMessageW(calendar, MCM_GETCOLOR, MCSC_TITLEBK, 0), LRESULT(RGB(0, 128, 0)));
    EXPECT_EQ(SendMessageW(calendar, MCM_SETCOLOR, 6, 0), -1);
    // With March 2008 on show the last cell is 5 April, well away from the selected day, so its
    // corner shows the plain month background.
    ASSERT_TRUE(select(make_time(2008, 3, 5)));
    // Paints at once, since the pixels are read straight from the window below.
    UpdateWindow(calendar);
    HDC dc = GetDC(calendar);
    const RECT arrow = platform::month_calendar_arrow_rect(calendar, false);
    const RECT corner = platform::month_calendar_day_rect(calendar, 5, 6);
    // One pixel inside the arrow's corner is clear of the arrow itself and shows the title colour
    // behind it.
    EXPECT_EQ(GetPixel(dc, arrow.left + 1, arrow.top + 1), RGB(0, 128, 0)) << "the title";
    EXPECT_EQ(GetPixel(dc, corner.left, corner.top), RGB(200, 200, 0)) << "the month";
    RECT min {};
    SendMessageW(calendar, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&min));
    // Row 5, column 6 is the last cell of the grid, so if it ends within the minimum size the
    // other days do as well.
    EXPECT_LE(corner.right, min.right) << "the month fits its minimum size";
    EXPECT_LE(corner.bottom, min.bottom);
    ReleaseDC(calendar, dc);
}

// The look scales with the screen: at 192 dpi every length is twice what it is at 96 dpi.
TEST(DateControlsDensity, SizesDoubleAt192Dpi)
{
    // The screen is chosen through the environment of a separate program, so each size is measured
    // in a fresh process that prints five numbers.
    auto sizes = [](const char* screen) {
        std::istringstream printed(run(std::string("WAVORIUM_SCREEN=") + screen + " '" + WAVORIUM_TEST_PEERS
            + "/platform_date_controls_peer'"));
        // Numbers that were never printed stay at -1 when the output is empty, which the check on
        // the first length catches before the comparisons.
        std::vector<long> values(5, -1);
        for (long& v : values)
            printed >> v;
        return values;
    };
    const std::vector<long> low = sizes("240x320"), high = sizes("480x640");
    ASSERT_GT(low[0], 0) << "the peer printed its sizes";
    // The first four lengths must double exactly. The fifth measures text, which need not scale to
    // the pixel, so it is compared apart with a margin of 3.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(high[i], 2 * low[i]) << "length " << i;
    EXPECT_LE(low[2], low[0]) << "the last day lies within the minimum size";
    EXPECT_LE(low[3], low[1]);
    EXPECT_NEAR(double(high[4]), 2.0 * double(low[4]), 3.0) << "text in a font twice as tall";
}

} // namespace
