// Conversions between the device's UTF-16 text and the host's UTF-8, for the platform's own use.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::u16string_view text);
// Invalid sequences become U+FFFD.
std::u16string from_utf8(std::string_view text);
// Length of a terminated UTF-16 text (0 for null).
size_t text_length(const char16_t* text);
std::u16string_view text_view(const char16_t* text);
// Simple case folding of one unit, as the device compares names (ASCII and Latin-1 letters,
// and the letters of the other alphabets that have a one-unit lower-case form).
char16_t fold_case(char16_t unit);
bool equal_no_case(std::u16string_view a, std::u16string_view b);

} // namespace platform
