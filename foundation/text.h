// Wide and narrow text: conversions, append operators, number formatting and parsing, lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

// Texts are std::u16string (UTF-16 code units) throughout the system; narrow texts, which occur
// only at the edges (number texts, ID3v1 fields, 8-bit files, ZIP entry names), are std::string.
// Bytes 0x80-0xFF of narrow texts are Windows-1252 characters, the device's 8-bit code page.

// A character range made from a terminated text: the first unit and the number of units.
struct WideRange {
    const char16_t* data;
    std::size_t length;
    const char16_t* first() const { return data; }
    const char16_t* last() const { return data + length; }
};

struct NarrowRange {
    const char* data;
    std::size_t length;
    const char* first() const { return data; }
    const char* last() const { return data + length; }
};

WideRange wide_range(const char16_t* text);
NarrowRange narrow_range(const char* text);

// The text of one formatted number in a fixed buffer, terminated; length excludes the terminator.
template <std::size_t Capacity> struct NumberText {
    char text[Capacity] {};
    std::size_t length { 0 };
    const char* c_str() const { return text; }
    std::string str() const { return std::string(text, length); }
};

using IntText = NumberText<36>;
using LongText = NumberText<68>;
// "%f" of the largest double has 309 integer digits, a sign, a point and six decimals.
using DoubleText = NumberText<328>;

// "%d", "%ld" and "%f" (six decimals, no exponent) under the "C" rules, whatever the locale.
bool format_int(int32_t value, IntText& out);
bool format_long(int32_t value, LongText& out);
bool format_double(double value, DoubleText& out);

// Append operators on a wide string; each returns the string so that calls chain.
std::u16string& append_text(std::u16string& target, const char16_t* text);
std::u16string& append_narrow_text(std::u16string& target, const char* text);
std::u16string& append_int(std::u16string& target, int32_t value);
std::u16string& append_wstring(std::u16string& target, std::u16string text);

// Append operators on a narrow string.
std::string& append_int_to_string(std::string& target, int32_t value);
std::string& append_double_to_string(std::string& target, double value);
// Appends nothing when the text does not convert to the 8-bit code page.
std::string& append_text_to_string(std::string& target, const char16_t* text);
std::string& append_narrow_text_to_string(std::string& target, const char* text);
// The first number, " ", the second number.
std::string& append_pair_to_string(std::string& target, std::pair<int32_t, int32_t> pair);

// Widens count bytes, one unit per byte, through the 8-bit code page; always true.
bool narrow_to_wide(const char* bytes, std::size_t count, std::u16string& target);
// Narrows count units into exactly count bytes (zero-filled where a composed character took
// two units); false, with the target unchanged, when a character has no one-byte form.
bool wide_to_narrow(const char16_t* units, std::size_t count, std::string& target);
// The same over ranges: last on success, null on failure.
const char* wide_from_narrow_range(std::u16string& target, const char* first, const char* last);
const char16_t* narrow_from_wide_range(std::string& target, const char16_t* first, const char16_t* last);
bool convert_to_wide(const std::string& text, std::u16string& target);
bool convert_to_narrow(const std::u16string& text, std::string& target);
// The narrow form, or an empty string when the conversion fails.
std::string to_narrow(const std::u16string& text);
const char* assign_narrow_range(std::string& target, const char* first, const char* last);
const char16_t* assign_wide_range(std::u16string& target, const char16_t* first, const char16_t* last);

// Character classes: Unicode white space, and the decimal digits "0" to "9".
bool is_space(char16_t unit);
bool is_digit(char16_t unit);
const char16_t* skip_spaces(const char16_t* first, const char16_t* last);

// Parses a signed 32-bit integer (wrapping on overflow) after optional white space and sign.
// Returns the position after the last digit, or null; see the text for when out is written.
const char16_t* scan_int(const char16_t* first, const char16_t* last, int32_t& out);
const char16_t* read_int(int32_t& out, const char16_t* first, const char16_t* last);
// Parses a double: digits, an optional fraction and an optional exponent "e" or "E".
const char16_t* scan_double(const char16_t* first, const char16_t* last, double& out);
const char16_t* read_double(double& out, const char16_t* first, const char16_t* last);
double scale_by_power_of_ten(double x, int32_t n);

// Appends units up to the first break unit and returns the position after the break; a pair of
// the two different break units counts as one break.
const char16_t* read_until_line_break(
    std::u16string& target, const char16_t* first, const char16_t* last, char16_t break1, char16_t break2);
// Clears the target and reads one line ending in CR, LF, CR LF or LF CR.
const char16_t* read_line(std::u16string& target, const char16_t* first, const char16_t* last);

std::u16string to_lower(const std::u16string& text);
bool starts_with(const std::u16string& text, const std::u16string& prefix);
// "7" -> "07", "2011" -> "11"; empty and two-unit texts unchanged.
std::u16string pad_two_digits(const std::u16string& number_text);
// lower when x < lower, else upper when x > upper, else x (so NaN stays NaN).
double clamp(double x, double lower, double upper);
