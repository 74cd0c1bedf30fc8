// The installed program as a person uses it: a recording from the file audio device played back,
// a hardware button, the display's power, second starts, File -> Exit, and bad installs.
#include "program_device.h"

#include "foundation/path.h"
#include "foundation/text.h"

#include <filesystem>

using namespace app_e2e;

namespace {

namespace fs = std::filesystem;

// Screen points of the main window's controls in the main skin's portrait form at 240x320.
constexpr const char* g_record = "tap 86 278";
constexpr const char* g_play = "tap 52 278";
constexpr const char* g_stop = "tap 120 278";
constexpr const char* g_file_menu = "tap 10 308";
// The two entry points hit their entries only while the File menu is open, so g_file_menu has to
// be tapped first.
constexpr const char* g_exit_entry = "tap 30 284";
constexpr const char* g_settings_entry = "tap 30 242";

class ProgramTest : public ::testing::Test {
protected:
    // A failed installation is a fatal failure in SetUp, and the test body is then not run.
    void SetUp() override { install_product(); }

    // Loads the installed file first, so that only what the callback touches changes. The tests
    // call it before they construct Program, so that the program starts with the new values.
    void save_settings(const std::function<void(Settings&)>& change)
    {
        Settings settings;
        settings.load(g_settings);
        change(settings);
        ASSERT_TRUE(settings.save(g_settings));
    }
    // The program's log (UTF-16) as UTF-8.
    std::string log() const
    {
        // A missing log gives an empty text, in which no search finds anything.
        return run_command("iconv -f UTF-16LE -t UTF-8 '" + host_of(g_log) + "' 2>/dev/null");
    }
    // The sound files in "\My Documents" (host paths).
    std::vector<std::string> recordings() const
    {
        // Looks only at the folder itself, not below it. A sound file that a test puts there
        // counts as well, and the order is whatever the directory gives.
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(host_of(u"\\My Documents")))
            if (entry.path().extension() == ".mp3" || entry.path().extension() == ".wav")
                found.push_back(entry.path().string());
        return found;
    }
    // Ends the program through its File menu; its exit code.
    int exit_by_menu(Program& program)
    {
        program.run(g_file_menu);
        program.run("wait-idle");
        // The program may end, and the shell with it, before the tap is answered.
        program.command(g_exit_entry);
        // finish gives -1 when the program hangs or is killed, so a 0 here means that it ended by
        // itself.
        return program.finish();
    }
    void expect_valid_settings_file()
    {
        // xmllint fails on a missing file as well as on XML that is not well formed; it does not
        // check the values.
        EXPECT_EQ(std::system(("xmllint --noout '" + host_of(g_settings) + "'").c_str()), 0);
    }

    // Asks over the remote command channel, apart from the automation socket, so it also works
    // before a test connects. As the tests use the states, 1 is at rest, 2 playing, 3 recording
    // and 5 a paused recording.
    StatusClient client;
};

TEST_F(ProgramTest, RecordsFromTheMicrophonePlaysItBackAndExits)
{
    const std::string out = test_support::make_temp_folder("played");
    // The input is a 440 Hz tone, which the recording is checked for below, and what the program
    // plays is written to files in the folder made above.
    Program program("", "file:in=tone:440,pace=x2,out=" + out + "/out{n}.wav");
    ASSERT_TRUE(program.connect());
    program.run("wait-idle");
    program.run(g_record);
    // Both must hold in the same answer: state 3 and a position above 4000 ms.
    ASSERT_TRUE(client.wait_state(3, 4000)) << "recording for four seconds";
    program.run(g_stop);
    ASSERT_TRUE(client.wait_state(1));

    const std::vector<std::string> files = recordings();
    ASSERT_EQ(files.size(), 1u);
    const std::string& file = files[0];
    Settings settings;
    settings.load(g_settings);
    // soxi ends its answer with a line break, so the expected text needs one too.
    EXPECT_EQ(run_command("soxi -r '" + file + "'"), std::to_string(settings.samples) + "\n");
    EXPECT_EQ(run_command("soxi -c '" + file + "'"), std::to_string(settings.channels) + "\n");
    const std::string stat = run_command("sox '" + file + "' -n stat 2>&1");
    const size_t at = stat.find("Rough   frequency:");
    ASSERT_NE(at, std::string::npos) << stat;
    // The label is 18 characters long, so at + 18 is just behind its colon; atof skips the blanks
    // before the number.
    const double frequency = std::atof(stat.c_str() + at + 18);
    EXPECT_NEAR(frequency, 440.0, 15.0) << stat;
    const double recorded = std::atof(run_command("soxi -D '" + file + "'").c_str());
    EXPECT_GT(recorded, 3.5);

    // The new recording is what the explorer holds: Play plays it.
    program.run(g_play);
    PlayerStatus playing {};
    // The poll that succeeds leaves its status in playing, so the path checked next belongs to the
    // moment when state 2 was seen.
    ASSERT_TRUE(wait_for([&] { return client.status(playing) && playing.state == 2; }));
    EXPECT_EQ(to_narrow(path_file_name(playing.path_text())), fs::path(file).filename().string());
    ASSERT_TRUE(client.wait_state(1, -1, 120.0)) << "the playback ends";
    double longest = 0.0;
    // The folder may hold more than one output file, so the longest is taken as the playback. For
    // a recording of 4.2 seconds it must lie between 3.9 and 4.5.
    for (const auto& entry : fs::directory_iterator(out))
        longest
            = std::max(longest, std::atof(run_command("soxi -D '" + entry.path().string() + "'").c_str()));
    // The item ends once the player has played out what it holds: all of the recording is heard.
    EXPECT_GT(longest, recorded - 0.3) << "what played is as long as the recording";
    EXPECT_LT(longest, recorded + 0.3);

    EXPECT_EQ(exit_by_menu(program), 0);
    expect_valid_settings_file();
}

TEST_F(ProgramTest, AnApplicationButtonRunsItsCommand)
{
    // The list has a single entry, so the first application button gets the Record command.
    save_settings([](Settings& s) { s.buttons = { u"Record" }; });
    Program program("");
    ASSERT_TRUE(program.connect());
    program.run("wait-idle");
    program.run("key app1");
    EXPECT_TRUE(client.wait_state(3));
    EXPECT_NE(log().find("WM_HOTKEY193"), std::string::npos);
    program.run("key app1");
    EXPECT_TRUE(client.wait_state(5)) << "the second press pauses the recording";
    EXPECT_EQ(exit_by_menu(program), 0);
}

TEST_F(ProgramTest, WhilePlayingTheDisplayGoesDarkAndATapLightsIt)
{
    save_settings([](Settings& s) { s.play_turn_off = 2; });
    // The tone lasts 120 seconds and is played in real time, so it outlasts the 60 seconds allowed
    // for the display to go dark.
    ASSERT_EQ(std::system(("sox -n -r 22050 -b 16 -c 1 '" + host_of(u"\\My Documents\\long.wav")
                  + "' synth 120 sine 440 2>/dev/null")
                              .c_str()),
        0);
    Program program("\\My Documents\\long.wav", "file:pace=realtime");
    ASSERT_TRUE(program.connect());
    ASSERT_TRUE(client.wait_state(2, -1, 5)) << log();
    EXPECT_FALSE(all_black(png_pixels(program.shot())));
    // Every check takes a new picture. all_black is false for an empty pixel list, so a picture
    // that cannot be converted does not pass for a dark screen.
    EXPECT_TRUE(wait_for([&] { return all_black(png_pixels(program.shot())); }, 60.0))
        << "two seconds without a tap switch the display off";
    program.run("tap 120 100");
    EXPECT_FALSE(all_black(png_pixels(program.shot())));
    program.run(g_stop);
    EXPECT_EQ(exit_by_menu(program), 0);
}

TEST_F(ProgramTest, SecondStartsHandTheirCommandLinesOver)
{
    ASSERT_EQ(std::system(("sox -n -r 22050 -b 16 -c 1 '" + host_of(u"\\My Documents\\second.wav")
                  + "' synth 60 sine 440 2>/dev/null")
                              .c_str()),
        0);
    Program first("-hide");
    // Asked through the remote command and not the automation channel, which is connected only
    // once the second start has shown the window.
    ASSERT_TRUE(client.wait_state(1)) << "hidden, the program answers remote commands";
    {
        // The false removes the automation variable, so this start does not get a socket of its
        // own. It must end by itself with code 0 while the first program goes on running.
        Program hide("-hide", "file:pace=x2", false);
        EXPECT_EQ(hide.finish(), 0);
    }
    EXPECT_EQ(client.state(), 1) << "-hide changes nothing";
    {
        // The path reaches the first program only through this start, so state 2 with this path
        // below proves the handover.
        Program path("\\My Documents\\second.wav", "file:pace=x2", false);
        EXPECT_EQ(path.finish(), 0);
    }
    PlayerStatus status {};
    ASSERT_TRUE(wait_for([&] { return client.status(status) && status.state == 2; }));
    EXPECT_EQ(status.path_text(), u"\\My Documents\\second.wav");
    ASSERT_TRUE(first.connect()) << "the window is shown now";
    first.run(g_stop);
    EXPECT_EQ(exit_by_menu(first), 0);
}

TEST_F(ProgramTest, TheMainWindowInPortraitAndLandscape)
{
    Program program("");
    ASSERT_TRUE(program.connect());
    // Not one pixel may differ, and the -1 of a failed comparison fails the test too.
    EXPECT_EQ(differing_pixels(program.shot(), "main_240x320"), 0);
    program.run("rotate");
    EXPECT_EQ(differing_pixels(program.shot(), "main_320x240"), 0) << "the main form took its landscape form";
    program.run("rotate");
    // Compared with the same picture as at the start, so the way back from landscape may leave
    // nothing behind.
    EXPECT_EQ(differing_pixels(program.shot(), "main_240x320"), 0);
    EXPECT_EQ(exit_by_menu(program), 0);
}

// Under an X display through the presenter's window, driven by xdotool and seen by import.
TEST_F(ProgramTest, InAWindowAClickRecords)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    // Takes a number from 300 to 899 out of the process id, so that test processes running side by
    // side rarely meet: process 1234 gives 1234 % 600 = 34 and display :334.
    const std::string display = ":" + std::to_string(300 + getpid() % 600);
    const pid_t server = fork();
    if (server == 0) {
        execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-screen", "0", "800x800x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
        // Reached only when Xvfb cannot be started; without it the child would go on running the
        // test as a second copy.
        _exit(127);
    }
    // Stops and reaps the server on every way out of the test, a failed ASSERT included. It is
    // declared before program, so it is destroyed after it and the display outlives the program
    // that draws on it.
    struct ServerGuard {
        pid_t pid;
        ~ServerGuard()
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    } guard { server };
    const std::string x = "DISPLAY=" + display + " ";
    // The server needs a moment before it accepts clients; xdpyinfo succeeds once it does.
    ASSERT_TRUE(wait_for([&] { return std::system((x + "xdpyinfo >/dev/null 2>&1").c_str()) == 0; }, 30.0));
    save_settings([](Settings&) {});
    Program program("", "file:in=tone:440,pace=x2", true, display);
    std::string window;
    ASSERT_TRUE(wait_for(
        [&] {
            window = run_command(x + "xdotool search --onlyvisible --name '^Wavorium$' 2>/dev/null");
            return !window.empty();
        },
        60.0));
    // xdotool prints one window id on each line; the first is kept, without its line break, as it
    // goes into the middle of later commands.
    window = window.substr(0, window.find('\n'));
    const int zoom = 2; // the zoom of a new device's device.ini
    ASSERT_TRUE(program.connect());
    program.run("wait-idle");
    // The stylus is the left button: pressed over the record button, then lifted.
    const std::string click = x + "xdotool mousemove --window " + window + " " + std::to_string(86 * zoom)
        + " " + std::to_string(278 * zoom) + " sleep 0.2 mousedown 1 sleep 0.2 mouseup 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    EXPECT_TRUE(client.wait_state(3)) << run_command(x + "xdotool getwindowgeometry " + window);
    program.run("wait-idle");
    const std::string picture = test_support::make_temp_folder("window") + "/window.png";
    ASSERT_EQ(std::system((x + "import -window " + window + " '" + picture + "'").c_str()), 0);
    // The picture must be the whole zoomed screen, 480 by 640.
    EXPECT_EQ(run_command("identify -format '%w %h' '" + picture + "'"),
        std::to_string(240 * zoom) + " " + std::to_string(320 * zoom));
    EXPECT_FALSE(all_black(png_pixels(picture)));
    program.run(g_stop);
    EXPECT_TRUE(client.wait_state(1));
    EXPECT_EQ(exit_by_menu(program), 0);
}

TEST_F(ProgramTest, FileSettingsShowsTheDialogAndWritesTheSettings)
{
    Program program("");
    ASSERT_TRUE(program.connect());
    program.run("wait-idle");
    const std::string main_screen = program.shot();
    // The installed file is removed while the program runs, so its return after the tap on ok
    // shows that the dialog wrote it.
    fs::remove(host_of(g_settings));
    program.run(g_file_menu);
    program.run("wait-idle");
    program.run(g_settings_entry);
    const std::string dialog = program.shot();
    // The PNG files are compared byte by byte, which tells only that the screen changed, not what
    // the dialog looks like.
    EXPECT_NE(read_text(dialog), read_text(main_screen)) << "the settings dialog shows";
    program.run("tap 225 13"); // the top bar's ok
    EXPECT_TRUE(wait_for([&] { return fs::exists(host_of(g_settings)); }));
    expect_valid_settings_file();
    EXPECT_EQ(exit_by_menu(program), 0);
}

TEST_F(ProgramTest, WithoutAUsableSkinItWarnsAndEnds)
{
    const std::string skin = host_of(u"\\Program Files\\Tesmar\\Wavorium\\skins\\Default\\Default.skin");
    const std::string copy = host_of(u"\\My Documents\\Mine.skin");
    // The copy is made while the skin is still whole. Then both files are cut to 600 bytes, so
    // neither the skin in the settings nor the installed default can be used.
    fs::copy_file(skin, copy);
    fs::resize_file(copy, 600);
    fs::resize_file(skin, 600);
    save_settings([](Settings& s) { s.skin = u"\\My Documents\\Mine.skin"; });
    Program program("");
    ASSERT_TRUE(program.connect());
    program.run("wait-idle");
    // Sent with command and not run, since the program may end before it answers.
    program.command("tap 188 190"); // the warning's OK, which ends the program
    EXPECT_EQ(program.finish(), 0);
    EXPECT_NE(log().find("cmd_line[]"), std::string::npos);
    expect_valid_settings_file();
    Settings settings;
    settings.load(g_settings);
    // Falling back from a broken skin must not overwrite the user's choice in the file.
    EXPECT_EQ(settings.skin, u"\\My Documents\\Mine.skin") << "the setting keeps its value";
    EXPECT_TRUE(recordings().empty());
}

TEST_F(ProgramTest, WithoutTheLanguageFileItShowsKeysAndWorks)
{
    // Removed before the program starts, so it has to come up without its texts.
    fs::remove(host_of(u"\\Program Files\\Tesmar\\Wavorium\\English.lng"));
    Program program("");
    ASSERT_TRUE(program.connect());
    program.run("wait-idle");
    program.run(g_record);
    EXPECT_TRUE(client.wait_state(3, 1000));
    program.run(g_stop);
    EXPECT_TRUE(client.wait_state(1));
    EXPECT_EQ(recordings().size(), 1u);
    EXPECT_EQ(exit_by_menu(program), 0);
}

} // namespace
