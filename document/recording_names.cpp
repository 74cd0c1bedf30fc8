// Names of new recordings and the short texts of sizes, durations and dates.
#include "document/recording_names.h"

#include <cmath>

#include "foundation/file_info.h"
#include "foundation/path.h"
#include "foundation/text.h"

namespace {

// Builds the file names for new recordings and the short display texts, with two_digits as the
// shared formatter behind durations, dates and names. The name builders probe the disk for each
// candidate and return the first one that does not exist, or an empty string once 9999 counters
// are used up. They create nothing, so a returned name is free only as of the moment of the probe.
// These month names go into file names, so they do not vary with the system language.
const char16_t* const month_names[12]
    = { u"jan", u"feb", u"mar", u"apr", u"may", u"jun", u"jul", u"aug", u"sep", u"oct", u"nov", u"dec" };

std::u16string int_text(int32_t value)
{
    std::u16string text;
    return append_int(text, value);
}

bool exists(const std::u16string& path)
{
    return FileInfo(path).exists();
}

} // namespace

std::u16string get_extension(const std::u16string& path)
{
    return to_lower(path_extension(path));
}

bool is_sound_file(const std::u16string& path)
{
    std::u16string extension = get_extension(path);
    return extension == u"wav" || extension == u"mp3" || extension == u"ogg" || extension == u"wma";
}

std::u16string bookmark_file_name(const std::u16string& path)
{
    return path + u".bm";
}

// Keeps the last two characters of longer numbers: 2008 gives "2008", and substr(2) leaves "08".
std::u16string two_digits(int32_t value)
{
    std::u16string text = int_text(value);
    if (text.size() == 1)
        return u"0" + text;
    if (text.size() > 2)
        return text.substr(text.size() - 2);
    return text;
}

std::u16string duration_text(double seconds)
{
    // Truncated toward zero; values beyond the 32-bit range are held at its ends.
    int32_t s = 0;
    // Converting a double outside the int32_t range is undefined in C++, so both ends are tested
    // before the cast. The last test is false only for NaN, which therefore stays 0.
    if (seconds >= 2147483647.0)
        s = 2147483647;
    else if (seconds <= -2147483648.0)
        s = -2147483647 - 1;
    else if (seconds == seconds)
        s = static_cast<int32_t>(seconds);
    // 3725 seconds gives 3725 / 3600 = 1, 125 / 60 = 2 and 3725 % 60 = 5, so "01:02:05".
    return two_digits(s / 3600) + u":" + two_digits((s % 3600) / 60) + u":" + two_digits(s % 60);
}

std::u16string datetime_text(const DateTime& time)
{
    DateTimeFields f = time.to_fields();
    return two_digits(f.hour) + u":" + two_digits(f.minute) + u",  " + two_digits(f.month) + u"/"
        + two_digits(f.day) + u"/" + two_digits(f.year);
}

std::u16string size_to_text(int32_t bytes)
{
    // Zero gives an empty text rather than "0B".
    if (bytes == 0)
        return std::u16string();
    if (bytes < 1024)
        return int_text(bytes) + u"B";
    if (bytes < 1048576)
        return int_text(bytes / 1024) + u"K";
    int32_t whole = bytes / 1048576;
    // The first decimal, cut rather than rounded: 1572864 bytes has whole = 1, and 15.0 - 10.0
    // leaves 5, so "1,5M". Working in double avoids overflowing 32 bits in the multiplication by
    // 10.
    double tenths = static_cast<double>(bytes) * 10.0 / 1048576.0 - static_cast<double>(whole) * 10.0;
    return int_text(whole) + u"," + int_text(static_cast<int32_t>(tenths)) + u"M";
}

std::u16string replace_all(
    const std::u16string& text, const std::u16string& pattern, const std::u16string& replacement)
{
    // find matches an empty pattern at every position, so the loop below would not end.
    if (pattern.empty())
        return text;
    std::u16string result = text;
    std::size_t at = result.find(pattern);
    while (at != std::u16string::npos) {
        result.replace(at, pattern.size(), replacement);
        // Skipping the inserted text keeps the loop finite when the replacement contains the
        // pattern, as with "a" replaced by "aa".
        at = result.find(pattern, at + replacement.size());
    }
    return result;
}

// The extension takes part in the probe but is not in the returned name; unique_file_name adds it
// again.
std::u16string unique_name(
    const std::u16string& folder, const std::u16string& prefix, const std::u16string& extension)
{
    for (int32_t i = 1; i <= 9999; ++i) {
        std::u16string name = prefix + int_text(i);
        if (!exists(combine_path(folder, name + u"." + extension)))
            return name;
    }
    return std::u16string();
}

std::u16string unique_file_name(
    const std::u16string& folder, const std::u16string& prefix, const std::u16string& extension)
{
    std::u16string name = unique_name(folder, prefix, extension);
    if (name.empty())
        return std::u16string();
    return combine_path(folder, name + u"." + extension);
}

std::u16string recording_file_name_at(const std::u16string& folder, const std::u16string& prefix,
    const std::u16string& extension, const DateTime& time)
{
    DateTimeFields f = time.to_fields();
    std::u16string base = strip_trailing_slash(folder) + u"/";
    if (!prefix.empty())
        base += prefix + u" ";
    // A month outside 1..12 falls back to index 0, "jan", so the table is never read out of
    // bounds.
    int month = f.month >= 1 && f.month <= 12 ? f.month - 1 : 0;
    base += two_digits(f.day) + u" " + month_names[month] + u" " + two_digits(f.year) + u" ";
    // Hyphens separate the time because Windows forbids colons in file names. A whole name looks
    // like "Memo 05 mar 24 14-07-09.wav".
    base += two_digits(f.hour) + u"-" + two_digits(f.minute) + u"-"
        + two_digits(static_cast<int32_t>(f.second));
    std::u16string path = base + u"." + extension;
    if (!exists(path))
        return path;
    // Reached when the plain name is taken, for example by a second recording within the same
    // second.
    for (int32_t i = 1; i <= 9999; ++i) {
        path = base + u"_" + int_text(i) + u"." + extension;
        if (!exists(path))
            return path;
    }
    return std::u16string();
}

std::u16string recording_file_name(
    const std::u16string& folder, const std::u16string& prefix, const std::u16string& extension)
{
    return recording_file_name_at(folder, prefix, extension, DateTime::now());
}
