// The window presenter under a virtual display: programs that end while it shows a busy screen,
// and the host's keyboard and mouse as a person uses them (driven with xdotool).
#include "temp_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool have_xvfb()
{
    return access("/usr/bin/xvfb-run", X_OK) == 0;
}

// Runs a shell command under one virtual display with the window presenter; its exit status.
int under_display(const std::string& script)
{
    const std::string folder = test_support::make_temp_folder("presenter");
    const std::string command = "cd " + folder
        + " && ulimit -c 0 && WAVORIUM_PRESENTER=sdl ASAN_OPTIONS=detect_leaks=0 xvfb-run -a sh -c '" + script
        + "' >" + folder + "/out.txt 2>&1";
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::system(("tail -20 " + folder + "/out.txt").c_str());
    return status;
}

// A program ends cleanly while the device's shell shows its busy window, whether it destroyed its
// window first or left it open.
TEST(Presenter, ProgramsEndingWhileTheScreenIsBusyEndCleanly)
{
    if (!have_xvfb())
        GTEST_SKIP() << "xvfb-run is not installed";
    const std::string peer = std::string(WAVORIUM_TEST_PEERS) + "/platform_screen_shutdown";
    const std::string run = "timeout 60 " + peer;
    // Every run must end with status 0: a crash, a hang (timeout's 124) or a failure stops the loop.
    const std::string script = "for i in 1 2 3 4 5 6 7 8 9 10; do " + run + " destroy || exit $?; " + run
        + " keep || exit $?; done";
    const int status = under_display(script);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The screen test program in a window of its own display, with its automation socket.
class HostInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have_xvfb() || access("/usr/bin/xdotool", X_OK) != 0)
            GTEST_SKIP() << "xvfb-run or xdotool is not installed";
        folder = test_support::make_temp_folder("host-input");
        const std::string peer = std::string(WAVORIUM_TEST_PEERS) + "/platform_screen_windows";
        child = fork();
        if (child == 0) {
            setpgid(0, 0); // the display server goes with the group
            setenv("WAVORIUM_PRESENTER", "sdl", 1);
            setenv("WAVORIUM_AUTOMATION", (folder + "/socket").c_str(), 1);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            const std::string script = "echo $DISPLAY $XAUTHORITY >" + folder + "/display.new && mv " + folder
                + "/display.new " + folder + "/display && exec " + peer + " " + folder + "/input.txt slow";
            // The free display searched from a number of this process's, so that tests started at
            // once do not race for the same one.
            const std::string first = std::to_string(100 + getpid() % 20000);
            execl("/usr/bin/xvfb-run", "xvfb-run", "-a", "-n", first.c_str(), "-s", "-screen 0 800x800x24",
                "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (folder + "/socket").c_str());
        for (int attempt = 0; attempt < 1500 && fd < 0; ++attempt) {
            int s = socket(AF_UNIX, SOCK_STREAM, 0);
            if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                fd = s;
            else {
                close(s);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        ASSERT_GE(fd, 0) << "the program's automation socket";
        std::ifstream in(folder + "/display");
        ASSERT_TRUE(in >> display) << "the display's name";
        in >> authority; // the display's cookie, when it has one
        ASSERT_EQ(command("wait-idle"), "ok");
        window = find_window();
        ASSERT_FALSE(window.empty()) << "the presenter's window";
        ASSERT_TRUE(window_sized(480, 640)) << "the presenter's window at the screen's size";
        xdotool("windowfocus --sync " + window);
    }

    void TearDown() override
    {
        if (fd >= 0)
            close(fd);
        if (child > 0) {
            kill(-child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }

    std::string command(const std::string& line)
    {
        const std::string out = line + "\n";
        EXPECT_EQ(write(fd, out.data(), out.size()), ssize_t(out.size()));
        std::string answer;
        char c;
        while (read(fd, &c, 1) == 1 && c != '\n')
            answer.push_back(c);
        return answer;
    }

    // Runs xdotool on the display: its exit status, and its first line of output in first.
    int run_xdotool(const std::string& arguments, std::string& first)
    {
        const std::string out = folder + "/xdotool.txt";
        const std::string line = "DISPLAY=" + display + " XAUTHORITY=" + authority + " xdotool " + arguments
            + " >" + out + " 2>&1";
        const int status = std::system(line.c_str());
        std::ifstream in(out);
        first.clear();
        std::getline(in, first);
        return status;
    }

    // Runs xdotool on the display; its first line of output.
    std::string xdotool(const std::string& arguments)
    {
        std::string first;
        EXPECT_EQ(run_xdotool(arguments, first), 0) << arguments << ": " << first;
        return first;
    }

    // The presenter's window, by its title. A search fails outright (BadWindow) when a window of
    // the display goes away while xdotool looks at it; it is searched again until it answers.
    std::string find_window()
    {
        std::string first;
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (run_xdotool("search --sync --onlyvisible --name Wavorium", first) == 0 && !first.empty()
                && first.find_first_not_of("0123456789") == std::string::npos)
                return first;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "xdotool search: " << first;
        return "";
    }

    // Whether the presenter's window has come to the size given, within 30 seconds. It opens
    // before the first frame and takes the screen's size with it: a tap before lands beside it.
    bool window_sized(int width, int height)
    {
        const std::string out = folder + "/geometry.txt";
        const std::string line = "DISPLAY=" + display + " XAUTHORITY=" + authority
            + " xdotool getwindowgeometry --shell " + window + " >" + out + " 2>&1";
        const std::string wanted_width = "WIDTH=" + std::to_string(width);
        const std::string wanted_height = "HEIGHT=" + std::to_string(height);
        for (int attempt = 0; attempt < 600; ++attempt) {
            if (std::system(line.c_str()) == 0) {
                std::ifstream in(out);
                bool wide = false, high = false;
                for (std::string text; std::getline(in, text);) {
                    wide = wide || text == wanted_width;
                    high = high || text == wanted_height;
                }
                if (wide && high)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // What the program's top window got, once it settled.
    std::vector<std::string> input()
    {
        EXPECT_EQ(command("wait-idle"), "ok");
        std::ifstream in(folder + "/input.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The input once it holds a line that starts so (the presenter takes the display's events in
    // on its own thread), or all there is after 30 seconds.
    std::vector<std::string> input_until(const std::string& start, size_t from = 0)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < 1500; ++i) {
            lines = input();
            for (size_t at = from; at < lines.size(); ++at)
                if (lines[at].rfind(start, 0) == 0)
                    return lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return lines;
    }

    std::string folder, display, authority, window;
    pid_t child = -1;
    int fd = -1;
};

bool has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Letters, digits and Space go down as keys and become characters once (the program's own
// translation); Shift and Ctrl are held for the keys pressed with them, however long the program
// takes over each key; Insert and the menu key are keys of the device.
TEST_F(HostInput, KeysAsTheDeviceHasThem)
{
    // The keys arrive while the program is still busy with the first ones.
    // F1 comes last: once its lift is there, so is everything before it. (F5 would not do: it is
    // the device's application button 4, which the shell holds.)
    xdotool("key --delay 5 a shift+b 7 space ctrl+c Insert Menu shift+Insert F1");
    const std::vector<std::string> lines = input_until("keyup 112");
    ASSERT_TRUE(has(lines, "keyup 112")) << "the last key's lift arrived";
    struct Case {
        const char* line;
        const char* why;
    };
    const Case cases[] = {
        { "keydown 65", "a letter goes down as its key" },
        { "char 97", "and is its character" },
        { "keydown 66 shift", "Shift is held for the key pressed with it" },
        { "char 66", "a capital" },
        { "keydown 55", "a digit" },
        { "char 55", "its character" },
        { "keydown 32", "Space" },
        { "char 32", "its character" },
        { "keydown 17 ctrl", "Ctrl" },
        { "keydown 67 ctrl", "Ctrl+C: the letter as a key, Ctrl held" },
        { "char 3", "Ctrl+C's control character" },
        { "keydown 45", "Insert" },
        { "keydown 93", "the menu key" },
        { "keydown 45 shift", "Shift+Insert" },
    };
    for (const Case& c : cases)
        EXPECT_TRUE(has(lines, c.line)) << c.line << ": " << c.why;
    for (const char* once : { "char 97", "char 66", "char 55", "char 32" })
        EXPECT_EQ(std::count(lines.begin(), lines.end(), once), 1)
            << once << " comes once, not also as host text";
    EXPECT_FALSE(has(lines, "char 99")) << "no plain c for Ctrl+C";
}

// The top window lies at device (40, 100) to (140, 160); the window's zoom is 2.
TEST_F(HostInput, TheRightButtonHoldsAtOnceAndADragLeavesTheWindow)
{
    xdotool("mousemove --window " + window + " 120 240 click 3");
    std::vector<std::string> lines = input_until("up");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "down 20 20 pressed");
    EXPECT_EQ(lines[1], "hold") << "a right-button press is a hold, at once";
    EXPECT_EQ(lines[2], "up 20 20");

    // Pressed on the window, moved past the host window's corner (480 x 640), lifted there.
    xdotool("mousemove --window " + window + " 130 250 mousedown 1 mousemove --window " + window
        + " 140 260 mousemove --window " + window + " 600 700 mouseup 1");
    lines = input_until("up", 3);
    const std::vector<std::string> drag(lines.begin() + 3, lines.end());
    std::string got;
    for (const std::string& line : drag)
        got += line + "; ";
    ASSERT_FALSE(drag.empty());
    EXPECT_EQ(drag.front(), "down 25 25 pressed") << got;
    EXPECT_TRUE(has(drag, "move 260 250 pressed")) << "the move beyond the window arrives: " << got;
    EXPECT_EQ(drag.back(), "up 260 250") << "and so does the lift: " << got;
}

} // namespace
