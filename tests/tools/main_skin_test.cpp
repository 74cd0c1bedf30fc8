// The main skin as the build ships it: read back with the program's own loader on each screen, and
// its source laid out the way the program lays it out, at the sizes its forms and panels get.
#include "skinc_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace skinc_test;

namespace {

// The built skin (its text and its bitmaps) sits under the binary directory, while the source it
// is made from sits under the source directory. Loader and pixel checks read the first, property
// and layout checks read the second.
const std::string g_folder = std::string(WAVORIUM_BINARY_DIR) + "/data/skins/Default";
const std::string g_skin = g_folder + "/Default.skin";
const std::string g_source = std::string(WAVORIUM_SOURCE_DIR) + "/data/skins/Default/Default.src";

// The source, block by block: forms, variants, controls and sections with their properties.
struct Block {
    // The kind is the keyword that opened the block, and it tells forms, variants, controls and
    // sections apart once they are nested. The type stays empty when the opening line has only a
    // name.
    std::string kind, name, type;
    // Both kinds of number property are kept as lists, so a reader indexes them itself: a Size is
    // [0] wide and [1] high, a single int is [0].
    std::map<std::string, std::vector<int>> points, ints;
    std::map<std::string, std::vector<int>> pictures; // the eight numbers after the bitmap
    std::map<std::string, uint32_t> colours;
    std::map<std::string, std::string> strings, fonts;
    std::vector<Block> children;
};

// Reads the source line by line with a stack of open blocks. An opening keyword pushes a block,
// property lines fill the innermost one, and "end" moves it into its parent, or into the result
// when nothing is left open. Lines with an unknown keyword are passed over, as are properties
// outside a block. A block still open at the end of the file is not returned.
std::vector<Block> parse_source()
{
    std::ifstream source(g_source);
    std::vector<Block> top;
    std::vector<Block> open;
    std::string line;
    while (std::getline(source, line)) {
        std::string clean;
        // Quoting starts afresh on each line, so an unpaired quote cannot affect the lines after
        // it.
        bool quoted = false;
        for (char c : line) {
            if (c == '"')
                quoted = !quoted;
            // A comment runs from '#' to the end of the line, but a '#' between quotes is part of
            // the text.
            if (c == '#' && !quoted)
                break;
            clean += c;
        }
        std::istringstream words(clean);
        std::string word, name;
        if (!(words >> word))
            continue;
        if (word == "form" || word == "variant" || word == "control" || word == "section") {
            Block block;
            block.kind = word;
            words >> block.name >> block.type;
            open.push_back(block);
        } else if (word == "end" && !open.empty()) {
            // The block is copied out before the pop destroys it. Only after the pop does
            // open.back() name the parent, so the order of these steps matters.
            Block done = open.back();
            open.pop_back();
            (open.empty() ? top : open.back().children).push_back(done);
        } else if (!open.empty()) {
            Block& block = open.back();
            words >> name;
            if (word == "point" || word == "int") {
                // Reading stops at the first word that is not a whole number. A property repeated
                // in the same block replaces the earlier values.
                int v;
                std::vector<int> values;
                while (words >> v)
                    values.push_back(v);
                (word == "point" ? block.points : block.ints)[name] = values;
            } else if (word == "picture") {
                // The bitmap's name has to be read to get past it, but it is not kept. Later
                // checks therefore compare pictures by their numbers alone.
                std::string bitmap;
                words >> bitmap;
                int v;
                std::vector<int> values;
                while (words >> v)
                    values.push_back(v);
                block.pictures[name] = values;
            } else if (word == "color") {
                uint32_t r = 0, g = 0, b = 0;
                words >> r >> g >> b;
                // Packed as 0xRRGGBB, the same order bmp_pixel returns, so the two can be compared
                // directly: 229 57 53 becomes 0xE53935.
                block.colours[name] = r << 16 | g << 8 | b;
            } else if (word == "string") {
                std::string rest;
                std::getline(words, rest);
                // The text runs from the first quote to the last one, so quotes inside it survive.
                // Without a pair of quotes the value is empty, but the name is still entered, so
                // count() finds the property.
                const std::size_t a = rest.find('"'), b = rest.rfind('"');
                block.strings[name] = a == std::string::npos || b <= a ? "" : rest.substr(a + 1, b - a - 1);
            } else if (word == "font") {
                words >> block.fonts[name];
            }
        }
    }
    return top;
}

// The source is parsed once, on first use, and the result is never changed. The Block pointers
// handed out by variants_of, variant and control point into it and stay valid for the whole run,
// which would not hold if each call parsed again.
const std::vector<Block>& source()
{
    static const std::vector<Block> blocks = parse_source();
    return blocks;
}

// The variants of a form (a form without variant blocks is its own single variant).
std::vector<const Block*> variants_of(const std::string& form)
{
    // An unknown form name gives an empty list, so a caller that takes front() must know that the
    // form exists.
    std::vector<const Block*> result;
    for (const Block& block : source())
        if (block.kind == "form" && block.name == form) {
            for (const Block& child : block.children)
                if (child.kind == "variant")
                    result.push_back(&child);
            if (result.empty())
                result.push_back(&block);
        }
    return result;
}

// Finds a block by a form's name or by a variant's. A form's name gives its first variant, or the
// form itself when it has none, so "Main" means the first variant of the form Main while
// "MainWide" is found among the children. Returns null when neither matches.
const Block* variant(const std::string& name)
{
    for (const Block& block : source()) {
        if (block.kind == "form" && block.name == name)
            return variants_of(name).front();
        for (const Block& child : block.children)
            if (child.kind == "variant" && child.name == name)
                return &child;
    }
    return nullptr;
}

// Looks at the direct children only, so the block passed in must be the one that holds the
// controls: a variant, or a form without variants. Returns null when there is no such control.
const Block* control(const Block& variant, const std::string& name)
{
    for (const Block& child : variant.children)
        if (child.kind == "control" && child.name == name)
            return &child;
    return nullptr;
}

// The controls of the main form: name and the type the program makes it as.
const std::vector<std::pair<std::string, std::string>> g_main_controls = {
    { "PanelFileExplorer", "Panel" },
    { "PanelLevels", "Panel" },
    { "PanelEqualizer", "Panel" },
    { "PanelMoreControls", "Panel" },
    { "btnNewMark", "Button" },
    { "btnRewind", "Button" },
    { "btnForward", "Button" },
    { "btnPlay", "State" },
    { "btnRecord", "State" },
    { "btnStop", "Button" },
    { "pbOutput", "Progress" },
    { "pbPosition", "BookmarkBar" },
    { "btnMode", "State" },
    { "checkRec", "Blinker" },
    { "checkPlay", "Blinker" },
    { "checkStereo", "Check" },
    { "frmSpeed", "Speed" },
    { "checkVAS", "Check" },
    { "frmInfo", "Text" },
    { "frmTitle", "Text" },
    { "Clock", "Clock" },
    { "btnClockMode", "Button" },
    { "MainMenu", "MenuMain" },
};

// The forms that the panels and the clock take their controls from, and those controls.
const std::map<std::string, std::vector<std::string>> g_templates = {
    { "ExplorerPanel",
        { "cmbFolder:FolderCombo", "lstFilelist:ListFiles", "lstPlaylist:Playlist", "btnSortName:State",
            "btnSortDate:State", "btnSortSize:State", "btnFolderUp:Auto.Button" } },
    { "LevelsPanel",
        { "pbVAS:Progress", "pbInput:Progress", "pbOutput:Progress", "pbVASLeft:Progress2",
            "pbVASRight:Progress2", "pbInputLeft:Progress", "pbOutputLeft:Progress", "pbInputRight:Progress",
            "pbOutputRight:Progress", "chkVAS:Check", "chkInput:Check", "chkOutput:Check", "chkVASInd:Check",
            "chkInputInd:Check", "chkOutputInd:Check" } },
    { "EqualizerPanel", { "Equalizer:Equalizer", "chkEq1:Check", "chkEq2:Check", "chkEq3:Check" } },
    { "MoreControlsPanel",
        { "pbPlaybackSpeed:Progress", "cmbNoise:Combo", "cmbLimiter:Combo", "cmbBooster:Combo",
            "chkTone:Check" } },
    { "ClockFace", { "lcdClock:SymbolText", "chkMode:Check", "chkHours:Check", "chkMinutes:Check" } },
};

// The report of one screen: the main form's variant with its 23 controls, the templates and the pop-up.
void expect_forms(const std::string& report, const std::string& scale, const std::string& main_variant)
{
    // An ASSERT here leaves only this helper; the calling test goes on with its next screen. The
    // rfind(text, 0) == 0 comparisons below ask whether the line begins with the text.
    ASSERT_FALSE(report.empty());
    EXPECT_NE(report.find(scale + ", database valid"), std::string::npos) << report;
    const std::string main = form_line(report, "Main");
    // The count in the text is the length of g_main_controls, so adding a control to the form
    // means changing both. The count catches an extra control, the loop below a missing or
    // mistyped one.
    EXPECT_EQ(main.rfind("  form Main -> " + main_variant + ", 23 controls:", 0), 0u) << main;
    // The space after the type is part of the match: without it "pbVASLeft:Progress" would also be
    // found in "pbVASLeft:Progress2".
    for (const auto& [name, type] : g_main_controls)
        EXPECT_NE(main.find(" " + name + ":" + type + " "), std::string::npos) << name << " in " << main;
    for (const auto& [form, controls] : g_templates) {
        const std::string line = form_line(report, form);
        EXPECT_EQ(line.rfind("  form " + form + " -> " + form + ",", 0), 0u) << report;
        // The entries already have the "name:type" form of the report, so they need only the
        // spaces around them.
        for (const std::string& c : controls)
            EXPECT_NE(line.find(" " + c + " "), std::string::npos) << c << " in " << line;
    }
    EXPECT_EQ(form_line(report, "Dropdown").rfind("  form Dropdown -> Dropdown,", 0), 0u) << report;
}

// Runs the checker once for four screens and then checks each screen's part of the report. The
// upright screens must get the variant Main and the wide ones MainWide, at scale 1 for the @96
// screens and scale 2 for the @192 ones.
TEST(MainSkin, EveryFormHasItsVariantAndControlsOnEachScreen)
{
    ASSERT_TRUE(std::filesystem::exists(g_skin)) << g_skin;
    struct Screen {
        const char* name;
        const char* scale;
        const char* main;
    };
    const Screen screens[] = {
        { "240x320", "scale 1", "Main" },
        { "480x640", "scale 2", "Main" },
        { "320x240", "scale 1", "MainWide" },
        { "640x480", "scale 2", "MainWide" },
    };
    // The screens in this argument and the names in the table above have to match, since each name
    // is used to pick its part out of the output.
    const RunResult run = run_checker(g_skin + " 240x320@96 480x640@192 320x240@96 640x480@192");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("compatibility: Wavorium_500"), std::string::npos) << run.output;
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        const std::string report = screen_report(run.output, screen.name);
        EXPECT_NE(report.find("fits, " + std::string(screen.scale)), std::string::npos) << report;
        expect_forms(report, screen.scale, screen.main);
    }
}

// A square screen: its work area (240x188) is smaller than both designed ones, so the loader takes
// the variant without a size, and the templates still have theirs.
TEST(MainSkin, AWorkAreaSmallerThanTheDesignedOnesGetsTheVariantWithoutASize)
{
    // Neither designed variant fits here, so the report must say so and still list a complete main
    // form: the same 23 controls, taken from MainAnySize, with all templates present.
    const RunResult run = run_checker(g_skin + " 240x240@96");
    const std::string report = screen_report(run.output, "240x240");
    EXPECT_NE(report.find("NO WORK AREA FITS"), std::string::npos) << run.output;
    expect_forms(report, "scale 1", "MainAnySize");
}

// Checks names across the whole source. With a form Main, a second form called MainMenu would
// fail, because one name begins the other. Variant names such as MainWide are not forms and are
// not compared.
TEST(MainSkin, NoFormNameBeginsAnotherAndEveryTemplateNamedExists)
{
    std::vector<std::string> forms;
    for (const Block& block : source())
        if (block.kind == "form")
            forms.push_back(block.name);
    // Each ordered pair is tried, since only one direction of the prefix test can fail for names
    // of different length. The a == b case lets a form be compared with itself.
    for (const std::string& a : forms)
        for (const std::string& b : forms)
            EXPECT_TRUE(a == b || b.rfind(a, 0) != 0) << a << " begins " << b;
    for (const Block* v : variants_of("Main"))
        for (const Block& c : v->children)
            if (c.strings.count("FormTemplate")) {
                // The table stands in for the list of forms here: expect_forms requires each form
                // in it to load with its controls on the screens tested, so a template found in
                // the table is covered there too.
                EXPECT_TRUE(g_templates.count(c.strings.at("FormTemplate")))
                    << c.name << " in " << v->name << " names " << c.strings.at("FormTemplate");
            }
}

// --- Looks ------------------------------------------------------------------------------------

std::string picture_key(const Block& block, const std::string& look)
{
    // Turns a look's picture into text that can be compared. A look that is absent gives an empty
    // key, which callers treat as missing. The space after each number keeps 1 23 apart from 12 3.
    auto it = block.pictures.find(look);
    if (it == block.pictures.end())
        return {};
    std::string key;
    for (int v : it->second)
        key += std::to_string(v) + " ";
    return key;
}

// Every look a control reads that has to tell a state apart is there, and differs from the others.
TEST(MainSkin, StatesThatMustBeToldApartHaveDistinctPictures)
{
    // Only the looks listed together have to differ from each other. A look left out of a case may
    // share its picture with another, so a new state that users must recognise has to be added to
    // its list.
    struct Case {
        std::string control;
        std::vector<std::string> looks;
    };
    // For the two-state buttons all ten looks go into one case, so a state 1 picture may not
    // repeat any state 0 picture, not even for a different look.
    const std::vector<Case> main_cases = {
        { "checkStereo", { "Disabled", "CheckedDisabled" } },
        { "checkVAS", { "Disabled", "CheckedDisabled" } },
        { "checkRec", { "Off", "On" } },
        { "checkPlay", { "Off", "On" } },
        { "btnRewind", { "Normal", "NormalFocus", "Pressed", "Highlighted", "Disabled" } },
        { "btnForward", { "Normal", "NormalFocus", "Pressed", "Highlighted", "Disabled" } },
        { "btnStop", { "Normal", "NormalFocus", "Pressed", "Highlighted", "Disabled" } },
        { "btnNewMark", { "Normal", "NormalFocus", "Pressed", "Highlighted", "Disabled" } },
        { "btnClockMode", { "Normal", "NormalFocus", "Pressed", "Highlighted", "Disabled" } },
        { "btnPlay",
            { "State0Normal", "State0NormalFocus", "State0Pressed", "State0Highlighted", "State0Disabled",
                "State1Normal", "State1NormalFocus", "State1Pressed", "State1Highlighted",
                "State1Disabled" } },
        { "btnRecord",
            { "State0Normal", "State0NormalFocus", "State0Pressed", "State0Highlighted", "State0Disabled",
                "State1Normal", "State1NormalFocus", "State1Pressed", "State1Highlighted",
                "State1Disabled" } },
        { "btnMode", { "State0Normal", "State1Normal", "State2Normal", "State3Normal" } },
    };
    // Each variant repeats the controls with properties of its own, so each is checked in full; a
    // picture missing from one of them would show only on the screens that choose it.
    for (const Block* v : variants_of("Main")) {
        SCOPED_TRACE(v->name);
        for (const Case& c : main_cases) {
            const Block* block = control(*v, c.control);
            ASSERT_NE(block, nullptr) << c.control;
            // The set is new for each control, so different controls and variants may use the same
            // picture.
            std::set<std::string> seen;
            for (const std::string& look : c.looks) {
                const std::string key = picture_key(*block, look);
                EXPECT_FALSE(key.empty()) << c.control << " has no " << look;
                // insert() reports false when the key is already there, which means that an
                // earlier look of this control has the same eight numbers.
                EXPECT_TRUE(seen.insert(key).second)
                    << c.control << " " << look << " looks like another state";
            }
        }
    }
    // A list of pairs and not a map, because ExplorerPanel and the other templates appear once for
    // each control checked and a map would keep only one of them.
    const std::vector<std::pair<std::string, Case>> template_cases = {
        { "ExplorerPanel",
            { "btnSortName", { "State0Normal", "State1Normal", "State2Normal", "State1Disabled" } } },
        { "ExplorerPanel",
            { "btnSortSize", { "State0Normal", "State1Normal", "State2Normal", "State2Disabled" } } },
        { "ExplorerPanel", { "btnFolderUp", { "Normal", "Pressed", "Highlighted", "Disabled" } } },
        { "LevelsPanel", { "chkVAS", { "Normal", "CheckedNormal", "Pressed", "Disabled" } } },
        { "LevelsPanel", { "chkInputInd", { "Disabled", "CheckedDisabled" } } },
        { "EqualizerPanel", { "chkEq2", { "Normal", "CheckedNormal" } } },
        { "MoreControlsPanel", { "chkTone", { "Normal", "CheckedNormal" } } },
        { "ClockFace", { "chkMode", { "Disabled", "CheckedDisabled" } } },
        { "ClockFace", { "chkHours", { "Disabled", "CheckedDisabled" } } },
    };
    for (const auto& [form, c] : template_cases) {
        const Block* v = variant(form);
        ASSERT_NE(v, nullptr) << form;
        const Block* block = control(*v, c.control);
        ASSERT_NE(block, nullptr) << c.control;
        std::set<std::string> seen;
        for (const std::string& look : c.looks) {
            const std::string key = picture_key(*block, look);
            EXPECT_FALSE(key.empty()) << form << " " << c.control << " has no " << look;
            EXPECT_TRUE(seen.insert(key).second) << form << " " << c.control << " " << look;
        }
    }
}

// The pictures the lists, the clock, the bars and the equalizer read, and the parts the kinds name.
TEST(MainSkin, ListsClockBarsAndEqualizerHaveThePicturesTheyRead)
{
    const Block* explorer = variant("ExplorerPanel");
    ASSERT_NE(explorer, nullptr);
    // One list stands in the other's place, so both must have the full set of icons, looks and
    // fonts.
    for (const char* list : { "lstFilelist", "lstPlaylist" }) {
        const Block* block = control(*explorer, list);
        ASSERT_NE(block, nullptr) << list;
        for (const char* icon : { "Iconwav", "Iconmp3", "Iconogg", "Iconwma", "Iconm3u", "IconFolder" })
            EXPECT_FALSE(picture_key(*block, icon).empty()) << list << " " << icon;
        for (const char* look : { "Normal", "ItemSelection", "HeaderNormal" })
            EXPECT_FALSE(picture_key(*block, look).empty()) << list << " " << look;
        for (const char* look : { "ItemNormal", "ItemSelection", "HeaderNormal", "ItemCurrent" })
            EXPECT_TRUE(block->fonts.count(look)) << list << " font " << look;
    }

    // The clock shows "mm:ss" or "hh:mm": every character has a picture and five of the widest fit.
    const Block* clock = variant("ClockFace");
    ASSERT_NE(clock, nullptr);
    const Block* lcd = control(*clock, "lcdClock");
    ASSERT_NE(lcd, nullptr);
    // A height of -1 means that no character has been measured yet. The first one sets it and the
    // others, the colon included, must equal it.
    int widest = 0, height = -1, colon = 0;
    for (const std::string key : { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Colon" }) {
        const auto it = lcd->pictures.find("Symbol" + key);
        ASSERT_NE(it, lcd->pictures.end()) << key;
        // The count is checked first because the next line indexes up to 7. The first two numbers
        // are the picture's left and top, the last two its right and bottom, so the differences
        // are its width and height.
        ASSERT_EQ(it->second.size(), 8u) << key;
        const int w = it->second[6] - it->second[0], h = it->second[7] - it->second[1];
        (key == "Colon" ? colon : widest) = std::max(key == "Colon" ? colon : widest, w);
        if (height < 0)
            height = h;
        EXPECT_EQ(h, height) << "the digits have one height: " << key;
    }
    // A time is four digits and one colon. With digits 10 wide and a colon 4 wide it needs 44,
    // which must not exceed the control's width. Taking the widest digit covers each possible
    // time.
    EXPECT_LE(4 * widest + colon, lcd->points.at("Size")[0]);
    EXPECT_LE(height, lcd->points.at("Size")[1]);

    // Sliders have a thumb (enabled and disabled), meters a fill on a track; the bookmark bar its marks.
    const Block* main = variant("Main");
    ASSERT_NE(main, nullptr);
    // The form is kept beside the name because pbOutput exists both in the main form and in
    // LevelsPanel, and both have to pass.
    const std::vector<std::pair<const Block*, std::string>> sliders = { { main, "pbOutput" },
        { main, "pbPosition" }, { variant("LevelsPanel"), "pbVAS" }, { variant("LevelsPanel"), "pbInput" },
        { variant("LevelsPanel"), "pbOutput" }, { variant("MoreControlsPanel"), "pbPlaybackSpeed" } };
    for (const auto& [form, name] : sliders) {
        const Block* block = control(*form, name);
        ASSERT_NE(block, nullptr) << name;
        for (const char* look : { "Background", "Progress", "Track", "TrackDisabled" })
            EXPECT_FALSE(picture_key(*block, look).empty()) << form->name << " " << name << " " << look;
        // A missing TrackSize counts as 0 and fails. The same property makes is_tap_target treat a
        // bar as something to tap, so a slider without it would also escape the size check of the
        // layout test.
        EXPECT_GT(block->ints.count("TrackSize") ? block->ints.at("TrackSize")[0] : 0, 0) << name;
    }
    EXPECT_FALSE(picture_key(*control(*main, "pbPosition"), "Bookmark").empty());
    for (const char* meter : { "pbVASLeft", "pbVASRight" })
        EXPECT_FALSE(picture_key(*control(*variant("LevelsPanel"), meter), "Progress2").empty()) << meter;

    const Block* equalizer = control(*variant("EqualizerPanel"), "Equalizer");
    ASSERT_NE(equalizer, nullptr);
    for (const char* band : { "Eq1", "Eq2", "Eq3" }) {
        EXPECT_FALSE(picture_key(*equalizer, std::string(band) + "Icon").empty()) << band;
        EXPECT_FALSE(picture_key(*equalizer, std::string(band) + "Handle").empty()) << band;
        // These band colours and "Line" are drawn as marks, and the contrast test leaves them out
        // by these names: anything containing "Color", and "Line" itself.
        EXPECT_TRUE(equalizer->colours.count(std::string(band) + "Color")) << band;
    }
    EXPECT_TRUE(equalizer->colours.count("Line"));
}

// The main form acts on none of its buttons by a bound key, and no control carries a property the
// program refuses.
TEST(MainSkin, NoBoundKeysOrRefusedProperties)
{
    // Walks the whole tree with a list of blocks still to visit, so nested sections are checked as
    // well as forms, variants and controls. The order of the visits does not matter.
    std::vector<const Block*> pending;
    for (const Block& block : source())
        pending.push_back(&block);
    while (!pending.empty()) {
        const Block* block = pending.back();
        pending.pop_back();
        EXPECT_FALSE(block->strings.count("Bind")) << block->name;
        // Being present is enough to fail, whatever the value: "int Visible 1" is refused just
        // like "int Visible 0".
        for (const char* refused : { "Visible", "Enabled", "Gestures", "WantFocus" })
            EXPECT_FALSE(block->ints.count(refused)) << block->name << " " << refused;
        for (const Block& child : block->children)
            pending.push_back(&child);
    }
}

// --- Texts and contrast -----------------------------------------------------------------------

// The language file's keys (UTF-16LE with a byte order mark, one "key=value" a line).
std::map<std::string, std::string> language_texts()
{
    // Decodes the file two bytes at a time into a map from key to text. A line is stored when its
    // newline is reached, so the last line counts only if it ends with one. When a key is
    // repeated, the last text wins.
    const std::vector<uint8_t> bytes = read_bytes(std::string(WAVORIUM_SOURCE_DIR) + "/data/English.lng");
    std::map<std::string, std::string> texts;
    std::string line;
    // Starts at 2 to step over the byte order mark. The i + 1 bound keeps a lone last byte from
    // being read as half a character, and also covers an empty file.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        // The low byte comes first: the bytes 41 00 give 0x0041, the letter A.
        const char16_t c = char16_t(bytes[i] | bytes[i + 1] << 8);
        if (c == u'\n') {
            const std::size_t eq = line.find('=');
            // Only the first '=' separates, so the text itself may contain more of them. Lines
            // without one are skipped.
            if (eq != std::string::npos)
                texts[line.substr(0, eq)] = line.substr(eq + 1);
            line.clear();
        } else if (c != u'\r') {
            // Characters outside ASCII become '?'. That is enough here, since the keys looked up
            // must match exactly but a text only has to be non-empty.
            line += c < 0x80 ? char(c) : '?';
        }
    }
    return texts;
}

// The key is built from the form's name and not the variant's, so a control repeated in several
// variants shares one text: a Text on btnStop in any variant of Main has to be
// "form.Main.btnStop.Text".
TEST(MainSkin, EveryTextIsAKeyOfItsFormAndControlWithAnEnglishText)
{
    const std::map<std::string, std::string> texts = language_texts();
    int seen = 0;
    for (const Block& form : source()) {
        if (form.kind != "form")
            continue;
        std::vector<const Block*> controls;
        for (const Block* v : variants_of(form.name))
            for (const Block& c : v->children)
                if (c.kind == "control")
                    controls.push_back(&c);
        for (const Block* c : controls) {
            if (!c->strings.count("Text"))
                continue;
            ++seen;
            const std::string expected = "form." + form.name + "." + c->name + ".Text";
            EXPECT_EQ(c->strings.at("Text"), expected);
            const auto it = texts.find(expected);
            EXPECT_TRUE(it != texts.end() && !it->second.empty()) << expected << " is not in English.lng";
        }
    }
    // Guards against a run that finds no texts at all, in which the loop would pass without
    // checking anything.
    EXPECT_GT(seen, 0);
}

// Relative luminance as WCAG defines it: each channel is turned from its sRGB value to linear
// light and then weighted. The weights add up to 1, so black gives 0 and white gives 1.
double luminance(uint32_t rgb)
{
    auto channel = [](uint32_t byte) {
        const double c = byte / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb >> 16 & 0xFF) + 0.7152 * channel(rgb >> 8 & 0xFF)
        + 0.0722 * channel(rgb & 0xFF);
}

// The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
// give 1, black on white gives 1.05 / 0.05 = 21. The added 0.05 also keeps the divisor above zero
// for black.
double contrast(uint32_t a, uint32_t b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Reads one pixel of an uncompressed 24-bit bitmap whose rows are stored bottom up, with y counted
// from the top. It does not look at the format or the bounds, so the caller must pass such a
// bitmap and a point inside it.
uint32_t bmp_pixel(const std::vector<uint8_t>& bmp, int x, int y)
{
    auto get32 = [&](std::size_t at) {
        return uint32_t(bmp[at]) | uint32_t(bmp[at + 1]) << 8 | uint32_t(bmp[at + 2]) << 16
            | uint32_t(bmp[at + 3]) << 24;
    };
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and (15 + 3) & ~3 gives 16.
    // Without the padding, each row further into the file would be read more out of place.
    const int width = int(get32(18)), height = int(get32(22)), row = (width * 3 + 3) & ~3;
    const std::size_t at = get32(10) + std::size_t(height - 1 - y) * std::size_t(row) + 3 * std::size_t(x);
    // The bytes of a pixel are stored blue, green, red; they are put together as 0xRRGGBB to match
    // the parsed colours.
    return uint32_t(bmp[at + 2]) << 16 | uint32_t(bmp[at + 1]) << 8 | bmp[at];
}

// Every text colour against what it is drawn on: the block's picture of the same look, else its
// "Normal" picture, else the background of the form around it; the middle of the picture's inner
// part, in the bitmap of each scale. Colours of lines and marks (the curve, its grid, the bands)
// are not text.
TEST(MainSkin, TextMeetsTheContrastOfItsSurfaceAtBothScales)
{
    // The source gives picture places at scale 1, and the second bitmap holds the same pictures at
    // twice the size, so one set of coordinates serves both after multiplying.
    for (const auto& [file, scale] : { std::pair { "/main.bmp", 1 }, std::pair { "/main_x2.bmp", 2 } }) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> bmp = read_bytes(g_folder + file);
        // 54 bytes are the two BMP headers, which bmp_pixel reads before it can find a pixel.
        ASSERT_GE(bmp.size(), 54u);
        // Elements 2 to 5 are the left, top, right and bottom of the inner part. For an inner part
        // from 10 to 20 the middle is 15, read at 30 in the larger bitmap. Halving before scaling
        // keeps both readings on the same spot of the design.
        auto middle = [&](const std::vector<int>& p) {
            return bmp_pixel(bmp, (p[2] + p[4]) / 2 * scale, (p[3] + p[5]) / 2 * scale);
        };
        int checked = 0;
        std::vector<std::pair<const Block*, const Block*>> pending; // block, the form or variant around it
        for (const Block& block : source())
            pending.push_back({ &block, nullptr });
        while (!pending.empty()) {
            const auto [block, outer] = pending.back();
            pending.pop_back();
            // A control passes on the form or variant around it instead of itself, so a section
            // inside a control still falls back to the background that the control lies on.
            for (const Block& child : block->children)
                pending.push_back({ &child, block->kind == "control" ? outer : block });
            for (const auto& [look, colour] : block->colours) {
                if (look == "Line" || look == "Grid" || look.find("Color") != std::string::npos)
                    continue;
                // The order goes from the most exact surface to the most general. A look with no
                // picture of its own is taken to be drawn over "Normal", and only a block with
                // neither is measured against the background around it.
                const std::vector<int>* under = nullptr;
                if (block->pictures.count(look))
                    under = &block->pictures.at(look);
                else if (block->pictures.count("Normal"))
                    under = &block->pictures.at("Normal");
                else if (outer && outer->pictures.count("Background"))
                    under = &outer->pictures.at("Background");
                // Text with no known surface is a failure and not a skip, because otherwise a
                // mistyped look name would go unmeasured. The size check also protects the
                // indexing in middle.
                if (!under || under->size() != 8u) {
                    ADD_FAILURE() << block->name << " " << look << ": no surface under its text";
                    continue;
                }
                // 4.5 is the WCAG minimum for text of normal size.
                EXPECT_GE(contrast(colour, middle(*under)), 4.5) << block->name << " " << look;
                ++checked;
            }
        }
        EXPECT_GT(checked, 0);
    }
}

// --- Layout -----------------------------------------------------------------------------------

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Where the program puts a control of a container whose design size is `design` and whose actual
// rectangle is `at` (anchors: MIN_SIDE by default, MAX_SIDE, BOTH_SIDE, RATIO, CENTER).
Rect place(const Block& c, Rect at, int design_w, int design_h)
{
    // A control without a Position sits at the container's origin. One without a Size has zero
    // size, which check_layout rejects unless an anchor stretches it.
    const std::vector<int> p
        = c.points.count("Position") ? c.points.at("Position") : std::vector<int> { 0, 0 };
    const std::vector<int> s = c.points.count("Size") ? c.points.at("Size") : std::vector<int> { 0, 0 };
    // Works out one axis; x and y have separate anchors and do not affect each other. With a
    // design length of 240 and an actual one of 300, MAX_SIDE moves a control from 200 to 260,
    // keeping its distance from the far edge, and CENTER moves one at 100 with size 40 to 120 *
    // 300 / 240 - 20 = 130.
    auto axis = [](const std::string& mode, int origin, int actual, int design, int pos, int size,
                    int& out_pos, int& out_size) {
        // The MIN_SIDE result, which stays in force for an absent or unknown anchor, and for RATIO
        // and CENTER when the design length is 0 and cannot be divided by.
        out_pos = origin + pos;
        out_size = size;
        if (mode == "MAX_SIDE")
            out_pos = origin + pos + (actual - design);
        else if (mode == "RATIO" && design != 0)
            out_pos = origin + pos * actual / design;
        else if (mode == "CENTER" && design != 0)
            out_pos = origin + (pos + size / 2) * actual / design - size / 2;
        // BOTH_SIDE keeps the position and takes up all the extra length: 220 wide in a design of
        // 240 becomes 280 in 300. RATIO subtracts two rounded edges instead of scaling the size,
        // so neighbours still meet: from 240 to 300, a control at 60 with size 61 runs from 75 to
        // 151, just where one placed at 121 begins.
        if (mode == "BOTH_SIDE")
            out_size = size + (actual - design);
        else if (mode == "RATIO" && design != 0)
            out_size = (pos + size) * actual / design - pos * actual / design;
    };
    auto anchor
        = [&](const char* name) { return c.strings.count(name) ? c.strings.at(name) : std::string(); };
    Rect r;
    axis(anchor("AnchorX"), at.x, at.w, design_w, p[0], s[0], r.x, r.w);
    axis(anchor("AnchorY"), at.y, at.h, design_h, p[1], s[1], r.y, r.h);
    return r;
}

// Decides which controls must meet the minimum size. Buttons, checks and combos count by type; a
// bar counts only when it has both a Size and a TrackSize, which separates sliders from plain
// meters.
bool is_tap_target(const Block& c)
{
    // Indicators only show a state (the program disables them); meters, texts and the menu are not
    // tapped.
    static const std::set<std::string> shows_only = { "checkStereo", "checkVAS", "chkOutput", "chkVASInd",
        "chkInputInd", "chkOutputInd", "chkMode", "chkHours", "chkMinutes" };
    // Names come before types because the indicators are of type Check, which would otherwise
    // count as tapped. A new indicator has to be added to the set above.
    if (shows_only.count(c.name))
        return false;
    static const std::set<std::string> types
        = { "Button", "State", "Auto.Button", "Check", "Combo", "FolderCombo" };
    if (types.count(c.type))
        return true;
    return (c.type == "Progress" || c.type == "BookmarkBar") && c.points.count("Size")
        && c.ints.count("TrackSize");
}

// Controls that share one rectangle on purpose: one of them shows at a time.
bool share_on_purpose(const std::string& a, const std::string& b)
{
    // Both names must be in the same group: a panel may lie on another panel, but a list may not
    // lie on a panel.
    static const std::vector<std::set<std::string>> groups
        = { { "PanelFileExplorer", "PanelLevels", "PanelEqualizer", "PanelMoreControls" },
              { "lstFilelist", "lstPlaylist" } };
    for (const auto& group : groups)
        if (group.count(a) && group.count(b))
            return true;
    return false;
}

// Lays the controls of a form variant out at a rectangle and checks them: inside, apart (but for
// the ones that share a place on purpose, which share it exactly) and, when `targets`, large
// enough to tap. Returns the rectangles by name.
std::map<std::string, Rect> check_layout(const Block& v, Rect at, bool targets)
{
    // Without a Size the design counts as 0 by 0. MAX_SIDE and BOTH_SIDE then add the whole actual
    // length, while RATIO and CENTER leave the position as written.
    const std::vector<int> size = v.points.count("Size") ? v.points.at("Size") : std::vector<int> { 0, 0 };
    std::vector<std::pair<const Block*, Rect>> placed;
    std::map<std::string, Rect> rects;
    for (const Block& c : v.children) {
        if (c.kind != "control")
            continue;
        const Rect r = place(c, at, size[0], size[1]);
        placed.push_back({ &c, r });
        rects[c.name] = r;
        // The far edges may touch the container's edge but not pass it. Zero or negative sizes
        // fail too, which catches a BOTH_SIDE control squeezed away in a container smaller than
        // its design.
        EXPECT_TRUE(r.w > 0 && r.h > 0 && r.x >= at.x && r.y >= at.y && r.x + r.w <= at.x + at.w
            && r.y + r.h <= at.y + at.h)
            << c.name << " at " << r.x << "," << r.y << " size " << r.w << "x" << r.h;
        if (targets && is_tap_target(c)) {
            EXPECT_TRUE(r.w >= 20 && r.h >= 20) << c.name << " is " << r.w << "x" << r.h;
        }
    }
    // Each pair is compared once, with j starting after i.
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            const Rect &a = placed[i].second, &b = placed[j].second;
            const std::string &an = placed[i].first->name, &bn = placed[j].first->name;
            if (share_on_purpose(an, bn)) {
                // Sharing a place means the same rectangle after anchoring. Two panels with
                // different anchors could agree at the design size and drift apart at another, and
                // that fails here.
                EXPECT_TRUE(a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h) << an << " and " << bn;
                continue;
            }
            // Apart means that one lies wholly to a side of the other. Touching is allowed: a
            // control from 0 to 10 and one starting at 10 do not overlap.
            const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
            EXPECT_TRUE(apart) << an << " overlaps " << bn;
        }
    return rects;
}

// The main form at the work areas that choose each variant; each panel's and the clock's template
// at the rectangle that form gives it.
TEST(MainSkin, MainFormAndItsTemplatesFitWithoutOverlapAtEverySizeTheyGet)
{
    struct Case {
        const char* variant;
        Rect work_area;
        bool targets; // the designed sizes; the variant without a size may squeeze its panels
    };
    // The heights are those of the screens less 52: 320 gives 268 and 240 gives 188. The last two
    // sizes try the anchors of MainAnySize at areas that are not the smallest one.
    const Case cases[] = {
        { "Main", { 0, 0, 240, 268 }, true },
        { "MainWide", { 0, 0, 320, 188 }, true },
        { "MainAnySize", { 0, 0, 240, 188 }, false },
        { "MainAnySize", { 0, 0, 240, 240 }, false },
        { "MainAnySize", { 0, 0, 300, 230 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " at " + std::to_string(c.work_area.w) + "x"
            + std::to_string(c.work_area.h));
        const Block* v = variant(c.variant);
        ASSERT_NE(v, nullptr);
        // A variant with a Size must be designed for exactly this work area, so its anchors move
        // nothing and the layout checked is the one drawn. A variant without one is placed by its
        // anchors alone.
        if (v->points.count("Size")) {
            EXPECT_EQ(v->points.at("Size")[0], c.work_area.w);
            EXPECT_EQ(v->points.at("Size")[1], c.work_area.h);
        }
        const std::map<std::string, Rect> rects = check_layout(*v, c.work_area, c.targets);
        // Pairs each hosting control of the main form with the template laid out inside it.
        const std::pair<const char*, const char*> hosted[] = { { "PanelFileExplorer", "ExplorerPanel" },
            { "PanelLevels", "LevelsPanel" }, { "PanelEqualizer", "EqualizerPanel" },
            { "PanelMoreControls", "MoreControlsPanel" }, { "Clock", "ClockFace" } };
        for (const auto& [host, form] : hosted) {
            SCOPED_TRACE(form);
            const Block* t = variant(form);
            ASSERT_NE(t, nullptr);
            ASSERT_TRUE(rects.count(host));
            // The template is laid out at its host's rectangle in the form's coordinates, so its
            // controls must stay inside the host and not merely inside the work area. Here the
            // anchors matter even at the designed sizes, if the host is not as large as the
            // template's design.
            check_layout(*t, rects.at(host), c.targets);
        }
    }
}

} // namespace
