// Tests of reading streams as UTF-16 or 8-bit text.
#include "foundation/text_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A read stream over bytes in memory.
class MemoryStream : public ReadStream {
public:
    explicit MemoryStream(std::vector<unsigned char> bytes)
        : m_bytes(std::move(bytes))
    {
    }
    // Hands out at most what is left, so a request past the end gives a short count and a further
    // one gives 0. The subtraction is unsigned, which means the position must stay at or below the
    // size.
    uint32_t read(void* buffer, uint32_t count) override
    {
        uint32_t left = static_cast<uint32_t>(m_bytes.size()) - m_position;
        uint32_t n = count < left ? count : left;
        // Returning early keeps memcpy away from the data pointer of an empty vector, which may be
        // null.
        if (n == 0)
            return 0;
        std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += n;
        return n;
    }
    int32_t skip(int32_t distance) override
    {
        m_position += distance;
        return distance;
    }
    bool is_open() const override { return true; }
    uint32_t size() override { return static_cast<uint32_t>(m_bytes.size()); }
    bool seek(uint32_t position) override
    {
        m_position = position;
        return true;
    }
    uint32_t position() override { return m_position; }

private:
    std::vector<unsigned char> m_bytes;
    uint32_t m_position { 0 };
};

struct RawCase {
    const char* name;
    std::vector<unsigned char> bytes;
    uint32_t maximum;
    int result;
    std::string narrow;
    std::u16string wide;
};

// Text counts as UTF-16 only if the bytes taken are even in number and begin with FF FE. With a
// maximum of 4, FF FE 61 00 gives "a"; with 3 the count is odd, so the signature bytes stay in the
// 8-bit text.
TEST(ReadTextRaw, DecidesByCountAndSignature)
{
    const RawCase cases[] = {
        { "three bytes with signature stay 8-bit", { 0xFF, 0xFE, 'a' }, 0x7FFFFFFF, 0,
            "\xFF\xFE"
            "a",
            u"" },
        { "signature alone is empty UTF-16", { 0xFF, 0xFE }, 0x7FFFFFFF, 1, "", u"" },
        { "UTF-16 without the signature", { 0xFF, 0xFE, 'h', 0, 'i', 0x04 }, 0x7FFFFFFF, 1, "", u"h\u0469" },
        { "big-endian signature stays text", { 0xFE, 0xFF, 0, 'a' }, 0x7FFFFFFF, 0,
            std::string("\xFE\xFF\0a", 4), u"" },
        { "UTF-8 signature stays text", { 0xEF, 0xBB, 0xBF, 'x' }, 0x7FFFFFFF, 0,
            "\xEF\xBB\xBF"
            "x",
            u"" },
        { "one byte", { 'a' }, 0x7FFFFFFF, 0, "a", u"" },
        { "empty stream", {}, 0x7FFFFFFF, 0, "", u"" },
        { "maximum cuts an even count", { 0xFF, 0xFE, 'a', 0, 'b', 0 }, 4, 1, "", u"a" },
        { "maximum makes the count odd", { 0xFF, 0xFE, 'a', 0, 'b', 0 }, 3, 0,
            "\xFF\xFE"
            "a",
            u"" },
    };
    for (const auto& c : cases) {
        MemoryStream stream(c.bytes);
        std::string narrow;
        std::u16string wide;
        EXPECT_EQ(read_text_raw(stream, narrow, wide, c.maximum), c.result) << c.name;
        EXPECT_EQ(narrow, c.narrow) << c.name;
        EXPECT_EQ(wide, c.wide) << c.name;
    }
}

TEST(ReadTextRaw, StartsAtTheStreamPosition)
{
    MemoryStream stream({ 'x', 0xFF, 0xFE, 'o', 0, 'k', 0 });
    // From here six bytes remain, starting with the signature. Counted from 0 there would be seven
    // starting with 'x', which would be 8-bit text.
    stream.seek(1);
    EXPECT_EQ(read_text(stream, 0x7FFFFFFF), u"ok");
}

TEST(ReadText, WidensEightBitTextByteByByte)
{
    MemoryStream stream({ 'A', '=', 0xE9, '\r', '\n' });
    // Five bytes give five characters: E9 becomes U+00E9, and the line break is passed on
    // untouched.
    EXPECT_EQ(read_text(stream, 0x7FFFFFFF), u"A=\u00E9\r\n");
}

TEST(ReadText, LooksAtTheBeginningOnly)
{
    std::vector<unsigned char> bytes(300, 'z');
    MemoryStream stream(bytes);
    // 100 is even, but without a signature the bytes are widened one by one to 100 characters, not
    // paired into 50.
    EXPECT_EQ(read_text(stream, 100), std::u16string(100, u'z'));
}

} // namespace
