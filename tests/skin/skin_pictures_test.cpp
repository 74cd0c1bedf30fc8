// Tests of the skin's listed pictures and fonts, bitmaps beside ZIP-wrapped skins, and the fatal reports.
#include "foundation/registry.h"
#include "skin/control.h"
#include "skin/skin.h"
#include "skin_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace skin_test;

namespace {

// Compiles one small skin into the test device and checks what Skin returns for it: pictures,
// fonts and cursors on success, and the text of the fatal report when a look-up cannot be
// answered. The fixture compiles this source once, as a plain file and as a ZIP, and the tests use
// the order of its bitmap and font lines as indexes into the loaded lists. Look-ups that end the
// process run in a forked child, whose log the parent reads once the child has ended.
const char* source = R"(skin "Wavorium_500"
workarea 240 268
bitmap pics/strip
bitmap dot
font small "9 1 0 0 Tahoma"
font big "12 0 1 0 Tahoma"
form Main
  point Size 240 268
  picture Background dot
  control btnPlay Auto.Button
    picture Up pics/strip 2 0 4 2 28 8 30 10 stretch
    picture Down dot
    font Font big
  end
end
)";

class SkinPicturesTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so no test may alter these files; the test
    // that needs a broken bitmap works in a folder of its own.
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(host("skins/pics"));
        write_bmp(host("skins/pics/strip.bmp"), 30, 10, 255, 0, 0);
        write_bmp(host("skins/dot.bmp"), 3, 3, 0, 0, 255);
        compile_skin("pictures.skin", source, "--zip " + host("skins/pictures_wrapped.zip"));
    }
};

TEST_F(SkinPicturesTest, PicturesShareTheListedBitmapWithTheRecordsGeometry)
{
    for (int scale : { 1, 2 }) {
        SCOPED_TRACE(scale);
        // Screen and work area grow together: at scale 2 the 240 by 268 area becomes 480 by 536,
        // and the source's point 28 8 must come back as 56 16.
        SkinPair screen = scale == 1 ? SkinPair(240, 320) : SkinPair(480, 640);
        Skin skin(device("skins/pictures.skin"), screen, { 240 * scale, 268 * scale });
        ASSERT_TRUE(skin.is_valid());
        ASSERT_EQ(skin.scale(), scale);
        ASSERT_EQ(skin.properties().pictures().size(), 2u);
        Picture up = skin.picture(u"Main", u"btnPlay", u"Up", Picture());
        ASSERT_NE(up.bitmap(), nullptr);
        // Comparing pointers rather than contents shows that the picture refers to the bitmap the
        // skin already holds. Index 0 is pics/strip, the first bitmap line of the source.
        EXPECT_EQ(up.bitmap(), skin.properties().pictures()[0].bitmap());
        EXPECT_TRUE(up.bitmap()->is_loaded());
        EXPECT_EQ(up.a(), SkinPair(2 * scale, 0));
        EXPECT_EQ(up.b(), SkinPair(4 * scale, 2 * scale));
        EXPECT_EQ(up.c(), SkinPair(28 * scale, 8 * scale));
        EXPECT_EQ(up.d(), SkinPair(30 * scale, 10 * scale));
        EXPECT_TRUE(up.stretch());
        Picture down = skin.picture(u"Main", u"btnPlay", u"Down", Picture());
        EXPECT_EQ(down.bitmap(), skin.properties().pictures()[1].bitmap());
        // The Down record gives no coordinates, so its size is that of the whole 3 by 3 bitmap,
        // which is 6 by 6 at scale 2.
        EXPECT_EQ(down.size(), SkinPair(3 * scale, 3 * scale));
        EXPECT_FALSE(down.stretch());
        EXPECT_EQ(skin.variant_picture(u"Main", u"Background", Picture()).bitmap(), down.bitmap());
        // Absent: the default as given.
        EXPECT_EQ(skin.picture(u"Main", u"btnPlay", u"Missing", Picture()).bitmap(), nullptr);
        EXPECT_EQ(skin.variant_picture(u"Main", u"Missing", up).bitmap(), up.bitmap());

        Font font = skin.font(u"Main", u"btnPlay", u"Font", Font());
        ASSERT_FALSE(font.is_empty());
        // Index 1 is "big", the second font line; the next check would catch a look-up that always
        // gave the first font.
        EXPECT_EQ(font.handle(), skin.properties().fonts()[1].handle());
        EXPECT_NE(font.handle(), skin.properties().fonts()[0].handle());
        EXPECT_TRUE(skin.font(u"Main", u"btnPlay", u"Missing", Font()).is_empty());
    }
}

TEST_F(SkinPicturesTest, BitmapsOfAZipWrappedSkinLieBesideTheArchive)
{
    Skin skin(device("skins/pictures_wrapped.zip"), { 240, 320 }, { 240, 268 });
    ASSERT_TRUE(skin.is_valid());
    EXPECT_TRUE(skin.picture(u"Main", u"btnPlay", u"Up", Picture()).bitmap()->is_loaded());
}

TEST_F(SkinPicturesTest, AListedBitmapThatDoesNotLoadMakesTheSkinInvalid)
{
    std::filesystem::create_directories(host("lonely"));
    std::filesystem::copy_file(host("skins/pictures.skin"), host("lonely/pictures.skin"));
    std::filesystem::create_directories(host("lonely/pics"));
    write_bmp(host("lonely/pics/strip.bmp"), 30, 10);
    // The text keeps the BM signature, so testing those two bytes alone would not reject it. As
    // strip.bmp is good, the empty list below shows that one bad bitmap discards them all.
    write_text(host("lonely/dot.bmp"), "BM but not a bitmap");
    Skin skin(device("lonely/pictures.skin"), { 240, 320 }, { 240, 268 });
    EXPECT_FALSE(skin.is_valid());
    EXPECT_TRUE(skin.properties().pictures().empty());
    // The header alone still fits: callers fall back through is_compatible after loading.
    EXPECT_FALSE(skin.is_compatible(u"", { 0, 0 }));
    EXPECT_TRUE(is_skin_file_compatible(device("lonely/pictures.skin"), u"Wavorium_500", { 240, 320 }));
}

TEST(SkinCursor, NamedSystemCursorOrTheDefault)
{
    compile_skin("cursor.skin",
        "skin \"Wavorium_500\"\nworkarea 240 268\nsection K\nstring Hand \"HAND\"\n"
        "string Lower \"hand\"\nend\n");
    Skin skin(device("skins/cursor.skin"), { 240, 320 }, { 240, 268 });
    ASSERT_TRUE(skin.is_valid());
    Cursor hand;
    ASSERT_TRUE(Cursor::from_name(u"HAND", hand));
    Cursor fallback;
    // A default other than HAND lets each result show whether the name or the default was used.
    ASSERT_TRUE(Cursor::from_name(u"WAIT", fallback));
    EXPECT_EQ(skin.cursor(u"", u"K", u"Hand", fallback), hand);
    EXPECT_EQ(skin.cursor(u"", u"K", u"Lower", fallback), fallback); // names are case-sensitive
    EXPECT_EQ(skin.cursor(u"", u"K", u"Missing", fallback), fallback);
}

// The text of a fatal report, read from the log file that the registry switch turns on.
std::string fatal_report(const std::function<void()>& action)
{
    // The log is "\Temp\" + the program's file name + ".txt".
    std::error_code ignored;
    // Old logs go first, so that the text read below comes from this call. Passing the error code
    // makes a missing folder an empty loop instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(host("Temp"), ignored))
        std::filesystem::remove(entry.path(), ignored);
    // The report ends its process, so the action runs in a child and the test process survives to
    // read the log.
    pid_t child = fork();
    if (child == 0) {
        reg_set_dword(u"HKEY_CURRENT_USER\\Software\\Tesmar", u"Log", 1);
        action();
        // Reached only when the action returns without a fatal report. _Exit skips the exit
        // handlers, among them the one that deletes the test device, which the parent still needs.
        std::_Exit(100);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::vector<uint8_t> bytes;
    for (const auto& entry : std::filesystem::directory_iterator(host("Temp"), ignored))
        if (entry.path().extension() == ".txt")
            bytes = read_bytes(entry.path().string());
    std::string text;
    // Skips the first two bytes, then reads 16-bit units with the low byte first: 47 00 becomes
    // "G", and a unit with a non-zero high byte becomes "?". The bound i + 1 leaves out an odd
    // last byte and gives empty text for an empty file.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(bytes[i + 1] == 0 ? static_cast<char>(bytes[i]) : '?');
    return text;
}

TEST_F(SkinPicturesTest, FatalReportsNameTheSkinTheFormAndTheControl)
{
    std::u16string path = device("skins/pictures.skin");
    // The skin is built inside the action, hence in the child, so a report raised while loading
    // would be caught as well.
    auto report = [&](std::function<void(Skin&)> look_up, SkinPair area = { 240, 268 }) {
        return fatal_report([&] {
            Skin skin(path, { 240, 320 }, area);
            look_up(skin);
        });
    };
    std::string text = report([](Skin& s) { s.integer(u"Main", u"btnNone", u"X", 0); });
    EXPECT_NE(text.find("Gluck: Skin file {\\skins\\pictures.skin} form {Main} has no control {btnNone} @ "
                        "report_no_control"),
        std::string::npos)
        << text;
    // With an empty form name the second name is looked up as a kind, so the report speaks of a
    // kind and not of a control.
    text = report([](Skin& s) { s.integer(u"", u"NoKind", u"X", 0); });
    EXPECT_NE(text.find("Gluck: Skin file {\\skins\\pictures.skin} has no kind {NoKind} @ report_no_form"),
        std::string::npos)
        << text;
    text = report([](Skin& s) { s.variant_int(u"Main", u"X", 0); }, { 100, 100 });
    EXPECT_NE(text.find("has no form {Main} for workarea_size=100 100"), std::string::npos) << text;
    // Main needs a width of 240, so an area 100 wide cannot hold it although 300 is high enough;
    // here the list of forms is checked too.
    text = report([](Skin& s) { s.variant_int(u"Main", u"X", 0); }, { 100, 300 });
    EXPECT_NE(text.find("has no form {Main} for workarea_size=100 300. list of all forms:\n"
                        "+Main Size=240 268 Devices= good_for_device\n @ report_no_form"),
        std::string::npos)
        << text;
    text = fatal_report([] {
        Skin none;
        none.integer(u"Main", u"btnPlay", u"X", 0);
    });
    EXPECT_NE(text.find("Gluck: Skin file {} was invalid, but no check_version performed @ report_no_skin"),
        std::string::npos)
        << text;
}

} // namespace
