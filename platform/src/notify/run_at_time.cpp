// CeRunAppAtTime: hands a request to the device's scheduler, starting the scheduler when needed.
#include "notify/run_at_time.h"

#include "core/device.h"
#include "core/host_text.h"
#include "core/kernel_object.h"
#include "core/platform_programs.h"
#include "kernel/process.h"
#include "win/kernel.h"
#include "win/notify.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform {

// Turns a start or withdraw request into one text line, sends it over a local stream socket and
// waits for the answer. CeRunAppAtTime formats the line, runs it through the parser as a check,
// then tries the socket; if that fails, it starts the scheduler program and repeats the same line
// until a deadline. The two line functions must stay in step, since a line the parser refuses is
// not sent. Time 0 selects the DEL form, which carries no number.
std::string format_run_request(const RunRequest& request)
{
    std::string line = request.time == 0 ? "DEL" : "SET " + std::to_string(request.time);
    return line + "\t" + to_utf8(request.app) + "\n";
}

// Splits at the first tab, so a second tab lands in the app and is refused as a control character.
// The request is written only on success.
bool parse_run_request(const std::string& line, RunRequest& request)
{
    size_t tab = line.find('\t');
    if (tab == std::string::npos)
        return false;
    std::string verb = line.substr(0, tab);
    std::string app = line.substr(tab + 1);
    if (!app.empty() && app.back() == '\n')
        app.pop_back();
    if (app.empty() || app.size() > 1024)
        return false;
    // Unsigned, so that UTF-8 bytes from 0x80 up don't compare as negative and get refused.
    for (unsigned char c : app) {
        if (c < 0x20)
            return false;
    }
    uint64_t time = 0;
    if (verb == "DEL") {
        time = 0;
    } else if (verb.rfind("SET ", 0) == 0) {
        std::string digits = verb.substr(4);
        // 20 digits is the length of the largest 64-bit value, 18446744073709551615; a larger
        // number of that length is caught through errno.
        if (digits.empty() || digits.size() > 20)
            return false;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return false;
        }
        // strtoull sets errno only on failure, so an older value has to be cleared first.
        errno = 0;
        unsigned long long value = std::strtoull(digits.c_str(), nullptr, 10);
        // "SET 0" is refused because time 0 stands for a withdrawal.
        if (errno != 0 || value == 0)
            return false;
        time = value;
    } else {
        return false;
    }
    request.app = from_utf8(app);
    request.time = time;
    return true;
}

std::string scheduler_socket_path()
{
    return runtime_path("scheduler.sock");
}

std::string scheduler_lock_path()
{
    return runtime_path("scheduler.lock");
}

namespace {

std::string find_scheduler()
{
    return find_platform_program("scheduler", "WAVORIUM_SCHEDULER");
}

int connect_scheduler()
{
    std::string path = scheduler_socket_path();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the line and waits up to two seconds for "OK".
bool send_request(int fd, const std::string& line)
{
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE that could end the
        // process.
        ssize_t n = ::send(fd, data, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= size_t(n);
    }
    std::string reply;
    // One deadline covers the whole reply, so partial reads and interrupted calls don't extend the
    // wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (reply.find('\n') == std::string::npos) {
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0)
            return false;
        pollfd p { fd, POLLIN, 0 };
        int r = ::poll(&p, 1, int(remaining.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        char buffer[64];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        reply.append(buffer, size_t(n));
    }
    return reply.rfind("OK\n", 0) == 0;
}

// Each try uses a new connection. False covers no listener, a late reply and any answer other than
// OK alike.
bool try_request(const std::string& line)
{
    int fd = connect_scheduler();
    if (fd < 0)
        return false;
    bool ok = send_request(fd, line);
    ::close(fd);
    return ok;
}

bool start_scheduler()
{
    std::string program = find_scheduler();
    if (program.empty())
        return false;
    return spawn_host_process({ program }, false) != nullptr;
}

} // namespace

} // namespace platform

BOOL CeRunAppAtTime(LPCWSTR app, SYSTEMTIME* time)
{
    using namespace platform;
    if (!app || !*app) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RunRequest request;
    request.app = std::u16string(text_view(app));
    if (time) {
        FILETIME file_time;
        if (!SystemTimeToFileTime(time, &file_time))
            return FALSE;
        // Joins the two 32-bit halves: high 1 and low 2 give 4294967298.
        request.time = (uint64_t(file_time.dwHighDateTime) << 32) | file_time.dwLowDateTime;
        // Time 0 would be formatted as DEL and withdraw the request, so the earliest time becomes
        // 1.
        if (request.time == 0)
            request.time = 1;
    }
    std::string line = format_run_request(request);
    RunRequest check;
    if (!parse_run_request(line, check)) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (try_request(line))
        return TRUE;
    if (!start_scheduler()) {
        set_error(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // The new scheduler may first wait for one that is ending to let go of the device.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // A started process may not be listening yet, so failed tries are repeated. The deadline is
    // checked only between tries; one under way can run past it.
    while (std::chrono::steady_clock::now() < deadline) {
        if (try_request(line))
            return TRUE;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    set_error(ERROR_TIMEOUT);
    return FALSE;
}
