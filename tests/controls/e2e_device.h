// The test programs' device for the end-to-end tests: a peer program started headless or under
// Xvfb, driven through its automation socket, its settled screens and the events it logs.
#pragma once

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

namespace controls_test {

class Device {
public:
    // Starts the test program (a peer of tests/controls/peers) on the skin, headless or in a window.
    Device(bool in_window, const std::string& peer = "controls_form_demo",
        const std::string& skin = "\\skins\\e2e.skin")
        : m_folder(test_support::make_temp_folder("e2e"))
    {
        const std::string socket_path = m_folder + "/socket";
        m_log = m_folder + "/events.txt";
        m_child = fork();
        if (m_child == 0) {
            setpgid(0, 0); // a group of its own, so that the display server goes with it
            setenv("WAVORIUM_AUTOMATION", socket_path.c_str(), 1);
            const std::string program = std::string(WAVORIUM_TEST_PEERS) + "/" + peer;
            if (in_window) {
                unsetenv("WAVORIUM_PRESENTER");
                // The display's client libraries keep allocations until the process ends.
                const char* options = std::getenv("ASAN_OPTIONS");
                const std::string asan
                    = std::string(options ? options : "") + (options ? ":" : "") + "detect_leaks=0";
                setenv("ASAN_OPTIONS", asan.c_str(), 1);
                const char* thread_options = std::getenv("TSAN_OPTIONS");
                const std::string tsan = std::string(thread_options ? thread_options : "")
                    + (thread_options ? ":" : "") + "suppressions=" + WAVORIUM_SOURCE_DIR
                    + "/cmake/tsan_suppressions.txt";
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
inline std::vector<uint32_t> read_png(const std::string& png)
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
// A rectangle of the screen (x0, y0 inclusive, x1, y1 exclusive) that a comparison leaves out.
struct ScreenMask {
    int x0, y0, x1, y1;
};

inline void expect_screen(const std::string& shot_png, const std::vector<uint32_t>& screen,
    const std::string& name, const std::vector<ScreenMask>& masks = {})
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
        const int x = int(i % 240), y = int(i / 240);
        bool masked = false;
        for (const ScreenMask& m : masks)
            masked = masked || (x >= m.x0 && x < m.x1 && y >= m.y0 && y < m.y1);
        if (masked)
            continue;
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

inline uint32_t pixel(const std::vector<uint32_t>& screen, int x, int y)
{
    const size_t at = size_t(y) * 240 + size_t(x);
    return at < screen.size() ? screen[at] : 0xFFFFFFFF;
}

// Whether some pixel of the rectangle differs from the colour (the menu bar's by default).
inline bool has_ink(
    const std::vector<uint32_t>& screen, int x0, int y0, int x1, int y1, uint32_t background = 0xD8D8D8)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (pixel(screen, x, y) != background)
                return true;
    return false;
}

} // namespace controls_test
