// Fuzz target: number parsing, line splitting, date-time text and the 8-bit conversions over
// arbitrary UTF-16 text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/date_time.h"
#include "foundation/text.h"

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The end itself counts as inside, because a scan that takes the whole text returns last.
bool inside(const char16_t* p, const char16_t* first, const char16_t* last)
{
    return p >= first && p <= last;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text(size / 2, u'\0');
    if (!text.empty())
        std::memcpy(text.data(), data, text.size() * 2);
    const char16_t* first = text.data();
    const char16_t* last = first + text.size();

    int32_t number = 0;
    // Null means no number was found; a success must take at least one unit.
    if (const char16_t* end = scan_int(first, last, number))
        check(inside(end, first, last) && end > first);
    double value = 0;
    if (const char16_t* end = scan_double(first, last, value))
        check(inside(end, first, last) && end > first);

    // Walk the text as numbers, then as lines, to the end.
    for (const char16_t* p = first; p != last;) {
        // Each number starts where the previous one ended, and the progress check below is what
        // guarantees that the loop finishes.
        const char16_t* end = read_double(value, p, last);
        if (!end)
            break;
        check(inside(end, p, last) && end > p);
        p = end;
    }
    std::u16string line;
    std::size_t total = 0;
    for (const char16_t* p = first; p != last;) {
        // Unlike the number walk there is no null exit: read_line must advance even over an empty
        // line.
        const char16_t* end = read_line(line, p, last);
        check(inside(end, p, last) && end > p);
        total += line.size();
        p = end;
    }
    // Line breaks may be left out of the lines, but no unit may be counted twice.
    check(total <= text.size());

    DateTime time;
    if (const char16_t* end = time.parse(first, last)) {
        // Only the bounds are checked here, so a parse that stops at first would pass.
        check(inside(end, first, last));
        time.format();
    }
    // Converting a double outside the range of uint32_t is undefined, so such values become 0. NaN
    // fails both comparisons and becomes 0 as well.
    const uint32_t high_half = (value >= 0.0 && value < 4294967296.0) ? static_cast<uint32_t>(value) : 0u;
    DateTime::from_halves(static_cast<uint32_t>(number), high_half).format();

    std::string narrow;
    // The conversion may refuse the text; when it succeeds it must give one byte for each unit.
    if (wide_to_narrow(first, text.size(), narrow)) {
        check(narrow.size() == text.size());
        std::u16string wide;
        narrow_to_wide(narrow.data(), narrow.size(), wide);
    }
    std::u16string from_bytes;
    narrow_to_wide(reinterpret_cast<const char*>(data), size, from_bytes);
    std::string back;
    // Any byte string must survive widening and narrowing unchanged, zero bytes included, hence
    // the explicit sizes.
    check(convert_to_narrow(from_bytes, back)
        && back == std::string(reinterpret_cast<const char*>(data), size));

    DoubleText formatted;
    format_double(value, formatted);
    // The strict comparison leaves at least one byte of the buffer beyond the text.
    check(formatted.length < sizeof(formatted.text));
    // Kept until last, because first and last point into the storage of text, which a change could
    // move.
    to_lower(text);
    pad_two_digits(text);
    return 0;
}
