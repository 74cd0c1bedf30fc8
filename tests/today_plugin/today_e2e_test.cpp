// End to end: the device shell with the Today screen and our item, on a device with the product
// installed, driven through the device's automation channel as a person would; a stand-in main
// program (peers/fake_main) where the item needs one, started by the item itself or by the test.
#include "document/settings.h"
#include "foundation/ipc_channel.h"
#include "foundation/ipc_sender.h"
#include "install_package.h"
#include "today_fixture.h"
#include "today_plugin/remote_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace today_test;

template <typename Condition> bool wait_for(Condition condition, int seconds = 30)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string run_output(const std::string& command)
{
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

// Pixels that differ by more than a little between two pictures (ImageMagick's AE count); -1 when
// they cannot be compared.
long different_pixels(const std::string& a, const std::string& b)
{
    const std::string out = run_output("compare -metric AE -fuzz 15% \"" + a + "\" \"" + b + "\" null:");
    try {
        return std::stol(out);
    } catch (...) {
        return -1;
    }
}

// The device shell started with the Today screen and an automation socket, headless at a screen
// profile; with a trace file, under strace recording every execve of its process tree.
class TodayShell {
public:
    // In a window: under Xvfb with the presenter's one SDL window (its display is display()).
    explicit TodayShell(const std::string& profile, const std::string& trace = "", bool in_window = false)
        : m_folder(test_support::make_temp_folder("today-e2e"))
    {
        const std::string socket_path = m_folder + "/socket";
        const std::string shell = std::string(WAVORIUM_BINARY_DIR) + "/bin/shell";
        m_child = fork();
        if (m_child == 0) {
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL); // a test that dies takes its shell with it
            setenv("WAVORIUM_PRESENTER", "headless", 1);
            setenv("WAVORIUM_SCREEN", profile.c_str(), 1);
            if (in_window) {
                unsetenv("WAVORIUM_PRESENTER");
                const std::string script = "echo \"DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY\" > '" + m_folder
                    + "/display'; exec '" + shell + "' --home --automation '" + socket_path + "'";
                execl("/usr/bin/xvfb-run", "xvfb-run", "-a", "sh", "-c", script.c_str(),
                    static_cast<char*>(nullptr));
            } else if (trace.empty())
                execl(shell.c_str(), shell.c_str(), "--home", "--automation", socket_path.c_str(),
                    static_cast<char*>(nullptr));
            else
                execl("/usr/bin/strace", "strace", "-f", "-e", "trace=execve", "-o", trace.c_str(),
                    shell.c_str(), "--home", "--automation", socket_path.c_str(),
                    static_cast<char*>(nullptr));
            _exit(127);
        }
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
        wait_for([&] {
            int s = socket(AF_UNIX, SOCK_STREAM, 0);
            if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                m_fd = s;
                timeval limit { 60, 0 };
                setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
                return true;
            }
            close(s);
            return false;
        });
    }
    ~TodayShell()
    {
        if (m_fd >= 0) {
            command("quit");
            close(m_fd);
        }
        if (m_child > 0 && !finished(20))
            kill(-m_child, SIGKILL);
        if (m_child > 0 && !m_reaped)
            waitpid(m_child, nullptr, 0);
    }
    bool connected() const { return m_fd >= 0; }
    // The X display the shell's window is on, as the variables a client of it needs (in a window only).
    std::string display() const
    {
        std::ifstream in(m_folder + "/display");
        std::string name;
        std::getline(in, name);
        return name;
    }

    std::string command(const std::string& line)
    {
        const std::string out = line + "\n";
        if (write(m_fd, out.data(), out.size()) != ssize_t(out.size()))
            return "write failed";
        std::string answer;
        char c;
        while (read(m_fd, &c, 1) == 1 && c != '\n')
            answer.push_back(c);
        return answer;
    }
    void run(const std::string& line) { EXPECT_EQ(command(line), "ok") << line; }

    // A settled screen into a new PNG file; its path.
    std::string shot()
    {
        const std::string png = m_folder + "/shot" + std::to_string(++m_shots) + ".png";
        run("wait-idle");
        run("shot " + png);
        return png;
    }

    // Whether the shell ended within the time (after "quit").
    bool finished(int seconds)
    {
        return wait_for(
            [&] {
                int status = 0;
                if (waitpid(m_child, &status, WNOHANG) == m_child) {
                    m_reaped = true;
                    return true;
                }
                return m_reaped;
            },
            seconds);
    }
    void quit()
    {
        run("quit");
        close(m_fd);
        m_fd = -1;
    }

private:
    std::string m_folder;
    pid_t m_child = -1;
    int m_fd = -1;
    int m_shots = 0;
    bool m_reaped = false;
};

// Waits for the screen to show tests/today_plugin/fixtures/NAME.png (the item refreshes on its own
// timer, so a screen settles to it). WAVORIUM_UPDATE_EXPECTED=1 writes the picture instead, from a
// screen that has stayed the same for a while after the item's first refreshes.
void expect_screen(TodayShell& shell, const std::string& name)
{
    const std::string expected = std::string(WAVORIUM_TEST_FIXTURES) + "/" + name + ".png";
    std::string now;
    if (std::getenv("WAVORIUM_UPDATE_EXPECTED")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        std::string before = shell.shot();
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            now = shell.shot();
            if (different_pixels(now, before) == 0)
                break;
            before = now;
        }
        std::filesystem::create_directories(WAVORIUM_TEST_FIXTURES);
        std::filesystem::copy_file(now, expected, std::filesystem::copy_options::overwrite_existing);
        return;
    }
    long differ = -1;
    const bool matched = wait_for([&] {
        now = shell.shot();
        differ = different_pixels(now, expected);
        return differ >= 0 && differ <= 100; // text edges may differ a little
    });
    EXPECT_TRUE(matched) << now << " against " << expected << ": " << differ << " pixels differ";
}

// A region of a settled screen (WxH+X+Y) into a new PNG file; its path.
std::string region_shot(TodayShell& shell, const std::string& crop)
{
    const std::string whole = shell.shot();
    const std::string part = whole.substr(0, whole.size() - 4) + "_" + crop + ".png";
    run_output("convert \"" + whole + "\" -crop " + crop + " +repage \"" + part + "\"");
    return part;
}

// Waits for a region of the screen to show tests/today_plugin/fixtures/NAME.png, a part of the
// item whose look stays put while the rest (the time) moves on. WAVORIUM_UPDATE_EXPECTED=1 writes
// the picture instead, once the region has stayed the same over two of the item's refreshes.
void expect_region(TodayShell& shell, const std::string& crop, const std::string& name)
{
    const std::string expected = std::string(WAVORIUM_TEST_FIXTURES) + "/" + name + ".png";
    std::string now;
    if (std::getenv("WAVORIUM_UPDATE_EXPECTED")) {
        std::string before = region_shot(shell, crop);
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            now = region_shot(shell, crop);
            if (different_pixels(now, before) == 0)
                break;
            before = now;
        }
        std::filesystem::copy_file(now, expected, std::filesystem::copy_options::overwrite_existing);
        return;
    }
    long differ = -1;
    const bool matched = wait_for([&] {
        now = region_shot(shell, crop);
        differ = different_pixels(now, expected);
        return differ >= 0 && differ <= 20;
    });
    EXPECT_TRUE(matched) << now << " against " << expected << ": " << differ << " pixels differ";
}

// Whether the host process has ended (gone, or a zombie its parent has not reaped yet).
bool process_ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');
    return text.empty() || (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z');
}

// Ends the main program the item started, if it runs: asked to close, else killed.
void end_program()
{
    HWND main = FindWindowW(u"FaceterClass_Wavorium", nullptr);
    if (!main)
        return;
    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    PostMessageW(main, WM_CLOSE, 0, 0);
    if (pid && !wait_for([&] { return process_ended(pid_t(pid)); }, 20))
        kill(pid_t(pid), SIGKILL);
}

class TodayEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(test_support::install_package()); }
    void TearDown() override { end_program(); }
};

// The item on the four screens: portrait and landscape at 96 and 192 dpi, as high as "Main" at the
// screen's scale; without the program it is idle ("Tap icon to start Wavorium", 00:00, play and
// record enabled, the rest disabled) and starts nothing.
TEST_F(TodayEndToEnd, IdleItemOnEveryScreen)
{
    for (const char* profile : { "240x320", "480x640", "320x240", "640x480" }) {
        SCOPED_TRACE(profile);
        TodayShell shell(profile);
        ASSERT_TRUE(shell.connected());
        expect_screen(shell, std::string("today_idle_") + profile);
        EXPECT_EQ(FindWindowW(u"FaceterClass_Wavorium", nullptr), nullptr);
        shell.quit();
        EXPECT_TRUE(shell.finished(30)) << "quit ends the shell";
    }
}

// The activate button with no program running starts exactly one "Wavorium.exe -hide", the
// installed program, whose main window then comes to the front; the top bar's left corner brings
// the Today screen back in front of it.
TEST_F(TodayEndToEnd, ActivateStartsTheProgramOnce)
{
    const std::string trace = test_support::make_temp_folder("today-trace") + "/execve.txt";
    {
        TodayShell shell("240x320", trace);
        ASSERT_TRUE(shell.connected());
        expect_screen(shell, "today_idle_240x320"); // the item is there and has refreshed
        shell.run("tap 18 44"); // the activate button, at (2, 2) of the item under the 26-pixel bar
        HWND main = nullptr;
        EXPECT_TRUE(wait_for(
            [&] {
                main = FindWindowW(u"FaceterClass_Wavorium", nullptr);
                return main && GetForegroundWindow() == main;
            },
            60))
            << "the main window in front";
        shell.run("tap 10 10");
        EXPECT_TRUE(wait_for([] { return GetForegroundWindow() == FindWindowW(u"TodayScreen", nullptr); }))
            << "the Today screen in front again";
        EXPECT_TRUE(IsWindow(main)) << "the program keeps running behind it";
        // The program that the item started is the test's to end.
        end_program();
        shell.quit();
        EXPECT_TRUE(shell.finished(30));
    }
    std::ifstream in(trace);
    std::string line;
    int starts = 0;
    while (std::getline(in, line))
        if (line.find("execve(") != std::string::npos && line.find("Wavorium.exe") != std::string::npos
            && line.find("= 0") != std::string::npos) {
            ++starts;
            EXPECT_NE(line.find("\"-hide\""), std::string::npos) << line;
        }
    EXPECT_EQ(starts, 1);
}

// The same with the presenter's window under Xvfb: a mouse click (xdotool) on the activate button
// of the window, at the default zoom of 2, starts the program and brings its main window to the
// front; the start corner's host key brings the Today screen back.
TEST_F(TodayEndToEnd, UnderXvfbAClickStartsTheProgram)
{
    TodayShell shell("240x320", "", true);
    ASSERT_TRUE(shell.connected());
    expect_screen(shell, "today_idle_240x320");
    const std::string display = shell.display();
    ASSERT_FALSE(display.empty());
    const std::string window
        = run_output(display + " xdotool search --sync --onlyvisible --name '^Wavorium$' | head -n 1");
    ASSERT_FALSE(window.empty());
    run_output(
        display + " xdotool mousemove --window " + window.substr(0, window.find('\n')) + " 36 88 click 1");
    EXPECT_TRUE(wait_for(
        [] {
            HWND main = FindWindowW(u"FaceterClass_Wavorium", nullptr);
            return main && GetForegroundWindow() == main;
        },
        60));
    // Alt+S, the start corner's host key, brings the Today screen back in front.
    run_output(display + " xdotool key --window " + window.substr(0, window.find('\n')) + " alt+s");
    EXPECT_TRUE(wait_for([] { return GetForegroundWindow() == FindWindowW(u"TodayScreen", nullptr); }))
        << "the Today screen in front again";
    end_program();
}

// The item's record button makes the installed program record a new file in the format of its
// settings; the stop button ends the recording and the file is whole.
TEST_F(TodayEndToEnd, RecordAndStopTheProgram)
{
    setenv("WAVORIUM_AUDIO", "file", 1); // a tone to record, for the program the item starts
    TodayShell shell("240x320");
    setenv("WAVORIUM_AUDIO", "null", 1);
    ASSERT_TRUE(shell.connected());
    expect_screen(shell, "today_idle_240x320");
    shell.run("tap 18 44"); // the activate button starts the program
    ASSERT_TRUE(wait_for(
        [] {
            HWND main = FindWindowW(u"FaceterClass_Wavorium", nullptr);
            return main && GetForegroundWindow() == main;
        },
        60));
    shell.run("tap 10 10"); // the Today screen in front again
    shell.run("wait-idle");
    shell.run("tap 158 44"); // the record button
    const std::string documents = host("My Documents");
    std::string recording;
    ASSERT_TRUE(wait_for([&] {
        for (const auto& entry : std::filesystem::directory_iterator(documents))
            recording = entry.path().string();
        return !recording.empty();
    })) << "a new recording";
    EXPECT_TRUE(wait_for([&] {
        std::error_code error;
        return std::filesystem::file_size(recording, error) > 4000 && !error;
    })) << "sound reaches it";
    shell.run("tap 124 44"); // the stop button
    const Settings settings;
    const std::string wanted = std::to_string(settings.samples) + " " + std::to_string(settings.channels)
        + " " + std::string(settings.codec.begin(), settings.codec.end());
    std::string format;
    EXPECT_TRUE(wait_for([&] {
        format = run_output("soxi -r \"" + recording + "\" | tr -d '\\n'; printf ' '; soxi -c \"" + recording
            + "\" | tr -d '\\n'; printf ' '; soxi -t \"" + recording + "\"");
        while (!format.empty() && format.back() == '\n')
            format.pop_back();
        return format == wanted
            && run_output("soxi -D \"" + recording + "\"").find_first_not_of("0.\n") != std::string::npos;
    })) << format
        << " against " << wanted;
    end_program();
}

// A program that is killed leaves the item idle again, and the screen answers on.
TEST_F(TodayEndToEnd, KilledProgramLeavesTheItemIdle)
{
    TodayShell shell("240x320");
    ASSERT_TRUE(shell.connected());
    expect_screen(shell, "today_idle_240x320");
    {
        FakeMain main;
        ASSERT_TRUE(main.ready());
        main.shared->state = 2;
        main.shared->position_ms = 754000;
        main.set_path(u"\\My Documents\\Morning song.mp3");
        expect_screen(shell, "today_playing_240x320");
        main.kill();
    }
    expect_screen(shell, "today_idle_240x320");
}

// Removing the product takes the item off the running Today screen; installing brings it back.
TEST_F(TodayEndToEnd, UninstallAndInstallWhileTheShellRuns)
{
    TodayShell shell("240x320");
    ASSERT_TRUE(shell.connected());
    expect_screen(shell, "today_idle_240x320");
    ASSERT_EQ(test_support::run_installer({ "uninstall", "Tesmar Wavorium" }).status, 0);
    expect_screen(shell, "today_empty_240x320");
    ASSERT_TRUE(test_support::install_package());
    expect_screen(shell, "today_idle_240x320");
}

// The installed item's next button with the stand-in program playing, at the Today screen's
// (176, 2) + the bar.
constexpr const char* tap_next = "tap 192 44";

// The stand-in program playing a file, as the item shows it.
void play_in(FakeMain& main, TodayShell& shell)
{
    main.shared->state = 2;
    main.shared->position_ms = 754000;
    main.set_path(u"\\My Documents\\Morning song.mp3");
    expect_screen(shell, "today_playing_240x320");
}

// A client that died holding the command channel's mutex costs the item one command, and the
// item's commands go through after it. (The item's own 2-second status refresh is a client too and
// may be the one that pays; the test starts the dead client just after a refresh.)
TEST_F(TodayEndToEnd, MutexOfADeadClientCostsTheItemOneCommand)
{
    TodayShell shell("240x320");
    ASSERT_TRUE(shell.connected());
    FakeMain main;
    ASSERT_TRUE(main.ready());
    play_in(main, shell);

    // The mutex outlives its dead owner only while another handle holds it open.
    HANDLE kept_open = CreateMutexW(nullptr, FALSE, ipc_client_mutex_name);
    HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, u"today-mutex-taken");
    std::filesystem::copy_file(std::string(WAVORIUM_TEST_PEERS) + "/today_plugin_mutex_holder",
        host("Temp/mutex_holder.exe"), std::filesystem::copy_options::skip_existing);
    const int refreshes = main.shared->counts[REMOTE_GET_STATUS];
    ASSERT_TRUE(wait_for([&] { return main.shared->counts[REMOTE_GET_STATUS] != refreshes; }));
    std::u16string line;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(u"\\Temp\\mutex_holder.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
        nullptr, nullptr, &pi));
    CloseHandle(pi.hThread);
    EXPECT_EQ(WaitForSingleObject(taken, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    CloseHandle(pi.hProcess);
    CloseHandle(taken);

    shell.run(tap_next);
    shell.run("wait-idle");
    const int first = main.shared->counts[REMOTE_STEP];
    EXPECT_LE(first, 1);
    shell.run(tap_next);
    shell.run("wait-idle");
    EXPECT_EQ(main.shared->counts[REMOTE_STEP], first + 1) << "the item's command after the lost one";
    CloseHandle(kept_open);
}

// wait-idle counts the Today thread: while the item's next command waits for the command
// channel's mutex (a client holds it), wait-idle does not answer; once the mutex is free, the
// command has reached the program by the time it answers. (The mutex is taken just after one of
// the item's 2-second status refreshes, so that the next button is what waits for it.)
TEST_F(TodayEndToEnd, WaitIdleWaitsForTheTodayThread)
{
    TodayShell shell("240x320");
    ASSERT_TRUE(shell.connected());
    FakeMain main;
    ASSERT_TRUE(main.ready());
    play_in(main, shell);

    HANDLE mutex = CreateMutexW(nullptr, FALSE, ipc_client_mutex_name);
    const int refreshes = main.shared->counts[REMOTE_GET_STATUS];
    ASSERT_TRUE(wait_for([&] { return main.shared->counts[REMOTE_GET_STATUS] != refreshes; }));
    ASSERT_EQ(WaitForSingleObject(mutex, 30000), WAIT_OBJECT_0);
    shell.run(tap_next); // answered once the item has taken the tap; its command then waits
    std::atomic<bool> answered { false };
    std::string answer;
    std::thread waiting([&] {
        answer = shell.command("wait-idle");
        answered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_FALSE(answered) << "wait-idle answered while the Today thread waited";
    EXPECT_EQ(main.shared->counts[REMOTE_STEP], 0);
    ReleaseMutex(mutex);
    waiting.join();
    EXPECT_EQ(answer, "ok");
    EXPECT_EQ(main.shared->counts[REMOTE_STEP], 1);
    CloseHandle(mutex);
}

// Parts of the item on the portrait screen at 96 dpi (the item under the 26-pixel bar).
constexpr const char* play_button = "32x32+74+28";
constexpr const char* file_name = "180x16+4+66";
constexpr const char* elapsed_time = "50x16+188+66";

// Runs one command of the test as a client of the command channel. The channel's window of a
// client lives only as long as its command: every client sends to every window of the class, so a
// window left on this thread, which handles no messages while the test waits, would hold up the
// item's own commands.
template <typename Command> auto as_client(Command command)
{
    open_ipc();
    auto result = command();
    close_ipc();
    return result;
}

// The program's status as the item's command channel reports it.
PlayerStatus program_status()
{
    return as_client([] {
        PlayerStatus status {};
        if (!remote_get_status(&status, false))
            status.state = -1;
        return status;
    });
}

std::string status_path(const PlayerStatus& status)
{
    return narrow(std::u16string(status.path));
}

// The installed program playing a file that a client of the command channel asked it to play: the
// item shows its name and the time going on; the play button pauses it (the paused look) and
// resumes it; next and previous step through the play list of the program's folder.
TEST_F(TodayEndToEnd, PlayingProgramPauseResumeAndStep)
{
    const std::string documents = host("My Documents");
    std::filesystem::create_directories(documents);
    int tone = 300;
    for (const char* name : { "Aria.wav", "Ballad.wav", "Chorus.wav" }) {
        const std::string made = run_output("sox -n -r 22050 -c 1 -b 16 \"" + documents + "/" + name
            + "\" synth 60 sine " + std::to_string(tone += 100));
        ASSERT_TRUE(std::filesystem::exists(documents + "/" + name)) << made;
    }
    setenv("WAVORIUM_AUDIO", "null", 1); // played at the pace of time, for the program the item starts
    TodayShell shell("240x320");
    ASSERT_TRUE(shell.connected());
    expect_screen(shell, "today_idle_240x320");
    shell.run("tap 18 44"); // the activate button starts the program
    ASSERT_TRUE(wait_for(
        [] {
            HWND main = FindWindowW(u"FaceterClass_Wavorium", nullptr);
            return main && GetForegroundWindow() == main;
        },
        60));
    shell.run("tap 10 10"); // the Today screen in front again
    shell.run("wait-idle");

    // The program answers commands once it is up.
    ASSERT_TRUE(
        wait_for([] { return as_client([] { return remote_play(u"\\My Documents\\Ballad.wav", false); }); }));
    PlayerStatus status {};
    ASSERT_TRUE(wait_for([&] { return (status = program_status()).state == 2; })) << status.state;
    EXPECT_NE(status_path(status).find("Ballad.wav"), std::string::npos) << status_path(status);
    expect_region(shell, file_name, "today_name_ballad");
    expect_region(shell, play_button, "today_play_playing");
    const std::string time_before = region_shot(shell, elapsed_time);
    EXPECT_TRUE(wait_for([&] { return different_pixels(region_shot(shell, elapsed_time), time_before) > 0; }))
        << "the time goes on";

    shell.run("tap 90 44"); // the play button pauses
    EXPECT_TRUE(wait_for([&] { return program_status().state == 4; }));
    expect_region(shell, play_button, "today_play_paused");
    shell.run("tap 90 44"); // and resumes
    EXPECT_TRUE(wait_for([&] { return program_status().state == 2; }));
    expect_region(shell, play_button, "today_play_playing");

    shell.run("tap 192 44"); // next
    EXPECT_TRUE(wait_for([&] {
        return status_path(status = program_status()).find("Chorus.wav") != std::string::npos;
    })) << status_path(status);
    expect_region(shell, file_name, "today_name_chorus");
    shell.run("tap 56 44"); // previous
    EXPECT_TRUE(wait_for([&] {
        return status_path(status = program_status()).find("Ballad.wav") != std::string::npos;
    })) << status_path(status);
    expect_region(shell, file_name, "today_name_ballad");
    end_program();
}

} // namespace
