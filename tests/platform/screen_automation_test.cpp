// The compositor and the automation channel, driven over its socket as a test drives the real
// program: windows in z-order under the shell's bars, taps at client coordinates, keys and
// characters, the wait cursor, answers to bad commands, screenshots and quitting.
#include "temp_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Starts a separate program for each test and drives it over a Unix socket, one text line out and
// one text line back. SetUp forks the program and connects to it. Tests then send commands and
// judge the outcome from screenshots or from the input log, both kept in one temporary folder. The
// helpers share a single descriptor, so an answer has to be read to its end before the next
// command goes out. TearDown kills and reaps a child that the test has not collected itself.
class Automation : public ::testing::Test {
protected:
    // Becomes the program's second argument. SetUp runs on the fully constructed fixture, so a
    // derived fixture's override is the one used.
    virtual const char* mode() const { return "plain"; }

    void SetUp() override
    {
        folder = test_support::make_temp_folder("automation");
        const std::string socket_path = folder + "/socket";
        child = fork();
        if (child == 0) {
            // Set after the fork, so only the child's environment changes and the test process
            // keeps its own.
            setenv("WAVORIUM_AUTOMATION", socket_path.c_str(), 1);
            setenv("WAVORIUM_PRESENTER", "headless", 1);
            const std::string program = std::string(WAVORIUM_TEST_PEERS) + "/platform_screen_windows";
            const std::string log = folder + "/input.txt";
            execl(program.c_str(), program.c_str(), log.c_str(), mode(), static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and stream buffers
            // copied from the test process, which must not run or be flushed twice.
            _exit(127);
        }
        ASSERT_GT(child, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
        // The program needs time to open its socket, so the connection is retried: 500 attempts
        // with pauses of 20 ms, about ten seconds.
        for (int attempt = 0; attempt < 500 && fd < 0; ++attempt) {
            int s = socket(AF_UNIX, SOCK_STREAM, 0);
            if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                fd = s;
            else {
                // Each attempt takes a new socket, because a socket's state after a failed connect
                // is unspecified.
                close(s);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        ASSERT_GE(fd, 0) << "the program's automation socket";
    }

    void TearDown() override
    {
        if (fd >= 0)
            close(fd);
        // The test for a positive pid matters: kill with -1 would signal every process the user
        // may signal.
        if (child > 0 && !reaped) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }

    // Blocks until the newline of the answer. Reading single bytes leaves anything after it in the
    // socket, and a closed connection ends the loop with whatever came so far.
    std::string command(const std::string& line)
    {
        std::string out = line + "\n";
        EXPECT_EQ(write(fd, out.data(), out.size()), ssize_t(out.size()));
        std::string answer;
        char c;
        while (read(fd, &c, 1) == 1 && c != '\n')
            answer.push_back(c);
        return answer;
    }

    // The screen after the program settled, as 0xRRGGBB pixels.
    std::vector<uint32_t> shot()
    {
        // The counter gives each picture its own name, so a failed shot cannot be mistaken for an
        // earlier one.
        const std::string png = folder + "/shot" + std::to_string(++shots) + ".png", raw = png + ".rgb";
        EXPECT_EQ(command("wait-idle"), "ok");
        EXPECT_EQ(command("shot " + png), "ok");
        // Uses ImageMagick to get headerless RGB, three bytes a pixel: 240 * 320 * 3 = 230400
        // bytes.
        EXPECT_EQ(std::system(("convert " + png + " -depth 8 rgb:" + raw).c_str()), 0);
        std::ifstream in(raw, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<uint32_t> pixels;
        for (size_t i = 0; i + 2 < bytes.size(); i += 3)
            pixels.push_back((uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2]);
        EXPECT_EQ(pixels.size(), 240u * 320u);
        // EXPECT does not stop the test, so a short picture is padded to keep later lookups within
        // the vector.
        pixels.resize(240 * 320);
        return pixels;
    }

    // The stylus and key messages the top window got, once the program settled.
    std::vector<std::string> input()
    {
        EXPECT_EQ(command("wait-idle"), "ok");
        // Read from the start on each call, so a second call returns the earlier lines too.
        std::ifstream in(folder + "/input.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Rows of 240 pixels: (20, 50) is index 50 * 240 + 20 = 12020. Nothing checks the range of x
    // and y.
    static uint32_t at(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * 240 + x]; }

    std::string folder;
    pid_t child = -1;
    int fd = -1;
    int shots = 0;
    bool reaped = false;
};

TEST_F(Automation, WindowsInZOrderTapsKeysTextAndQuit)
{
    auto screen = shot();
    EXPECT_EQ(at(screen, 20, 50), 0x808080u) << "the window underneath";
    EXPECT_EQ(at(screen, 40, 100), 0x0000FFu) << "the window on top, at its top-left corner";
    EXPECT_EQ(at(screen, 139, 159), 0x0000FFu);
    // The window starts at x = 40 and is 100 wide, so 139 is its last column and 140 shows the
    // window below.
    EXPECT_EQ(at(screen, 140, 159), 0x808080u);
    EXPECT_EQ(at(screen, 230, 10), 0x1F3F7Fu) << "the top bar";
    EXPECT_EQ(at(screen, 100, 310), 0xD8D8D8u) << "the bottom bar";

    EXPECT_EQ(command("tap 60 120"), "ok");
    screen = shot();
    EXPECT_EQ(at(screen, 60, 120), 0u) << "marked at client (20, 20)";
    EXPECT_EQ(at(screen, 61, 121), 0u);
    EXPECT_EQ(at(screen, 62, 122), 0x0000FFu);

    EXPECT_EQ(command("key enter"), "ok");
    EXPECT_EQ(at(shot(), 100, 130), 0x00FF00u);
    EXPECT_EQ(command("text r"), "ok");
    EXPECT_EQ(at(shot(), 100, 130), 0xFF0000u);

    EXPECT_EQ(command("text w"), "ok");
    screen = shot();
    EXPECT_EQ(at(screen, 120, 152), 0u) << "the hourglass at the screen's centre";
    EXPECT_EQ(at(screen, 120, 154), 0xFFFFFFu);
    EXPECT_EQ(command("text n"), "ok");
    EXPECT_EQ(at(shot(), 120, 152), 0xFF0000u) << "gone with the wait cursor: the window under it";

    // Composed text reaches a window that leaves it to the default handling as its characters.
    EXPECT_EQ(command("key enter"), "ok");
    // Green again first, so that the red below can only come from the composed text.
    EXPECT_EQ(at(shot(), 100, 130), 0x00FF00u);
    EXPECT_EQ(command("text --composed xr"), "ok");
    EXPECT_EQ(at(shot(), 100, 130), 0xFF0000u);

    // Searching from position 0 matches only at the start, so 0 means that the answer begins with
    // "error".
    EXPECT_EQ(command("key nosuchkey").rfind("error", 0), 0u);
    EXPECT_EQ(command("tap 1").rfind("error", 0), 0u);
    EXPECT_EQ(command("fly 1 2").rfind("error", 0), 0u);
    EXPECT_EQ(command("shot /no/such/folder/x.png").rfind("error", 0), 0u);

    EXPECT_EQ(command("quit"), "ok");
    // Stays -1 if the program outlives the five seconds of polling; that does not decode as a
    // normal exit, and TearDown then kills the child.
    int status = -1;
    for (int i = 0; i < 500 && waitpid(child, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    reaped = WIFEXITED(status);
    ASSERT_TRUE(reaped) << "the program ended";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The top window lies at screen (40, 100): screen (60, 120) is client (20, 20).
TEST_F(Automation, ChordsHeldKeysDoubleTapsAndDrags)
{
    // Input before the program's windows are up reaches nobody.
    ASSERT_EQ(command("wait-idle"), "ok");
    for (const char* line : { "key ctrl+c", "key shift+insert", "keydown shift", "key a", "keyup shift",
             "key contextmenu", "doubletap 60 120", "drag 50 110 62 122" })
        EXPECT_EQ(command(line), "ok") << line;
    // Splitting the log checks the order within each group, not between keys and stylus.
    std::vector<std::string> keys, stylus;
    for (const std::string& line : input())
        (line.rfind("key", 0) == 0 || line.rfind("char", 0) == 0 ? keys : stylus).push_back(line);
    // The suffix names the modifiers held at that moment: "keydown 17" already has it, "keyup 17"
    // no longer does.
    const std::vector<std::string> expected_keys = {
        "keydown 17 ctrl", "keydown 67 ctrl", "char 3", "keyup 67 ctrl",
        "keyup 17", // Ctrl+C, its control character
        "keydown 16 shift", "keydown 45 shift", "keyup 45 shift",
        "keyup 16", // the modifier first down, last up
        "keydown 16 shift", "keydown 65 shift", "char 65", "keyup 65 shift",
        "keyup 16", // held between commands
        "keydown 93", "keyup 93", // the menu key
    };
    EXPECT_EQ(keys, expected_keys);
    // The drag from (50, 110) to (62, 122) is client (10, 10) to (22, 22), in three moves of 4
    // pixels.
    const std::vector<std::string> expected_stylus = {
        "down 20 20 pressed", "up 20 20", "dblclk 20 20 pressed",
        "up 20 20", // the second press of a double tap
        "down 10 10 pressed", "move 14 14 pressed", "move 18 18 pressed", "move 22 22 pressed",
        "up 22 22", // a drag moves in steps
    };
    // Stops on a different length, since the loop indexes both lists.
    ASSERT_EQ(stylus.size(), expected_stylus.size());
    for (size_t i = 0; i < stylus.size(); ++i)
        EXPECT_EQ(stylus[i], expected_stylus[i]) << i;
}

// "key ctrl+nosuch" has a good first half: the chord must be checked whole before Ctrl is pressed,
// or the log would not be empty.
TEST_F(Automation, MalformedChordsAndDragsAreRefused)
{
    for (const char* line :
        { "key ctrl+", "key +c", "key ctrl+nosuch", "keydown", "keyup nosuch", "drag 1 2 3", "doubletap 5" })
        EXPECT_EQ(command(line).rfind("error", 0), 0u) << line;
    EXPECT_TRUE(input().empty()) << "nothing reached the program";
}

// The program shows its windows a while after it starts: the screen is shot once they are there.
class LateWindows : public Automation {
protected:
    const char* mode() const override { return "late"; }
};

// The test adds no delay of its own; the wait-idle inside shot has to cover the late start.
TEST_F(LateWindows, AShotWaitsForTheFirstFrameWithTheProgramsWindows)
{
    auto screen = shot();
    EXPECT_EQ(at(screen, 20, 50), 0x808080u) << "the window underneath, not the bare desktop";
    EXPECT_EQ(at(screen, 40, 100), 0x0000FFu) << "the window on top";
}

} // namespace
