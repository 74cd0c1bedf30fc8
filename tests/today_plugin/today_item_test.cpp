// The Today item as the Today screen drives it: the entry with its skin choice and "Enabled"
// switch, the item window's messages, and the panel against a stand-in main program.
#include "foundation/text_file.h"
#include "today_fixture.h"
#include "today_plugin/remote_commands.h"
#include "today_plugin/today_panel.h"
#include "today_plugin/today_plugin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>

namespace {

using namespace today_test;

// Fractions are cut, not rounded: 59.999 stays 00:59. Below one hour the text is minutes and
// seconds. The last case has 596523 hours, of which 23 remains, and 847 seconds over, which make
// 14 minutes.
TEST(TodayPanelTime, FormatElapsedTime)
{
    const struct {
        double seconds;
        const char16_t* text;
    } cases[] = {
        { 0, u"00:00" }, { 59.999, u"00:59" }, { 61.5, u"01:01" }, { 3599.9, u"59:59" },
        { 3600, u"01:00" }, // from one hour on: hours and minutes
        { 36000 + 60 * 7, u"10:07" }, { 360000, u"00:00" }, // 100 hours keeps the last two digits
        { 1e300, u"23:14" }, // held at 2147483647 s: 596523 h 14 min
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_elapsed_time(c.seconds), c.text) << c.seconds;
}

class TodayItem : public ::testing::Test {
protected:
    // Runs before each test because some leave another default skin behind: SkinChoice ends with a
    // broken one and ShippedSkin copies a different one over it.
    void SetUp() override
    {
        compile_skin(default_skin, today_skin_source());
        // The folder that holds the default skin, the settings file and the language files of
        // these tests.
        reg_set_string(
            u"HKEY_LOCAL_MACHINE\\Software\\Apps\\Tesmar Wavorium", u"InstlDir", wide(install_folder));
    }

    // Calls the library's entry as the Today screen would, with the test's window as parent. The
    // result is the item's window, or null when no item is built.
    HWND initialize(TODAYLISTITEM& item) { return ordinal_240(&item, screen.window()); }
    // Needs a successful initialize() first. Each further call of the entry replaces the object,
    // so fetch the panel again after it.
    TodayPanel& panel() { return TodayPlugin::current()->panel(); }

    // Starts from 99, which no test writes, so a value that was not read cannot pass for 0 or 1.
    static uint32_t enabled_value()
    {
        uint32_t value = 99;
        reg_get_dword(item_key, u"Enabled", value);
        return value;
    }

    TodayScreen screen;
};

TEST_F(TodayItem, EntryBuildsOneObjectAndSwitchesEnabled)
{
    TODAYLISTITEM item = item_record();
    HWND first = initialize(item);
    ASSERT_TRUE(first);
    EXPECT_EQ(GetParent(first), screen.window());
    // The same record a second time: the library holds one object, so the first window has to be
    // gone and current() has to name the second.
    HWND second = initialize(item);
    ASSERT_TRUE(second);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(TodayPlugin::current()->item_window(), second);
    EXPECT_EQ(enabled_value(), 1u);
    char16_t class_name[64] = {};
    GetClassNameW(second, class_name, 64);
    EXPECT_EQ(std::u16string(class_name), u"TesmarTodayClassWavorium");
    // The class is registered once: a second registration of it fails.
    WNDCLASSW again {};
    again.lpfnWndProc = DefWindowProcW;
    // Class names are looked up per instance, so the check needs the handle that the record
    // carried.
    again.hInstance = item.hinstDLL;
    again.lpszClassName = u"TesmarTodayClassWavorium";
    EXPECT_FALSE(RegisterClassW(&again));
}

TEST_F(TodayItem, DisabledRecordBuildsNothing)
{
    // 7 is neither 0 nor 1, so a write by the entry in either direction would show.
    reg_set_dword(item_key, u"Enabled", 7);
    TODAYLISTITEM item = item_record(FALSE);
    EXPECT_EQ(initialize(item), nullptr);
    EXPECT_EQ(enabled_value(), 7u);
}

// Each case compiles both skins anew, asks for the choice and compares paths. A registered skin
// with any one flaw gives way to the default; if that is broken as well, the choice is empty.
TEST_F(TodayItem, SkinChoice)
{
    const std::string registered = "\\My Documents\\Mine.skin";
    struct Case {
        const char* name;
        SkinFlaws registered_flaws;
        bool default_broken;
        const char* chosen; // "registered", "default" or "" (no item)
    };
    SkinFlaws other_name, no_work_area, no_pocket, no_timer;
    other_name.compatibility = "Wavorium_500";
    // The test's screen is 240 x 268, so a skin that lists only this area does not fit it.
    no_work_area.work_area = "480 100";
    // What counts is whether P is in the list: "S" is refused and "SP" accepted, and a skin
    // without a devices line passes too.
    no_pocket.devices = "S";
    no_timer.left_out = "frmElapsedTime";
    SkinFlaws pocket_listed;
    pocket_listed.devices = "SP";
    const Case cases[] = {
        { "a good registered skin", {}, false, "registered" },
        { "devices that list P", pocket_listed, false, "registered" },
        { "another compatibility name", other_name, false, "default" },
        { "no work area for the screen", no_work_area, false, "default" },
        { "devices without P", no_pocket, false, "default" },
        { "a control missing from Main", no_timer, false, "default" },
        { "both broken", no_timer, true, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        compile_skin(registered, today_skin_source(c.registered_flaws));
        SkinFlaws broken_default;
        broken_default.left_out = "btnActivate";
        compile_skin(default_skin, today_skin_source(c.default_broken ? broken_default : SkinFlaws {}));
        // Registry key names ignore case, so this is the same key that SetUp writes InstlDir to.
        reg_set_string(
            u"HKEY_LOCAL_MACHINE\\SOFTWARE\\APPS\\Tesmar Wavorium", u"TodaySkin", wide(registered));
        const std::string chosen = narrow(choose_today_skin());
        const std::string wanted = std::string(c.chosen) == "registered" ? registered
            : std::string(c.chosen) == "default"                         ? default_skin
                                                                         : "";
        EXPECT_EQ(chosen, wanted);
        // With no usable skin the entry returns null and must leave "Enabled" as it was, here 5.
        if (wanted.empty()) {
            reg_set_dword(item_key, u"Enabled", 5);
            TODAYLISTITEM item = item_record();
            EXPECT_EQ(initialize(item), nullptr);
            EXPECT_EQ(enabled_value(), 5u);
        }
    }
    // Otherwise later tests would go on finding the registered skin file, which the last case left
    // broken.
    reg_delete_value(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\APPS\\Tesmar Wavorium", u"TodaySkin");
}

// The answer TRUE means that the height in the record was changed. A record that already holds 80
// gets FALSE, which tells the screen that nothing has to be laid out again.
TEST_F(TodayItem, QueryRefreshCache)
{
    TODAYLISTITEM item = item_record();
    HWND window = initialize(item);
    ASSERT_TRUE(window);
    const WPARAM record = reinterpret_cast<WPARAM>(&item);
    // cyp 0: the form's height is stored.
    EXPECT_EQ(SendMessageW(window, WM_TODAYCUSTOM_QUERYREFRESHCACHE, record, 0), TRUE);
    EXPECT_EQ(item.cyp, 80u);
    EXPECT_EQ(SendMessageW(window, WM_TODAYCUSTOM_QUERYREFRESHCACHE, record, 0), FALSE);
    // A wrong height that is not 0 is corrected as well, so the item compares with its own height
    // and does not just look for 0.
    item.cyp = 33;
    EXPECT_EQ(SendMessageW(window, WM_TODAYCUSTOM_QUERYREFRESHCACHE, record, 0), TRUE);
    EXPECT_EQ(item.cyp, 80u);
    // A null record is answered with FALSE and not read.
    EXPECT_EQ(SendMessageW(window, WM_TODAYCUSTOM_QUERYREFRESHCACHE, 0, 0), FALSE);
    // While the ready event is reset, the item answers FALSE and leaves cyp at 0, although its
    // height is 80.
    screen.set_ready(false);
    item.cyp = 0;
    EXPECT_EQ(SendMessageW(window, WM_TODAYCUSTOM_QUERYREFRESHCACHE, record, 0), FALSE);
    EXPECT_EQ(item.cyp, 0u);
    screen.set_ready(true);
}

TEST_F(TodayItem, PanelFollowsTheMainProgram)
{
    TODAYLISTITEM item = item_record();
    ASSERT_TRUE(initialize(item));
    TodayPanel& p = panel();
    // One letter per button in the order stop, next, previous, play, record, with a dash for a
    // disabled one: "---LR" means that only play and record can be pressed.
    auto enabled = [&] {
        return std::string(p.stop_button().is_enabled() ? "S" : "-")
            + (p.next_button().is_enabled() ? "N" : "-") + (p.previous_button().is_enabled() ? "P" : "-")
            + (p.play_button().is_enabled() ? "L" : "-") + (p.record_button().is_enabled() ? "R" : "-");
    };

    // No main program: the idle look without a command.
    p.refresh();
    EXPECT_EQ(narrow(p.file_name().text()), "Tap icon to start Wavorium");
    EXPECT_EQ(p.elapsed_time().text(), u"00:00");
    EXPECT_EQ(enabled(), "---LR");
    EXPECT_EQ(p.play_button().state(), 0);
    EXPECT_EQ(p.record_button().state(), 0);

    FakeMain main;
    ASSERT_TRUE(main.ready());
    // One millisecond short of a minute, so the panel has to show 00:59 in each state below;
    // rounding would give 01:00.
    main.shared->position_ms = 59999;
    // An empty path brings back the idle text even in state 2, so the text depends on the path and
    // not on the state. State 9 stands for a value the panel has no case for: only stop stays
    // enabled.
    const struct {
        int32_t state;
        const char16_t* path;
        const char* enabled;
        int32_t play_look, record_look;
        const char* file_name;
    } cases[] = {
        { 1, u"", "---LR", 0, 0, "Tap icon to start Wavorium" },
        { 2, u"\\My Documents\\a.mp3", "SNPL-", 1, 0, "\\My Documents\\a.mp3" },
        { 2, u"", "SNPL-", 1, 0, "Tap icon to start Wavorium" },
        { 3, u"\\My Documents\\r.wav", "S---R", 0, 1, "\\My Documents\\r.wav" },
        { 4, u"\\My Documents\\a.mp3", "SNPL-", 0, 0, "\\My Documents\\a.mp3" },
        { 5, u"\\My Documents\\r.wav", "S---R", 0, 0, "\\My Documents\\r.wav" },
        { 9, u"x", "S----", 0, 0, "x" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        main.shared->state = c.state;
        main.set_path(c.path);
        p.refresh();
        EXPECT_EQ(enabled(), c.enabled);
        EXPECT_EQ(p.play_button().state(), c.play_look);
        EXPECT_EQ(p.record_button().state(), c.record_look);
        EXPECT_EQ(narrow(p.file_name().text()), c.file_name);
        EXPECT_EQ(p.elapsed_time().text(), u"00:59");
        EXPECT_TRUE(p.activate_button().is_enabled());
    }

    // A failed query keeps what was shown.
    main.shared->succeed = 0;
    // State 1 would give "---LR" if it were taken over; the buttons must keep "S----" from the
    // last row, state 9.
    main.shared->state = 1;
    p.refresh();
    EXPECT_EQ(enabled(), "S----");
}

TEST_F(TodayItem, ButtonsSendCommands)
{
    TODAYLISTITEM item = item_record();
    ASSERT_TRUE(initialize(item));
    TodayPanel& p = panel();
    FakeMain main;
    ASSERT_TRUE(main.ready());
    // Writes one digit per command id from 0 to 8 and then clears the counts. "000001020" means
    // command 5 once and command 7, the status query, twice. A count above 9 would shift the
    // digits after it.
    auto counts = [&] {
        std::string text;
        for (int id = 0; id < 9; ++id)
            text += std::to_string(main.shared->counts[id]);
        main.reset_counts();
        return text;
    };
    ClickEvent click;
    // Ids:                  012345678
    struct Case {
        const char* name;
        int32_t state;
        int32_t succeed;
        // These point into the present panel, so the entry must not be called again while the
        // table is in use.
        Control* button;
        const char* commands;
    };
    // A button that changes something queries the status before the command and again for the
    // refresh after it, hence the 2 at id 7. When the status fails, play sends command 0 although
    // the state is 2, and a third query follows. Next and previous share id 8, so the counts do
    // not tell them apart.
    const Case cases[] = {
        { "activate: two status queries, no refresh", 1, 1, &p.activate_button(), "000000020" },
        { "play while idle", 1, 1, &p.play_button(), "100000020" },
        { "play while playing pauses", 2, 1, &p.play_button(), "000001020" },
        { "play while paused resumes", 4, 1, &p.play_button(), "000001020" },
        { "play when the status fails", 2, 0, &p.play_button(), "100000030" },
        { "record while idle", 1, 1, &p.record_button(), "010000020" },
        { "record while recording pauses", 3, 1, &p.record_button(), "000001020" },
        { "stop", 2, 1, &p.stop_button(), "000000110" },
        { "next", 2, 1, &p.next_button(), "000000011" },
        { "previous", 2, 1, &p.previous_button(), "000000011" },
        { "the file name", 2, 1, &p.file_name(), "000000000" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main.shared->state = c.state;
        main.shared->succeed = c.succeed;
        // Also drops what the panel sent before the first case.
        main.reset_counts();
        // Calls the handler directly, without a tap, so the position and the enabled state of the
        // button play no part.
        p.on_click(c.button, click);
        EXPECT_EQ(counts(), c.commands);
    }
    main.shared->succeed = 1;
    // The counts show only the two queries for this button; what it asked the program to do is
    // seen in the request text.
    p.on_click(&p.activate_button(), click);
    EXPECT_EQ(main.last_request(), "show");
}

// The Today screen's tap at (1, 1) is its action key on the whole item: Enter on the focused
// control. Any other point is an ordinary tap.
TEST_F(TodayItem, ActionTapAndMessages)
{
    TODAYLISTITEM item = item_record();
    HWND window = initialize(item);
    ASSERT_TRUE(window);
    FakeMain main;
    ASSERT_TRUE(main.ready());
    // Sends the button down and up at the same point and returns the answer to the up message.
    auto tap = [&](int x, int y) {
        SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        return SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    };

    // Before any selection nothing has the focus: the action key does nothing.
    SendMessageW(window, WM_TODAYCUSTOM_ACTION, VK_RETURN, 0);
    EXPECT_EQ(main.total(), 0);

    EXPECT_EQ(SendMessageW(window, WM_TODAYCUSTOM_RECEIVEDSELECTION, 0, 0), 1);
    EXPECT_EQ(panel().focused_child(), &panel().activate_button());
    // By position (1, 1) lies on the play button, yet the focused activate button must react: two
    // status queries and no play command.
    EXPECT_EQ(tap(1, 1), 1);
    EXPECT_EQ(main.shared->counts[REMOTE_GET_STATUS], 2); // the activate button
    // With both commands accounted for by the status query, nothing else was sent.
    EXPECT_EQ(main.total(), 2);

    main.reset_counts();
    SendMessageW(window, WM_TODAYCUSTOM_ACTION, VK_RETURN, 0);
    EXPECT_EQ(main.shared->counts[REMOTE_GET_STATUS], 2);
    EXPECT_EQ(main.total(), 2);

    main.reset_counts();
    // One pixel further down the tap goes by position again, although the activate button still
    // has the focus.
    tap(1, 2); // on the play button
    EXPECT_EQ(main.shared->counts[REMOTE_PLAY], 1);

    // Up and Down reach the panel as key-downs; without a control that takes them the Today
    // screen moves the selection on.
    EXPECT_EQ(SendMessageW(window, WM_TODAYCUSTOM_USERNAVIGATION, VK_UP, 0), 0);
    EXPECT_EQ(SendMessageW(window, WM_TODAYCUSTOM_LOSTSELECTION, 0, 0), 1);
    EXPECT_FALSE(panel().has_focus());
}

TEST_F(TodayItem, TextColourAndBackgroundFromTheTodayScreen)
{
    TODAYLISTITEM item = item_record();
    HWND window = initialize(item);
    ASSERT_TRUE(window);
    const SkinColor color = panel().today_text_color();
    // The channels arrive in the order the test screen packed them, and the alpha is filled in as
    // opaque.
    EXPECT_EQ(color, (SkinColor { 12, 34, 56, 255 }));
    // Gives the window an area whatever its size was, since an empty window gets no paint message.
    MoveWindow(window, 0, 0, 240, 80, FALSE);
    const int before = TodayScreen::watermarks();
    InvalidateRect(window, nullptr, FALSE);
    // Sends the paint message at once instead of leaving it to a message loop, so the count can be
    // read on the next line.
    UpdateWindow(window);
    // Asks for at least one more paint, as the number of requests per paint is not fixed here.
    EXPECT_GT(TodayScreen::watermarks(), before);
}

// The idle text comes from the language file the settings file names, else it is built in.
TEST_F(TodayItem, IdleTextAndLanguage)
{
    const std::string folder = host("Program Files/Tesmar/Wavorium");
    const struct {
        const char* name;
        const char* settings; // null: no settings file
        bool language_file;
        const char* idle_text;
    } cases[] = {
        { "no settings file", nullptr, true, "Tap icon to start Wavorium" },
        { "no Language element", "<Settings/>", true, "Tap icon to start Wavorium" },
        { "the language named", "<Settings><Language Language=\"Test\"/></Settings>", true, "Tap to start" },
        { "the language file missing", "<Settings><Language Language=\"Gone\"/></Settings>", true,
            "Tap icon to start Wavorium" },
    };
    {
        // The folder exists already: SetUp compiled the default skin into a folder below it.
        std::ofstream lng(folder + "/Test.lng", std::ios::binary);
        // The file is UTF-16 with a byte order mark in front. The escape ends after FEFF because T
        // is not a hexadecimal digit.
        const std::u16string text = u"\xFEFFTapIcon=Tap to start\r\n";
        lng.write(reinterpret_cast<const char*>(text.data()), std::streamsize(text.size() * 2));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a settings file; removing one that does not exist does no harm.
        std::remove((folder + "/Wavorium.xml").c_str());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the item is built.
        if (c.settings)
            std::ofstream(folder + "/Wavorium.xml") << c.settings;
        TODAYLISTITEM item = item_record();
        // The item is built anew in each round so that its idle text follows the files just
        // written.
        ASSERT_TRUE(initialize(item));
        EXPECT_EQ(narrow(panel().idle_text()), c.idle_text);
    }
    // Keeps the last case's settings from reaching later tests.
    std::remove((folder + "/Wavorium.xml").c_str());
}

// The Today skin we ship carries the item: portrait at scale 1 here, the item as high as "Main".
TEST_F(TodayItem, ShippedSkin)
{
    const std::string built = std::string(WAVORIUM_BINARY_DIR) + "/data/skins/today default";
    const std::string target = host("Program Files/Tesmar/Wavorium/skins/today default");
    // Replaces the skin that SetUp compiled; the target folder exists because of that step.
    for (const char* file : { "Today Default.skin", "today.bmp", "today_x2.bmp" })
        std::filesystem::copy_file(
            built + "/" + file, target + "/" + file, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(narrow(choose_today_skin()), default_skin);
    TODAYLISTITEM item = item_record();
    HWND window = initialize(item);
    ASSERT_TRUE(window);
    EXPECT_EQ(
        SendMessageW(window, WM_TODAYCUSTOM_QUERYREFRESHCACHE, reinterpret_cast<WPARAM>(&item), 0), TRUE);
    // 60 is the height of the shipped "Main"; the test skin would have given 80.
    EXPECT_EQ(item.cyp, 60u);
    EXPECT_EQ(panel().size().first, 240);
    // Without a main program the refresh shows 00:00, and the size checked next is that of this
    // text.
    panel().refresh();
    EXPECT_EQ(panel().elapsed_time().measured_size(), (SkinPair { 50, 16 }));
    // The first control to take the focus is the activate button.
    SendMessageW(window, WM_TODAYCUSTOM_RECEIVEDSELECTION, 0, 0);
    EXPECT_EQ(panel().focused_child(), &panel().activate_button());
}

// The library shows the Today screen its two entries and nothing else.
TEST(TodayLibrary, ExportsOnlyItsEntries)
{
    // Reads the dynamic symbol table; -W keeps long names from being cut.
    const std::string command = "readelf --dyn-syms -W \"" + std::string(WAVORIUM_TODAY_PLUGIN) + "\"";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::set<std::string> defined;
    char line[1024];
    while (fgets(line, sizeof line, pipe)) {
        // Each buffer is one character larger than its width in the sscanf format, which leaves
        // room for the terminator.
        char number[32], value[64], size[32], type[32], bind[32], vis[32], index[32], name[512];
        // A symbol row has eight columns, so lines with fewer words are dropped. The heading has
        // eight words too and is told by its "Ndx"; "UND" marks symbols the library imports.
        if (std::sscanf(line, "%31s %63s %31s %31s %31s %31s %31s %511s", number, value, size, type, bind,
                vis, index, name)
                == 8
            && std::string(index) != "UND" && std::string(index) != "Ndx")
            defined.insert(name);
    }
    // Checked before the set, so that a readelf that failed is not taken for a library with
    // missing entries.
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(defined, (std::set<std::string> { "DllMain", "ordinal_240" }));
}

} // namespace
