// The device shell under load, at 480 x 640: a full-screen change in a client to a composed
// frame (median and 99th percentile), what an idle shell with two clients costs over 10 s (CPU
// and wake-ups of its threads), and 20 clients each drawing at 30 frames per second.
#include "win/user.h"

#include "../platform/src/core/device.h"
#include "../platform/src/screen/shared_surface.h"
#include "../platform/src/screen/shell_protocol.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. It hands the variables set in Bench's constructor
// on to the shell.
extern char** environ;

namespace {

using platform::SharedSurface;
using platform::ShellMessage;
using platform::ShellMessageKind;
using Clock = std::chrono::steady_clock;

// Returns a connected descriptor that the caller must close, or -1 when nobody listens at the
// path.
int connect_to(const std::string& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Cuts a path that is too long for sun_path and still terminates it.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The shell of a device of the bench's own, its channel, and windows of this process on it.
class Bench {
public:
    // The order matters: the environment is set before the shell is spawned, since the shell
    // inherits it, and the control channel is opened only once its socket exists.
    Bench()
    {
        // One device for the process: the platform keeps its folders for the process's life.
        static const std::string device = [] {
            // The process id keeps benches that run at the same time in separate folders.
            std::string folder = (std::filesystem::temp_directory_path()
                / ("wavorium-bench-shell-" + std::to_string(::getpid())))
                                     .string();
            std::filesystem::create_directories(folder);
            // atexit takes a plain function, so the lambda cannot capture the folder and builds
            // the same path again from the process id.
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(std::filesystem::temp_directory_path()
                        / ("wavorium-bench-shell-" + std::to_string(::getpid())),
                    ignored);
            });
            return folder;
        }();
        m_device = device;
        ::setenv("WAVORIUM_DEVICE", m_device.c_str(), 1);
        ::setenv("WAVORIUM_SCREEN", "480x640", 1);
        ::setenv("WAVORIUM_PRESENTER", "headless", 1);
        ::unsetenv("WAVORIUM_AUTOMATION");
        // Found from the running program and not from the working directory: a bench in out/bench
        // starts out/bench/../bin/shell.
        const std::string program
            = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/../bin/shell";
        const std::string channel = m_device + "/automation.sock";
        // The array points into program and channel, which must live until the spawn; the null
        // ends the list.
        char* argv[] = { const_cast<char*>(program.c_str()), const_cast<char*>("--automation"),
            const_cast<char*>(channel.c_str()), nullptr };
        m_socket = platform::runtime_path("shell.sock");
        ::unlink(m_socket.c_str()); // left by the shell of the run before
        ::unlink(channel.c_str());
        if (::posix_spawn(&m_shell, program.c_str(), nullptr, nullptr, argv, environ) != 0)
            std::abort();
        struct stat info;
        // The shell starts on its own time, so its two sockets are polled every 5 ms. As old ones
        // were unlinked before the spawn, finding both means that this shell made them.
        while (::stat(m_socket.c_str(), &info) != 0 || ::stat(channel.c_str(), &info) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        m_channel = connect_to(channel);
        WNDCLASSW wc {};
        // The windows do no painting of their own; what the shell shows of them comes from draw().
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"ShellBench";
        RegisterClassW(&wc);
    }
    // Waiting for the killed shell reaps it, so it is gone before the next Bench of this process
    // unlinks the sockets and spawns another.
    ~Bench()
    {
        for (int fd : m_links)
            ::close(fd);
        for (HWND window : m_windows)
            DestroyWindow(window);
        ::close(m_channel);
        ::kill(m_shell, SIGKILL);
        ::waitpid(m_shell, nullptr, 0);
    }

    // A window with its surface, given to the shell on a connection of its own.
    struct Client {
        // The link and the window are also listed in Bench, which closes and destroys them; a
        // Client must not be used after its Bench is gone.
        int link = -1;
        HWND window = nullptr;
        SharedSurface surface;
    };
    // Introduces a window in two messages on its own connection: a hello with the protocol version
    // and process id, then the surface with its size and descriptor. Both are sent from one
    // ShellMessage, so the second still carries the fields of the first.
    Client client(int x, int y, int width, int height)
    {
        Client c;
        c.window = CreateWindowExW(0, u"ShellBench", u"Bench", WS_POPUP | WS_VISIBLE, x, y, width, height,
            nullptr, nullptr, nullptr, nullptr);
        c.surface = SharedSurface::create(uint32_t(width), uint32_t(height));
        c.link = connect_to(m_socket);
        m_links.push_back(c.link);
        m_windows.push_back(c.window);
        ShellMessage m;
        m.kind = ShellMessageKind::hello;
        m.version = platform::shell_protocol_version;
        m.pid = ::getpid();
        platform::send_shell_message(c.link, m);
        m.kind = ShellMessageKind::surface;
        // The handle cut to 32 bits is the window's name in the protocol; draw() has to compute it
        // the same way for its damage to reach this surface.
        m.window = uint32_t(reinterpret_cast<uintptr_t>(c.window));
        m.width = uint32_t(width);
        m.height = uint32_t(height);
        platform::send_shell_message(c.link, m, c.surface.fd());
        return c;
    }

    // Draws the whole surface in one colour and tells the shell.
    static void draw(Client& c, uint32_t pixel)
    {
        // The fill stays between begin_drawing and end_drawing, and the damage is sent only
        // afterwards, so the shell hears of the frame when its pixels are complete.
        c.surface.begin_drawing();
        std::fill(
            c.surface.pixels(), c.surface.pixels() + size_t(c.surface.width()) * c.surface.height(), pixel);
        c.surface.end_drawing();
        ShellMessage m;
        m.kind = ShellMessageKind::damage;
        m.window = uint32_t(reinterpret_cast<uintptr_t>(c.window));
        // Only the far corner is set, to the surface's full size: 480 and 640 for a full-screen
        // client.
        m.right = int32_t(c.surface.width());
        m.bottom = int32_t(c.surface.height());
        platform::send_shell_message(c.link, m);
    }

    // "wait-idle": the shell has read every client's messages and composed the screen.
    bool composed()
    {
        static const char line[] = "wait-idle\n";
        // Sends the ten characters without the terminating zero. MSG_NOSIGNAL turns a closed
        // channel into a failed send and not a SIGPIPE that would end the bench.
        if (::send(m_channel, line, sizeof line - 1, MSG_NOSIGNAL) != ssize_t(sizeof line - 1))
            return false;
        std::string answer;
        char c;
        // Reads byte by byte so as not to take anything behind the newline. If the shell hangs up,
        // the loop ends too, and the partial answer is printed and counts as a failure.
        while (::recv(m_channel, &c, 1, 0) == 1 && c != '\n')
            answer += c;
        if (answer != "ok")
            std::fprintf(stderr, "shell: %s\n", answer.c_str());
        return answer == "ok";
    }

    // CPU time (ms) and context switches of every thread of the shell so far.
    void shell_usage(double& cpu_ms, long& switches) const
    {
        // Set first, so that a task folder that cannot be opened reports zeros and not whatever
        // the caller's variables held.
        cpu_ms = 0;
        switches = 0;
        // Linux keeps one folder per thread here, named by the thread's id.
        const std::string tasks = "/proc/" + std::to_string(m_shell) + "/task";
        DIR* dir = ::opendir(tasks.c_str());
        if (!dir)
            return;
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream status(tasks + "/" + entry->d_name + "/status");
            std::string key;
            long value;
            // Walks the file word by word and takes the number behind the two matching keys. A
            // thread that has just ended gives an empty stream and adds nothing.
            while (status >> key) {
                if ((key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:")
                    && status >> value)
                    switches += value;
            }
            std::ifstream stat(tasks + "/" + entry->d_name + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            // The second field is the thread's name in parentheses and may contain spaces or a
            // parenthesis itself, so the fields are counted from the last one.
            const size_t close = text.rfind(')');
            if (close == std::string::npos)
                continue;
            std::vector<std::string> fields;
            std::string field;
            // Skipping ") " makes fields[0] the third field of the line, so fields[11] and
            // fields[12] are the 14th and 15th: user and system time in clock ticks. The line's
            // last field has no space behind it and is not stored.
            for (char ch : text.substr(close + 2)) {
                if (ch == ' ') {
                    fields.push_back(field);
                    field.clear();
                } else {
                    field += ch;
                }
            }
            // Ticks to milliseconds: at 100 ticks per second, 3 + 2 ticks make 50 ms.
            if (fields.size() > 12)
                cpu_ms += (std::stod(fields[11]) + std::stod(fields[12])) * 1000.0
                    / double(::sysconf(_SC_CLK_TCK));
        }
        ::closedir(dir);
    }

private:
    std::string m_device;
    std::string m_socket;
    pid_t m_shell = -1;
    int m_channel = -1;
    std::vector<int> m_links;
    std::vector<HWND> m_windows;
};

// Sorts the caller's vector in place, so the order of the frames is lost; without samples no
// counters are set.
void report_times(benchmark::State& state, std::vector<double>& times_ms)
{
    if (times_ms.empty())
        return;
    std::sort(times_ms.begin(), times_ms.end());
    state.counters["median_ms"] = times_ms[times_ms.size() / 2];
    // 200 samples give index 198. With 90 the index is 89, the last one, so the figure is then
    // simply the slowest frame.
    state.counters["p99_ms"] = times_ms[std::min(times_ms.size() - 1, times_ms.size() * 99 / 100)];
}

void BM_FullScreenChangeToComposedFrame(benchmark::State& state)
{
    Bench bench;
    Bench::Client client = bench.client(0, 0, 480, 640);
    // Lets the shell finish with the new window first, so that this work is not in the first
    // sample.
    bench.composed();
    std::vector<double> times;
    uint32_t colour = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // The colour moves on with each frame, so each one really changes the screen. The sample
        // runs from the fill to the shell's answer.
        Bench::draw(client, colour += 0x010203);
        if (!bench.composed())
            state.SkipWithError("the shell did not compose");
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    report_times(state, times);
}
// Real time, because the composing happens in the shell's process and would be missing from this
// one's CPU time.
BENCHMARK(BM_FullScreenChangeToComposedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdleShellWithTwoClients(benchmark::State& state)
{
    Bench bench;
    Bench::Client a = bench.client(0, 0, 480, 320);
    Bench::Client b = bench.client(0, 320, 480, 320);
    Bench::draw(a, 0xFF0000);
    Bench::draw(b, 0x0000FF);
    // Both first frames must be composed before the first reading, or their cost would be counted
    // as idling.
    bench.composed();
    for (auto _ : state) {
        double cpu_before, cpu_after;
        long switches_before, switches_after;
        // The totals run from the start of each thread, so only the difference of two readings
        // tells what the 10 s cost.
        bench.shell_usage(cpu_before, switches_before);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        bench.shell_usage(cpu_after, switches_after);
        state.counters["shell_cpu_ms"] = cpu_after - cpu_before;
        state.counters["shell_wakeups"] = double(switches_after - switches_before);
    }
}
BENCHMARK(BM_IdleShellWithTwoClients)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// 20 clients in a 4 x 5 grid each draw a frame every 33 ms; each round ends with a composed
// frame. The shell keeps up when a round's frame time stays under the 33 ms of a frame.
void BM_TwentyClientsAt30Fps(benchmark::State& state)
{
    Bench bench;
    std::vector<Bench::Client> clients;
    // Fills the screen without overlap: i = 7 lies in column 3, row 1, at 360, 128.
    for (int i = 0; i < 20; ++i)
        clients.push_back(bench.client((i % 4) * 120, (i / 4) * 128, 120, 128));
    bench.composed();
    std::vector<double> times;
    long late = 0;
    uint32_t colour = 0;
    for (auto _ : state) {
        auto next = Clock::now();
        for (int frame = 0; frame < 90; ++frame) { // 3 s
            // Deadlines are counted from the start of the run and not from the end of the last
            // frame, so a slow frame does not shift the ones after it; 90 steps of 33333 µs make 3
            // s.
            next += std::chrono::microseconds(33333);
            const auto start = Clock::now();
            for (Bench::Client& client : clients)
                Bench::draw(client, colour += 0x000101);
            // One answer covers all 20 clients, so the sample is the time for the whole round,
            // without the sleep that follows.
            bench.composed();
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            // Measured against the schedule: after one long delay the following frames can be late
            // as well, until the loop has caught up.
            if (Clock::now() > next)
                ++late;
            // Returns at once when the deadline has passed, which is how lost time is made up.
            std::this_thread::sleep_until(next);
        }
    }
    report_times(state, times);
    state.counters["late_frames"] = double(late);
}
BENCHMARK(BM_TwentyClientsAt30Fps)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
