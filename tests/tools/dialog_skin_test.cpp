// The dialog skin as the build ships it, read back with the program's own loader on each screen.
#include "skinc_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace skinc_test;

namespace {

// Tests one dialog skin from two sides. The first test runs the checker on the built skin and
// matches its text report, screen by screen, against the tables of forms and controls below. The
// other two read the skin's source text: one takes its pictures and colours and samples the built
// bitmaps under the text, the other takes the layout through source_variants and checks the
// rectangles. The skin and its two bitmaps must therefore be built before the tests run. Both
// source readers track nested blocks up to "end" with their own stack, so a new kind of block has
// to be taught to both.
const std::string g_skin = std::string(WAVORIUM_BINARY_DIR) + "/data/skins/settings/settings.skin";

// What the program asks of the dialog skin's forms: the controls it finds by name.
const std::map<std::string, std::vector<std::string>> g_forms = {
    { "Error", { "frmMessage:Text", "frmCaption:Text", "btnClose:Auto.Button" } },
    { "ConfirmYesNo", { "frmMessage:Text", "frmCaption:Text", "btnYes:Auto.Button", "btnNo:Auto.Button" } },
    { "Confirm5Way",
        { "frmMessage:Text", "frmCaption:Text", "btnYes:Auto.Button", "btnNo:Auto.Button",
            "btnYesAll:Auto.Button", "btnNoAll:Auto.Button", "btnCancel:Auto.Button" } },
    { "FileProgress",
        { "frmFileName:Text", "frmCaption:Text", "frmMessage:Text", "pbProgressFile:Progress",
            "pbProgressTotal:Progress", "btnCancel:Button" } },
    { "SaveActiveBuffer", { "pbProgress:Progress" } },
    { "Convert",
        { "frmFileName:Text", "pbProgress:Progress", "frmCaption:Auto.Frame", "btnClose:Auto.Button" } },
    { "Beam",
        { "frmFileName:Text", "lstDevices:List", "btnBeam:Button", "pbProgress:Progress", "btnRefresh:Button",
            "btnOk:Auto.Button" } },
    { "Id3Tags",
        { "txtTitle:Edit", "txtArtist:Edit", "txtAlbum:Edit", "txtYear:Edit", "txtTrack:Edit",
            "txtComment:Edit", "cbGenre:Combo", "MenuMain:MenuMain", "btnOk:Auto.Button" } },
    { "SelectFiles",
        { "cbTree:Combo", "cbTypes:Combo", "lstFiles:ListFiles", "btnOk:Auto.Button", "btnCancel:Auto.Button",
            "btnUp:Auto.Button" } },
    { "SelectFolder", { "frmName:Text", "treeFolders:Tree", "btnOk:Auto.Button", "btnCancel:Auto.Button" } },
    { "Properties",
        { "frmFileName:Text", "frmFormat:Text", "frmDuration:Text", "frmChannels:Text", "frmSampleRate:Text",
            "frmBitRate:Text", "frmBits:Text", "frmSize:Text", "btnOk:Button" } },
    { "Settings", { "tabSettings:Tabs", "menuMain:MenuMain", "btnOk:Auto.Button" } },
    { "PageRecording",
        { "cbFormats:Combo", "chkDefaultDir:Check", "cbDirectory:Combo", "chkCreateDateFolder:Check",
            "editPrefix:Edit", "chkIncludeDate:Check", "cbTurnOff:Combo" } },
    { "PagePlayback", { "cbMode:Combo", "cbTurnOff:Combo" } },
    { "PageButtons", { "chkUnmap:Check", "cbAssign:Combo", "lstButtons:Grid" } },
    { "PageSchedule",
        { "btnAdd:Button", "btnDelete:Button", "btnChange:Button", "btnDeleteAll:Button", "grdSchedule:Grid",
            "calDateBegin:DateTime", "calDateEnd:DateTime", "calTimeBegin:DateTime",
            "calTimeEnd:DateTime" } },
    { "PageAssociate", { "chkWAV:Check", "chkMP3:Check", "chkM3U:Check", "chkOGG:Check", "chkWMA:Check" } },
    { "PageLanguage", { "cbLanguage:Combo" } },
    { "PageSkin", { "cmbMain:Combo", "cmbToday:Combo", "frmMainPreview:Text", "frmTodayPreview:Text" } },
};

// Forms of one variant for every screen: the pop-up of the drop-downs and the list of the settings
// dialog's pages, which controls name in their skin properties.
const std::vector<std::string> g_popups = { "Dropdown", "TabPages" };

TEST(SettingsSkin, EveryFormHasItsVariantAndControlsOnEachScreen)
{
    // A missing skin stops the test here with its path, before the checker is run on it.
    ASSERT_TRUE(std::filesystem::exists(g_skin)) << g_skin;
    struct Screen {
        const char* name;
        const char* scale;
        bool wide;
    };
    // Each name must also stand in the checker's argument list below, since the report is cut up
    // by it. Screens wider than they are high expect the wide variants.
    const Screen screens[] = {
        { "240x320", "scale 1", false },
        { "480x640", "scale 2", false },
        { "320x240", "scale 1", true },
        { "640x480", "scale 2", true },
    };
    // One run covers all four screens. The number after the @ goes with the expected scale: 96
    // with scale 1, 192 with scale 2.
    const RunResult run = run_checker(g_skin + " 240x320@96 480x640@192 320x240@96 640x480@192");
    // Fatal, because the rest only searches the output of a run that succeeded.
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("header: valid"), std::string::npos) << run.output;
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        const std::string report = screen_report(run.output, screen.name);
        ASSERT_FALSE(report.empty()) << run.output;
        // For 480x640 the text looked for is "fits, scale 2, database valid".
        EXPECT_NE(report.find(std::string("fits, ") + screen.scale + ", database valid"), std::string::npos)
            << report;
        for (const auto& [form, controls] : g_forms) {
            const std::string line = form_line(report, form);
            // "Error" must resolve to "ErrorWide" on 320x240 and to plain "Error" on 240x320.
            const std::string variant = form + (screen.wide ? "Wide" : "");
            // rfind from position 0 is a starts-with test. The comma ends the variant's name, so
            // "Error" does not pass when the checker chose "ErrorWide".
            EXPECT_EQ(line.rfind("  form " + form + " -> " + variant + ",", 0), 0u) << report;
            // The spaces on both sides make the match cover the whole name and type:
            // "btnNo:Auto.Button" is not found inside a longer word.
            for (const std::string& control : controls)
                EXPECT_NE(line.find(" " + control + " "), std::string::npos) << control << " in " << line;
        }
        // These forms must keep their own name on the wide screens too, without the "Wide" ending.
        for (const std::string& form : g_popups)
            EXPECT_EQ(form_line(report, form).rfind("  form " + form + " -> " + form + ",", 0), 0u) << report;
    }
}

// WCAG relative luminance of a 0xRRGGBB colour, and the contrast ratio of two.
double luminance(uint32_t rgb)
{
    // Undoes the sRGB gamma of one channel, with a straight line near black and a power curve
    // above it. A byte of 0x80 is about 0.502 and gives about 0.216.
    auto channel = [](uint32_t byte) {
        const double c = byte / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The shift binds tighter than the mask, so each term picks one byte. The weights add up to 1:
    // black gives 0 and white 1.
    return 0.2126 * channel(rgb >> 16 & 0xFF) + 0.7152 * channel(rgb >> 8 & 0xFF)
        + 0.0722 * channel(rgb & 0xFF);
}

double contrast(uint32_t a, uint32_t b)
{
    const double la = luminance(a), lb = luminance(b);
    // Putting the lighter colour on top makes the order of the arguments irrelevant. The result
    // runs from 1 for equal colours to 1.05 / 0.05 = 21 for black and white.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour of a pixel of a 24-bit bottom-up BMP.
uint32_t bmp_pixel(const std::vector<uint8_t>& bmp, int x, int y)
{
    // Little-endian read. Each byte is widened to 32 unsigned bits before its shift, so a high top
    // byte cannot overflow an int.
    auto get32 = [&](std::size_t at) {
        return uint32_t(bmp[at]) | uint32_t(bmp[at + 1]) << 8 | uint32_t(bmp[at + 2]) << 16
            | uint32_t(bmp[at + 3]) << 24;
    };
    // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored in 16.
    const int width = int(get32(18)), height = int(get32(22)), row = (width * 3 + 3) & ~3;
    // y counts from the top while the file stores the bottom row first, so y = 0 is the last row.
    // x and y must lie inside the picture.
    const std::size_t at = get32(10) + std::size_t(height - 1 - y) * std::size_t(row) + 3 * std::size_t(x);
    // The file stores blue, green, red; the result has red in the high byte, as luminance expects.
    return uint32_t(bmp[at + 2]) << 16 | uint32_t(bmp[at + 1]) << 8 | bmp[at];
}

// Every text colour of the skin source against the picture it is drawn on: the block's picture of
// the same look, else its "Normal" picture, else the background of the form variant around it. The
// colour under the text is the middle of the picture's inner part, in the bitmap of each scale.
TEST(SettingsSkin, TextMeetsTheContrastOfItsSurfaceAtBothScales)
{
    // The bitmaps come from the build folder beside the skin, the colours and coordinates from the
    // source tree.
    const std::string folder = std::filesystem::path(g_skin).parent_path().string();
    for (const auto& [file, scale] : { std::pair { "/dialog.bmp", 1 }, std::pair { "/dialog_x2.bmp", 2 } }) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> bmp = read_bytes(folder + file);
        // 54 bytes are the two BMP headers, which hold the fields bmp_pixel reads.
        ASSERT_GE(bmp.size(), 54u);
        std::ifstream source(std::string(WAVORIUM_SOURCE_DIR) + "/data/skins/settings/settings.src");
        ASSERT_TRUE(source.good());
        struct Block {
            std::string name;
            std::map<std::string, uint32_t> pictures, colours;
        };
        // A stack of the open blocks, innermost last. It is filled anew for each bitmap because
        // the picture colours are sampled from that bitmap.
        std::vector<Block> blocks;
        int checked = 0;
        std::string line;
        int line_number = 0;
        while (std::getline(source, line)) {
            ++line_number;
            std::istringstream words(line.substr(0, line.find('#')));
            std::string word, name;
            if (!(words >> word))
                continue;
            if (word == "form" || word == "variant" || word == "control" || word == "section") {
                words >> name;
                blocks.push_back({ name, {}, {} });
            } else if (word == "picture" && !blocks.empty()) {
                std::string bitmap;
                int ax, ay, bx, by, cx, cy;
                words >> name >> bitmap >> ax >> ay >> bx >> by >> cx >> cy;
                ASSERT_EQ(bitmap, "dialog") << "line " << line_number;
                // Halving comes before scaling, so both bitmaps are sampled at the same source
                // point: corners (10,20) and (30,40) give (20,30) at scale 1 and (40,60) at scale
                // 2.
                blocks.back().pictures[name] = bmp_pixel(bmp, (bx + cx) / 2 * scale, (by + cy) / 2 * scale);
            } else if (word == "color" && !blocks.empty()) {
                uint32_t r, g, b;
                words >> name >> r >> g >> b;
                // Packed like the result of bmp_pixel so the two can be compared: 255 128 0
                // becomes 0xFF8000.
                blocks.back().colours[name] = r << 16 | g << 8 | b;
            } else if (word == "end" && !blocks.empty()) {
                // Copied and popped first, so that blocks.back() below is the surrounding block
                // whose "Background" serves as the last fallback. That picture must come before
                // this block's "end" in the source to be known here.
                const Block block = blocks.back();
                blocks.pop_back();
                // A date control names its surfaces by colour: its text on its background, its
                // title's text on the title's background.
                if (block.colours.count("Background")) {
                    for (const auto& [text, surface] : { std::pair { "Text", "Background" },
                             std::pair { "TitleText", "TitleBackground" } }) {
                        // Both colours must be there before at() reads them, as at() throws on a
                        // missing key.
                        ASSERT_TRUE(block.colours.count(text) && block.colours.count(surface))
                            << block.name << " (line " << line_number << ")";
                        EXPECT_GE(contrast(block.colours.at(text), block.colours.at(surface)), 4.5)
                            << block.name << " " << text << " (line " << line_number << ")";
                        ++checked;
                    }
                    // Such a block needs no picture, so it skips the search for one below.
                    continue;
                }
                for (const auto& [look, colour] : block.colours) {
                    uint32_t surface = 0;
                    if (block.pictures.count(look))
                        surface = block.pictures.at(look);
                    else if (block.pictures.count("Normal"))
                        surface = block.pictures.at("Normal");
                    else if (!blocks.empty() && blocks.back().pictures.count("Background"))
                        surface = blocks.back().pictures.at("Background");
                    else {
                        ADD_FAILURE() << block.name << " " << look << ": no surface under its text";
                        continue;
                    }
                    EXPECT_GE(contrast(colour, surface), 4.5)
                        << block.name << " " << look << " (line " << line_number << ")";
                    ++checked;
                }
            }
        }
        // Without this the test would pass on a source in which no colour was recognised.
        EXPECT_GT(checked, 0);
    }
}

// The layout of each form variant of the source: its size and its controls' rectangles (scale 1).
struct Rect {
    std::string name, type;
    // A control without a Size keeps 0x0 and fails the layout test; one without a Position counts
    // as placed at 0,0.
    int x = 0, y = 0, w = 0, h = 0;
    bool shell_drawn = false; // Action "BUTTON_OK": the shell's ok button clicks it, the form draws nothing
};
struct Variant {
    std::string name;
    int w = 0, h = 0;
    std::vector<Rect> controls;
};

// Reads the source line by line and attaches each point or string to the innermost open block. A
// source that cannot be opened gives an empty list, which the caller must refuse.
std::vector<Variant> source_variants()
{
    std::ifstream source(std::string(WAVORIUM_SOURCE_DIR) + "/data/skins/settings/settings.src");
    std::vector<Variant> variants;
    std::vector<std::string> open; // the kinds of the blocks around the line
    std::string line;
    while (std::getline(source, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word, name;
        if (!(words >> word))
            continue;
        if (word == "form" || word == "variant" || word == "control" || word == "section") {
            words >> name;
            if (word == "variant")
                variants.push_back({ name, 0, 0, {} });
            // A form without variants (a template of properties only) places no controls.
            if (word == "control" && (open.empty() || open.back() != "variant"))
                word = "unplaced";
            if (word == "control" && !variants.empty()) {
                // The line reads "control", name, type; the rectangle is filled in by the "point"
                // lines that follow.
                Rect rect { name, "" };
                words >> rect.type;
                variants.back().controls.push_back(rect);
            }
            // Pushes the kind as changed above: inside an "unplaced" control, points and strings
            // match no case and cannot overwrite the last placed control. Sections are pushed too,
            // so that their "end" closes them and not the control around them.
            open.push_back(word);
        } else if (word == "end" && !open.empty()) {
            open.pop_back();
        } else if (word == "string" && !open.empty() && open.back() == "control" && !variants.empty()) {
            // The word is read with its quotes, hence the quotes in the comparison.
            std::string value;
            words >> name >> value;
            if (name == "Action" && value == "\"BUTTON_OK\"")
                variants.back().controls.back().shell_drawn = true;
        } else if (word == "point" && !open.empty() && !variants.empty()) {
            int x = 0, y = 0;
            words >> name >> x >> y;
            // "Size" is used by variants and controls alike; the innermost open block decides
            // whose it is.
            if (open.back() == "variant" && name == "Size") {
                variants.back().w = x;
                variants.back().h = y;
            } else if (open.back() == "control" && (name == "Position" || name == "Size")) {
                Rect& rect = variants.back().controls.back();
                (name == "Position" ? rect.x : rect.w) = x;
                (name == "Position" ? rect.y : rect.h) = y;
            }
        }
    }
    return variants;
}

// Every control lies inside its variant, no two overlap, and buttons are at least 20x20 (all but the
// ones the shell's ok button stands for).
TEST(SettingsSkin, ControlsFitTheirFormWithoutOverlapAndButtonsAreLargeEnoughToTap)
{
    const std::vector<Variant> variants = source_variants();
    // An unreadable or empty source would otherwise pass, as the loop would have nothing to check.
    ASSERT_FALSE(variants.empty());
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        EXPECT_GT(variant.w, 0);
        EXPECT_GT(variant.h, 0);
        for (std::size_t i = 0; i < variant.controls.size(); ++i) {
            const Rect& a = variant.controls[i];
            if (a.shell_drawn)
                continue;
            // Touching the edge is allowed: in a variant 240 wide, x = 200 with w = 40 fits and w
            // = 41 does not.
            EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.w > 0 && a.h > 0 && a.x + a.w <= variant.w
                && a.y + a.h <= variant.h)
                << a.name << " at " << a.x << "," << a.y << " size " << a.w << "x" << a.h;
            // Matches each type that ends in "Button", "Auto.Button" included. The length test
            // comes first because size() - 6 would wrap round for a shorter type such as "Text".
            if (a.type.size() >= 6 && a.type.compare(a.type.size() - 6, 6, "Button") == 0) {
                EXPECT_TRUE(a.w >= 20 && a.h >= 20) << a.name << " is " << a.w << "x" << a.h;
            }
            // Starting at i + 1 compares each pair once and no control with itself.
            for (std::size_t j = i + 1; j < variant.controls.size(); ++j) {
                const Rect& b = variant.controls[j];
                if (b.shell_drawn)
                    continue;
                // Being clear along one axis is enough, and shared edges count as clear: x = 0
                // with w = 40 does not overlap a neighbour at x = 40.
                const bool apart
                    = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
                EXPECT_TRUE(apart) << a.name << " overlaps " << b.name;
            }
        }
    }
}

} // namespace
