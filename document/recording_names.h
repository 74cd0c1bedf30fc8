// Names of new recordings and the short texts of sizes, durations and dates that views show.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/date_time.h"

// The path's extension without the dot, in lower case.
std::u16string get_extension(const std::u16string& path);
// True for the extensions wav, mp3, ogg and wma, in any letter case.
bool is_sound_file(const std::u16string& path);
// The companion bookmark file: the path + ".bm".
std::u16string bookmark_file_name(const std::u16string& path);

// "7" -> "07", "2008" -> "08", "12" -> "12".
std::u16string two_digits(int32_t value);
// "hh:mm:ss" of the whole seconds; the hours show their last two digits.
std::u16string duration_text(double seconds);
// "hh:mm,  MM/DD/YY".
std::u16string datetime_text(const DateTime& time);
// "", "512B", "1023K", "1,5M".
std::u16string size_to_text(int32_t bytes);
// Every occurrence of the (non-empty) pattern replaced, searching on after each replacement.
std::u16string replace_all(
    const std::u16string& text, const std::u16string& pattern, const std::u16string& replacement);

// prefix + the first n of 1..9999 for which folder\prefix + n + "." + extension does not exist;
// empty when all of them exist.
std::u16string unique_name(
    const std::u16string& folder, const std::u16string& prefix, const std::u16string& extension);
// The full path of that free name; empty when there is none.
std::u16string unique_file_name(
    const std::u16string& folder, const std::u16string& prefix, const std::u16string& extension);
// folder/[prefix ]DD mon YY hh-mm-ss.extension from the present local time. When that file exists
// already, "_" and the first free counter 1..9999 go before the extension; empty when none is free.
std::u16string recording_file_name(
    const std::u16string& folder, const std::u16string& prefix, const std::u16string& extension);
// The same for a given time.
std::u16string recording_file_name_at(const std::u16string& folder, const std::u16string& prefix,
    const std::u16string& extension, const DateTime& time);
