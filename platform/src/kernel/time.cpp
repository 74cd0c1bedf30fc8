// The tick count, sleeping, the clock and conversions between SYSTEMTIME and FILETIME.
#include "core/kernel_object.h"
#include "kernel/time_convert.h"
#include "win/kernel.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sched.h>

namespace platform {

namespace {

// A unit is 100 ns, the step of FILETIME, so a second has ten million of them.
constexpr int64_t units_per_second = 10000000;
constexpr int64_t units_per_day = units_per_second * 86400;
// Days from 1 January 1601 to 1 January 1970.
constexpr int64_t epoch_days_1601_to_1970 = 134774;

// Days since 1 January 1970 of a civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d)
{
    // January and February count as the end of the year before, so a leap day is the last day of
    // its counting year and shifts no later month.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of the year counted from 1 March as 0. The factor 153 / 5 follows the 31 and 30 day
    // pattern of the months: 1 January is month 10, (153 * 10 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and 1 January
    // 1970. That date gives era 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of days_from_civil, with the same years starting in March.
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes the leap days out before dividing by 365. On the last day of an era, 146096 - 100 + 4
    // - 1 = 145999 gives year 399, where a plain division would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Month 0 is March, so 0 to 9 become 3 to 12 and 10 and 11 become 1 and 2. Those two belong to
    // the next calendar year, which the next line adds.
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool is_leap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be within 1 to 12, as it indexes the table unchecked.
int days_in_month(int y, int m)
{
    static const int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

uint64_t to_units(const FILETIME& ft)
{
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME from_units(uint64_t v)
{
    return FILETIME { DWORD(v & 0xFFFFFFFFu), DWORD(v >> 32) };
}

// The host's present offset of local time from UTC, in seconds.
int64_t local_offset_seconds()
{
    ::tzset();
    time_t now = ::time(nullptr);
    struct tm local;
    if (!::localtime_r(&now, &local))
        return 0;
    return local.tm_gmtoff;
}

int64_t tick_offset()
{
    // Read once, at the first call; later changes of the variable have no effect. Base 0 accepts
    // decimal, 0x and leading-zero octal text, and a minus sign.
    static const int64_t offset = [] {
        const char* text = std::getenv("WAVORIUM_TICK_OFFSET");
        return text ? std::strtoll(text, nullptr, 0) : 0;
    }();
    return offset;
}

void unix_to_systemtime(const struct timespec& ts, int64_t offset_seconds, SYSTEMTIME& st)
{
    uint64_t units
        = uint64_t((int64_t(ts.tv_sec) + offset_seconds + epoch_days_1601_to_1970 * 86400) * units_per_second
            + ts.tv_nsec / 100);
    units_to_systemtime(units, st);
}

} // namespace

bool systemtime_to_units(const SYSTEMTIME& st, uint64_t& units)
{
    // The month is tested before days_in_month uses it. The upper year keeps the result below
    // 2^63, the range that units_to_systemtime accepts. wDayOfWeek is ignored.
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1
        || st.wDay > days_in_month(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59
        || st.wMilliseconds > 999)
        return false;
    // Never negative, as 1601 is the earliest year: 1 January 1601 gives 0 and 1 January 1970
    // gives 134774.
    int64_t days = days_from_civil(st.wYear, st.wMonth, st.wDay) + epoch_days_1601_to_1970;
    units = uint64_t(days * units_per_day
        + (int64_t(st.wHour) * 3600 + st.wMinute * 60 + st.wSecond) * units_per_second
        + int64_t(st.wMilliseconds) * 10000);
    return true;
}

bool units_to_systemtime(uint64_t units, SYSTEMTIME& st)
{
    if (units >> 63)
        return false;
    int64_t days = int64_t(units / uint64_t(units_per_day));
    int64_t rest = int64_t(units % uint64_t(units_per_day));
    int64_t y;
    unsigned m, d;
    civil_from_days(days - epoch_days_1601_to_1970, y, m, d);
    st.wYear = WORD(y);
    st.wMonth = WORD(m);
    st.wDay = WORD(d);
    // Sunday is 0. Day 0 gives 1, and 1 January 1970 gives 134775 % 7 = 4, a Thursday.
    st.wDayOfWeek = WORD((days + 1) % 7); // 1 January 1601 was a Monday
    st.wHour = WORD(rest / (3600 * units_per_second));
    st.wMinute = WORD(rest / (60 * units_per_second) % 60);
    st.wSecond = WORD(rest / units_per_second % 60);
    // What is left below a millisecond is dropped, so a round trip through SYSTEMTIME can lose up
    // to 9999 units.
    st.wMilliseconds = WORD(rest / 10000 % 1000);
    return true;
}

uint64_t unix_time_to_units(const struct timespec& ts)
{
    return uint64_t(
        (int64_t(ts.tv_sec) + epoch_days_1601_to_1970 * 86400) * units_per_second + ts.tv_nsec / 100);
}

struct timespec units_to_unix_time(uint64_t units)
{
    int64_t since_1970 = int64_t(units) - epoch_days_1601_to_1970 * 86400 * units_per_second;
    struct timespec ts;
    int64_t seconds = since_1970 / units_per_second;
    int64_t rest = since_1970 % units_per_second;
    // Division rounds toward zero, but tv_nsec must not be negative. One unit before 1970 gives 0
    // seconds and rest -1, which becomes -1 second and 999999900 ns.
    if (rest < 0) {
        rest += units_per_second;
        --seconds;
    }
    ts.tv_sec = time_t(seconds);
    ts.tv_nsec = long(rest * 100);
    return ts;
}

} // namespace platform

using namespace platform;

DWORD GetTickCount()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    int64_t ms = int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    // Keeps the low 32 bits, so the count wraps about every 49.7 days. A negative offset wraps as
    // well: 400 ms with an offset of -1000 gives 4294966696.
    return DWORD(uint64_t(ms + tick_offset()));
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        ::sched_yield();
        return;
    }
    // Never returns: pause comes back after each handled signal, hence the loop.
    if (milliseconds == INFINITE) {
        for (;;)
            ::pause();
    }
    struct timespec ts {
        time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L
    };
    // An interrupted nanosleep writes the remaining time back into ts, so the next round sleeps
    // only the rest.
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) { }
}

void GetLocalTime(LPSYSTEMTIME system_time)
{
    if (!system_time)
        return;
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    unix_to_systemtime(ts, local_offset_seconds(), *system_time);
}

void GetSystemTime(LPSYSTEMTIME system_time)
{
    if (!system_time)
        return;
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    unix_to_systemtime(ts, 0, *system_time);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, LPFILETIME file_time)
{
    uint64_t units;
    // The null tests come first, so the conversion never reads through a null pointer. units is
    // set only when it succeeds.
    if (!system_time || !file_time || !systemtime_to_units(*system_time, units)) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *file_time = from_units(units);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time)
{
    if (!file_time || !system_time || !units_to_systemtime(to_units(*file_time), *system_time)) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

// Applies the offset in force now, not the one at the given time: in a zone with summer time, a
// January time converted in July gets the July offset.
BOOL FileTimeToLocalFileTime(const FILETIME* file_time, LPFILETIME local_file_time)
{
    if (!file_time || !local_file_time) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t value = int64_t(to_units(*file_time)) + local_offset_seconds() * units_per_second;
    // Signed arithmetic shows a result before 1601: one hour after its start, with an offset of -2
    // hours, is negative and is refused instead of wrapping to a huge time. A sum past 2^63 - 1 is
    // not expected here.
    if (value < 0) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *local_file_time = from_units(uint64_t(value));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local_file_time, LPFILETIME file_time)
{
    if (!file_time || !local_file_time) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t value = int64_t(to_units(*local_file_time)) - local_offset_seconds() * units_per_second;
    if (value < 0) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *file_time = from_units(uint64_t(value));
    return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b)
{
    // Both pointers must be valid. The halves are joined first, so the high one decides before the
    // low one.
    uint64_t x = to_units(*a), y = to_units(*b);
    return x < y ? -1 : (x > y ? 1 : 0);
}
