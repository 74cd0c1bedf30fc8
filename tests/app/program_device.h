// The installed program on the test's device: started as the device starts it, driven through
// the automation channel, asked for its state with the remote status command, and its log.
#pragma once

#include "document/settings.h"
#include "foundation/ipc_client.h"
#include "foundation/ipc_sender.h"
#include "foundation/registry.h"
#include "host_command.h"
#include "install_package.h"
#include "temp_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace app_e2e {

inline std::string host_of(const std::u16string& device_path)
{
    std::string narrow(device_path.begin(), device_path.end());
    for (char& c : narrow)
        if (c == '\\')
            c = '/';
    return test_support::temp_device_root() + narrow;
}

inline std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using test_support::run_command;

// Waits for the condition, checking every 50 ms, at most the seconds.
inline bool wait_for(const std::function<bool()>& condition, double seconds = 60.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

inline const std::string g_program = "/Program Files/Tesmar/Wavorium/Wavorium.exe";
inline const std::u16string g_log = u"\\Temp\\Wavorium.exe.txt";
inline const std::u16string g_settings = u"\\Program Files\\Tesmar\\Wavorium\\Wavorium.xml";

// The product installed with the program's log switched on.
inline void install_product()
{
    ASSERT_TRUE(test_support::install_package());
    reg_set_dword(u"HKEY_CURRENT_USER\\Software\\Tesmar", u"Log", 1);
}

// One run of the installed program with a command line (none when empty).
class Program {
public:
    // display: the X display of the presenter's window; empty for none (headless).
    explicit Program(const std::string& command_line, const std::string& audio = "file:in=tone:440,pace=x2",
        bool first = true, const std::string& display = "")
        : m_folder(test_support::make_temp_folder("program"))
    {
        m_socket = m_folder + "/automation";
        m_child = fork();
        if (m_child == 0) {
            setpgid(0, 0); // a group of its own, with the shell it starts
            if (first)
                setenv("WAVORIUM_AUTOMATION", m_socket.c_str(), 1);
            else
                unsetenv("WAVORIUM_AUTOMATION");
            if (display.empty()) {
                setenv("WAVORIUM_PRESENTER", "headless", 1);
            } else {
                unsetenv("WAVORIUM_PRESENTER");
                setenv("DISPLAY", display.c_str(), 1);
                // The display's client libraries keep allocations until the process ends.
                const char* options = std::getenv("ASAN_OPTIONS");
                setenv("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=0").c_str(), 1);
            }
            setenv("WAVORIUM_AUDIO", audio.c_str(), 1);
            unsetenv("WAVORIUM_PROGRAM_PATH");
            const std::string program = test_support::temp_device_root() + g_program;
            if (command_line.empty())
                execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            else
                execl(program.c_str(), program.c_str(), command_line.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Program()
    {
        if (m_fd >= 0)
            close(m_fd);
        if (m_child > 0) {
            if (!m_reaped) {
                kill(m_child, SIGKILL);
                waitpid(m_child, nullptr, 0);
            }
            kill(-m_child, SIGKILL); // the shell it started, when it is still there
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Connects to the automation channel once the program listens on it.
    bool connect()
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_socket.c_str());
        return wait_for([&] {
            int s = socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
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
        if (m_fd < 0 && !connect())
            return "not connected";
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

    // The settled screen as a PNG; its path.
    std::string shot()
    {
        const std::string png = m_folder + "/shot" + std::to_string(++m_shots) + ".png";
        run("wait-idle");
        run("shot " + png);
        return png;
    }

    // Waits for the program to end; its exit code, -1 when it did not end in time or was killed.
    int finish(double seconds = 60.0)
    {
        int status = -1;
        if (!wait_for([&] { return waitpid(m_child, &status, WNOHANG) == m_child; }, seconds))
            return -1;
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    std::string m_folder;
    std::string m_socket;
    pid_t m_child = -1;
    int m_fd = -1;
    int m_shots = 0;
    bool m_reaped = false;
};

// The remote status of the running program (command 7), as the Today item asks it.
class StatusClient {
public:
    StatusClient() { init_ipc(u"", u"", false, ipc_receiver_class_name, ipc_data_size); }
    ~StatusClient() { close_ipc(); }

    // False when no program answered.
    bool status(PlayerStatus& out)
    {
        IpcBoolArgument show(false);
        return run_ipc_command(7, show, [&](IpcChannel& channel) {
            IpcBoolArgument done;
            IpcRecordArgument record;
            if (!pop_ipc_argument(channel, &done) || !pop_ipc_argument(channel, &record))
                return false;
            out = record.status();
            return done.value();
        });
    }
    int32_t state()
    {
        PlayerStatus s {};
        return status(s) ? s.state : 0;
    }
    // Waits until the program reports the state (and, when given, more than the position).
    bool wait_state(int32_t state, int32_t past_ms = -1, double seconds = 60.0)
    {
        return wait_for(
            [&] {
                PlayerStatus s {};
                return status(s) && s.state == state && s.position_ms > past_ms;
            },
            seconds);
    }
};

// The number of pixels in which a screen differs from the expected picture
// tests/app/fixtures/<name>.png (ImageMagick's compare -metric AE); -1 when they cannot be compared.
// WAVORIUM_UPDATE_EXPECTED=1 takes the screen as the new expected picture.
inline long differing_pixels(const std::string& shot_png, const std::string& name)
{
    const std::string expected = std::string(WAVORIUM_TEST_FIXTURES) + "/" + name + ".png";
    if (std::getenv("WAVORIUM_UPDATE_EXPECTED"))
        std::system(("cp '" + shot_png + "' '" + expected + "'").c_str());
    const std::string out
        = run_command("compare -metric AE '" + shot_png + "' '" + expected + "' null: 2>&1");
    char* end = nullptr;
    const double count = std::strtod(out.c_str(), &end);
    return end == out.c_str() ? -1 : long(count);
}

// The pixels of a PNG as 0xRRGGBB.
inline std::vector<uint32_t> png_pixels(const std::string& png)
{
    const std::string raw = png + ".rgb";
    std::vector<uint32_t> pixels;
    if (std::system(("convert '" + png + "' -depth 8 'rgb:" + raw + "' 2>/dev/null").c_str()) != 0)
        return pixels;
    const std::string bytes = read_text(raw);
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        pixels.push_back(
            uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]));
    std::remove(raw.c_str());
    return pixels;
}

inline bool all_black(const std::vector<uint32_t>& pixels)
{
    if (pixels.empty())
        return false;
    for (uint32_t p : pixels)
        if (p != 0)
            return false;
    return true;
}

} // namespace app_e2e
