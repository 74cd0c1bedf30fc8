// Tests of reading skin files: ZIP-wrapped skins, headers, and damaged files that must load as invalid.
#include "skin/properties_impl.h"
#include "skin/skin.h"
#include "skin_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace skin_test;

namespace {

// The form holds its properties directly, without a variant block, and is still looked up as Main.
// There is exactly one picture and one font, so index 1 is the first invalid one in either list,
// which the test of damaged files uses.
const char* source = R"(skin "Wavorium_500"
workarea 240 268
bitmap fbg
font small "9 1 0 0 Tahoma"
form Main
  point Size 240 268
  control btnPlay Auto.Button
    int Action 14
    string Text "Play"
    picture Up fbg 0 0 1 1 9 9 10 10
    font Font small
  end
end
section ButtonKind
  int Height 5
end
)";

class SkinFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(host("skins"));
        write_bmp(host("skins/fbg.bmp"), 10, 10);
        // The option makes the compiler write a ZIP-wrapped copy as well, next to the plain file.
        compile_skin("file.skin", source, "--zip " + host("skins/file_skinc.zip"));
        // Four thousand equal letters compress well, so zip -9 deflates this file rather than
        // storing it.
        write_text(host("skins/readme.txt"), std::string(4000, 'a'));
    }

    // Reads the file anew and returns a copy that the caller may damage.
    static std::vector<uint8_t> image() { return read_bytes(host("skins/file.skin")); }

    // Loads a skin from bytes in memory. The path names no file that the fixture writes, so the
    // result depends on data alone; data is taken by value because it is moved into the database.
    static bool loads(std::vector<uint8_t> data)
    {
        PropertiesImpl database(std::move(data), u"\\skins\\x.skin", { 240, 320 }, { 240, 268 });
        return database.is_valid();
    }

    static void put32(std::vector<uint8_t>& data, std::size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            data[at + i] = (value >> (8 * i)) & 0xFF;
    }

    // Works inside the skins folder so that the entries carry no host path. The arguments go to
    // the shell as they are, which lets a test append a second zip command that runs in the same
    // folder. Zero means success.
    static int zip(const std::string& arguments)
    {
        return std::system(("cd " + host("skins") + " && zip -q " + arguments).c_str());
    }
};

TEST_F(SkinFileTest, ZipWrappedSkinsLoad)
{
    ASSERT_EQ(zip("-0 plain0.zip file.skin"), 0);
    // The skin is the second entry here, so the search must step over the text file. Option -0
    // stores entries without compression.
    ASSERT_EQ(zip("-0 second.zip readme.txt file.skin"), 0);
    // The extension is compared without regard to case, also below a folder inside the archive.
    std::filesystem::create_directories(host("skins/inner"));
    std::filesystem::copy_file(host("skins/file.skin"), host("skins/inner/Upper.SKIN"),
        std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(zip("-0 upper.zip readme.txt inner/Upper.SKIN"), 0);
    for (const char* name :
        { "skins/file_skinc.zip", "skins/plain0.zip", "skins/second.zip", "skins/upper.zip" }) {
        SCOPED_TRACE(name);
        Skin skin(device(name), { 240, 320 }, { 240, 268 });
        ASSERT_TRUE(skin.is_valid());
        EXPECT_TRUE(skin.is_compatible(u"Wavorium_500", { 240, 320 }));
        // This check opens the archive on its own and not through the skin loaded above, so both
        // ways have to find the entry.
        EXPECT_TRUE(is_skin_file_compatible(device(name), u"Wavorium_500", { 240, 320 }));
        EXPECT_EQ(skin.integer(u"Main", u"btnPlay", u"Action", 0), 14);
        EXPECT_EQ(skin.string(u"Main", u"btnPlay", u"Text", u""), u"Play");
        EXPECT_EQ(skin.integer(u"", u"ButtonKind", u"Height", 0), 5);
    }
}

TEST_F(SkinFileTest, ArchiveWhoseFirstEntryIsDeflatedHasNoSkin)
{
    // The second command adds the skin, stored, behind the deflated text. It is not found even so:
    // the deflated first entry is enough to refuse the archive.
    ASSERT_EQ(zip("-9 deflated_first.zip readme.txt && zip -q -0 deflated_first.zip file.skin"), 0);
    ASSERT_EQ(zip("-9 deflated_skin.zip file.skin"), 0);
    for (const char* name : { "skins/deflated_first.zip", "skins/deflated_skin.zip" }) {
        SCOPED_TRACE(name);
        SkinHeader header;
        EXPECT_FALSE(read_skin_header(device(name), header));
        // With an empty name and size 0 x 0 nothing but a readable header is required, so false
        // means that none was found.
        EXPECT_FALSE(is_skin_file_compatible(device(name), u"", { 0, 0 }));
        Skin skin(device(name), { 240, 320 }, { 240, 268 });
        EXPECT_FALSE(skin.is_valid());
    }
    // An archive with only other stored entries is read as a plain file: no skin either.
    ASSERT_EQ(zip("-0 other.zip readme.txt"), 0);
    EXPECT_FALSE(Skin(device("skins/other.zip"), { 240, 320 }, { 240, 268 }).is_valid());
}

TEST_F(SkinFileTest, HeaderFieldsMustBeTerminatedAndPadded)
{
    std::vector<uint8_t> good = image();
    ASSERT_TRUE(loads(good));
    struct Case {
        const char* what;
        std::size_t at;
        uint8_t value;
    };
    // Both fields hold 32 units of two bytes. The name starts at 8 and its last unit is at 8 + 62;
    // the device list starts at 476 with its last unit at 476 + 62. The name "Wavorium_500" has 12
    // units, so unit 20 lies in the padding behind its terminator.
    for (Case c :
        { Case { "magic", 0, 0x22 }, Case { "unit after the compatibility name's end", 8 + 2 * 20, 'x' },
            Case { "compatibility name without terminator", 8 + 62, 'x' },
            Case { "unit after the device list's end", 476 + 10, 'x' },
            Case { "device list without terminator", 476 + 62, 'x' } }) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        if (c.at == 8 + 62 || c.at == 476 + 62) // fill the whole field
            for (std::size_t i = c.at - 62; i < c.at + 2; i += 2)
                bad[i] = 'x';
        EXPECT_FALSE(loads(bad));
        // The header check must refuse the damage by itself, without help from the checks of the
        // later contents.
        EXPECT_FALSE(is_valid_skin_header(bad.data(), bad.size()));
    }
    // The device list ends at 476 + 64 = 540, so 539 bytes are one short of a whole header.
    EXPECT_FALSE(loads(std::vector<uint8_t>(good.begin(), good.begin() + 539)));
    EXPECT_FALSE(loads({}));
}

TEST_F(SkinFileTest, LyingOffsetsCountsAndIndicesMakeTheSkinInvalid)
{
    std::vector<uint8_t> good = image();
    // Finds the offsets in the undamaged image. They hold for the damaged copies too, since those
    // are overwritten in place and keep their size.
    skinc_test::CompiledSkin view(good);
    uint32_t main = view.find(view.form_root(), u"Main");
    uint32_t button = view.find(view.u32(main + 60), u"btnPlay");
    uint32_t up = view.record(button, 3, u"Up");
    uint32_t font = view.record(button, 5, u"Font");
    uint32_t size = static_cast<uint32_t>(good.size());
    // If the record were not found, the offset 0 would send its cases into the header, and they
    // would pass for the wrong reason.
    ASSERT_NE(up, 0u);
    // Writes value at the offset at, lowest byte first, over the given number of bytes.
    struct Case {
        const char* what;
        std::size_t at;
        uint32_t value;
        int bytes;
    };
    // Each case breaks one field. The values lie just past a limit, such as index 1 in a list of
    // one, or are so large that a size computed from them in 32 bits would wrap. The two tree
    // loops must be noticed while loading, or the walk over the nodes would never end.
    std::vector<Case> cases = {
        { "form root beyond the file", 72, size + 100, 4 },
        { "form root inside the header", 72, 8, 4 },
        { "section root at the last bytes", 76, size - 10, 4 },
        { "picture count beyond the name list", 80, 1000000, 4 },
        { "font count overflowing", 84, 0xFFFFFFFF, 4 },
        { "name list beyond the file", 88, size, 4 },
        { "node name beyond the file", main + 8, size + 2, 4 },
        { "a node that is its own child", main, main, 4 },
        { "a control tree that loops to the form", button + 4, main, 4 },
        { "table end before its begin", button + 16, view.u32(button + 12) - 8, 4 },
        { "table end beyond the file", button + 44, size + 20, 4 },
        { "table of a broken record size", button + 28 + 4, view.u32(button + 28 + 4) + 1, 4 },
        { "control count too large", main + 64, 0x40000000, 4 },
        { "listed control missing from the control tree", main + 60, 0, 4 },
        { "control name offset beyond the file", main + 68, 0xFFFF, 2 },
        { "record name offset beyond the file", up, 0xFFFF, 2 },
        { "picture index beyond the list", up + 18, 1, 1 },
        { "font index beyond the list", font + 4, 1, 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from the good image each time keeps the damage of one case from hiding the
        // next.
        std::vector<uint8_t> bad = good;
        for (int i = 0; i < c.bytes; ++i)
            bad[c.at + i] = (c.value >> (8 * i)) & 0xFF;
        EXPECT_FALSE(loads(bad));
    }
    // Cut anywhere, the file is refused and nothing breaks.
    for (std::size_t cut = 0; cut < good.size(); cut += 5)
        EXPECT_FALSE(loads(std::vector<uint8_t>(good.begin(), good.begin() + cut))) << cut;
}

TEST_F(SkinFileTest, ShortReadOfAZipEntryIsInvalid)
{
    // An entry whose stored size runs past the end of the archive.
    std::vector<uint8_t> zip = read_bytes(host("skins/file_skinc.zip"));
    // A local ZIP header takes 30 bytes and the entry's name 9. The 600 bytes of contents that
    // remain exceed the 540 of the skin header, so the header is whole and only the data behind it
    // is cut.
    std::vector<uint8_t> cut(zip.begin(), zip.begin() + 30 + 9 + 600);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // skin is read.
    std::ofstream(host("skins/cut.zip"), std::ios::binary)
        .write(reinterpret_cast<const char*>(cut.data()), cut.size());
    Skin skin(device("skins/cut.zip"), { 240, 320 }, { 240, 268 });
    EXPECT_FALSE(skin.is_valid());
}

TEST_F(SkinFileTest, LargeSkinsKeepRecordTextsInTheFirst64KiBAndNodesBeyond)
{
    // Long section names push the nodes far past 64 KiB; record names and texts stay in front.
    std::string text = "skin \"Wavorium_500\"\nworkarea 240 268\n";
    // Sixty names of 1500 characters, at two bytes each, take about 180,000 bytes, more than the
    // 0x20000 (131,072) required below.
    std::string long_name(1500, 's');
    for (int i = 0; i < 60; ++i)
        text += "section " + long_name + std::to_string(i) + "\n  int Index " + std::to_string(i)
            + "\n  string Text \"text" + std::to_string(i) + "\"\nend\n";
    // A record's name offset is only two bytes wide and cannot reach beyond 0xFFFF, so the layout
    // of a large file matters.
    compile_skin("large.skin", text);
    ASSERT_GT(read_bytes(host("skins/large.skin")).size(), 0x20000u);
    Skin skin(device("skins/large.skin"), { 240, 320 }, { 240, 268 });
    ASSERT_TRUE(skin.is_valid());
    // The first, a middle and the last section.
    for (int i : { 0, 31, 59 }) {
        std::u16string name(long_name.begin(), long_name.end());
        for (char c : std::to_string(i))
            name.push_back(static_cast<char16_t>(c));
        EXPECT_EQ(skin.integer(u"", name, u"Index", -1), i);
        EXPECT_EQ(skin.string(u"", name, u"Text", u""), u"text" + skinc_test::to_u16(std::to_string(i)));
    }
    EXPECT_EQ(skin.properties().section_names().size(), 60u);
}

TEST_F(SkinFileTest, ScalePointTruncatesTowardZero)
{
    // 4.5 becomes 4 and -4.5 becomes -4; rounding down would give -5, and rounding to the nearest
    // would fail the 7 x 0 case in no way, so the signs here carry the test.
    EXPECT_EQ(scale_point({ 3, -3 }, 1.5), SkinPair(4, -4));
    EXPECT_EQ(scale_point({ 5, -5 }, 0.5), SkinPair(2, -2));
    EXPECT_EQ(scale_point({ 7, 0 }, 2.0), SkinPair(14, 0));
}

} // namespace
