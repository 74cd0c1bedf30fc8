// Tests of the key=value dictionary and its file format.
#include "foundation/properties.h"

#include "temp_device.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Writes bytes to a file at the root of the test device; returns its device path.
std::u16string write_device_file(const std::string& name, const std::string& bytes)
{
    // Binary mode keeps CR, LF and zero bytes as given. The stream closes when the function
    // returns, so the file is complete before a caller loads it.
    std::ofstream out(test_support::temp_device_root() + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Widening byte by byte is enough for the plain ASCII names used here.
    return u"\\" + std::u16string(name.begin(), name.end());
}

// Encodes text as a UTF-16 file: the signature FF FE, then each unit with its low byte first, so
// U+041E becomes 1E 04.
std::string utf16_file(const std::u16string& text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// One text to parse and one key to look up in it; value counts only when present is true.
struct LineCase {
    const char* name;
    std::u16string text;
    std::u16string key;
    bool present;
    std::u16string value;
};

TEST(PropertiesText, LineRules)
{
    // The key ends at the first blank, tab or equals sign. In "caption = Hello" the blank ends it,
    // further blanks are skipped and the value is "= Hello"; an equals sign is dropped only when
    // it ends the key itself.
    const LineCase cases[] = {
        { "equals sign", u"caption=Hello", u"caption", true, u"Hello" },
        { "blank before equals belongs to the value", u"caption = Hello", u"caption", true, u"= Hello" },
        { "blank separates key and value", u"caption   Hello world", u"caption", true, u"Hello world" },
        { "tab separates key and value", u"caption\tHello", u"caption", true, u"Hello" },
        { "trailing blanks are kept", u"a=x  \r\n", u"a", true, u"x  " },
        { "further equals signs belong to the value", u"a=b=c", u"a", true, u"b=c" },
        { "key alone has the empty value", u"lonely\r\nnext=1", u"lonely", true, u"" },
        { "key and blanks alone", u"lonely   \nnext=1", u"lonely", true, u"" },
        { "empty value after equals", u"a=\nb=2", u"a", true, u"" },
        { "later duplicate wins", u"a=1\na=2", u"a", true, u"2" },
        { "leading blanks are ignored", u"   \t a=1", u"a", true, u"1" },
        { "empty lines are swallowed", u"\r\n\r\n\n a=1\r\n\r\n", u"a", true, u"1" },
        { "CR alone ends a line", u"a=1\rb=2", u"b", true, u"2" },
        { "keys are case-sensitive", u"Key=1", u"key", false, u"" },
        { "line starting with equals is ignored", u"=orphan\nx=1", u"", false, u"" },
        { "comment-like line is an entry", u"# note here", u"#", true, u"note here" },
        { "no separator at the end of the text", u"a", u"a", true, u"" },
    };
    for (const auto& c : cases) {
        Properties properties;
        properties.add_text(c.text);
        // A marker no case expects, which shows that a failed lookup leaves the output alone.
        std::u16string value = u"unchanged";
        EXPECT_EQ(properties.lookup(c.key, value), c.present) << c.name;
        EXPECT_EQ(value, c.present ? c.value : u"unchanged") << c.name;
    }
}

TEST(PropertiesText, OrphanValueIsNotStored)
{
    Properties properties;
    properties.add_text(u"=orphan\nx=1");
    // Looking up an empty key could fail even if an entry had been stored; the count shows that
    // only x was.
    EXPECT_EQ(properties.entries().size(), 1u);
}

TEST(PropertiesFile, ReadsUtf16AndEightBitFiles)
{
    Properties wide(
        write_device_file("wide.lng", utf16_file(u"title=Gr\u00FC\u00DFe\r\nok=\u041E\u041A\r\n")));
    EXPECT_EQ(wide.get_or(u"title", u"-"), u"Gr\u00FC\u00DFe");
    EXPECT_EQ(wide.get_or(u"ok", u"-"), u"\u041E\u041A");
    // The object remembers the device path it was given.
    EXPECT_EQ(wide.path(), u"\\wide.lng");

    // The literal is split because the "e" would otherwise be read as another digit of the
    // hexadecimal escape. Without a signature each byte becomes the unit of the same value, so FC
    // is U+00FC.
    Properties narrow(write_device_file("narrow.lng",
        "title=Gr\xFC\xDF"
        "e\r\n"));
    EXPECT_EQ(narrow.get_or(u"title", u"-"), u"Gr\u00FC\u00DFe");
}

// The signature alone does not select UTF-16; the byte count must be even as well.
TEST(PropertiesFile, OddLengthWithSignatureIsEightBit)
{
    // FF FE then "a=b" is 5 bytes: read as 8-bit text, so the key carries the two units.
    Properties properties(write_device_file("odd.lng",
        "\xFF\xFE"
        "a=b"));
    EXPECT_EQ(properties.get_or(u"\u00FF\u00FE"
                                u"a",
                  u"-"),
        u"b");
}

TEST(PropertiesFile, MissingFileLeavesItEmpty)
{
    // A missing file is no error for the constructor; only the result of load tells it from a file
    // without entries.
    Properties properties(u"\\missing.lng");
    EXPECT_TRUE(properties.entries().empty());
    EXPECT_EQ(properties.get_or(u"skin_ProgramName", u"skin_ProgramName"), u"skin_ProgramName");
    EXPECT_FALSE(properties.load(u"\\missing.lng"));
    // An empty file loads successfully: false means the file could not be read, not that it held
    // nothing.
    EXPECT_TRUE(Properties().load(write_device_file("empty.lng", "")));
}

TEST(PropertiesFile, LoadAddsAndReloadReplaces)
{
    auto first = write_device_file("first.lng", "a=1\nb=2\n");
    auto second = write_device_file("second.lng", "b=3\nc=4\n");
    Properties properties = Properties::from_file(first);
    // Loading merges: a stays, b changes from 2 to 3 and c is new, while the path remains that of
    // the first file.
    EXPECT_TRUE(properties.load(second));
    EXPECT_EQ(properties.get_or(u"a", u""), u"1");
    EXPECT_EQ(properties.get_or(u"b", u""), u"3");
    EXPECT_EQ(properties.path(), first);

    // A failed reload must change nothing, so a, b and c and the old path survive.
    EXPECT_FALSE(properties.reload(u"\\missing.lng"));
    EXPECT_EQ(properties.entries().size(), 3u);
    EXPECT_EQ(properties.path(), first);

    // A successful reload drops the old entries first, leaving only b and c, and takes over the
    // new path.
    EXPECT_TRUE(properties.reload(second));
    std::u16string value;
    EXPECT_FALSE(properties.lookup(u"a", value));
    EXPECT_EQ(properties.entries().size(), 2u);
    EXPECT_EQ(properties.path(), second);
}

} // namespace
