// Conversions between the device's time records, 100-ns units since 1601 and host times.
#pragma once

#include "win/types.h"

#include <cstdint>
#include <ctime>

namespace platform {

// False for a record the device refuses (a field out of range).
bool systemtime_to_units(const SYSTEMTIME& st, uint64_t& units);
// False for a value with its top bit set.
bool units_to_systemtime(uint64_t units, SYSTEMTIME& st);

uint64_t unix_time_to_units(const struct timespec& ts);
struct timespec units_to_unix_time(uint64_t units);

} // namespace platform
