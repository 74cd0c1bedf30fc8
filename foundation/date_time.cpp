// DateTime: conversions between file time, system time and fields, comparison and text form.
#include "foundation/date_time.h"

#include "foundation/text.h"
#include "win/kernel.h"

namespace {

// Holds a time as one count of 100-nanosecond units and converts it to calendar fields and back
// through the platform's system-time calls. Building runs from fields to system time to file time
// to the 64-bit value, and to_fields() goes the other way. Seconds bypass the system time, which
// stops at milliseconds: they are added to the value, or taken from it, directly. Changing the
// time of day, formatting and parsing all work on the fields.
constexpr uint64_t units_per_second = 10000000;
constexpr uint64_t units_per_minute = 60 * units_per_second;

// The system time stores its fields in 16-bit words; without this test a month of 65537 would be
// cut to 1 and pass as January.
bool fits_word(int32_t value)
{
    return value >= 0 && value <= 0xFFFF;
}

} // namespace

DateTime DateTime::now()
{
    SYSTEMTIME local {};
    GetLocalTime(&local);
    return from_systemtime(local);
}

DateTime DateTime::from_halves(uint32_t low, uint32_t high)
{
    // Widened before the shift, which would otherwise be too far for 32 bits: high 1 and low 5
    // give 4294967301.
    return DateTime((static_cast<uint64_t>(high) << 32) | low);
}

DateTime DateTime::from_filetime(const FILETIME& file_time)
{
    return from_halves(file_time.dwLowDateTime, file_time.dwHighDateTime);
}

DateTime DateTime::from_systemtime(const SYSTEMTIME& system_time)
{
    FILETIME file_time {};
    if (!SystemTimeToFileTime(&system_time, &file_time))
        return DateTime();
    return from_filetime(file_time);
}

DateTime DateTime::from_fields(const DateTimeFields& fields)
{
    DateTime result;
    if (fits_word(fields.year) && fits_word(fields.month) && fits_word(fields.day) && fits_word(fields.hour)
        && fits_word(fields.minute)) {
        // Second and milliseconds stay 0 here, because the whole second is added below and would
        // otherwise count twice.
        SYSTEMTIME system_time {};
        system_time.wYear = static_cast<WORD>(fields.year);
        system_time.wMonth = static_cast<WORD>(fields.month);
        system_time.wDay = static_cast<WORD>(fields.day);
        system_time.wHour = static_cast<WORD>(fields.hour);
        system_time.wMinute = static_cast<WORD>(fields.minute);
        result = from_systemtime(system_time);
    }
    // Whole 100-nanosecond units, truncated toward zero; a second out of any sensible range
    // (or NaN) adds nothing rather than an undefined amount.
    double units = fields.second * static_cast<double>(units_per_second);
    // The signed step lets negative seconds move the value back: -1.5 takes off 15000000 units.
    // Seconds of 60 or more carry over, so 75.0 lands 15 seconds into the next minute.
    if (units > -9.0e18 && units < 9.0e18)
        result.m_value += static_cast<uint64_t>(static_cast<int64_t>(units));
    return result;
}

SYSTEMTIME DateTime::to_systemtime() const
{
    FILETIME file_time { low(), high() };
    SYSTEMTIME system_time {};
    if (!FileTimeToSystemTime(&file_time, &system_time))
        return SYSTEMTIME {};
    return system_time;
}

DateTimeFields DateTime::to_fields() const
{
    SYSTEMTIME system_time = to_systemtime();
    DateTimeFields fields;
    fields.year = system_time.wYear;
    fields.month = system_time.wMonth;
    fields.day = system_time.wDay;
    fields.hour = system_time.wHour;
    fields.minute = system_time.wMinute;
    // The count starts on a full minute, so the remainder is the second with its full fraction:
    // 95000000 units give 9.5. It is computed even when the platform refuses the value and the
    // other fields are 0.
    fields.second = static_cast<double>(m_value % units_per_minute) / static_cast<double>(units_per_second);
    return fields;
}

// Rebuilds the value from its fields, so the date is kept only if the platform accepts the new
// time; hour 24 leaves the seconds alone.
void DateTime::set_time_of_day(int32_t hour, int32_t minute, double second)
{
    DateTimeFields fields = to_fields();
    fields.hour = hour;
    fields.minute = minute;
    fields.second = second;
    *this = from_fields(fields);
}

int DateTime::compare_to(const DateTime& other) const
{
    // The sign gives the right order as long as the two values are less than 2^63 units apart.
    auto difference = static_cast<int64_t>(m_value - other.m_value);
    if (difference < 0)
        return -1;
    return difference > 0 ? 1 : 0;
}

std::string DateTime::format() const
{
    DateTimeFields fields = to_fields();
    std::string text;
    append_int_to_string(text, fields.year);
    // Tens and ones are written separately to keep two digits: 7 becomes "07".
    for (int32_t field : { fields.month, fields.day, fields.hour, fields.minute }) {
        text.push_back(' ');
        append_int_to_string(text, field / 10);
        append_int_to_string(text, field % 10);
    }
    text.push_back(' ');
    if (fields.second < 10.0)
        text.push_back('0');
    append_double_to_string(text, fields.second);
    return text;
}

const char16_t* DateTime::parse(const char16_t* first, const char16_t* last)
{
    DateTimeFields fields;
    // The list order is the order in the text. Ranges are not checked here: month 13 reads well,
    // and from_fields() then yields only the seconds.
    for (int32_t* field : { &fields.year, &fields.month, &fields.day, &fields.hour, &fields.minute }) {
        first = read_int(*field, first, last);
        if (!first)
            return nullptr;
    }
    first = read_double(fields.second, first, last);
    if (!first)
        return nullptr;
    *this = from_fields(fields);
    return first;
}
