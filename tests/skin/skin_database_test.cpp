// Tests of the skin database and holder over skins that skinc builds: look-ups, scale, variants, texts.
#include "skin/properties_impl.h"
#include "skin/skin.h"
#include "skin_fixture.h"

#include <gtest/gtest.h>

using namespace skin_test;

namespace {

// The two variants of Main have the sizes of the two work areas, so the work area decides which
// one answers for the form. The tests rely on the order of declaration: small is font 0 and big is
// font 1, and the controls are listed as written. The texts "play_text" and "not a key" differ
// only in that the language file has an entry for the first.
const char* main_source = R"(skin "Wavorium_500"
workarea 240 268
workarea 320 188
bitmap bg
font small "9 1 0 0 Tahoma"
font big "12 0 0 0 Tahoma"
form Main
  variant Main
    point Size 240 268
    int StartPosition 2
    picture Background bg 0 0 1 1 39 29 40 30
    control btnPlay Auto.Button
      int Action 14
      int Width -7
      point Position 10 -20
      color Color 1 2 3 4
      string Text "play_text"
      string Literal "not a key"
      picture Up bg 1 2 3 4 5 6 7 8 stretch
      picture Down bg
      font Font big
    end
    control frmTitle Auto.Frame
    end
    control btnStop Auto.Button
    end
  end
  variant MainLandscape
    point Size 320 188
    control btnPlay Auto.Button
      int Action 99
    end
  end
end
section ButtonKind
  int Height 5
  string Text "play_text"
end
)";

class SkinDatabaseTest : public ::testing::Test {
protected:
    // Runs once per suite, and a suite derived from this fixture runs it again. The bitmap
    // measures 40 x 30 because the picture Down names no points and a test expects this size in
    // its record.
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(host("skins"));
        write_bmp(host("skins/bg.bmp"), 40, 30);
        compile_skin("main.skin", main_source);
        write_text(host("skins/de.lng"), "play_text=Abspielen\nMain_caption=Hauptfenster\n");
    }
};

// A screen, the work area on it, and the scale the skin should choose for the two.
struct ScaleCase {
    SkinPair screen;
    SkinPair work_area;
    int32_t scale;
};

TEST_F(SkinDatabaseTest, LookUpsOfEveryKindWithTheirScaleRules)
{
    // 240x320 takes the 240x268 area at scale 1; 480x640 takes it at scale 2.
    for (ScaleCase c :
        { ScaleCase { { 240, 320 }, { 240, 268 }, 1 }, ScaleCase { { 480, 640 }, { 480, 536 }, 2 } }) {
        // The same checks run at both scales, so a failure has to name the one it belongs to.
        SCOPED_TRACE(c.scale);
        Skin skin(device("skins/main.skin"), c.screen, c.work_area);
        ASSERT_TRUE(skin.is_valid());
        EXPECT_EQ(skin.scale(), c.scale);
        // An expected value multiplied by s is one the look-up scales; a bare number must be the
        // same at both scales.
        const int s = c.scale;
        EXPECT_EQ(skin.integer(u"Main", u"btnPlay", u"Action", 0), 14);
        EXPECT_EQ(skin.integer(u"Main", u"btnPlay", u"Width", 0), -7);
        // The same property as the line before: integer() gives the stored -7, scaled_int() gives
        // -14 at scale 2.
        EXPECT_EQ(skin.scaled_int(u"Main", u"btnPlay", u"Width", 0), -7 * s);
        EXPECT_EQ(skin.point(u"Main", u"btnPlay", u"Position", { 0, 0 }), SkinPair(10 * s, -20 * s));
        EXPECT_EQ(skin.color(u"Main", u"btnPlay", u"Color", {}), (SkinColor { 1, 2, 3, 4 }));
        EXPECT_EQ(skin.string(u"Main", u"btnPlay", u"Literal", u"x"), u"not a key");
        PictureRecord up;
        // The eight numbers in the source form four points, from (1, 2) to (7, 8), and each
        // coordinate is scaled. The record's index refers to the list returned by picture_names(),
        // where bg is the only entry.
        ASSERT_TRUE(skin.picture_record(u"Main", u"btnPlay", u"Up", up));
        EXPECT_EQ(up.index, 0u);
        EXPECT_TRUE(up.stretch);
        EXPECT_EQ(up.points[0], SkinPair(1 * s, 2 * s));
        EXPECT_EQ(up.points[3], SkinPair(7 * s, 8 * s));
        PictureRecord down;
        ASSERT_TRUE(skin.picture_record(u"Main", u"btnPlay", u"Down", down));
        EXPECT_FALSE(down.stretch);
        // Down has no points in the source, so its third point comes from the size of the bitmap,
        // 40 x 30, and is scaled like a written one.
        EXPECT_EQ(down.points[2], SkinPair(40 * s, 30 * s));
        // 9 is no valid index for a skin with two fonts, so a look-up that forgot to write its
        // result would fail the test below.
        uint32_t font = 9;
        ASSERT_TRUE(skin.font_record(u"Main", u"btnPlay", u"Font", font));
        EXPECT_EQ(font, 1u);
        EXPECT_EQ(skin.properties().font_descriptions()[font], u"12 0 0 0 Tahoma");
        EXPECT_EQ(skin.properties().picture_names(), std::vector<std::u16string> { u"bg" });

        // Absent properties give their defaults, never scaled or translated.
        EXPECT_EQ(skin.integer(u"Main", u"btnPlay", u"Missing", 33), 33);
        EXPECT_EQ(skin.scaled_int(u"Main", u"btnPlay", u"Missing", 33), 33);
        EXPECT_EQ(skin.point(u"Main", u"btnPlay", u"Missing", { 3, 4 }), SkinPair(3, 4));
        EXPECT_EQ(skin.color(u"Main", u"btnPlay", u"Missing", { 9, 9, 9, 9 }), (SkinColor { 9, 9, 9, 9 }));
        EXPECT_EQ(skin.string(u"Main", u"btnPlay", u"Missing", u"play_text"), u"play_text");
        EXPECT_FALSE(skin.picture_record(u"Main", u"btnPlay", u"Missing", up));
        EXPECT_FALSE(skin.font_record(u"Main", u"btnPlay", u"Missing", font));
        // A property of another kind under the same name is not found.
        EXPECT_EQ(skin.integer(u"Main", u"btnPlay", u"Position", -1), -1);

        // The variant itself.
        EXPECT_EQ(skin.variant_int(u"Main", u"StartPosition", 0), 2);
        // The variant_ look-ups name only the form and read the properties of its chosen variant,
        // here the portrait one.
        EXPECT_EQ(skin.variant_point(u"Main", u"Size", { 0, 0 }), SkinPair(240 * s, 268 * s));
        EXPECT_EQ(skin.variant_point(u"Main", u"Missing", { 1, 1 }), SkinPair(1, 1));
        PictureRecord background;
        EXPECT_TRUE(skin.variant_picture_record(u"Main", u"Background", background));
        EXPECT_EQ(background.points[1], SkinPair(s, s));

        // Sections, and the empty names.
        EXPECT_EQ(skin.integer(u"", u"ButtonKind", u"Height", 0), 5);
        EXPECT_EQ(skin.scaled_int(u"", u"ButtonKind", u"Height", 0), 5 * s);
        // With both names empty the default comes back, whereas a section name that does not exist
        // ends the program, as the death test shows.
        EXPECT_EQ(skin.integer(u"", u"", u"Height", 77), 77);
        EXPECT_EQ(skin.string(u"", u"", u"Text", u"d"), u"d");
    }
}

TEST_F(SkinDatabaseTest, ControlsComeInCreationOrder)
{
    Skin skin(device("skins/main.skin"), { 240, 320 }, { 240, 268 });
    ASSERT_EQ(skin.control_count(u"Main"), 3u);
    EXPECT_EQ(skin.control_at(u"Main", 0),
        std::make_pair(std::u16string(u"btnPlay"), std::u16string(u"Auto.Button")));
    EXPECT_EQ(skin.control_at(u"Main", 1).first, u"frmTitle");
    EXPECT_EQ(skin.control_at(u"Main", 2).first, u"btnStop");
    // An index equal to the count gives an empty name instead of failing, so a caller can also
    // stop at the first empty one.
    EXPECT_EQ(skin.control_at(u"Main", 3).first, u"");
    // In landscape the other variant serves, with its own controls.
    Skin wide(device("skins/main.skin"), { 320, 240 }, { 320, 188 });
    // MainLandscape is found under the form name Main. Its controls are not merged with those of
    // the portrait variant: the count is 1, not 4, and Action is 99.
    EXPECT_EQ(wide.control_count(u"Main"), 1u);
    EXPECT_EQ(wide.integer(u"Main", u"btnPlay", u"Action", 0), 99);
}

TEST_F(SkinDatabaseTest, StringsGoThroughTheLanguageTexts)
{
    Skin skin(device("skins/main.skin"), { 240, 320 }, { 240, 268 });
    // Without language texts a key stands for itself, so the stored string comes back.
    EXPECT_EQ(skin.string(u"Main", u"btnPlay", u"Text", u""), u"play_text");
    EXPECT_TRUE(skin.load_texts(device("skins/de.lng")));
    // The same look-up now gives the translation although the skin was not loaded again, so the
    // texts apply when a string is read.
    EXPECT_EQ(skin.string(u"Main", u"btnPlay", u"Text", u""), u"Abspielen");
    EXPECT_EQ(skin.string(u"", u"ButtonKind", u"Text", u""), u"Abspielen");
    EXPECT_EQ(skin.string(u"Main", u"btnPlay", u"Literal", u""), u"not a key");
    EXPECT_EQ(skin.text(u"Main_caption"), u"Hauptfenster");
    EXPECT_EQ(skin.text(u"nothing"), u"nothing");
    // text() returns the key when there is no entry; text_or() returns the given fallback instead.
    EXPECT_EQ(skin.text_or(u"nothing", u"fallback"), u"fallback");
    // A language file that cannot be read keeps the texts.
    EXPECT_FALSE(skin.load_texts(device("skins/missing.lng")));
    EXPECT_EQ(skin.text(u"play_text"), u"Abspielen");
    // load_with_texts replaces them even by an empty dictionary.
    skin.load_with_texts(device("skins/main.skin"), device("skins/missing.lng"), { 240, 320 }, { 240, 268 });
    EXPECT_EQ(skin.text(u"play_text"), u"play_text");
}

// One skin to build and one question to ask of it. work_areas is source text that goes after the
// skin and devices lines; name and size are what the caller requires, and an empty name accepts
// any skin. area and scale are the expected choice, with 0 x 0 and 1 when nothing fits.
struct FitCase {
    const char* what;
    std::string work_areas;
    const char* devices;
    std::u16string name;
    SkinPair size;
    bool fits;
    SkinPair area;
    int32_t scale;
};

TEST_F(SkinDatabaseTest, WorkAreaAndScaleChoice)
{
    const std::string three = "workarea 240 268\nworkarea 480 536\nworkarea 320 188\n";
    // At 640 x 480 the area 320 x 188 doubles to 640 x 376 and is the widest that fits, while 240
    // x 268 doubled would be 536 high. Width decides before height: on 240 x 320 the area 240 x
    // 100 beats 200 x 300 although it covers less. In a tie, such as 480 x 536 against 240 x 268
    // doubled, the smaller scale wins.
    std::vector<FitCase> cases = {
        { "small portrait", three, "", u"", { 240, 320 }, true, { 240, 268 }, 1 },
        { "big portrait: scale 1 wins the tie with scale 2", three, "", u"", { 480, 640 }, true, { 480, 536 },
            1 },
        { "big portrait from a small area", "workarea 240 268\n", "", u"", { 480, 640 }, true, { 240, 268 },
            2 },
        { "tie at waste 0, scale 1 first", "workarea 240 268\nworkarea 480 536\n", "", u"", { 480, 536 },
            true, { 480, 536 }, 1 },
        { "small landscape", three, "", u"", { 320, 240 }, true, { 320, 188 }, 1 },
        { "big landscape", three, "", u"", { 640, 480 }, true, { 320, 188 }, 2 },
        { "widest first, then tallest", "workarea 200 300\nworkarea 240 100\n", "", u"", { 240, 320 }, true,
            { 240, 100 }, 1 },
        { "nothing fits", three, "", u"", { 100, 100 }, false, { 0, 0 }, 1 },
        { "size 0 x 0 only tests the header", "", "", u"Wavorium_500", { 0, 0 }, true, { 0, 0 }, 1 },
        { "empty slots never fit", "workarea 0 0\n", "", u"", { 240, 320 }, false, { 0, 0 }, 1 },
        { "device list without P", three, "S", u"", { 240, 320 }, false, { 0, 0 }, 1 },
        { "device list with P", three, "SP", u"", { 240, 320 }, true, { 240, 268 }, 1 },
        { "other compatibility name", three, "", u"WavoriumToday_500", { 240, 320 }, false, { 0, 0 }, 1 },
        { "the name matches", three, "", u"Wavorium_500", { 240, 320 }, true, { 240, 268 }, 1 },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "fit" + std::to_string(n++) + ".skin";
        compile_skin(
            name, "skin \"Wavorium_500\"\ndevices \"" + std::string(c.devices) + "\"\n" + c.work_areas);
        SkinHeader header;
        ASSERT_TRUE(read_skin_header(device("skins/" + name), header));
        // The -1 values show whether the outputs are written: a skin without a fitting area must
        // still set 0 x 0 and scale 1.
        SkinPair area { -1, -1 };
        int32_t scale = -1;
        EXPECT_EQ(choose_work_area(&header, c.name, c.size, &area, &scale), c.fits);
        // For the one case refused because of its device list, the outputs are left untested.
        if (c.fits || std::string(c.devices).empty()) {
            EXPECT_EQ(area, c.area);
            EXPECT_EQ(scale, c.scale);
        }
        // The question is asked three ways, of the header, of the file and of a loaded skin, and
        // the answers must agree.
        EXPECT_EQ(is_skin_file_compatible(device("skins/" + name), c.name, c.size), c.fits);
        // The work area is the same in every case, so the scale tested below follows from the
        // screen size alone.
        Skin skin(device("skins/" + name), c.size, { 240, 268 });
        EXPECT_EQ(skin.is_compatible(c.name, c.size), c.fits);
        EXPECT_EQ(skin.scale(), c.fits ? c.scale : 1);
    }
    // The empty name and the size 0 x 0 ask for as little as possible, yet no header, no file and
    // no loaded skin still mean no.
    EXPECT_FALSE(choose_work_area(nullptr, u"", { 0, 0 }, nullptr, nullptr));
    EXPECT_FALSE(is_skin_file_compatible(device("skins/none.skin"), u"", { 0, 0 }));
    EXPECT_FALSE(Skin().is_compatible(u"", { 0, 0 }));
}

// Variants are found by the beginning of their names, so Dlg covers all six and the forms Other
// and Plain stay out. DlgB and DlgC are equal so that only the order of the visit can decide
// between them. DlgF is higher than the 268 of the work area and fits only when measured against
// the screen. DlgP is the widest, but its device list lacks P.
const char* variant_source = R"(skin "Wavorium_500"
workarea 240 268
form Dlg
  variant Dlg
    point Size 200 200
  end
  variant DlgA
    point Size 240 100
  end
  variant DlgB
    point Size 240 250
  end
  variant DlgC
    point Size 240 250
  end
  variant DlgF
    point Size 240 320
    int Fullscreen 1
  end
  variant DlgP
    point Size 400 400
    string Devices "S"
  end
  variant DlgWide
    point Size 320 100
    string Devices "PS"
  end
end
form Other
end
form Plain
end
)";

// area comes before screen here; chosen is empty when no variant fits.
struct VariantCase {
    const char* what;
    SkinPair area;
    SkinPair screen;
    const char16_t* chosen;
};

TEST_F(SkinDatabaseTest, VariantChoice)
{
    compile_skin("variants.skin", variant_source);
    // On a 240 x 300 screen DlgF is too high with 320, which leaves DlgB and DlgC as the tallest
    // of the widest. An area 230 wide excludes everything of 240 and more, so only Dlg with 200
    // remains. At 500 x 500 DlgP would win with 400 but is for another device, so DlgWide follows
    // with 320.
    std::vector<VariantCase> cases = {
        // The tree over the nine sorted names has DlgF at its root and is visited DlgF, DlgB, DlgA, Dlg,
        // DlgC, Other, DlgWide, DlgP, Plain: of the equal DlgB and DlgC the later visited one wins.
        { "equal sizes: the last visited", { 240, 268 }, { 240, 300 }, u"DlgC" },
        { "a full-screen variant measures against the screen", { 240, 268 }, { 240, 320 }, u"DlgF" },
        { "widest first", { 320, 188 }, { 320, 240 }, u"DlgWide" },
        { "narrower area", { 230, 268 }, { 230, 268 }, u"Dlg" },
        { "a variant for other devices never wins", { 500, 500 }, { 500, 500 }, u"DlgWide" },
        { "nothing fits", { 100, 100 }, { 100, 100 }, u"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The constructor takes the screen before the area, the reverse of the order in the case.
        // Both have the same type, so swapping them would compile.
        PropertiesImpl database(device("skins/variants.skin"), c.screen, c.area);
        ASSERT_TRUE(database.is_valid());
        EXPECT_EQ(database.chosen_variant(u"Dlg"), c.chosen);
    }
    PropertiesImpl database(device("skins/variants.skin"), { 500, 500 }, { 500, 500 });
    EXPECT_EQ(database.chosen_variant(u"Plain"), u"Plain"); // no Size: needs 0 x 0
    EXPECT_EQ(database.chosen_variant(u""), u""); // an empty name finds nothing
    EXPECT_EQ(database.chosen_variant(u"DlgWide"), u"DlgWide");
    // Called for its trace: the checks below read what this look-up wrote, so no other look-up may
    // come between.
    database.chosen_variant(u"Dlg");
    const std::u16string& trace = database.trace();
    // A plus marks a variant that belongs to the form asked for, a minus a name that does not.
    // DlgP is considered but lacks the words good_for_device, which DlgWide has because its list
    // contains P.
    EXPECT_NE(trace.find(u"+DlgP Size=400 400 Devices=S\n"), std::u16string::npos);
    EXPECT_NE(trace.find(u"+DlgWide Size=320 100 Devices=PS good_for_device\n"), std::u16string::npos);
    EXPECT_NE(trace.find(u"-Other\n"), std::u16string::npos);
    EXPECT_EQ(trace.substr(0, 6), u"+DlgF ");

    // At scale 2 the sizes double: a 480x640 screen takes the 240x268 area at scale 2.
    PropertiesImpl big(device("skins/variants.skin"), { 480, 640 }, { 480, 536 });
    EXPECT_EQ(big.scale(), 2);
    EXPECT_EQ(big.chosen_variant(u"DlgB"), u"DlgB");
    // 240 x 250 doubles to 480 x 500, which still fits the work area of 480 x 536.
    EXPECT_EQ(big.variant_point(u"DlgB", u"Size", { 0, 0 }), SkinPair(480, 500));
    EXPECT_EQ(big.chosen_variant(u"DlgWide"), u""); // 640 wide at scale 2
}

TEST_F(SkinDatabaseTest, LoadKeepsAUsableSkinWhenTheNewOneCannotServe)
{
    // Id tells the skins apart: whichever value is read back, 1, 2 or 3, names the file in use.
    compile_skin("portrait.skin", "skin \"Wavorium_500\"\nworkarea 240 268\nform Main\nint Id 1\nend\n");
    compile_skin("other.skin",
        "skin \"Wavorium_500\"\nworkarea 240 268\nworkarea 320 188\nform Main\nint Id 2\nend\n");
    compile_skin("today.skin", "skin \"WavoriumToday_500\"\nworkarea 240 268\nform Main\nint Id 3\nend\n");
    write_text(host("skins/broken.skin"), "not a skin");
    // Static so that the lambda can count without a capture.
    static int notified = 0;
    set_skin_forms_notifier([](Skin&) { ++notified; });

    Skin skin(device("skins/portrait.skin"), { 240, 320 }, { 240, 268 });
    ASSERT_TRUE(skin.is_valid());
    // A rotation: the portrait-only skin cannot serve 320x240, so the database in use stays.
    notified = 0;
    EXPECT_FALSE(skin.load(device("skins/portrait.skin"), { 320, 240 }, { 320, 188 }));
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(skin.variant_int(u"Main", u"Id", 0), 1);
    // A refused load keeps the old screen size too, so the database stays consistent with the
    // variant it chose.
    EXPECT_EQ(skin.properties().screen_size(), SkinPair(240, 320));
    // Three further refusals: a file that is no skin, a skin with another compatibility name than
    // the one in use, and a file that does not exist. The second would fit the screen, so only its
    // name stands against it.
    EXPECT_FALSE(skin.load(device("skins/broken.skin"), { 240, 320 }, { 240, 268 }));
    EXPECT_FALSE(skin.load(device("skins/today.skin"), { 240, 320 }, { 240, 268 }));
    EXPECT_FALSE(skin.load(device("skins/absent.skin"), { 240, 320 }, { 240, 268 }));
    EXPECT_EQ(skin.variant_int(u"Main", u"Id", 0), 1);
    // A usable one is taken and the forms reload.
    EXPECT_TRUE(skin.load(device("skins/other.skin"), { 320, 240 }, { 320, 188 }));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(skin.variant_int(u"Main", u"Id", 0), 2);
    EXPECT_TRUE(skin.load_texts(device("skins/de.lng")));
    EXPECT_EQ(notified, 2);
    // New texts with a skin that is refused: the skin stays, the texts change, the forms reload.
    EXPECT_FALSE(skin.load_with_texts(
        device("skins/broken.skin"), device("skins/missing.lng"), { 320, 240 }, { 320, 188 }));
    // The return value speaks of the skin alone: it is false, yet the forms are notified once
    // because the texts changed.
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(skin.variant_int(u"Main", u"Id", 0), 2);
    // The missing language file leaves an empty dictionary, so the German text is gone and the key
    // comes back.
    EXPECT_EQ(skin.text(u"play_text"), u"play_text");

    // Without a valid skin any new one is taken (callers test is_compatible afterwards).
    Skin empty;
    // True here means only that the new database was taken; is_valid() is still false afterwards.
    EXPECT_TRUE(empty.load(device("skins/broken.skin"), { 240, 320 }, { 240, 268 }));
    EXPECT_FALSE(empty.is_valid());
    EXPECT_TRUE(empty.load(device("skins/today.skin"), { 240, 320 }, { 240, 268 }));
    EXPECT_TRUE(empty.is_compatible(u"WavoriumToday_500", { 240, 320 }));
    // The notifier is shared by the whole program, so it is removed before other tests load skins.
    set_skin_forms_notifier(nullptr);
}

// Googletest runs suites whose names end in DeathTest before the others. The derived fixture
// inherits the set-up that builds the skins, so it does not depend on the other suite having run.
class SkinDatabaseDeathTest : public SkinDatabaseTest { };

TEST_F(SkinDatabaseDeathTest, MissingFormsControlsAndSectionsAreFatal)
{
    // In this style each death check starts the test program anew and runs this test again up to
    // the check, which avoids forking a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Skin skin(device("skins/main.skin"), { 240, 320 }, { 240, 268 });
    // A missing control ends the program, while a missing property of an existing control gives
    // its default. The empty pattern accepts any error output.
    EXPECT_EXIT(skin.integer(u"Main", u"btnNone", u"Action", 0), exited, "");
    EXPECT_EXIT(skin.integer(u"Nowhere", u"btnPlay", u"Action", 0), exited, "");
    EXPECT_EXIT(skin.integer(u"", u"NoKind", u"X", 0), exited, "");
    EXPECT_EXIT(skin.control_count(u"Nowhere"), exited, "");
    EXPECT_EXIT(skin.variant_int(u"Nowhere", u"X", 0), exited, "");
    // A form that exists but has no variant for this area.
    Skin tiny(device("skins/main.skin"), { 240, 320 }, { 100, 100 });
    // Main's portrait variant needs 240 x 268 and the landscape one 320 x 188, so neither fits
    // into 100 x 100.
    EXPECT_EXIT(tiny.variant_point(u"Main", u"Size", { 0, 0 }), exited, "");
    Skin none;
    // The two empty names give the default on a valid skin, but without one even they are fatal.
    EXPECT_EXIT(none.integer(u"", u"", u"X", 0), exited, "");
}

} // namespace
