// The folder and file controls, the date and time controls, the equalizer and the clock on the
// device screen, driven through the automation channel over a storage card made here: the folder
// combo opened three levels down, the tree's expanders and its Left and Right keys, a rename in place
// after a tap-and-hold on a file, days and fields tapped, a band dragged; headless and under Xvfb.
#include "e2e_device.h"

using namespace controls_test;

namespace {

const char* const g_source = R"(skin "Test"
workarea 240 268
bitmap grey
bitmap white
bitmap chosen
bitmap dark
bitmap cross
bitmap branch
bitmap line
bitmap space
bitmap opened
bitmap closed
bitmap folder
bitmap wav
bitmap icon
bitmap handle
bitmap off
bitmap on
bitmap d0
bitmap d1
bitmap d2
bitmap d3
bitmap d4
bitmap d5
bitmap d6
bitmap d7
bitmap d8
bitmap d9
bitmap colon
font small "9 0 0 0 Tahoma"
form Main
  point Size 240 268
  int StartPosition 4
  picture Background grey
  control combo FolderCombo
    point Position 4 4
    point Size 112 18
    string ButtonKind "DropButton"
    int ButtonWidth 16
    point DropdownSize 0 120
    string DropdownForm "Popup"
    string EditKind "FolderText"
    string TreeKind "PopupTree"
  end
  control tree Tree
    point Position 4 26
    point Size 112 88
    int ItemHeight 16
    int BranchWidth 10
    int IconFolderWidth 12
    picture Cross cross
    picture Branch branch
    picture Line line
    picture Space space
    picture Opened opened
    picture Closed closed
    picture ItemNormal white
    font ItemNormal small
    picture ItemSelection chosen
  end
  control files Files
    point Position 120 4
    point Size 116 110
    int ItemHeight 16
    int IconWidth 10
    int NameWidth 62
    int DateWidth 0
    int SizeWidth -1
    int IndentWidth 2
    picture IconFolder folder
    picture Iconwav wav
    picture Iconmp3 wav
    picture ItemNormal white
    font ItemNormal small
    picture ItemSelection chosen
    string EditInListKind "NameEdit"
  end
  control calendar Dates
    point Position 0 118
    point Size 150 112
    string Appearance "Calendar"
    color Background 255 255 255
    color Text 0 0 128
    color TitleBackground 0 0 128
    color TitleText 255 255 255
  end
  control date Dates
    point Position 154 118
    point Size 84 20
    string Appearance "DatePicker"
  end
  control time Dates
    point Position 154 142
    point Size 84 20
    string Appearance "TimePicker"
  end
  control eq Equalizer
    point Position 154 166
    point Size 84 64
    int FrequencyBase 50
    int FirstCellWidth 5
    int CellWidth 10
    color Line 200 0 0
    color Grid 0 0 200
    picture Eq1Icon icon
    picture Eq1Handle handle
    color Eq1Color 0 150 0
  end
end
form Popup
  point Size 112 120
  picture Background white
end
section DropButton
  string Action "NOTHING"
  picture Normal dark
end
section FolderText
  font Normal small
end
section PopupTree
  point Size 112 120
  string AnchorX "BOTH_SIDE"
  string AnchorY "BOTH_SIDE"
  int ItemHeight 16
  int BranchWidth 8
  picture ItemNormal white
  font ItemNormal small
  picture ItemSelection chosen
end
section NameEdit
  point BorderMin 1 1
  point BorderMax 1 1
  picture Normal white
  picture Selection chosen
  font Normal small
end
section Clock
  point Position 4 236
  point Size 200 28
  string FormTemplate "ClockFace"
end
form ClockFace
  point Size 200 28
  control lcdClock Digits
    point Position 0 4
    point Size 100 20
    picture Symbol0 d0
    picture Symbol1 d1
    picture Symbol2 d2
    picture Symbol3 d3
    picture Symbol4 d4
    picture Symbol5 d5
    picture Symbol6 d6
    picture Symbol7 d7
    picture Symbol8 d8
    picture Symbol9 d9
    picture SymbolColon colon
  end
  control chkMode Check
    point Position 110 4
    point Size 20 20
    picture Normal on
    picture Disabled off
  end
  control chkHours Check
    point Position 140 4
    point Size 20 20
    picture Normal on
    picture Disabled off
  end
  control chkMinutes Check
    point Position 170 4
    point Size 20 20
    picture Normal on
    picture Disabled off
  end
end
)";

// The form lies under the 26-pixel top bar: client (x, y) is screen (x, y + 26).
constexpr int top = 26;

std::string at(int x, int client_y)
{
    return std::to_string(x) + " " + std::to_string(client_y + top);
}

std::string joined(const std::vector<std::string>& log)
{
    std::string text;
    for (const std::string& line : log)
        text += line + " | ";
    return text;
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

// The last line of the log that starts so; empty when there is none.
std::string last_with(const std::vector<std::string>& log, const std::string& start)
{
    for (auto line = log.rbegin(); line != log.rend(); ++line)
        if (line->rfind(start, 0) == 0)
            return *line;
    return "";
}

template <typename Test> bool wait_for_log(Device& device, Test test)
{
    for (int i = 0; i < 1500; ++i) {
        for (const std::string& line : device.events())
            if (test(line))
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class FilesControlsEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(host("skins"));
        const std::pair<const char*, uint32_t> bitmaps[] = { { "grey", 0x808080 }, { "white", 0xFFFFFF },
            { "chosen", 0x6090E0 }, { "dark", 0x404040 }, { "cross", 0xC00000 }, { "branch", 0x00A000 },
            { "line", 0x606060 }, { "space", 0xF0F0F0 }, { "opened", 0xE0C000 }, { "closed", 0x8040C0 },
            { "folder", 0xE0A000 }, { "wav", 0x0080C0 }, { "icon", 0x00C000 }, { "handle", 0x000000 },
            { "off", 0x505050 }, { "on", 0x20E020 }, { "colon", 0x000000 } };
        for (auto [name, rgb] : bitmaps)
            skinc_test::write_bmp(host(std::string("skins/") + name + ".bmp"), 8, 8, int(rgb >> 16),
                int(rgb >> 8 & 0xFF), int(rgb & 0xFF));
        // The digits: ten greys from black to light, 8 x 20 each.
        for (int d = 0; d < 10; ++d)
            skinc_test::write_bmp(
                host("skins/d" + std::to_string(d) + ".bmp"), 8, 20, d * 24, d * 24, d * 24);
        compile("files_e2e", g_source);
    }

    void SetUp() override
    {
        // The storage card: a host folder of its own, shown as "\Storage Card".
        m_card = test_support::make_temp_folder("card");
        for (const char* folder : { "Alpha", "Beta/Inner/Deep/Low", "Beta/Other" })
            std::filesystem::create_directories(m_card + "/" + folder);
        const std::pair<const char*, size_t> files[]
            = { { "song.wav", 1000 }, { "voice.wav", 2048 }, { "notes.mp3", 300 }, { "readme.txt", 10 } };
        for (auto [name, size] : files)
            std::ofstream(m_card + "/" + name, std::ios::binary) << std::string(size, 'x');
        m_setting_file = test_support::temp_device_root() + "/device.ini";
        std::ifstream in(m_setting_file);
        m_saved.assign(std::istreambuf_iterator<char>(in), {});
        std::ofstream(m_setting_file, std::ios::app) << "storage_card = \\Storage Card | " << m_card << "\n";
    }
    void TearDown() override
    {
        std::ofstream(m_setting_file, std::ios::trunc) << m_saved;
        std::filesystem::remove_all(m_card);
    }

    void session(bool in_window)
    {
        Device device(in_window, "controls_files_demo", "\\skins\\files_e2e.skin");
        ASSERT_TRUE(device.connected()) << "the program's automation socket";
        ASSERT_TRUE(wait_for_log(device, [](const std::string& line) { return line == "ready"; }))
            << "the program did not come up";
        std::vector<uint32_t> screen = device.shot();
        ASSERT_EQ(screen.size(), 240u * 320u);
        expect_screen(device.last_shot(), screen, "files_start");

        // The folder combo opens on its tree three levels down; a tap on "Low" chooses it.
        device.run("tap " + at(108, 12));
        screen = device.shot();
        expect_screen(device.last_shot(), screen, "files_combo");
        device.run("tap " + at(40, 22 + 16 * 1 + 8));
        device.run("wait-idle");

        // The tree: the expander of "Beta" opens it, a tap selects it, Left closes it, Right opens it.
        device.run("tap " + at(4 + 15, 26 + 16 * 2 + 8));
        device.run("wait-idle");
        device.run("tap " + at(70, 26 + 16 * 2 + 8));
        device.run("key left");
        device.run("key right");
        screen = device.shot();
        expect_screen(device.last_shot(), screen, "files_tree");

        // Tap-and-hold on "song.wav" opens its name for editing; a new name is typed and taken.
        device.run("hold " + at(170, 4 + 16 * 3 + 8));
        device.run("wait-idle");
        device.run("key shift+home");
        device.run("text tune.wav");
        screen = device.shot();
        // The editor's caret blinks: its field is left out.
        expect_screen(device.last_shot(), screen, "files_rename", { { 130, 52 + top, 196, 68 + top } });
        device.run("key enter");
        device.run("wait-idle");

        // The calendar: a tap on a day. The pickers: a field tapped, then stepped with Up.
        device.run("tap " + at(75, 118 + 70));
        device.run("tap " + at(160, 128));
        device.run("key up");
        device.run("tap " + at(160, 152));
        device.run("key up");
        device.run("wait-idle");

        // The band's centre dragged up by 16 pixels.
        const std::string band = last_with(device.events(), "band ");
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(band.c_str(), "band %d %d", &x, &y), 2) << band;
        device.run("drag " + at(x, y) + " " + at(x, y - 16));
        screen = device.shot();
        expect_screen(device.last_shot(), screen, "files_end");

        const std::string answer = device.command("quit");
        EXPECT_TRUE(answer == "ok" || answer.empty()) << answer;
        const int status = device.finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const std::vector<std::string> log = device.events();
        // The tree starts with the card and its two folders; Beta's expander adds Inner and Other,
        // Left takes them away and Right brings them back. The calendar's tap chose Wednesday the
        // 18th; Up stepped the picker's month and the time's hour; the band rose by 10 dB.
        const std::vector<std::string> expected = { "tree rows 3", "band 179 198 200 Hz 0 dB", "ready",
            "combo \\Storage Card\\Beta\\Inner\\Deep\\Low", "closed combo", "tree select 2", "tree rows 5",
            "tree rows 3", "tree rows 5", "files select song.wav", "files hold song.wav",
            "files rename accepted tune.wav", "band 179 182 200 Hz 10 dB", "calendar 2026-03-18",
            "date 2026-04-14", "time 10:26:53", "closed" };
        EXPECT_TRUE(in_order(log, expected)) << joined(log);
        EXPECT_EQ(std::count(log.begin(), log.end(), "files hold song.wav"), 1) << joined(log);
    }

private:
    std::string m_card;
    std::string m_setting_file;
    std::string m_saved;
};

TEST_F(FilesControlsEndToEnd, HeadlessScreen)
{
    session(false);
}

TEST_F(FilesControlsEndToEnd, InAnXvfbWindow)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    session(true);
}

} // namespace
