// DateTime: a local date and time as one 64-bit file-time value, with its fields and text form.
#pragma once

#include <cstdint>
#include <string>

#include "win/types.h"

struct DateTimeFields {
    int32_t year { 0 };
    int32_t month { 0 };
    int32_t day { 0 };
    int32_t hour { 0 };
    int32_t minute { 0 };
    // The second with its fraction.
    double second { 0.0 };
};

// 100-nanosecond units since 1 January 1601, local time; 0 is the default value.
class DateTime {
public:
    DateTime() = default;
    explicit DateTime(uint64_t value)
        : m_value(value)
    {
    }

    static DateTime now();
    static DateTime from_halves(uint32_t low, uint32_t high);
    static DateTime from_filetime(const FILETIME& file_time);
    // A record the platform refuses gives 0.
    static DateTime from_systemtime(const SYSTEMTIME& system_time);
    // Year to minute, then the seconds added in whole 100-nanosecond units; fields the platform
    // refuses give 0 plus the seconds.
    static DateTime from_fields(const DateTimeFields& fields);

    uint64_t value() const { return m_value; }
    uint32_t low() const { return static_cast<uint32_t>(m_value); }
    uint32_t high() const { return static_cast<uint32_t>(m_value >> 32); }

    // All fields zero when the platform refuses the value.
    SYSTEMTIME to_systemtime() const;
    DateTimeFields to_fields() const;
    void set_time_of_day(int32_t hour, int32_t minute, double second);
    // -1, 0 or 1.
    int compare_to(const DateTime& other) const;
    bool operator==(const DateTime& other) const = default;

    // "2008 03 05 14 07 09.500000".
    std::string format() const;
    // Reads the text form; the position after it, or null with the value unchanged.
    const char16_t* parse(const char16_t* first, const char16_t* last);

private:
    uint64_t m_value { 0 };
};
