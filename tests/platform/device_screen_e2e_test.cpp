// Two real programs on one device share its one screen through the device's shell and its one
// automation channel: shots show both in z-order, input reaches the process whose window gets it,
// one raises the other, menus and message boxes work for the one in front, and a killed or hung
// program, or a killed shell, never takes the screen with it. Headless, and under a virtual
// display with the shell's SDL presenter (one case driven by real X events).
#include "temp_device.h"
#include "win/windows.h"

#include "../../platform/src/core/device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int screen_width = 240;

// Waits for a condition, up to 30 seconds.
template <typename Condition> bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint32_t> png_pixels(const std::string& png)
{
    const std::string raw = png + ".rgb";
    std::vector<uint32_t> pixels;
    if (std::system(("convert " + png + " -depth 8 rgb:" + raw + " 2>/dev/null").c_str()) != 0)
        return pixels;
    std::ifstream in(raw, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        pixels.push_back(uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
    std::remove(raw.c_str());
    return pixels;
}

struct Peer {
    std::string title;
    std::string log;
    pid_t group = -1; // its process group (with the display server and shell it started)
};

class TwoPrograms : public ::testing::TestWithParam<bool> {
protected:
    bool in_display() const { return GetParam(); }

    void SetUp() override
    {
        if (in_display() && access("/usr/bin/xvfb-run", X_OK) != 0)
            GTEST_SKIP() << "xvfb-run is not installed";
        m_folder = test_support::make_temp_folder("two-programs");
        m_channel_path = m_folder + "/channel";
        // A starts the device's shell with the channel; B finds it running.
        m_a = start("A", RECT { 0, 26, 160, 206 }, "FF0000", "B", in_display());
        ASSERT_TRUE(connect_channel());
        ASSERT_TRUE(eventually([&] { return read_file(m_a.log).find("ready") != std::string::npos; }));
        m_b = start("B", RECT { 80, 106, 240, 294 }, "0000FF", "A", false);
        ASSERT_TRUE(eventually([&] { return read_file(m_b.log).find("ready") != std::string::npos; }));
        ASSERT_EQ(command("wait-idle"), "ok");
    }

    void TearDown() override
    {
        if (m_fd >= 0)
            close(m_fd);
        for (pid_t group : { m_b.group, m_a.group })
            if (group > 0) {
                kill(-group, SIGKILL);
                waitpid(group, nullptr, 0);
            }
        if (pid_t shell = shell_pid(); shell > 0)
            kill(shell, SIGKILL); // one that a program started again
    }

    // A peer program in a process group of its own (under a virtual display when asked).
    Peer start(const std::string& title, RECT r, const char* colour, const std::string& other, bool display)
    {
        Peer peer;
        peer.title = title;
        peer.log = m_folder + "/" + title + ".log";
        const std::string program = std::string(WAVORIUM_TEST_PEERS) + "/platform_device_peer";
        const std::string args = title + " " + std::to_string(r.left) + " " + std::to_string(r.top) + " "
            + std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top) + " " + colour + " "
            + peer.log + " " + other;
        peer.group = fork();
        if (peer.group == 0) {
            setpgid(0, 0);
            setenv("WAVORIUM_AUTOMATION", m_channel_path.c_str(), 1);
            if (display) {
                setenv("WAVORIUM_PRESENTER", "sdl", 1);
                setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
                const std::string script = "echo $DISPLAY $XAUTHORITY >" + m_folder + "/display.new && mv "
                    + m_folder + "/display.new " + m_folder + "/display && exec " + program + " " + args;
                // The free display searched from a number of this process's, so that tests started
                // at once do not race for the same one.
                const std::string first = std::to_string(100 + getpid() % 20000);
                execl("/usr/bin/xvfb-run", "xvfb-run", "-a", "-n", first.c_str(), "-s",
                    "-screen 0 800x800x24", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            } else {
                setenv("WAVORIUM_PRESENTER", "headless", 1);
                unsetenv("DISPLAY");
                execl("/bin/sh", "sh", "-c", ("exec " + program + " " + args).c_str(),
                    static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        return peer;
    }

    bool connect_channel()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_channel_path.c_str());
        return eventually([&] {
            int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                m_fd = s;
                timeval limit { 60, 0 }; // an answer that does not come fails the command
                setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
                return true;
            }
            close(s);
            return false;
        });
    }

    std::string command(const std::string& line)
    {
        const std::string out = line + "\n";
        if (send(m_fd, out.data(), out.size(), MSG_NOSIGNAL) != ssize_t(out.size()))
            return "write failed";
        std::string answer;
        char c;
        while (read(m_fd, &c, 1) == 1 && c != '\n')
            answer.push_back(c);
        return answer;
    }

    // The whole device screen as 0xRRGGBB pixels; with settle, after every program is idle.
    std::vector<uint32_t> shot(bool settle = true)
    {
        const std::string png = m_folder + "/shot" + std::to_string(++m_shots) + ".png";
        if (settle)
            EXPECT_EQ(command("wait-idle"), "ok");
        EXPECT_EQ(command("shot " + png), "ok");
        return png_pixels(png);
    }

    static uint32_t at(const std::vector<uint32_t>& picture, int x, int y)
    {
        const size_t i = size_t(y) * screen_width + size_t(x);
        return i < picture.size() ? picture[i] : 0xDEADu;
    }

    // The white pixels of the top bar's title (its text is white on the bar's blue).
    static int title_pixels(const std::vector<uint32_t>& picture)
    {
        int light = 0;
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < 180; ++x)
                light += (at(picture, x, y) & 0xC0C0C0u) == 0xC0C0C0u;
        return light;
    }

    // Lines a peer wrote from the given one on.
    static std::vector<std::string> lines(const Peer& peer)
    {
        std::vector<std::string> out;
        std::istringstream in(read_file(peer.log));
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    static bool wrote(const Peer& peer, const std::string& line)
    {
        const std::vector<std::string> all = lines(peer);
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    bool eventually_wrote(const Peer& peer, const std::string& line)
    {
        return eventually([&] { return wrote(peer, line); });
    }

    // The process has ended (a zombie its parent has not collected yet counts).
    static bool gone(pid_t pid)
    {
        const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z'
            || stat[close + 2] == 'X';
    }

    pid_t shell_pid() const
    {
        std::ifstream in(platform::runtime_path("shell.lock"));
        pid_t pid = 0;
        in >> pid;
        return pid;
    }

    // The rectangle of a window of the device, found by its class.
    static RECT window_rect(const char16_t* class_name)
    {
        RECT r {};
        HWND window = FindWindowW(class_name, nullptr);
        if (!window || !GetWindowRect(window, &r))
            return RECT {};
        return r;
    }

    std::string m_folder;
    std::string m_channel_path;
    int m_fd = -1;
    int m_shots = 0;
    Peer m_a, m_b;
};

TEST_P(TwoPrograms, ShareOneScreenInZOrderUnderTheTitleOfTheOneInFront)
{
    std::vector<uint32_t> picture = shot();
    ASSERT_EQ(picture.size(), size_t(screen_width) * 320);
    EXPECT_EQ(at(picture, 40, 60), 0xFF0000u) << "A's window";
    EXPECT_EQ(at(picture, 200, 250), 0x0000FFu) << "B's window";
    EXPECT_EQ(at(picture, 120, 150), 0x0000FFu) << "B, started last, is on top where they overlap";
    EXPECT_EQ(at(picture, 20, 250), 0xFFFFFFu) << "the desktop";
    const int b_title = title_pixels(picture);
    EXPECT_GT(b_title, 10) << "B's title";

    // B raises A's window from its own process, then A raises B's.
    ASSERT_EQ(command("key f"), "ok");
    ASSERT_TRUE(eventually_wrote(m_b, "raise ok"));
    picture = shot();
    EXPECT_EQ(at(picture, 120, 150), 0xFF0000u) << "A is on top now";
    EXPECT_GT(title_pixels(picture), 10);
    ASSERT_EQ(command("key f"), "ok");
    ASSERT_TRUE(eventually_wrote(m_a, "raise ok"));
    picture = shot();
    EXPECT_EQ(at(picture, 120, 150), 0x0000FFu) << "and B again";
    EXPECT_EQ(title_pixels(picture), b_title) << "B's title once more";
}

TEST_P(TwoPrograms, InputReachesTheProcessWhoseWindowGetsIt)
{
    ASSERT_EQ(command("tap 120 150"), "ok"); // where B covers A
    EXPECT_TRUE(wrote(m_b, "down 40 44")) << "the tap was taken when its command answered";
    EXPECT_FALSE(wrote(m_a, "down 120 124"));
    ASSERT_EQ(command("key x"), "ok");
    EXPECT_TRUE(wrote(m_b, "key 88")) << "keys go to the process in front";
    EXPECT_FALSE(wrote(m_a, "key 88"));
    // A tap on A's window alone puts A in front: the keys follow.
    ASSERT_EQ(command("tap 40 60"), "ok");
    EXPECT_TRUE(wrote(m_a, "down 40 34"));
    ASSERT_EQ(command("key y"), "ok");
    EXPECT_TRUE(wrote(m_a, "key 89"));
    EXPECT_FALSE(wrote(m_b, "key 89"));
}

TEST_P(TwoPrograms, TheMenuBarAPopUpMenuAndAMessageBoxOfTheOneInFrontWorkWhileTheOtherIsBehind)
{
    // B's menu bar shows at the bottom: its "Go" button, then its "Menu" drop-down.
    std::vector<uint32_t> picture = shot();
    int dark = 0;
    for (int x = 0; x < 80; ++x)
        dark += (at(picture, x, 307) & 0x808080u) == 0;
    EXPECT_GT(dark, 5) << "the buttons' texts";
    ASSERT_EQ(command("tap 8 307"), "ok");
    EXPECT_TRUE(wrote(m_b, "command 100"));
    ASSERT_EQ(command("tap 45 307"), "ok");
    ASSERT_TRUE(eventually_wrote(m_b, "initmenupopup"));
    ASSERT_EQ(command("wait-idle"), "ok");
    RECT menu = window_rect(u"shell_popup_menu");
    ASSERT_GT(menu.right, menu.left) << "the drop-down is open";
    EXPECT_EQ(at(shot(), menu.left + 3, menu.top + 3), 0xFFFFFFu) << "its first item, composed";
    ASSERT_EQ(command("tap " + std::to_string(menu.left + 10) + " " + std::to_string(menu.top + 5)), "ok");
    EXPECT_TRUE(eventually_wrote(m_b, "command 201"));
    EXPECT_FALSE(wrote(m_a, "command 201"));

    // A pop-up menu of its own; a tap outside it, over A's window, closes it in B.
    ASSERT_EQ(command("key p"), "ok");
    ASSERT_EQ(command("wait-idle"), "ok");
    menu = window_rect(u"shell_popup_menu");
    ASSERT_GT(menu.right, menu.left);
    ASSERT_EQ(command("tap 10 40"), "ok");
    EXPECT_TRUE(eventually_wrote(m_b, "chose 0"));
    EXPECT_FALSE(wrote(m_a, "down 10 14")) << "the open menu held the stylus";

    // A message box over B answers B.
    ASSERT_EQ(command("key m"), "ok");
    ASSERT_EQ(command("wait-idle"), "ok");
    const RECT box = window_rect(u"shell_message_box");
    ASSERT_GT(box.right, box.left) << "the message box shows";
    picture = shot();
    EXPECT_EQ(at(picture, box.left + 1, box.top + 1), 0x1F3F7Fu) << "its caption, over B's window";
    const int ok_x = box.right - 6 - 39, ok_y = box.bottom - 6 - 13; // the OK button's middle
    ASSERT_EQ(command("tap " + std::to_string(ok_x) + " " + std::to_string(ok_y)), "ok");
    EXPECT_TRUE(eventually_wrote(m_b, "answer 1"));
    EXPECT_EQ(window_rect(u"shell_message_box").right, 0) << "and goes";
}

TEST_P(TwoPrograms, AHungProgramNeverStopsTheScreenAndAKilledOneVanishes)
{
    ASSERT_EQ(command("key h").substr(0, 2), "ok");
    ASSERT_TRUE(eventually_wrote(m_b, "hang"));
    // B takes nothing any more: A's tap is still taken, and shots are still composed.
    ASSERT_EQ(command("tap 40 60"), "ok");
    EXPECT_TRUE(wrote(m_a, "down 40 34"));
    std::vector<uint32_t> picture = shot(false);
    EXPECT_EQ(at(picture, 40, 60), 0xFF0000u);
    EXPECT_EQ(at(picture, 200, 250), 0x0000FFu) << "a hung program's window stays";

    kill(-m_b.group, SIGKILL);
    waitpid(m_b.group, nullptr, 0);
    m_b.group = -1;
    picture = shot();
    EXPECT_EQ(at(picture, 200, 250), 0xFFFFFFu) << "the first shot after wait-idle shows none of B";
    EXPECT_EQ(at(picture, 120, 150), 0xFF0000u) << "A's window shows where B covered it";
}

TEST_P(TwoPrograms, AKilledShellComesBackWithBothWindows)
{
    const pid_t shell = shell_pid();
    ASSERT_GT(shell, 0);
    ASSERT_EQ(kill(shell, SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return gone(shell); }));
    // Each program starts a new shell (one of them wins) and gives it its windows; they draw again.
    for (const char16_t* title : { u"A", u"B" })
        EXPECT_TRUE(PostMessageW(FindWindowW(nullptr, title), WM_APP, 0, 0));
    ASSERT_TRUE(eventually([&] { return shell_pid() != shell && shell_pid() > 0; }));
    ASSERT_TRUE(connect_channel());
    // A shot shows the programs that have come back so far.
    std::vector<uint32_t> picture;
    EXPECT_TRUE(eventually([&] {
        picture = shot();
        return at(picture, 40, 60) == 0xFF0000u && at(picture, 200, 250) == 0x0000FFu;
    })) << "both windows are back";
}

INSTANTIATE_TEST_SUITE_P(Screen, TwoPrograms, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "InXvfb" : "Headless"; });

// Under the virtual display only: real X events on the shell's one SDL window.
class TwoProgramsOnAHostDisplay : public TwoPrograms {
protected:
    void SetUp() override
    {
        if (access("/usr/bin/xdotool", X_OK) != 0 || access("/usr/bin/import", X_OK) != 0)
            GTEST_SKIP() << "xdotool or import is not installed";
        TwoPrograms::SetUp();
        std::ifstream in(m_folder + "/display");
        ASSERT_TRUE(in >> m_display) << "the display's name";
        in >> m_authority;
        // A search fails outright (BadWindow) when a window of the display goes away while
        // xdotool looks at it: it is searched again until it answers with a window.
        const std::string out = m_folder + "/search.txt";
        const std::string search = "DISPLAY=" + m_display + " XAUTHORITY=" + m_authority
            + " xdotool search --sync --onlyvisible --name Wavorium >" + out + " 2>&1";
        for (int attempt = 0; attempt < 100 && m_window.empty(); ++attempt) {
            std::string first;
            if (std::system(search.c_str()) == 0) {
                std::ifstream in(out);
                std::getline(in, first);
            }
            if (!first.empty() && first.find_first_not_of("0123456789") == std::string::npos)
                m_window = first;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(m_window.empty()) << "the shell's window";
    }

    // Runs an X tool on the display; its first line of output.
    std::string x(const std::string& line)
    {
        const std::string out = m_folder + "/x.txt";
        const std::string full
            = "DISPLAY=" + m_display + " XAUTHORITY=" + m_authority + " " + line + " >" + out + " 2>&1";
        EXPECT_EQ(std::system(full.c_str()), 0) << full;
        std::ifstream in(out);
        std::string first;
        std::getline(in, first);
        return first;
    }

    std::string m_display, m_authority, m_window;
};

// A click lands in the process whose window is under it, and the host window shows the screen
// that the channel's shot shows, at the device's zoom.
TEST_P(TwoProgramsOnAHostDisplay, AClickOnTheHostWindowReachesTheProgramUnderIt)
{
    const int zoom = platform::device_settings().zoom;
    x("xdotool mousemove --window " + m_window + " " + std::to_string(40 * zoom) + " "
        + std::to_string(60 * zoom) + " click 1");
    EXPECT_TRUE(eventually_wrote(m_a, "down 40 34"));
    x("xdotool mousemove --window " + m_window + " " + std::to_string(200 * zoom) + " "
        + std::to_string(250 * zoom) + " click 1");
    EXPECT_TRUE(eventually_wrote(m_b, "down 120 144"));
    const std::vector<uint32_t> expected = shot();
    const std::string png = m_folder + "/host.png";
    std::vector<uint32_t> host;
    // The presenter shows the composed picture on its own thread: the window catches up.
    const bool same = eventually([&] {
        x("import -window " + m_window + " " + png);
        host = png_pixels(png);
        if (host.size() != expected.size() * size_t(zoom) * size_t(zoom))
            return false;
        for (int y = 0; y < 320; y += 7)
            for (int column = 0; column < screen_width; column += 7)
                if (host[size_t(y * zoom) * size_t(screen_width * zoom) + size_t(column * zoom)]
                    != at(expected, column, y))
                    return false;
        return true;
    });
    EXPECT_TRUE(same) << "the host window shows the device screen";
}

INSTANTIATE_TEST_SUITE_P(Screen, TwoProgramsOnAHostDisplay, ::testing::Values(true),
    [](const ::testing::TestParamInfo<bool>&) { return "InXvfb"; });

} // namespace

namespace {

// Alt+R on the host window turns the device screen: every program hears of it and the host window
// takes the turned shape.
TEST_P(TwoProgramsOnAHostDisplay, AltRTurnsTheScreenForEveryProgram)
{
    const int zoom = platform::device_settings().zoom;
    x("xdotool windowfocus --sync " + m_window);
    x("xdotool key --window " + m_window + " alt+r");
    EXPECT_TRUE(eventually_wrote(m_a, "setting 12290"));
    EXPECT_TRUE(eventually_wrote(m_b, "setting 12290"));
    const std::string expected = std::to_string(320 * zoom) + "x" + std::to_string(240 * zoom);
    EXPECT_TRUE(eventually([&] {
        return x("xdotool getwindowgeometry " + m_window + " | grep Geometry").find(expected)
            != std::string::npos;
    })) << "the host window is "
        << expected;
    const std::string png = m_folder + "/turned.png";
    EXPECT_EQ(command("shot " + png), "ok");
    EXPECT_EQ(png_pixels(png).size(), size_t(320) * 240);
}

} // namespace
