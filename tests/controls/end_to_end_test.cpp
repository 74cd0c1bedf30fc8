// A skinned form on the device screen, driven through the automation channel as a person would:
// taps, a press seen on the screen, a bound key, a tap-and-hold, a panel's button, the menu bar
// with its drop-down and the shell's "ok" button; headless and, when there is Xvfb, in a window.
#include "controls_fixture.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace controls_test;

namespace {

const char* const g_source = R"(skin "Test"
workarea 240 268
bitmap green
bitmap red
bitmap grey
bitmap blue
form Main
  point Size 240 268
  int StartPosition 4
  picture Background grey
  control btnA Auto.Button
    point Position 10 10
    point Size 60 30
    picture Normal green
    picture Pressed red
    string Text "Tap"
  end
  control btnKey Auto.Button
    point Position 80 10
    point Size 60 30
    picture Normal green
    string Bind "A"
  end
  control btnHold Auto.Button
    point Position 150 10
    point Size 60 30
    picture Normal blue
  end
  control txtLabel Auto.Frame
    point Position 10 50
    point Size 200 20
    string Text "Hello, device"
  end
  control pnl Auto.Panel
    point Position 10 80
    point Size 200 60
    string FormTemplate "Inner"
  end
  control btnOk Auto.Button
    string Action "BUTTON_OK"
  end
end
form Inner
  point Size 200 60
  picture Background blue
  control btnInner Auto.Button
    point Position 10 10
    point Size 60 30
    picture Normal green
  end
end
)";

constexpr uint32_t green = 0x00C800, red = 0xC80000, grey = 0x808080, blue = 0x0000C8;

class Device {
public:
    explicit Device(bool in_window)
        : m_folder(test_support::make_temp_folder("e2e"))
    {
        const std::string socket_path = m_folder + "/socket";
        m_log = m_folder + "/events.txt";
        m_child = fork();
        if (m_child == 0) {
            setpgid(0, 0); // a group of its own, so that the display server goes with it
            setenv("WAVORIUM_AUTOMATION", socket_path.c_str(), 1);
            const std::string program = std::string(WAVORIUM_TEST_PEERS) + "/controls_form_demo";
            const std::string skin = "\\skins\\e2e.skin";
            if (in_window) {
                unsetenv("WAVORIUM_PRESENTER");
                // The display's client libraries keep allocations until the process ends.
                const char* options = std::getenv("ASAN_OPTIONS");
                const std::string asan
                    = std::string(options ? options : "") + (options ? ":" : "") + "detect_leaks=0";
                setenv("ASAN_OPTIONS", asan.c_str(), 1);
                const char* thread_options = std::getenv("TSAN_OPTIONS");
                const std::string tsan = std::string(thread_options ? thread_options : "")
                    + (thread_options ? ":" : "") + "suppressions=" + WAVORIUM_TEST_FIXTURES
                    + "/display_libraries.supp";
                setenv("TSAN_OPTIONS", tsan.c_str(), 1);
                execl("/usr/bin/xvfb-run", "xvfb-run", "-a", program.c_str(), skin.c_str(), m_log.c_str(),
                    static_cast<char*>(nullptr));
            } else {
                setenv("WAVORIUM_PRESENTER", "headless", 1);
                execl(program.c_str(), program.c_str(), skin.c_str(), m_log.c_str(),
                    static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
        for (int attempt = 0; attempt < 1000 && m_fd < 0; ++attempt) {
            int s = socket(AF_UNIX, SOCK_STREAM, 0);
            if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                m_fd = s;
                timeval limit { 30, 0 }; // an answer that does not come fails the command
                setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            } else {
                close(s);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
    ~Device()
    {
        if (m_fd >= 0)
            close(m_fd);
        if (m_child > 0) {
            kill(-m_child, SIGKILL); // whatever of the group is left
            if (!m_reaped)
                waitpid(m_child, nullptr, 0);
        }
    }
    bool connected() const { return m_fd >= 0; }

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

    // The settled screen as 0xRRGGBB pixels of 240 x 320.
    std::string last_shot() const { return m_folder + "/shot" + std::to_string(m_shots) + ".png"; }

    std::vector<uint32_t> shot()
    {
        const std::string png = m_folder + "/shot" + std::to_string(++m_shots) + ".png", raw = png + ".rgb";
        run("wait-idle");
        run("shot " + png);
        std::vector<uint32_t> pixels;
        if (std::system(("convert " + png + " -depth 8 rgb:" + raw).c_str()) != 0)
            return pixels;
        std::ifstream in(raw, std::ios::binary);
        std::vector<unsigned char> bytes(
            (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t i = 0; i + 2 < bytes.size(); i += 3)
            pixels.push_back(uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
        return pixels;
    }

    // Waits for the program to end; its exit status.
    int finish()
    {
        int status = -1;
        for (int i = 0; i < 500; ++i) {
            if (waitpid(m_child, &status, WNOHANG) == m_child) {
                m_reaped = true;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    std::vector<std::string> events() const
    {
        std::ifstream in(m_log);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }

private:
    std::string m_folder;
    std::string m_log;
    pid_t m_child = -1;
    int m_fd = -1;
    int m_shots = 0;
    bool m_reaped = false;
};

// The pixels of a PNG file as 0xRRGGBB (empty when it cannot be read).
std::vector<uint32_t> read_png(const std::string& png)
{
    // Converted in a folder of this process's own: tests running at once read the same pictures.
    static const std::string folder = test_support::make_temp_folder("png");
    static int count = 0;
    const std::string raw = folder + "/picture" + std::to_string(++count) + ".rgb";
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

// Compares a settled screen with the expected picture tests/controls/fixtures/<name>.png. Pictures,
// fills and layout must match exactly; only anti-aliased text edges may differ a little, so a
// pixel counts as different when a channel is off by more than 48, and at most 0.2% may differ.
// WAVORIUM_UPDATE_EXPECTED=1 writes the screen as the new expected picture instead.
void expect_screen(const std::string& shot_png, const std::vector<uint32_t>& screen, const std::string& name)
{
    const std::string expected_png = std::string(WAVORIUM_TEST_FIXTURES) + "/" + name + ".png";
    if (std::getenv("WAVORIUM_UPDATE_EXPECTED")) {
        std::filesystem::copy_file(shot_png, expected_png, std::filesystem::copy_options::overwrite_existing);
        return;
    }
    const std::vector<uint32_t> expected = read_png(expected_png);
    ASSERT_EQ(expected.size(), screen.size()) << expected_png;
    size_t different = 0;
    for (size_t i = 0; i < screen.size(); ++i) {
        for (int shift : { 0, 8, 16 }) {
            const int a = int(screen[i] >> shift & 0xFF), b = int(expected[i] >> shift & 0xFF);
            if (std::abs(a - b) > 48) {
                ++different;
                break;
            }
        }
    }
    EXPECT_LE(different, screen.size() / 500) << name << ": " << different << " pixels differ";
}

uint32_t pixel(const std::vector<uint32_t>& screen, int x, int y)
{
    const size_t at = size_t(y) * 240 + size_t(x);
    return at < screen.size() ? screen[at] : 0xFFFFFFFF;
}

// Whether some pixel of the rectangle differs from the colour (the menu bar's by default).
bool has_ink(
    const std::vector<uint32_t>& screen, int x0, int y0, int x1, int y1, uint32_t background = 0xD8D8D8)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (pixel(screen, x, y) != background)
                return true;
    return false;
}

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(host("skins"));
        skinc_test::write_bmp(host("skins/green.bmp"), 8, 8, 0, 200, 0);
        skinc_test::write_bmp(host("skins/red.bmp"), 8, 8, 200, 0, 0);
        skinc_test::write_bmp(host("skins/grey.bmp"), 8, 8, 128, 128, 128);
        skinc_test::write_bmp(host("skins/blue.bmp"), 8, 8, 0, 0, 200);
        compile("e2e", g_source);
    }

    // The whole session; in_window runs it under Xvfb with the window presenter. The first
    // screen is kept in the start picture.
    void session(bool in_window, std::vector<uint32_t>* start = nullptr)
    {
        Device device(in_window);
        ASSERT_TRUE(device.connected()) << "the program's automation socket";
        // The channel answers from the start; the form is up once the program says so.
        for (int i = 0; i < 1000 && device.events().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_FALSE(device.events().empty()) << "the program did not come up";
        // The form lies under the 26-pixel top bar: client (x, y) is screen (x, y + 26).
        std::vector<uint32_t> screen = device.shot();
        ASSERT_EQ(screen.size(), 240u * 320u);
        if (start)
            *start = screen;
        expect_screen(device.last_shot(), screen, "e2e_start");
        EXPECT_EQ(pixel(screen, 40, 51), green); // btnA
        EXPECT_EQ(pixel(screen, 230, 250), grey); // the form's background
        EXPECT_EQ(pixel(screen, 15, 107), blue); // the panel's template background
        EXPECT_TRUE(has_ink(screen, 1, 297, 60, 319)) << "the menu bar's button texts";
        EXPECT_FALSE(has_ink(screen, 120, 297, 239, 319)) << "nothing further on the bar";
        EXPECT_TRUE(has_ink(screen, 201, 1, 239, 25, 0x1F3F7F)) << "the shell's ok button";

        device.run("down 40 51");
        screen = device.shot();
        EXPECT_EQ(pixel(screen, 40, 51), red); // the pressed look
        expect_screen(device.last_shot(), screen, "e2e_pressed");
        device.run("up 40 51");
        device.run("key a"); // btnKey is bound to "A"
        device.run("hold 180 51");
        device.run("wait-idle");
        device.run("tap 40 131"); // btnInner inside the panel
        device.run("wait-idle");
        device.run("tap 8 307"); // the menu bar's first button, "Hi"
        device.run("wait-idle");
        device.run("tap 50 307"); // the drop-down "Menu"
        screen = device.shot();
        EXPECT_EQ(pixel(screen, 60, 280), 0xFFFFFF) << "the drop-down menu is open above the bar";
        expect_screen(device.last_shot(), screen, "e2e_menu");
        device.run("key down");
        device.run("key enter");
        device.run("wait-idle");
        // The shell's "ok" button clicks btnOk, which closes the form and ends the program: the
        // answer may be cut off by the end, so the events and the exit status tell what happened.
        const std::string answer = device.command("tap 225 13");
        EXPECT_TRUE(answer == "ok" || answer.empty()) << answer;
        const int status = device.finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const std::vector<std::string> expected = { "ready", "click btnA", "click btnKey", "hold 180,25",
            "click btnInner", "command Hi", "popup Menu", "command Alpha", "click btnOk", "closed" };
        EXPECT_EQ(device.events(), expected);
    }
};

TEST_F(EndToEnd, HeadlessScreen)
{
    session(false);
}

TEST_F(EndToEnd, InAnXvfbWindow)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    std::vector<uint32_t> headless, windowed;
    session(false, &headless);
    session(true, &windowed);
    // Both presenters show the same device screen.
    ASSERT_EQ(headless.size(), windowed.size());
    size_t differing = 0;
    for (size_t i = 0; i < headless.size(); ++i)
        differing += headless[i] != windowed[i];
    EXPECT_EQ(differing, 0u);
}

} // namespace
