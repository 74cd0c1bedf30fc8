// Text conversions through the 8-bit code page, append operators, number formatting and parsing.
#include "foundation/text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Windows-1252 at 0x80-0x9F; its five unassigned bytes keep their own value, so that every byte
// survives the way to a wide text and back. 0xA0-0xFF are the same units.
constexpr char16_t cp1252_high[32] = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

// Every byte has exactly one unit: 0x80 becomes 0x20AC through the table, 0xE9 stays 0x00E9.
char16_t widen(char byte)
{
    // char may be signed; without the cast, bytes from 0x80 up could turn negative and miss the
    // table range.
    auto value = static_cast<unsigned char>(byte);
    if (value >= 0x80 && value < 0xA0)
        return cp1252_high[value - 0x80];
    return value;
}

// The one byte of a unit, or -1 when the code page has none.
int narrow_unit(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return unit;
    // Searches the table backwards: 0x20AC sits at index 0 and gives 0x80. Units 0x80-0x9F succeed
    // only where the table holds them, so 0x0081 gives 0x81 but 0x0080 gives -1.
    for (int i = 0; i < 32; ++i) {
        if (cp1252_high[i] == unit)
            return 0x80 + i;
    }
    return -1;
}

// A letter and a combining mark that the code page holds as one precomposed character.
struct Composite {
    char16_t base;
    char16_t mark;
    unsigned char byte;
};

constexpr Composite composites[] = { { 0x0041, 0x0300, 0xC0 }, { 0x0041, 0x0301, 0xC1 },
    { 0x0041, 0x0302, 0xC2 }, { 0x0041, 0x0303, 0xC3 }, { 0x0041, 0x0308, 0xC4 }, { 0x0041, 0x030A, 0xC5 },
    { 0x0043, 0x0327, 0xC7 }, { 0x0045, 0x0300, 0xC8 }, { 0x0045, 0x0301, 0xC9 }, { 0x0045, 0x0302, 0xCA },
    { 0x0045, 0x0308, 0xCB }, { 0x0049, 0x0300, 0xCC }, { 0x0049, 0x0301, 0xCD }, { 0x0049, 0x0302, 0xCE },
    { 0x0049, 0x0308, 0xCF }, { 0x004E, 0x0303, 0xD1 }, { 0x004F, 0x0300, 0xD2 }, { 0x004F, 0x0301, 0xD3 },
    { 0x004F, 0x0302, 0xD4 }, { 0x004F, 0x0303, 0xD5 }, { 0x004F, 0x0308, 0xD6 }, { 0x0053, 0x030C, 0x8A },
    { 0x0055, 0x0300, 0xD9 }, { 0x0055, 0x0301, 0xDA }, { 0x0055, 0x0302, 0xDB }, { 0x0055, 0x0308, 0xDC },
    { 0x0059, 0x0301, 0xDD }, { 0x0059, 0x0308, 0x9F }, { 0x005A, 0x030C, 0x8E }, { 0x0061, 0x0300, 0xE0 },
    { 0x0061, 0x0301, 0xE1 }, { 0x0061, 0x0302, 0xE2 }, { 0x0061, 0x0303, 0xE3 }, { 0x0061, 0x0308, 0xE4 },
    { 0x0061, 0x030A, 0xE5 }, { 0x0063, 0x0327, 0xE7 }, { 0x0065, 0x0300, 0xE8 }, { 0x0065, 0x0301, 0xE9 },
    { 0x0065, 0x0302, 0xEA }, { 0x0065, 0x0308, 0xEB }, { 0x0069, 0x0300, 0xEC }, { 0x0069, 0x0301, 0xED },
    { 0x0069, 0x0302, 0xEE }, { 0x0069, 0x0308, 0xEF }, { 0x006E, 0x0303, 0xF1 }, { 0x006F, 0x0300, 0xF2 },
    { 0x006F, 0x0301, 0xF3 }, { 0x006F, 0x0302, 0xF4 }, { 0x006F, 0x0303, 0xF5 }, { 0x006F, 0x0308, 0xF6 },
    { 0x0073, 0x030C, 0x9A }, { 0x0075, 0x0300, 0xF9 }, { 0x0075, 0x0301, 0xFA }, { 0x0075, 0x0302, 0xFB },
    { 0x0075, 0x0308, 0xFC }, { 0x0079, 0x0301, 0xFD }, { 0x0079, 0x0308, 0xFF }, { 0x007A, 0x030C, 0x9E } };

// The range test spares the table search for ordinary neighbours, since every mark in the table
// lies within 0x0300-0x036F.
int compose(char16_t base, char16_t mark)
{
    if (mark < 0x0300 || mark > 0x036F)
        return -1;
    for (const auto& composite : composites) {
        if (composite.base == base && composite.mark == mark)
            return composite.byte;
    }
    return -1;
}

// to_chars writes no terminator, so one place is held back for it. The buffer must fit the longest
// value, "-2147483648" with 11 characters, because the result code is not examined.
template <std::size_t N, typename T> bool format_integer(T value, NumberText<N>& out)
{
    auto result = std::to_chars(out.text, out.text + N - 1, value);
    out.length = static_cast<std::size_t>(result.ptr - out.text);
    out.text[out.length] = 0;
    return true;
}

// Number texts are plain ASCII, so each character widens to the same value without the code page.
template <std::size_t N> std::u16string& append_number_text(std::u16string& target, const NumberText<N>& text)
{
    for (std::size_t i = 0; i < text.length; ++i)
        target.push_back(static_cast<char16_t>(text.text[i]));
    return target;
}

// Lowers one unit to one unit, block by block, so a text never changes its length. Units outside
// the listed blocks come back as they are.
char16_t lower_unit(char16_t unit)
{
    if (unit < 0x80)
        return (unit >= u'A' && unit <= u'Z') ? unit + 0x20 : unit;
    // 0xD7 is the multiplication sign and has no lower case; the others lie 0x20 apart, as 0xC9
    // and 0xE9 do.
    if (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7)
        return unit + 0x20;
    if (unit >= 0x0100 && unit <= 0x017F) {
        if (unit == 0x0130)
            return u'i';
        if (unit == 0x0178)
            return 0x00FF;
        // Capitals are even in most of this block but odd in these two stretches: 0x0100 becomes
        // 0x0101, whereas 0x0141 becomes 0x0142.
        bool odd_upper = (unit >= 0x0139 && unit <= 0x0148) || (unit >= 0x0179 && unit <= 0x017E);
        if (odd_upper)
            return (unit & 1) ? unit + 1 : unit;
        // Small letters without a capital partner here. 0x0138 is even and would otherwise be
        // taken for a capital and moved to 0x0139.
        if (unit == 0x0138 || unit == 0x0149 || unit == 0x017F)
            return unit;
        return (unit & 1) ? unit : unit + 1;
    }
    // 0x03A2 is an unassigned gap in the row of Greek capitals.
    if (unit >= 0x0391 && unit <= 0x03AB && unit != 0x03A2)
        return unit + 0x20;
    if (unit == 0x0386)
        return 0x03AC;
    // The accented Greek capitals need offsets of their own: 0x0388 becomes 0x03AD here, and
    // 0x038E becomes 0x03CD below.
    if (unit >= 0x0388 && unit <= 0x038A)
        return unit + 0x25;
    if (unit == 0x038C)
        return 0x03CC;
    if (unit == 0x038E || unit == 0x038F)
        return unit + 0x3F;
    if (unit >= 0x0400 && unit <= 0x040F)
        return unit + 0x50;
    if (unit >= 0x0410 && unit <= 0x042F)
        return unit + 0x20;
    // Even units are capitals in both stretches. The gap between them holds signs and combining
    // marks, and from 0x04C0 on the parity rule no longer fits.
    if ((unit >= 0x0460 && unit <= 0x0481) || (unit >= 0x048A && unit <= 0x04BF))
        return (unit & 1) ? unit : unit + 1;
    if (unit >= 0xFF21 && unit <= 0xFF3A)
        return unit + 0x20;
    return unit;
}

} // namespace

// Counts units up to the terminator, which is not included. The text must not be null, and the
// range only points into it.
WideRange wide_range(const char16_t* text)
{
    std::size_t length = 0;
    while (text[length])
        ++length;
    return { text, length };
}

NarrowRange narrow_range(const char* text)
{
    return { text, std::strlen(text) };
}

bool format_int(int32_t value, IntText& out)
{
    return format_integer(value, out);
}

bool format_long(int32_t value, LongText& out)
{
    return format_integer(value, out);
}

bool format_double(double value, DoubleText& out)
{
    // Fixed notation with six decimals, independent of the locale: 0.5 gives "0.500000".
    auto result
        = std::to_chars(out.text, out.text + sizeof(out.text) - 1, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) {
        // Cannot happen with the buffer sized for the largest double; keep the text terminated.
        out.length = 0;
        out.text[0] = 0;
        return true;
    }
    out.length = static_cast<std::size_t>(result.ptr - out.text);
    out.text[out.length] = 0;
    return true;
}

std::u16string& append_text(std::u16string& target, const char16_t* text)
{
    return target.append(text);
}

std::u16string& append_narrow_text(std::u16string& target, const char* text)
{
    for (; *text; ++text)
        target.push_back(widen(*text));
    return target;
}

std::u16string& append_int(std::u16string& target, int32_t value)
{
    IntText text;
    format_int(value, text);
    return append_number_text(target, text);
}

std::u16string& append_wstring(std::u16string& target, std::u16string text)
{
    return target.append(text);
}

std::string& append_int_to_string(std::string& target, int32_t value)
{
    IntText text;
    format_int(value, text);
    return target.append(text.text, text.length);
}

std::string& append_double_to_string(std::string& target, double value)
{
    DoubleText text;
    format_double(value, text);
    return target.append(text.text, text.length);
}

// All or nothing: if one unit has no byte in the code page, target keeps its content and the
// caller gets no sign of it.
std::string& append_text_to_string(std::string& target, const char16_t* text)
{
    auto range = wide_range(text);
    std::string narrow;
    if (wide_to_narrow(range.first(), range.length, narrow))
        target.append(narrow);
    return target;
}

std::string& append_narrow_text_to_string(std::string& target, const char* text)
{
    return target.append(text);
}

// The pair (3, -4) is appended as "3 -4".
std::string& append_pair_to_string(std::string& target, std::pair<int32_t, int32_t> pair)
{
    append_int_to_string(target, pair.first);
    target.push_back(' ');
    return append_int_to_string(target, pair.second);
}

// Replaces target, one unit per byte, zero bytes included. Every byte has a unit, so this cannot
// fail for want of a mapping.
bool narrow_to_wide(const char* bytes, std::size_t count, std::u16string& target)
{
    target.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        target[i] = widen(bytes[i]);
    return true;
}

// Works in a separate buffer and touches target only once every unit has converted, so false
// leaves the previous text in place.
bool wide_to_narrow(const char16_t* units, std::size_t count, std::string& target)
{
    if (count == 0) {
        target.clear();
        return true;
    }
    std::string buffer(count, '\0');
    std::size_t filled = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int byte = -1;
        // The pair is tried before the single unit: 0x0065 followed by 0x0301 gives 0xE9. Taken
        // singly, the letter would convert but the mark has no byte, and the whole text would
        // fail.
        if (i + 1 < count)
            byte = compose(units[i], units[i + 1]);
        if (byte >= 0) {
            // Steps over the mark, which the composed byte already covers.
            ++i;
        } else {
            byte = narrow_unit(units[i]);
            if (byte < 0)
                return false;
        }
        buffer[filled++] = static_cast<char>(byte);
    }
    target = std::move(buffer);
    return true;
}

const char* wide_from_narrow_range(std::u16string& target, const char* first, const char* last)
{
    narrow_to_wide(first, static_cast<std::size_t>(last - first), target);
    return last;
}

const char16_t* narrow_from_wide_range(std::string& target, const char16_t* first, const char16_t* last)
{
    // nullptr means that a unit had no byte; otherwise the returned end shows that the whole range
    // was consumed.
    if (!wide_to_narrow(first, static_cast<std::size_t>(last - first), target))
        return nullptr;
    return last;
}

bool convert_to_wide(const std::string& text, std::u16string& target)
{
    return narrow_to_wide(text.data(), text.size(), target);
}

bool convert_to_narrow(const std::u16string& text, std::string& target)
{
    return wide_to_narrow(text.data(), text.size(), target);
}

// A failed conversion gives an empty string, the same as an empty text. Callers that must tell
// them apart use convert_to_narrow.
std::string to_narrow(const std::u16string& text)
{
    std::string narrow;
    if (!convert_to_narrow(text, narrow))
        return {};
    return narrow;
}

const char* assign_narrow_range(std::string& target, const char* first, const char* last)
{
    target.assign(first, last);
    return last;
}

const char16_t* assign_wide_range(std::u16string& target, const char16_t* first, const char16_t* last)
{
    target.assign(first, last);
    return last;
}

// A fixed set, independent of the locale. It includes the no-break spaces 0x00A0 and 0x202F, and
// the default branch adds the run 0x2000-0x200A.
bool is_space(char16_t unit)
{
    switch (unit) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return unit >= 0x2000 && unit <= 0x200A;
    }
}

// Accepts ASCII digits only, because the scanners turn a digit into its value by subtracting u'0'.
bool is_digit(char16_t unit)
{
    return unit >= u'0' && unit <= u'9';
}

const char16_t* skip_spaces(const char16_t* first, const char16_t* last)
{
    while (first != last && is_space(*first))
        ++first;
    return first;
}

namespace {

// Skips leading spaces and a sign, which it gives back; nullptr where nothing follows them.
const char16_t* scan_sign(const char16_t* first, const char16_t* last, char16_t& sign)
{
    first = skip_spaces(first, last);
    if (first == last)
        return nullptr;
    sign = *first;
    if (sign == u'-' || sign == u'+') {
        ++first;
        if (first == last)
            return nullptr;
    }
    return first;
}

} // namespace

// Reads optional spaces, an optional sign and digits, and returns the place after the last digit,
// or nullptr without a digit. Trailing text is left to the caller: "12px" gives 12 and points at
// 'p'. After a bare "x" out holds 0, while an empty range leaves it unchanged.
const char16_t* scan_int(const char16_t* first, const char16_t* last, int32_t& out)
{
    char16_t sign = 0;
    first = scan_sign(first, last, sign);
    if (!first)
        return nullptr;
    // Unsigned arithmetic makes overflow wrap instead of being undefined: "4294967297" reads as 1.
    uint32_t value = 0;
    const char16_t* digits = first;
    while (first != last && is_digit(*first)) {
        value = value * 10u + static_cast<uint32_t>(*first - u'0');
        ++first;
    }
    // Negating while still unsigned lets "-2147483648" through, whose magnitude does not fit an
    // int32_t.
    if (sign == u'-')
        value = 0u - value;
    out = static_cast<int32_t>(value);
    return first == digits ? nullptr : first;
}

const char16_t* read_int(int32_t& out, const char16_t* first, const char16_t* last)
{
    return scan_int(first, last, out);
}

// Reads a sign, digits, an optional fraction and an optional exponent, with '.' as the decimal
// point whatever the locale. As in scan_int, the return value is the place where reading stopped.
const char16_t* scan_double(const char16_t* first, const char16_t* last, double& out)
{
    char16_t sign = 0;
    first = scan_sign(first, last, sign);
    if (!first)
        return nullptr;
    double value = 0.0;
    // Shared by the whole part and the fraction, so ".5" and "5." both count as numbers while "."
    // alone does not.
    bool any_digit = false;
    while (first != last && is_digit(*first)) {
        value = value * 10.0 + (*first - u'0');
        any_digit = true;
        ++first;
    }
    bool at_end = false;
    if (first != last && *first == u'.') {
        ++first;
        // The weight of the next decimal: "0.25" adds 2 * 0.1 and then 5 * 0.01.
        double weight = 0.1;
        while (first != last && is_digit(*first)) {
            value += (*first - u'0') * weight;
            weight *= 0.1;
            any_digit = true;
            ++first;
        }
        at_end = first == last;
    }
    if (!at_end && first != last && (*first == u'e' || *first == u'E')) {
        int32_t exponent = 0;
        // scan_int brings its own rules along, so spaces and a sign may follow the 'e'. An 'e'
        // without digits, as in "12e", rejects the whole number and leaves out unchanged.
        const char16_t* end = scan_int(first + 1, last, exponent);
        if (!end)
            return nullptr;
        value = scale_by_power_of_ten(value, exponent);
        first = end;
    }
    out = sign == u'-' ? -value : value;
    return any_digit ? first : nullptr;
}

const char16_t* read_double(double& out, const char16_t* first, const char16_t* last)
{
    return scan_double(first, last, out);
}

// A negative n divides in effect: 5 with -2 gives about 0.05. A very large n makes the power
// infinite.
double scale_by_power_of_ten(double x, int32_t n)
{
    return x * std::pow(10.0, static_cast<double>(n));
}

// Appends to target up to the break and returns the start of the next line; the break itself is
// not copied.
const char16_t* read_until_line_break(
    std::u16string& target, const char16_t* first, const char16_t* last, char16_t break1, char16_t break2)
{
    while (first != last) {
        char16_t unit = *first;
        if (unit == break1 || unit == break2) {
            ++first;
            // Two different break characters in a row count as one break, two equal ones as two.
            // "a\r\n\nb" therefore reads as "a", an empty line and "b".
            if (first != last && *first != unit && (*first == break1 || *first == break2))
                ++first;
            return first;
        }
        target.push_back(unit);
        ++first;
    }
    // A last line without a break ends here. The result equals that of a line whose break closes
    // the range, so "a" and "a\n" look alike to the caller.
    return last;
}

const char16_t* read_line(std::u16string& target, const char16_t* first, const char16_t* last)
{
    target.clear();
    // Clears first because the helper only appends; 13 and 10 are carriage return and line feed,
    // accepted in either order.
    return read_until_line_break(target, first, last, 13, 10);
}

std::u16string to_lower(const std::u16string& text)
{
    std::u16string lower(text);
    for (auto& unit : lower)
        unit = lower_unit(unit);
    return lower;
}

bool starts_with(const std::u16string& text, const std::u16string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Keeps the last two characters: "7" becomes "07" and "2024" becomes "24". An empty text stays
// empty.
std::u16string pad_two_digits(const std::u16string& number_text)
{
    if (number_text.size() == 1)
        return u"0" + number_text;
    if (number_text.size() >= 3)
        return number_text.substr(number_text.size() - 2);
    return number_text;
}

// Both bounds are allowed results. A NaN fails both comparisons and comes back unchanged.
double clamp(double x, double lower, double upper)
{
    if (x < lower)
        return lower;
    if (x > upper)
        return upper;
    return x;
}
