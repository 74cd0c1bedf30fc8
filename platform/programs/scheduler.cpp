// The device's scheduler: keeps the run-at-time requests and starts each program at its time.
//
// Started on demand by CeRunAppAtTime. One scheduler runs per device (a lock in the runtime
// folder); it listens on a socket there, keeps one request per program in \Windows\notify.dat
// (rewritten whole through a new file and a rename), starts a program with the command line
// "AppRunAtTime" once the device's local time has passed its request, and ends when no request
// is left.
#include "core/device.h"
#include "core/host_text.h"
#include "core/private_socket.h"
#include "notify/run_at_time.h"
#include "win/kernel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

// Program device path -> local start time (file time).
using Requests = std::map<std::u16string, uint64_t>;

// One millisecond: a requested time is kept to whole milliseconds, so a program started this
// much after it is never started before the time it asked for.
constexpr uint64_t start_margin = 10000;

uint64_t local_now()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME file_time {};
    SystemTimeToFileTime(&now, &file_time);
    return (uint64_t(file_time.dwHighDateTime) << 32) | file_time.dwLowDateTime;
}

std::string store_path()
{
    std::string host;
    if (resolve_device_path(u"\\Windows\\notify.dat", host, PathUse::create) != ERROR_SUCCESS)
        return std::string();
    return host;
}

Requests load_requests()
{
    Requests requests;
    std::string path = store_path();
    if (path.empty())
        return requests;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        RunRequest request;
        if (parse_run_request(line + "\n", request) && request.time != 0)
            requests[request.app] = request.time;
    }
    return requests;
}

bool save_requests(const Requests& requests)
{
    std::string path = store_path();
    if (path.empty())
        return false;
    std::string text;
    for (const auto& [app, time] : requests)
        text += format_run_request(RunRequest { app, time });
    std::string temp = path + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

void start_program(const std::u16string& app)
{
    std::u16string command_line = u"AppRunAtTime";
    std::u16string image = app;
    PROCESS_INFORMATION info {};
    if (CreateProcessW(reinterpret_cast<LPCWSTR>(image.c_str()),
            reinterpret_cast<LPWSTR>(command_line.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
            nullptr, &info)) {
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
}

// Starts every program whose time has come; true when a request was used up.
bool start_due(Requests& requests)
{
    uint64_t now = local_now();
    bool changed = false;
    for (auto it = requests.begin(); it != requests.end();) {
        if (now >= it->second + start_margin) {
            std::u16string app = it->first;
            it = requests.erase(it);
            changed = true;
            save_requests(requests);
            start_program(app);
        } else {
            ++it;
        }
    }
    return changed;
}

int milliseconds_to_next(const Requests& requests)
{
    uint64_t now = local_now();
    uint64_t next = UINT64_MAX;
    for (const auto& entry : requests)
        next = std::min(next, entry.second + start_margin);
    if (next == UINT64_MAX)
        return 500;
    if (next <= now)
        return 0;
    uint64_t wait = (next - now + 9999) / 10000;
    return int(std::min<uint64_t>(wait, 500));
}

int open_listener()
{
    std::string path = scheduler_socket_path();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (!listen_private_socket(fd, path, 16)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads one request line from a client of this user, applies it and answers.
void serve_client(int client, Requests& requests)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || credentials.uid != ::getuid()) {
        ::close(client);
        return;
    }
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (line.find('\n') == std::string::npos && line.size() < 4096) {
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0)
            break;
        pollfd p { client, POLLIN, 0 };
        int r = ::poll(&p, 1, int(remaining.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char buffer[512];
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        line.append(buffer, size_t(n));
    }
    RunRequest request;
    bool ok = line.find('\n') == line.size() - 1 && parse_run_request(line, request);
    if (ok) {
        if (request.time == 0)
            requests.erase(request.app);
        else
            requests[request.app] = request.time;
        ok = save_requests(requests);
    }
    const char* reply = ok ? "OK\n" : "ERR\n";
    ::send(client, reply, std::strlen(reply), MSG_NOSIGNAL);
    ::close(client);
}

// Serves the connections already waiting on the listener without blocking.
void serve_waiting(int listener, Requests& requests)
{
    for (;;) {
        int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            return;
        int flags = ::fcntl(client, F_GETFL);
        ::fcntl(client, F_SETFL, flags & ~O_NONBLOCK);
        serve_client(client, requests);
    }
}

void detach_from_caller()
{
    ::setsid();
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (null > 2)
            ::close(null);
    }
}

} // namespace

int main()
{
    detach_from_caller();
    int lock = ::open(scheduler_lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return 1;
    // A scheduler that is ending lets go soon; a running one keeps the lock, and then this one
    // is not needed.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() > give_up)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // What a scheduler killed while saving left; only the lock's holder writes it.
    if (std::string path = store_path(); !path.empty())
        ::unlink((path + ".new").c_str());
    Requests requests = load_requests();
    int listener = open_listener();
    if (listener < 0)
        return 1;
    auto last_activity = std::chrono::steady_clock::now();
    for (;;) {
        start_due(requests);
        if (requests.empty() && std::chrono::steady_clock::now() - last_activity > std::chrono::seconds(1)) {
            // Stop taking new connections, then answer those already made.
            ::unlink(scheduler_socket_path().c_str());
            serve_waiting(listener, requests);
            if (requests.empty())
                break;
            ::close(listener);
            listener = open_listener();
            if (listener < 0)
                return 1;
            continue;
        }
        pollfd p { listener, POLLIN, 0 };
        int r = ::poll(&p, 1, milliseconds_to_next(requests));
        if (r > 0) {
            serve_waiting(listener, requests);
            last_activity = std::chrono::steady_clock::now();
        }
    }
    ::close(listener);
    ::close(lock);
    return 0;
}
