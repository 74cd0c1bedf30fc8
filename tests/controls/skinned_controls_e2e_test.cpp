// Skinned controls on the device screen, driven through the automation channel: a bar, an edit
// with typing, drag selection, the clipboard keys and its context menu, a list of 10,000 strings
// with its scroll bar, a combo near the bottom and three tab pages; headless and under Xvfb.
#include "e2e_device.h"
#include "skin/font.h"

using namespace controls_test;

namespace {

const char* const g_source = R"(skin "Test"
workarea 240 268
bitmap grey
bitmap white
bitmap chosen
bitmap dark
bitmap light
bitmap blue
bitmap green
bitmap red
bitmap thumb
bitmap one
bitmap two
bitmap three
font small "9 0 0 0 Tahoma"
form Main
  point Size 240 268
  int StartPosition 4
  picture Background grey
  control bar Progress
    point Position 10 4
    point Size 200 12
    int TrackSize 10
    picture Background blue
    picture Progress green
    picture Track red
  end
  control edit Edit
    point Position 10 20
    point Size 150 20
    point BorderMin 2 2
    point BorderMax 2 2
    picture Normal white
    picture Selection chosen
    font Normal small
  end
  control list List
    point Position 10 44
    point Size 200 100
    int ItemHeight 16
    string KindScroll "VBar"
    int ScrollWidth 12
    picture ItemNormal white
    font ItemNormal small
    picture ItemSelection chosen
  end
  control tabs Tabs
    point Position 10 148
    point Size 220 56
    string KindGrid "Strip"
    string FormTemplate "TabPages"
    int HeaderHeight 16
    int TextBorder 4
  end
  control combo Combo
    point Position 10 220
    point Size 120 20
    string ButtonKind "DropButton"
    int ButtonWidth 20
    point DropdownSize 0 48
    string DropdownForm "Popup"
    string EditKind "DropText"
    string ListKind "DropList"
  end
end
form TabPages
  point Size 220 56
  control pageOne Page
    string Text "One"
    picture Background one
  end
  control pageTwo Page
    string Text "Two"
    picture Background two
  end
  control pageThree Page
    string Text "Three"
    picture Background three
  end
end
form Popup
  point Size 120 48
  int StartPosition 6
end
section VBar
  int Vertical 1
  string KindMin "ScrollEnd"
  string KindMax "ScrollEnd"
  string KindSpace "ScrollSpace"
  string KindTrack "ScrollThumb"
  int MinButtonSize 12
  int MaxButtonSize 12
end
section ScrollEnd
  string Action "NOTHING"
  picture Normal dark
end
section ScrollSpace
  string Action "NOTHING"
  picture Normal light
end
section ScrollThumb
  string Action "NOTHING"
  picture Normal thumb 0 0 3 3 5 5 8 8
end
section Strip
  picture ItemNormal white
  font ItemNormal small
  picture ItemSelection chosen
end
section DropButton
  string Action "NOTHING"
  picture Normal dark
end
section DropText
  font Normal small
end
section DropList
  point Size 120 48
  string AnchorX "BOTH_SIDE"
  string AnchorY "BOTH_SIDE"
  int ItemHeight 16
  picture ItemNormal white
  font ItemNormal small
  picture ItemSelection chosen
end
)";

// The form lies under the 26-pixel top bar: client (x, y) is screen (x, y + 26).
constexpr int top = 26;

std::string at(int x, int client_y)
{
    return std::to_string(x) + " " + std::to_string(client_y + top);
}

// Whether the log holds the lines in this order (others may come between).
bool in_order(const std::vector<std::string>& log, const std::vector<std::string>& lines)
{
    size_t next = 0;
    for (const std::string& line : log)
        if (next < lines.size() && line == lines[next])
            ++next;
    return next == lines.size();
}

// The last "scroll N" of the log; -1 when there is none.
int last_scroll(const std::vector<std::string>& log)
{
    for (auto line = log.rbegin(); line != log.rend(); ++line)
        if (line->rfind("scroll ", 0) == 0)
            return std::stoi(line->substr(7));
    return -1;
}

// Waits until a line of the log satisfies the test (the program runs at its own pace).
template <typename Test> bool wait_for_log(Device& device, Test test)
{
    for (int i = 0; i < 1500; ++i) {
        const std::vector<std::string> log = device.events();
        for (const std::string& line : log)
            if (test(line))
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class SkinnedControlsEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(host("skins"));
        const std::pair<const char*, uint32_t> bitmaps[]
            = { { "grey", 0x808080 }, { "white", 0xFFFFFF }, { "chosen", 0x6090E0 }, { "dark", 0x404040 },
                  { "light", 0xC0C0C0 }, { "blue", 0x0000C8 }, { "green", 0x00C800 }, { "red", 0xC80000 },
                  { "thumb", 0x202020 }, { "one", 0xE0C0C0 }, { "two", 0xC0E0C0 }, { "three", 0xC0C0E0 } };
        for (auto [name, rgb] : bitmaps)
            skinc_test::write_bmp(host(std::string("skins/") + name + ".bmp"), 8, 8, int(rgb >> 16),
                int(rgb >> 8 & 0xFF), int(rgb & 0xFF));
        compile("controls_e2e", g_source);
    }

    // The width of a text in the skin's font, as the program measures it.
    static int32_t text_width(const std::u16string& text)
    {
        FontSpec spec(1);
        spec.parse(u"9 0 0 0 Tahoma");
        return Font(spec).text_size(text).first;
    }

    void session(bool in_window, std::vector<uint32_t>* start = nullptr)
    {
        Device device(in_window, "controls_controls_demo", "\\skins\\controls_e2e.skin");
        ASSERT_TRUE(device.connected()) << "the program's automation socket";
        ASSERT_TRUE(wait_for_log(device, [](const std::string& line) { return line == "ready"; }))
            << "the program did not come up";
        std::vector<uint32_t> screen = device.shot();
        ASSERT_EQ(screen.size(), 240u * 320u);
        if (start)
            *start = screen;
        expect_screen(device.last_shot(), screen, "controls_start");

        // The bar: a tap proposes the value under the thumb's centre, which the form takes.
        device.run("tap " + at(10 + 5 + 95, 10));
        // The edit: typing, a drag that selects "world", Ctrl+C, then Shift+Insert at the end.
        device.run("tap " + at(20, 30));
        device.run("text hello world");
        const int x_world = 10 + 2 + text_width(u"hello ");
        device.run("drag " + at(x_world, 30) + " " + at(158, 30));
        device.run("key ctrl+c");
        device.run("key end");
        device.run("key shift+insert");
        // Tap-and-hold: Cut of everything, then Paste from the context menu. The hold stands away
        // from the last press, which a second press soon after would make a double tap.
        device.run("key home");
        device.run("key shift+end");
        device.run("hold " + at(90, 30));
        device.run("key down");
        device.run("key enter");
        device.run("wait-idle");
        device.run("hold " + at(90, 30));
        device.run("key down"); // Cut and Copy are disabled without a selection: Paste
        device.run("key enter");
        device.run("wait-idle");
        screen = device.shot();
        // The focused edit's caret blinks: its field is left out of the comparison.
        expect_screen(device.last_shot(), screen, "controls_edited", { { 10, 20 + top, 160, 40 + top } });

        // The list: a tap on row 2, then the scroll bar's lower button held until it repeats.
        device.run("tap " + at(20, 44 + 16 * 2 + 8));
        device.run("down " + at(204, 132 + 6));
        EXPECT_TRUE(wait_for_log(device, [](const std::string& line) { return line == "scroll 2"; }))
            << "no repeat while the button is held";
        device.run("up " + at(204, 132 + 6));
        device.run("wait-idle");
        const int before_drag = last_scroll(device.events());
        // The thumb stands near the top of the track; half the travel down is half the list.
        device.run("drag " + at(204, 58) + " " + at(204, 58 + 35));
        device.run("wait-idle");
        const int after_drag = last_scroll(device.events());
        EXPECT_GT(after_drag, 4000) << "before the drag " << before_drag;
        // PageDown moves the selection (and brings it back into view); Enter held raises a hold.
        device.run("key pagedown");
        device.run("keydown enter");
        EXPECT_TRUE(wait_for_log(device, [](const std::string& line) { return line == "hold 3"; }))
            << "holding Enter did not hold the current row";
        device.run("keyup enter");

        // The combo near the bottom opens above itself; a tap on "Blue" chooses it.
        device.run("tap " + at(120, 230));
        screen = device.shot();
        expect_screen(device.last_shot(), screen, "controls_combo", { { 10, 20 + top, 160, 40 + top } });
        device.run("tap " + at(20, 172 + 16 * 2 + 8));
        device.run("wait-idle");

        // The second tab shows its page.
        device.run("tap " + at(10 + text_width(u"One") + 8 + 3, 148 + 8));
        screen = device.shot();
        expect_screen(device.last_shot(), screen, "controls_tabs", { { 10, 20 + top, 160, 40 + top } });
        EXPECT_EQ(pixel(screen, 100, 190 + top), 0xC0E0C0u) << "the second page's background";

        const std::vector<std::string> log = device.events();
        const std::vector<std::string> expected = { "ready", "bar 50", "click edit", "text h",
            "text hello world", "click edit", "text hello worldworld", "text ", "text hello worldworld",
            "select 2", "scroll 1", "scroll 2", "select 3", "hold 3", "closed combo", "combo Blue", "tab 1" };
        std::string joined;
        for (const std::string& line : log)
            joined += line + " | ";
        EXPECT_TRUE(in_order(log, expected)) << joined;
        EXPECT_EQ(std::count(log.begin(), log.end(), "hold 3"), 1) << "one hold for one press of Enter";
    }
};

TEST_F(SkinnedControlsEndToEnd, HeadlessScreen)
{
    session(false);
}

TEST_F(SkinnedControlsEndToEnd, InAnXvfbWindow)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    session(true);
}

} // namespace
