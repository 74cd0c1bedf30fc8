// A client of the device shell for its tests: shows one window of a colour, hands the shell its
// surface, tells that it is ready by creating a file, and then takes nothing more, ever (it never
// reads what the shell sends): "shell_client X Y WIDTH HEIGHT RRGGBB READY_FILE".
#include "win/windows.h"

#include "../../../platform/src/core/device.h"
#include "../../../platform/src/screen/shared_surface.h"
#include "../../../platform/src/screen/shell_protocol.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 7)
        return 2;
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    const uint32_t colour = uint32_t(std::strtoul(argv[5], nullptr, 16));
    WNDCLASSW wc {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ShellClientPeer";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, u"ShellClientPeer", u"Peer", WS_POPUP | WS_VISIBLE, x, y, width, height,
        nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return 3;
    platform::SharedSurface surface = platform::SharedSurface::create(uint32_t(width), uint32_t(height));
    surface.begin_drawing();
    std::fill(surface.pixels(), surface.pixels() + size_t(width) * size_t(height), colour);
    surface.end_drawing();

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(
        address.sun_path, sizeof address.sun_path, "%s", platform::runtime_path("shell.sock").c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 4;
    platform::ShellMessage m;
    m.kind = platform::ShellMessageKind::hello;
    m.version = platform::shell_protocol_version;
    m.pid = ::getpid();
    platform::send_shell_message(fd, m);
    m.kind = platform::ShellMessageKind::surface;
    m.window = uint32_t(reinterpret_cast<uintptr_t>(window));
    m.width = uint32_t(width);
    m.height = uint32_t(height);
    if (!platform::send_shell_message(fd, m, surface.fd()))
        return 5;
    if (FILE* ready = std::fopen(argv[6], "w"))
        std::fclose(ready);
    for (;;)
        ::pause();
}
