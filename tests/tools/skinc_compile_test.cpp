// Tests of the skin compiler: the layout it writes, the checks it makes and the ZIP it wraps.
#include "skinc_support.h"
#include "temp_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace skinc_test;

namespace {

// GoogleTest builds a new fixture for each TEST_F, so SetUp writes the bitmaps and the asks file
// again before every test and a test may overwrite them freely.
class SkincTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = test_support::make_temp_folder("skinc");
        // "bg" comes with a copy of exactly twice its size, as "bitmap bg x2" demands. "knob" has
        // none on purpose: a later test declares it with x2 and expects the complaint.
        write_bmp(m_dir + "/bg.bmp", 40, 30);
        write_bmp(m_dir + "/bg_x2.bmp", 80, 60);
        write_bmp(m_dir + "/knob.bmp", 16, 16);
        // The asks are grouped by role: "main" wants "btnPlay" on the form "Main", while "dialog"
        // wants "frmMessage" on "Error" and a section "ButtonKind". The two reject lines name
        // properties that draw a warning when a control sets them.
        write_text(m_dir + "/asks.txt",
            "reject Visible\nreject WantFocus\n"
            "role main\nform Main btnPlay\n"
            "role dialog\nform Error frmMessage\nsection ButtonKind\n");
    }

    // Compiles a source with the test's asks file; extra arguments go to the compiler.
    RunResult compile(const std::string& source, const std::string& extra = "")
    {
        write_text(m_dir + "/s.src", source);
        // The output of an earlier call is deleted first, so that a skin found afterwards was
        // written by this run, and an empty read after a failure means that nothing was written.
        std::remove((m_dir + "/s.skin").c_str());
        // The extra arguments come after "--asks", so a test can pass "--no-asks" to switch the
        // asks off again.
        return run_compiler(m_dir + "/s.src -o " + m_dir + "/s.skin --asks " + m_dir + "/asks.txt " + extra);
    }

    // Reads the file afresh on each call, so it belongs after a compile that succeeded.
    CompiledSkin output() { return CompiledSkin(read_bytes(m_dir + "/s.skin")); }

    std::string m_dir;
};

const char* full_source = R"(# a skin with every kind of entry
skin "Wavorium_500"
devices "P"
role main
workarea 240 268
workarea 320 188
bitmap bg x2
bitmap knob
font small "9 1 0 0 Tahoma"
font big "12 0 0 0 Deja Vu"
form Main
  variant Main
    point Size 240 268
    picture Background bg
    control btnPlay Auto.Button
      point Position -5 10
      picture Up bg 0 0 2 3 38 27 40 30 stretch
      picture Down knob 1 1 2 2 14 14 15 15
      string Text "Play \u00e9"
      string Action "Play"
      color Color 1 2 3
      color Back 4 5 6 7
      font Font big
      int ZOrder -7
      int Action 14
    end
    control frmTitle Auto.Frame
    end
    control aLabel Auto.Frame
      string Text "x"
    end
  end
  variant MainLandscape
    point Size 320 188
    control btnPlay Player
    end
  end
end
form Error
  control frmMessage Auto.Frame
  end
end
section ButtonKind
  int X 1
  point P 3 4
end
section AKind
end
section ZKind
end
)";

// Reads the compiled bytes back at fixed offsets, so a change in the layout of any record shows up
// here. The lookups go from a tree root to a node and from there to a record in one of its six
// tables.
TEST_F(SkincTest, LayoutHoldsEveryEntryWhereTheLoaderLooks)
{
    RunResult run = compile(full_source);
    ASSERT_EQ(run.status, 0) << run.output;
    CompiledSkin skin = output();
    EXPECT_EQ(skin.u16(0), 0x0421);
    EXPECT_EQ(skin.u16(6), 0x043D);
    EXPECT_EQ(skin.compatibility(), u"Wavorium_500");
    EXPECT_EQ(skin.devices(), u"P");
    EXPECT_EQ(skin.work_area(0), std::make_pair(240, 268));
    EXPECT_EQ(skin.work_area(1), std::make_pair(320, 188));
    // Only two work areas are declared; the slot after them reads as zero.
    EXPECT_EQ(skin.work_area(2), std::make_pair(0, 0));
    EXPECT_EQ(skin.picture_count(), 2u);
    EXPECT_EQ(skin.font_count(), 2u);
    // Bitmaps come first and fonts after them, each in declared order. Fonts are listed by their
    // description, not by the short name that the source uses for them.
    EXPECT_EQ(skin.name_list(),
        (std::vector<std::u16string> { u"bg", u"knob", u"9 1 0 0 Tahoma", u"12 0 0 0 Deja Vu" }));

    std::vector<std::u16string> forms, sections;
    skin.walk(skin.form_root(), forms);
    skin.walk(skin.section_root(), sections);
    // Sorted first, because the test does not depend on the order in which walk visits the nodes.
    // The variants are nodes of their own beside the forms, hence "MainLandscape" in the list.
    std::sort(forms.begin(), forms.end());
    EXPECT_EQ(forms, (std::vector<std::u16string> { u"Error", u"Main", u"MainLandscape" }));
    EXPECT_EQ(sections.size(), 3u);
    // Three nodes fit in two levels; a plain chain would be three high.
    EXPECT_EQ(skin.height(skin.section_root()), 2); // balanced

    uint32_t main = skin.find(skin.form_root(), u"Main");
    ASSERT_NE(main, 0u);
    // Controls in creation order with their types.
    auto controls = skin.controls(main);
    // Sorted by name, "aLabel" would be first. Finding it at index 2 proves that the declared
    // order is kept.
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_EQ(controls[0], std::make_pair(std::u16string(u"btnPlay"), std::u16string(u"Auto.Button")));
    EXPECT_EQ(controls[2].first, u"aLabel");
    // The second argument picks the table by kind of property: 0 integer, 1 point, 2 string, 3
    // picture, 4 colour, 5 font. A result of 0 means that the name was not found. In a point
    // record x is at +2 and y at +4.
    uint32_t size = skin.record(main, 1, u"Size");
    ASSERT_NE(size, 0u);
    EXPECT_EQ(skin.u16(size + 2), 240);
    EXPECT_EQ(skin.u16(size + 4), 268);
    // The source gives no points for this picture, so they are filled in from the size of the
    // image, 40 x 30. The eight coordinates start at +2, so +10 is the fifth (inner right) and +16
    // the last (outer bottom).
    uint32_t background = skin.record(main, 3, u"Background");
    ASSERT_NE(background, 0u);
    EXPECT_EQ(skin.u16(background + 10), 40); // inner bottom-right of the whole image
    EXPECT_EQ(skin.u16(background + 16), 30);

    // The 32-bit value at +60 of a form node is the root of the tree of its controls.
    uint32_t button = skin.find(skin.u32(main + 60), u"btnPlay");
    ASSERT_NE(button, 0u);
    uint32_t position = skin.record(button, 1, u"Position");
    // Coordinates take 16 bits, so -5 is stored as 65531 and has to be cast back to a signed type.
    EXPECT_EQ(static_cast<int16_t>(skin.u16(position + 2)), -5);
    uint32_t up = skin.record(button, 3, u"Up");
    ASSERT_NE(up, 0u);
    std::vector<uint16_t> points;
    for (int i = 0; i < 8; ++i)
        points.push_back(skin.u16(up + 2 + 2 * i));
    EXPECT_EQ(points, (std::vector<uint16_t> { 0, 0, 2, 3, 38, 27, 40, 30 }));
    // The low byte holds the index of the bitmap and the high byte the stretch flag.
    EXPECT_EQ(skin.u16(up + 18), 0x0100); // bitmap 0, stretch 1
    uint32_t down = skin.record(button, 3, u"Down");
    EXPECT_EQ(skin.u16(down + 18), 0x0001); // bitmap 1, tiled
    // The string record holds a 16-bit offset at +2, which text() follows; the escape has become
    // one character by then.
    EXPECT_EQ(skin.text(skin.u16(skin.record(button, 2, u"Text") + 2)), u"Play \u00e9");
    uint32_t back = skin.record(button, 4, u"Back");
    // The four bytes lie in the order of the source, 4 5 6 7, so a little-endian read puts the
    // last one on top.
    EXPECT_EQ(skin.u32(back + 2), 0x07060504u);
    // The font is stored as an index into the declared fonts: "big" is the second, hence 1.
    EXPECT_EQ(skin.u32(skin.record(button, 5, u"Font") + 4), 1u);
    EXPECT_EQ(static_cast<int32_t>(skin.u32(skin.record(button, 0, u"ZOrder") + 4)), -7);
    // A picture, a string and an integer may share one name.
    EXPECT_NE(skin.record(button, 0, u"Action"), 0u);
    EXPECT_NE(skin.record(button, 2, u"Action"), 0u);

    // Every 16-bit text lies in the first 64 KiB, every table is sorted, nothing is out of bounds.
    for (uint32_t node : { main, button, skin.find(skin.section_root(), u"ButtonKind") })
        for (int k = 0; k < 6; ++k)
            skin.table(node, k);
    // The table calls above are made for the checks they run, which add to problems; their results
    // are not needed. The message after << is evaluated only when the check fails, so front() is
    // never called on an empty list.
    EXPECT_TRUE(skin.problems.empty()) << skin.problems.front();
}

TEST_F(SkincTest, ColourWithoutFourthByteGetsOpaqueAlpha)
{
    ASSERT_EQ(compile(full_source).status, 0);
    CompiledSkin skin = output();
    uint32_t main = skin.find(skin.form_root(), u"Main");
    uint32_t button = skin.find(skin.u32(main + 60), u"btnPlay");
    // The source gives 1 2 3; the bytes are 01 02 03 FF, with the alpha filled in.
    EXPECT_EQ(skin.u32(skin.record(button, 4, u"Color") + 2), 0xFF030201u);
}

TEST_F(SkincTest, TreesOfManyNodesStayBalancedAndOrdered)
{
    std::string source = "skin \"Wavorium_500\"\nworkarea 240 268\n";
    for (int i = 0; i < 100; ++i) {
        // 37 and 100 have no common factor, so i * 37 % 100 yields each number from 0 to 99 once,
        // but scrambled: 0, 37, 74, 11 and so on. Input in sorted order would test the balancing
        // less widely.
        source += "section S" + std::to_string(i * 37 % 100) + "\n";
        // The same trick for the properties: 7 and 20 share no factor, so P0 to P19 each occur
        // once, as 0, 7, 14, 1 and so on, and the compiler has to sort them.
        for (int k = 0; k < 20; ++k)
            source += "  int P" + std::to_string((k * 7) % 20) + " " + std::to_string(k) + "\n";
        source += "end\n";
    }
    RunResult run = compile(source, "--no-asks");
    ASSERT_EQ(run.status, 0) << run.output;
    CompiledSkin skin = output();
    std::vector<std::u16string> names;
    skin.walk(skin.section_root(), names);
    EXPECT_EQ(names.size(), 100u);
    // Six levels hold at most 63 nodes and seven hold 127, so 7 is the lowest height possible for
    // 100 sections.
    EXPECT_LE(skin.height(skin.section_root()), 7);
    for (int i = 0; i < 100; ++i) {
        uint32_t node = skin.find(skin.section_root(), u"S" + std::u16string(1, u'0' + i % 10));
        EXPECT_NE(node, 0u);
        // All twenty properties must have survived; reading the table also checks its order.
        EXPECT_EQ(skin.table(node, 0).size(), 20u);
    }
    EXPECT_TRUE(skin.problems.empty()) << skin.problems.front();
}

// The source is a std::string because most cases are joined to a common head at run time; the
// message is only a part of the expected output.
struct RejectCase {
    const char* what;
    std::string source;
    const char* message;
};

// Each source breaks one rule, and the test looks for the message of that rule, so a refusal for
// another reason does not pass.
TEST_F(SkincTest, RefusesInconsistentSources)
{
    // The bitmaps and the font declared here exist or are well formed, which leaves the added
    // lines as the only cause of an error.
    const std::string head
        = "skin \"Wavorium_500\"\nworkarea 240 268\nbitmap bg\nbitmap knob\nfont f \"9 0 0 0 X\"\n";
    // Limits are tested just beyond the edge where possible: 4294967296 is 2 to the power 32, one
    // more than 32 bits hold; 256 is one above a byte; 32 characters are one above 31; and a right
    // edge of 17 is one outside the 16 x 16 "knob". In the picture with unordered points the third
    // point, 4 4, falls back behind the second, 5 5.
    std::vector<RejectCase> cases = {
        { "duplicate control", head + "form A\ncontrol c T\nend\ncontrol c T\nend\nend\n", "appears twice" },
        { "duplicate property of one kind", head + "section S\nint X 1\nint X 2\nend\n", "set twice" },
        { "duplicate form", head + "form A\nend\nform A\nend\n", "defined twice" },
        { "duplicate section", head + "section S\nend\nsection S\nend\n", "defined twice" },
        { "duplicate bitmap", head + "bitmap bg\n", "listed twice" },
        { "variant outside its form's name", head + "form Main\nvariant Other\nend\nend\n", "must begin" },
        { "picture points out of order", head + "section S\npicture P bg 0 0 5 5 4 4 40 30\nend\n",
            "must be ordered" },
        { "picture beyond its bitmap", head + "section S\npicture P knob 0 0 1 1 2 2 17 16\nend\n",
            "outside bitmap" },
        { "missing bitmap", head + "bitmap nothere\n", "missing or not a BMP" },
        { "unknown bitmap", head + "section S\npicture P nope\nend\n", "not in the bitmap list" },
        { "unknown font", head + "section S\nfont F nope\nend\n", "not in the font list" },
        { "point out of range", head + "section S\npoint P 40000 0\nend\n", "from -32768 to 32767" },
        { "integer out of range", head + "section S\nint P 4294967296\nend\n", "32-bit range" },
        { "colour byte out of range", head + "section S\ncolor C 1 2 256\nend\n", "0 to 255" },
        { "long compatibility name", "skin \"" + std::string(32, 'x') + "\"\n", "longer than 31" },
        { "missing end", head + "form A\n", "missing \"end\"" },
        { "stray end", head + "end\n", "without an open block" },
        { "mixed variants and direct controls", head + "form A\ncontrol c T\nend\nvariant A2\nend\nend\n",
            "not both" },
        { "unterminated text", head + "section S\nstring T \"abc\nend\n", "unterminated" },
        { "unknown property kind", head + "section S\nfloat T 1\nend\n", "unknown property kind" },
        { "a part kind naming no section",
            head + "form A\ncontrol c T\nstring ButtonKind \"Nope\"\nend\nend\n",
            "names the section \"Nope\"" },
        { "a Kind... string naming no section", head + "section S\nstring KindMin \"Nope\"\nend\n",
            "names the section \"Nope\"" },
        { "a pop-up form that does not exist",
            head + "form A\ncontrol c T\nstring DropdownForm \"Nope\"\nend\nend\n",
            "names the form \"Nope\"" },
        { "a template that does not exist",
            head + "form A\ncontrol c T\nstring FormTemplate \"Nope\"\nend\nend\n",
            "names the form \"Nope\"" },
    };
    for (const auto& c : cases) {
        RunResult run = compile(c.source, "--no-asks");
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << ": " << run.output;
        // compile deleted any earlier skin, so an empty read shows that the refused source left no
        // file behind.
        EXPECT_TRUE(read_bytes(m_dir + "/s.skin").empty()) << c.what << ": no output on error";
    }
}

// A companion image is optional unless the source declares it, but one that is present must have
// the right size. The names used here show the rule: "_x2" and "_x2_8" need twice the size of the
// base image, "_1" and "_8" the same size.
TEST_F(SkincTest, ScaledBitmapsAndMasksMustMatchTheirImage)
{
    struct Case {
        const char* file;
        int width, height;
        const char* message; // empty: accepted
    };
    // The last case has no "odd_x2.bmp" beside it, so the expected 20 x 20 is worked out from the
    // 10 x 10 base image.
    for (Case c : { Case { "odd_x2.bmp", 21, 20, "odd_x2.bmp is 21 x 20, not 20 x 20" },
             Case { "odd_x2.bmp", 20, 20, "" },
             Case { "odd_1.bmp", 10, 9, "odd_1.bmp is 10 x 9, not 10 x 10" },
             Case { "odd_8.bmp", 10, 10, "" }, Case { "odd_x2_8.bmp", 10, 10, "not 20 x 20" } }) {
        SCOPED_TRACE(c.file);
        // A folder is made for each case, so that the companion image of one case does not count
        // in the next.
        std::string dir = test_support::make_temp_folder("skinc-bitmaps");
        write_bmp(dir + "/odd.bmp", 10, 10);
        write_bmp(dir + "/" + c.file, c.width, c.height);
        // The source still lies in the folder of the fixture; "--bitmaps" sends the compiler
        // elsewhere for the images.
        RunResult run = compile("skin \"W\"\nworkarea 1 1\nbitmap odd\n", "--no-asks --bitmaps " + dir);
        if (std::string(c.message).empty()) {
            EXPECT_EQ(run.status, 0) << run.output;
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        }
    }
    // Declared as shipped, the scaled image must be there.
    RunResult run = compile("skin \"W\"\nworkarea 1 1\nbitmap knob x2\n", "--no-asks");
    // Here the images are those of SetUp, where "knob" has no larger copy.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("knob_x2.bmp is missing"), std::string::npos) << run.output;
}

TEST_F(SkincTest, WarnsAboutVariantPropertiesOfTheWrongKind)
{
    // "Size" is read as a point and "Fullscreen" as an integer, so a property of another kind
    // under these names would have no effect. This is only a warning; "--werror" turns it into
    // status 1.
    RunResult run
        = compile("skin \"W\"\nworkarea 240 268\nform A\nint Size 3\nstring Fullscreen \"1\"\nend\n",
            "--no-asks --werror");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("int property \"Size\" of variant \"A\" is not read"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("string property \"Fullscreen\""), std::string::npos) << run.output;
}

TEST_F(SkincTest, TextsBeyondTheFirst64KiBAreRefused)
{
    std::string source = "skin \"Wavorium_500\"\nworkarea 240 268\nsection S\n";
    std::string long_text(1000, 'a');
    // Forty texts of just over 1000 characters at two bytes each come to about 80000 bytes, more
    // than a 16-bit offset can reach. The number at the end makes each text different, so that
    // storing equal texts once could not bring the total back under the limit.
    for (int i = 0; i < 40; ++i)
        source += "string T" + std::to_string(i) + " \"" + long_text + std::to_string(i) + "\"\n";
    source += "end\n";
    RunResult run = compile(source, "--no-asks");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("within the first 65536 bytes"), std::string::npos) << run.output;

    // Node names need no 16-bit offset: many long section names still fit.
    std::string names = "skin \"Wavorium_500\"\nworkarea 240 268\n";
    // Eighty names of that length take about 160000 bytes, far over the limit that stopped the
    // strings.
    for (int i = 0; i < 80; ++i)
        names += "section " + long_text + std::to_string(i) + "\nint X 1\nend\n";
    run = compile(names, "--no-asks");
    EXPECT_EQ(run.status, 0) << run.output;
    CompiledSkin skin = output();
    // Makes sure that the file really passes 64 KiB; otherwise the success above would prove
    // nothing.
    EXPECT_GT(skin.size(), 0x10000u);
    // The section declared last is looked up, and its integer record must be within reach as well.
    uint32_t node = skin.find(skin.section_root(), to_u16(long_text + "79"));
    ASSERT_NE(node, 0u);
    EXPECT_LT(skin.record(node, 0, u"X"), skin.size());
}

TEST_F(SkincTest, PartKindsAndFormNamesThatExistOrAreEmptyPass)
{
    // "Pop" and "Part" are declared after the lines that name them, so references must be resolved
    // once the whole source is read. The empty "EditKind" names nothing and is not looked up, and
    // "KindMin" may name the very section it stands in.
    const std::string source = "skin \"Wavorium_500\"\nworkarea 240 268\n"
                               "form A\ncontrol c T\nstring ButtonKind \"Part\"\nstring EditKind \"\"\n"
                               "string DropdownForm \"Pop\"\nstring FormTemplate \"Pop\"\nend\nend\n"
                               "form Pop\nend\nsection Part\nstring KindMin \"Part\"\nend\n";
    RunResult run = compile(source, "--no-asks");
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST_F(SkincTest, WarnsAboutRejectedStringAndCountProperties)
{
    std::string source = "skin \"Wavorium_500\"\nworkarea 240 268\n"
                         "form Main\ncontrol edit T\nint Readonly 1\nstring InputMode \"x\"\n"
                         "string PasswordChar \"*\"\nint Page 3\nint InputMode 2\nend\nend\n";
    // The program's own asks file (the compiler's default).
    write_text(m_dir + "/s.src", source);
    // Called directly and not through compile, which would pass the asks file of the fixture. The
    // source has no role, so the rejected properties are reported without one.
    RunResult run = run_compiler(m_dir + "/s.src -o " + m_dir + "/s.skin");
    // Warnings alone leave the status at 0.
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* name : { "\"Readonly\"", "\"InputMode\"", "\"PasswordChar\"", "\"Page\"" })
        EXPECT_NE(run.output.find(std::string("sets ") + name), std::string::npos) << name << run.output;
    // The integer InputMode is no string: only one report of that name.
    EXPECT_EQ(run.output.find("sets \"InputMode\""), run.output.rfind("sets \"InputMode\""));
}

// One source draws three warnings. Variant names begin with the name of their form, so a separate
// form "MainPanel" looks like a variant of "Main". "Visible" is rejected by the asks file.
// "btnPlay" has an Auto type although the asks file lists it as a control made by name.
TEST_F(SkincTest, WarnsAboutPrefixFormsRejectedPropertiesAndAutoControlsCreatedByName)
{
    std::string source = "skin \"Wavorium_500\"\nrole main\nworkarea 240 268\nworkarea 320 188\n"
                         "form Main\ncontrol btnPlay Auto.Button\nint Visible 0\nend\nend\n"
                         "form MainPanel\nend\n";
    RunResult run = compile(source, "--profile 240x320");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("is a prefix of \"MainPanel\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("sets \"Visible\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("creates it by name"), std::string::npos) << run.output;
    // The same source with warnings as errors must fail and, like any error, leave no skin.
    EXPECT_EQ(compile(source, "--profile 240x320 --werror").status, 1);
    EXPECT_TRUE(read_bytes(m_dir + "/s.skin").empty());
}

// The forms are appended to a head shared by all cases; an empty failure text marks a source that
// has to compile.
struct CoverageCase {
    const char* what;
    std::string forms;
    const char* failure; // empty: passes
};

// No profile is passed, so the screens are the compiler's defaults, among them 240x320 and
// 320x240, which the messages name.
TEST_F(SkincTest, CoverageOnEveryScreenProfile)
{
    const std::string head = "skin \"Wavorium_500\"\nrole main\nworkarea 240 268\nworkarea 320 188\n";
    // A variant is chosen by size: 240 x 268 does not fit the landscape work area of 320 x 188, as
    // 268 is more than 188. With "Fullscreen" the whole screen counts, so 240 x 320 passes
    // although it is higher than the work area of 268. A control must be in the variant chosen for
    // each screen, not merely somewhere in the form.
    std::vector<CoverageCase> cases = {
        { "portrait and landscape variants",
            "form Main\nvariant Main\npoint Size 240 268\ncontrol btnPlay B\nend\nend\n"
            "variant MainWide\npoint Size 320 188\ncontrol btnPlay B\nend\nend\nend\n",
            "" },
        { "a variant without Size fits everywhere", "form Main\ncontrol btnPlay B\nend\nend\n", "" },
        { "portrait-only form",
            "form Main\nvariant Main\npoint Size 240 268\ncontrol btnPlay B\nend\nend\nend\n",
            "no variant for the screen 320x240" },
        { "control missing in the landscape variant",
            "form Main\nvariant Main\npoint Size 240 268\ncontrol btnPlay B\nend\nend\n"
            "variant MainWide\npoint Size 320 188\nend\nend\n",
            "missing in variant \"MainWide\", chosen for the screen 320x240" },
        { "variant for another device only",
            "form Main\nvariant Main\nstring Devices \"S\"\ncontrol btnPlay B\nend\nend\nend\n",
            "no variant for the screen 240x320" },
        { "full-screen variant uses the whole screen",
            "form Main\nvariant Main\npoint Size 240 320\nint Fullscreen 1\ncontrol btnPlay B\nend\nend\n"
            "variant MainL\npoint Size 320 240\nint Fullscreen 1\ncontrol btnPlay B\nend\nend\nend\n",
            "" },
        { "asked form absent", "form Other\nend\n", "form \"Main\" has no variant" },
    };
    for (const auto& c : cases) {
        RunResult run = compile(head + c.forms);
        if (std::string(c.failure).empty()) {
            EXPECT_EQ(run.status, 0) << c.what << ": " << run.output;
        } else {
            EXPECT_EQ(run.status, 1) << c.what;
            EXPECT_NE(run.output.find(c.failure), std::string::npos) << c.what << ": " << run.output;
        }
    }
}

// Controls after "auto" in the asks file are the skin's own: each must exist on every screen with an
// Auto.* type, and being found by name is no reason for the warning about controls made twice.
TEST_F(SkincTest, SkinMadeControlsMustExistWithAnAutoType)
{
    // Replaces the asks file of SetUp for this test only, so its reject lines and the dialog role
    // no longer apply.
    write_text(m_dir + "/asks.txt", "role main\nform Main btnPlay auto btnOk btnCancel\n");
    const std::string head = "skin \"Wavorium_500\"\nrole main\nworkarea 240 268\nworkarea 320 188\n";
    // "btnPlay" stands before "auto" in the asks, so the program makes it and its type must not be
    // an Auto one, or "--werror" would fail the good case.
    const std::string play = "control btnPlay B\nend\n";
    std::vector<CoverageCase> cases = {
        { "both skin-made",
            "form Main\n" + play
                + "control btnOk Auto.Button\nend\ncontrol btnCancel Auto.Button\nend\nend\n",
            "" },
        { "one of another type",
            "form Main\n" + play + "control btnOk Button\nend\ncontrol btnCancel Auto.Button\nend\nend\n",
            "expects the skin to make it (an Auto.* type)" },
        { "one missing", "form Main\n" + play + "control btnOk Auto.Button\nend\nend\n",
            "skin-made control \"btnCancel\" of form \"Main\" is missing" },
        { "missing in the landscape variant only",
            "form Main\nvariant Main\npoint Size 240 268\n" + play
                + "control btnOk Auto.Button\nend\ncontrol btnCancel Auto.Button\nend\nend\n"
                  "variant MainWide\npoint Size 320 188\n"
                + play + "control btnOk Auto.Button\nend\nend\nend\n",
            "missing in variant \"MainWide\", chosen for the screen 320x240" },
    };
    for (const auto& c : cases) {
        // With "--werror" a status of 0 also proves that the accepted source causes no warning
        // whatever.
        RunResult run = compile(head + c.forms, "--werror");
        if (std::string(c.failure).empty()) {
            EXPECT_EQ(run.status, 0) << c.what << ": " << run.output;
            EXPECT_EQ(run.output.find("creates it by name"), std::string::npos)
                << c.what << ": " << run.output;
        } else {
            EXPECT_EQ(run.status, 1) << c.what;
            EXPECT_NE(run.output.find(c.failure), std::string::npos) << c.what << ": " << run.output;
        }
    }
}

TEST_F(SkincTest, CoverageAtScaleTwoAndMissingWorkArea)
{
    // At 480x640 the 240x268 work area is taken at scale 2; a variant of 240x268 (480x536 scaled) fits.
    std::string source = "skin \"Wavorium_500\"\nrole main\nworkarea 240 268\n"
                         "form Main\nvariant Main\npoint Size 240 268\ncontrol btnPlay B\nend\nend\nend\n";
    RunResult run = compile(source, "--profile 240x320 --profile 480x640");
    EXPECT_EQ(run.status, 0) << run.output;
    // At 320x240 the only work area does not fit: its height of 268 is more than the whole screen
    // has.
    run = compile(source, "--profile 320x240");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("no work area fits the screen 320x240"), std::string::npos) << run.output;
    // A section that the role reads must exist.
    run = compile(
        "skin \"Wavorium_500\"\nrole dialog\nworkarea 240 268\nform Error\ncontrol frmMessage F\nend\nend\n",
        "--profile 240x320");
    // The form and the control that the dialog role asks for are present, so the missing section
    // is the only cause of the failure.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("section \"ButtonKind\""), std::string::npos) << run.output;
}

// Checks the first local header of the archive byte by byte: a fixed part of 30 bytes, then the
// name, then the data.
TEST_F(SkincTest, ZipHoldsTheSkinFirstAsAStoredEntry)
{
    write_text(m_dir + "/readme.txt", "extra");
    RunResult run = compile(full_source, "--zip " + m_dir + "/s.zip --zip-add " + m_dir + "/readme.txt");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<uint8_t> zip = read_bytes(m_dir + "/s.zip");
    std::vector<uint8_t> skin = read_bytes(m_dir + "/s.skin");
    // An ASSERT, because the indexes and iterators below would run past the end of a shorter file.
    // The 6 is the length of "s.skin".
    ASSERT_GT(zip.size(), 30u + 6u + skin.size());
    EXPECT_EQ(zip[0], 'P');
    // The compression method is a 16-bit little-endian number at offset 8; the shift binds tighter
    // than the |.
    EXPECT_EQ(zip[8] | zip[9] << 8, 0); // stored
    EXPECT_EQ(std::string(zip.begin() + 30, zip.begin() + 36), "s.skin");
    // The data begins at 36, directly behind the name, so the entry may have no extra field. Being
    // stored, it must equal the skin file byte for byte.
    EXPECT_TRUE(std::equal(skin.begin(), skin.end(), zip.begin() + 36));
    // The archive is sound for a standard tool.
    EXPECT_EQ(std::system(("unzip -tqq " + m_dir + "/s.zip").c_str()), 0);
}

} // namespace
