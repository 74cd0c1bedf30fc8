// Finding, starting and connecting to the device's shell.
#include "screen/shell_connection.h"
#include "core/device.h"
#include "core/platform_programs.h"
#include "kernel/process.h"
#include "screen/shell_protocol.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

int try_connect(const std::string& path, uint32_t flags)
{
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
    // Only a shell of this user is one to hand surfaces to.
    ucred peer {};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    ShellMessage hello;
    hello.kind = ShellMessageKind::hello;
    hello.version = shell_protocol_version;
    hello.pid = ::getpid();
    hello.flags = flags;
    if (!send_shell_message(fd, hello)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::string find_shell_program()
{
    return find_platform_program("shell", "WAVORIUM_SHELL");
}

int connect_device_shell(int timeout_ms, uint32_t flags)
{
    const std::string path = runtime_path("shell.sock");
    int fd = try_connect(path, flags);
    if (fd >= 0)
        return fd;
    const std::string program = find_shell_program();
    // The device's automation channel is the one the starting process names.
    // A shell waits for its first client only while the process that started it lives.
    std::vector<std::string> argv { program, "--starter", std::to_string(::getpid()) };
    if (const char* channel = std::getenv("WAVORIUM_AUTOMATION"); channel && *channel) {
        argv.push_back("--automation");
        argv.push_back(channel);
    }
    if (program.empty() || !spawn_host_process(argv, false)) {
        std::fprintf(stderr, "shell: cannot start the device's shell\n");
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while ((fd = try_connect(path, flags)) < 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return fd;
}

} // namespace platform
