// UTF-8 and UTF-16 conversions and the device's case folding of names.
#include "core/host_text.h"

namespace platform {

// Converts text between UTF-16 and UTF-8 and compares names without regard to case, working unit
// by unit with no shared state. Both converters put U+FFFD in place of malformed input and carry
// on, so neither reports failure, and malformed text does not survive a round trip. text_view gets
// its size from text_length, and equal_no_case folds both sides through fold_case, so a change to
// the folding also changes which names match.
std::string to_utf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each surrogate carries ten bits above the 0x10000 offset: D83D DE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600. The extra step of i then keeps the second half from
            // being read again as an unpaired one.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string from_utf8(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        char32_t c;
        size_t extra;
        if (b < 0x80) {
            c = b;
            extra = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        bool ok = true;
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (!ok) {
            out += u'\uFFFD';
            // Only the lead byte is dropped, so the byte that broke the sequence is decoded
            // afresh: C3 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        i += extra + 1;
        // Indexed by the number of continuation bytes, this rejects overlong forms: C0 80 decodes
        // to 0, below 0x80, and the whole sequence becomes a single U+FFFD.
        static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += u'\uFFFD';
        } else if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

size_t text_length(const char16_t* text)
{
    if (!text)
        return 0;
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

std::u16string_view text_view(const char16_t* text)
{
    // Null gives an empty view that still has a valid pointer. The view borrows the caller's text
    // and must not outlive it.
    return std::u16string_view(text ? text : u"", text_length(text));
}

char16_t fold_case(char16_t unit)
{
    if (unit < 0x80)
        return (unit >= u'A' && unit <= u'Z') ? char16_t(unit + 32) : unit;
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return unit;
    if ((unit >= 0xC0 && unit <= 0xDE && unit != 0xD7) || (unit >= 0x391 && unit <= 0x3AB && unit != 0x3A2) ||
        (unit >= 0x410 && unit <= 0x42F))
        return char16_t(unit + 32);
    if (unit >= 0x400 && unit <= 0x40F)
        return char16_t(unit + 80);
    if (unit >= 0x100 && unit <= 0x17F && unit != 0x130 && unit != 0x131 && unit != 0x138 && unit != 0x149 &&
        unit != 0x17F) {
        // Latin Extended-A pairs: upper at even positions up to U+0137, odd ones after U+0138.
        bool even_upper = unit < 0x138 || unit >= 0x14A;
        // Here the capitals sit at odd positions, so this range must return before the even rule
        // below: U+0139 folds to U+013A, and U+013A stays as it is.
        if (unit >= 0x139 && unit <= 0x148)
            return (unit % 2 == 1) ? char16_t(unit + 1) : unit;
        if (unit >= 0x179 && unit <= 0x17E)
            return (unit % 2 == 1) ? char16_t(unit + 1) : unit;
        if (even_upper && unit < 0x179)
            return (unit % 2 == 0) ? char16_t(unit + 1) : unit;
    }
    return unit;
}

bool equal_no_case(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold_case(a[i]) != fold_case(b[i]))
            return false;
    return true;
}

} // namespace platform
