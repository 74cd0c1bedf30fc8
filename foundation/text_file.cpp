// Reading a stream as UTF-16 or 8-bit text.
#include "foundation/text_file.h"

#include "foundation/text.h"

#include <vector>

// Turns what is left of a stream, capped at a maximum, into text. The raw reader sorts the bytes
// into one of two outputs by byte count and signature, and read_text uses its result to return the
// wide text as it is or widen the narrow one.
int read_text_raw(ReadStream& stream, std::string& narrow, std::u16string& wide, uint32_t maximum)
{
    uint32_t size = stream.size();
    uint32_t position = stream.position();
    uint32_t available = size > position ? size - position : 0;
    uint32_t count = available < maximum ? available : maximum;

    // An odd count cannot be whole UTF-16 units, so it stays narrow even if it begins with FF FE.
    if (count < 2 || count % 2 != 0) {
        std::string bytes(count, '\0');
        if (stream.read(bytes.data(), count) == count)
            narrow = std::move(bytes);
        return 0;
    }

    unsigned char signature[2] = { 0, 0 };
    if (stream.read(signature, 2) != 2)
        return 0;
    uint32_t rest = count - 2;
    if (signature[0] == 0xFF && signature[1] == 0xFE) {
        std::vector<unsigned char> bytes(rest);
        if (rest > 0 && stream.read(bytes.data(), rest) != rest)
            return 1;
        std::u16string text(rest / 2, u'\0');
        // The low byte comes first: 41 00 gives U+0041.
        for (uint32_t i = 0; i < rest / 2; ++i)
            text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        wide = std::move(text);
        return 1;
    }
    // The signature check has consumed two bytes, so they go back in front of the rest.
    std::string bytes(count, '\0');
    bytes[0] = static_cast<char>(signature[0]);
    bytes[1] = static_cast<char>(signature[1]);
    if (rest == 0 || stream.read(bytes.data() + 2, rest) == rest)
        narrow = std::move(bytes);
    return 0;
}

std::u16string read_text(ReadStream& stream, uint32_t maximum)
{
    std::string narrow;
    std::u16string wide;
    if (read_text_raw(stream, narrow, wide, maximum) == 1)
        return wide;
    std::u16string text;
    convert_to_wide(narrow, text);
    return text;
}
