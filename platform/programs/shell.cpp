// The device shell: composes the windows of every process of a device into the one screen, in
// the device-wide z-order of the window table, and routes the stylus and keys of its automation
// channel to the process that owns the window they reach.
//
// One shell runs per device (a lock in the runtime folder). Clients connect to "shell.sock" in
// the runtime folder; a client of another user is refused (SO_PEERCRED), and so is every message
// naming a window the client's process does not own. A client hands over each top-level window's
// surface as a sealed memfd and tells which rectangle changed; the shell maps it read only and
// composes from what it has, never waiting for a client. A client that goes takes its surfaces
// with it. Nothing runs while nothing changes: the client loop and the channel wait in poll and
// accept, and composing happens for a shot.
//
//   shell [--automation PATH]    (the channel: a socket of line commands, as the README lists)
#include "core/device.h"
#include "core/private_socket.h"
#include "core/screen_profile.h"
#include "gdi/surface.h"
#include "presenter/presenter.h"
#include "screen/screen.h"
#include "screen/shared_surface.h"
#include "screen/shell_protocol.h"
#include "user/user_internal.h"
#include "win/gdi.h"
#include "win/user.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

struct Client {
    int fd = -1;
    int pid = 0;
    bool greeted = false;
    std::map<uint32_t, SharedSurface> surfaces; // by top-level window
    std::set<uint32_t> done_windows; // windows showing the "ok" button
    std::deque<int> received_fds; // descriptors that came before the message they go with
    std::vector<uint8_t> outgoing; // input not yet taken by the client (guarded by g_mutex)
    bool dropping = false; // input is being dropped: the client takes none
    std::unique_ptr<ShellMessageReader> reader;

    ~Client()
    {
        for (int passed : received_fds)
            ::close(passed);
        if (fd >= 0)
            ::close(fd);
    }
};

std::mutex g_mutex; // guards the clients and their surfaces (client loop, channel)
std::map<int, std::unique_ptr<Client>> g_clients; // by socket
std::atomic<int> g_busy { 0 }; // the client loop is handling what it read
std::atomic<int> g_listener { -1 }; // the clients' socket
int g_wake = -1; // an eventfd: the client loop has output to wait for
// Input a client has not taken beyond this is dropped: a client that stops reading never makes
// the shell wait, nor grow without end.
constexpr size_t max_outgoing = 64 * 1024;
int g_stylus_pid = 0; // the process that got the stylus press, until it is lifted
uint32_t g_stylus_window = 0; // and the window it was pressed on
bool g_done_pressed = false;

void log_refusal(const Client& client, const std::string& reason)
{
    std::fprintf(stderr, "shell: refused a message of process %d: %s\n", client.pid, reason.c_str());
}

bool owned_by(int pid, uint32_t window)
{
    TableWindow info {};
    return table_find(to_hwnd(window), info) && info.pid == pid && info.parent == 0;
}

RECT done_rect()
{
    const ScreenProfile& profile = screen_profile();
    return RECT { profile.width - profile.bar_height * 3 / 2, 0, profile.width, profile.bar_height };
}

bool inside(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// --- Clients

int take_fd(Client& client)
{
    if (client.received_fds.empty())
        return -1;
    int fd = client.received_fds.front();
    client.received_fds.pop_front();
    return fd;
}

void handle(Client& client, const ShellMessage& m)
{
    if (!client.greeted && m.kind != ShellMessageKind::hello) {
        log_refusal(client, "a message before the greeting");
        return;
    }
    switch (m.kind) {
    case ShellMessageKind::hello:
        if (m.version != shell_protocol_version || m.pid != client.pid)
            log_refusal(client,
                "a greeting of version " + std::to_string(m.version) + " from process "
                    + std::to_string(m.pid));
        else
            client.greeted = true;
        break;
    case ShellMessageKind::surface: {
        const int fd = take_fd(client);
        TableWindow info {};
        table_find(to_hwnd(m.window), info);
        const LONG window_width = info.rect.right - info.rect.left;
        const LONG window_height = info.rect.bottom - info.rect.top;
        if (fd < 0) {
            log_refusal(client, "a surface without its memory");
        } else if (LONG(m.width) < window_width || LONG(m.height) < window_height) {
            ::close(fd);
            log_refusal(client, "a surface smaller than its window");
        } else if (SharedSurface surface = SharedSurface::map_received(fd, m.width, m.height);
                   surface.valid()) {
            client.surfaces[m.window] = std::move(surface);
        } else {
            log_refusal(client, "a surface that is not sealed memory of its size");
        }
        break;
    }
    case ShellMessageKind::damage:
        if (!client.surfaces.count(m.window))
            log_refusal(client, "a change of a window without a surface");
        break;
    case ShellMessageKind::done_button:
        if (m.shown)
            client.done_windows.insert(m.window);
        else
            client.done_windows.erase(m.window);
        break;
    case ShellMessageKind::window_gone:
        client.surfaces.erase(m.window);
        client.done_windows.erase(m.window);
        break;
    case ShellMessageKind::windows_changed:
    case ShellMessageKind::input:
        break;
    }
}

// Reads what a client sent; false when it has gone or broke the stream.
bool read_client(Client& client)
{
    uint8_t buffer[4096];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
    iovec piece { buffer, sizeof buffer };
    msghdr header {};
    header.msg_iov = &piece;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(client.fd, &header, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int passed;
            std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            client.received_fds.push_back(passed);
        }
    }
    if (n <= 0)
        return false;
    client.reader->feed(buffer, size_t(n));
    std::lock_guard lock(g_mutex);
    for (;;) {
        ShellMessage m;
        std::string reason;
        switch (client.reader->next(m, reason)) {
        case ShellMessageReader::Result::none:
            return true;
        case ShellMessageReader::Result::message:
            handle(client, m);
            break;
        case ShellMessageReader::Result::refused:
            // A refused surface message leaves its descriptor behind: drop it.
            if (client.reader->last_kind() == uint32_t(ShellMessageKind::surface))
                if (int passed = take_fd(client); passed >= 0)
                    ::close(passed);
            log_refusal(client, reason);
            break;
        case ShellMessageReader::Result::broken:
            log_refusal(client, reason + "; the connection is closed");
            return false;
        }
    }
}

// Sends what the client can take now, never waiting; true while some is left. Holds g_mutex.
bool flush_locked(Client& client)
{
    while (!client.outgoing.empty()) {
        ssize_t n
            = ::send(client.fd, client.outgoing.data(), client.outgoing.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true; // full (or gone: the client loop sees the hang-up)
        client.outgoing.erase(client.outgoing.begin(), client.outgoing.begin() + n);
    }
    return false;
}

void accept_clients(int listener, bool& seen_one)
{
    for (;;) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        ucred peer {};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
            std::fprintf(stderr, "shell: refused a client of another user\n");
            ::close(fd);
            continue;
        }
        auto client = std::make_unique<Client>();
        client->fd = fd;
        client->pid = peer.pid;
        const int pid = peer.pid;
        client->reader = std::make_unique<ShellMessageReader>(
            [pid](uint32_t window) { return owned_by(pid, window); }, true);
        seen_one = true;
        std::lock_guard lock(g_mutex);
        g_clients[fd] = std::move(client);
    }
}

// Serves the clients until the last one has gone (one started before any client waits for the
// first).
void serve_clients(int listener)
{
    bool seen_one = false;
    for (;;) {
        std::vector<pollfd> polled { { listener, POLLIN, 0 }, { g_wake, POLLIN, 0 } };
        {
            std::lock_guard lock(g_mutex);
            if (seen_one && g_clients.empty())
                return;
            for (const auto& [fd, client] : g_clients)
                polled.push_back(pollfd { fd, short(POLLIN | (client->outgoing.empty() ? 0 : POLLOUT)), 0 });
        }
        if (::poll(polled.data(), polled.size(), -1) < 0 && errno != EINTR)
            return;
        ++g_busy;
        if (polled[0].revents & POLLIN)
            accept_clients(listener, seen_one);
        if (polled[1].revents & POLLIN) {
            uint64_t count;
            (void)!::read(g_wake, &count, sizeof count);
        }
        for (size_t i = 2; i < polled.size(); ++i) {
            if (!polled[i].revents)
                continue;
            Client* client = nullptr;
            {
                std::lock_guard lock(g_mutex);
                auto found = g_clients.find(polled[i].fd);
                if (found != g_clients.end())
                    client = found->second.get();
                if (client && (polled[i].revents & POLLOUT))
                    flush_locked(*client);
            }
            if (client && (polled[i].revents & ~POLLOUT) && !read_client(*client)) {
                std::lock_guard lock(g_mutex);
                g_clients.erase(polled[i].fd); // its surfaces are unmapped with it
            }
        }
        --g_busy;
    }
}

// Every client's bytes (and hang-ups) have been read and handled.
bool clients_drained()
{
    if (g_busy.load())
        return false;
    std::vector<pollfd> polled { { g_listener.load(), POLLIN, 0 } };
    {
        std::lock_guard lock(g_mutex);
        for (const auto& [fd, client] : g_clients)
            polled.push_back(pollfd { fd, POLLIN, 0 });
    }
    if (::poll(polled.data(), polled.size(), 0) != 0)
        return false;
    return !g_busy.load();
}

// --- Composing

std::mutex g_compose_mutex; // one composition at a time

void fill(Surface& picture, RECT r, uint32_t pixel)
{
    r = intersect(r, RECT { 0, 0, picture.width, picture.height });
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(picture.row(y) + r.left, picture.row(y) + r.right, pixel);
}

void draw_text(HDC dc, RECT box, const std::u16string& text, int height, UINT format)
{
    LOGFONTW log {};
    log.lfHeight = -height;
    log.lfWeight = FW_BOLD;
    std::memcpy(log.lfFaceName, u"Tahoma", sizeof(u"Tahoma"));
    HFONT font = CreateFontIndirectW(&log);
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), &box,
        format | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
    if (previous)
        SelectObject(dc, previous);
    if (font)
        DeleteObject(font);
}

// The whole device screen: the desktop, every visible top-level window of every client from the
// bottom of the z-order up, the top bar with the foreground window's title and "ok", and the
// empty menu bar.
std::vector<uint32_t> compose(int& width, int& height)
{
    std::lock_guard composing(g_compose_mutex);
    const ScreenProfile& profile = screen_profile();
    if (display_power_state() != VideoPowerOn) {
        // The display is switched off: black, while input still goes to the programs.
        width = profile.width;
        height = profile.height;
        return std::vector<uint32_t>(size_t(width) * height, 0);
    }
    Surface picture(profile.width, profile.height);
    fill(picture, RECT { 0, 0, picture.width, picture.height }, 0xFFFFFF);
    const std::vector<TableWindow> windows = table_top_level();
    const uint32_t foreground = from_hwnd(table_foreground());
    bool done_shown = false;
    {
        std::lock_guard lock(g_mutex);
        std::vector<uint32_t> rows;
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (!(it->enabled_visible & 1))
                continue;
            const SharedSurface* surface = nullptr;
            for (const auto& [fd, client] : g_clients) {
                if (client->pid != it->pid)
                    continue;
                auto found = client->surfaces.find(it->hwnd);
                if (found != client->surfaces.end())
                    surface = &found->second;
                if (it->hwnd == foreground && client->done_windows.count(it->hwnd))
                    done_shown = true;
            }
            const RECT area = intersect(it->rect, RECT { 0, 0, picture.width, picture.height });
            if (rect_empty(area))
                continue;
            if (!surface) {
                fill(picture, area, 0xFFFFFF);
                continue;
            }
            // A torn copy is shown until the next change: the shell never waits for a client.
            surface->copy_whole(area.left - it->rect.left, area.top - it->rect.top,
                area.right - it->rect.left, area.bottom - it->rect.top, rows);
            const int copied_width
                = std::min<int>(area.right, it->rect.left + int(surface->width())) - area.left;
            const int copied_height
                = std::min<int>(area.bottom, it->rect.top + int(surface->height())) - area.top;
            for (int y = 0; y < copied_height && copied_width > 0; ++y)
                std::memcpy(picture.row(area.top + y) + area.left,
                    rows.data() + size_t(y) * size_t(copied_width), size_t(copied_width) * 4);
        }
    }
    const int bar = profile.bar_height;
    fill(picture, RECT { 0, 0, picture.width, bar }, 0x1F3F7F);
    const RECT ok = done_rect();
    if (done_shown)
        fill(picture, RECT { ok.left + 2, 3, ok.right - 3, bar - 3 }, 0x2F5F9F);
    fill(picture, RECT { 0, picture.height - bar, picture.width, picture.height }, 0xD8D8D8);
    fill(picture, RECT { 0, picture.height - bar, picture.width, picture.height - bar + 1 }, 0x808080);

    // The texts go through a DIB section over the picture's rows.
    BITMAPINFO format {};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = picture.width;
    format.bmiHeader.biHeight = -picture.height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dc && bitmap && bits) {
        std::memcpy(bits, picture.pixels, picture.storage.size() * 4);
        HGDIOBJ previous = SelectObject(dc, bitmap);
        const int text_height = bar * 12 / 26;
        for (const TableWindow& window : windows)
            if (window.hwnd == foreground)
                draw_text(dc, RECT { bar / 4, 0, picture.width - bar * 2, bar },
                    std::u16string(window.text, std::min<size_t>(window.text_length, 259)), text_height,
                    DT_LEFT);
        if (done_shown)
            draw_text(dc, ok, u"ok", text_height, DT_CENTER);
        SelectObject(dc, previous);
        std::memcpy(picture.pixels, bits, picture.storage.size() * 4);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (dc)
        DeleteDC(dc);
    width = picture.width;
    height = picture.height;
    return picture.storage;
}

// --- Input

// Hands the stylus or a key to the process that owns the window: to the connection that gave
// the window's surface, else to the process's first.
bool deliver(int pid, uint32_t window, UINT message, POINT point, uint64_t wparam)
{
    std::lock_guard lock(g_mutex);
    int target = -1;
    for (const auto& [fd, client] : g_clients) {
        if (client->pid != pid || !client->greeted)
            continue;
        if (client->surfaces.count(window)) {
            target = fd;
            break;
        }
        if (target < 0)
            target = fd;
    }
    if (target < 0)
        return false;
    Client& client = *g_clients[target];
    if (client.outgoing.size() > max_outgoing) {
        if (!client.dropping)
            std::fprintf(stderr, "shell: process %d takes no input; its input is dropped\n", client.pid);
        client.dropping = true;
        return false;
    }
    client.dropping = false;
    ShellMessage m;
    m.kind = ShellMessageKind::input;
    m.window = window;
    m.message = message;
    m.x = point.x;
    m.y = point.y;
    m.wparam = wparam;
    const std::vector<uint8_t> frame = encode_shell_message(m);
    client.outgoing.insert(client.outgoing.end(), frame.begin(), frame.end());
    if (flush_locked(client)) {
        const uint64_t one = 1;
        (void)!::write(g_wake, &one, sizeof one); // the client loop waits until it can send the rest
    }
    return true;
}

// The top-level window under a screen point, topmost first.
bool window_at(POINT point, TableWindow& out)
{
    for (const TableWindow& window : table_top_level())
        if ((window.enabled_visible & 1) && inside(window.rect, point)) {
            out = window;
            return true;
        }
    return false;
}

void stylus(UINT message, POINT point)
{
    const bool press = message == WM_LBUTTONDOWN;
    TableWindow foreground {};
    const bool has_foreground = table_find(table_foreground(), foreground);
    if (press && has_foreground && inside(done_rect(), point)) {
        std::lock_guard lock(g_mutex);
        for (const auto& [fd, client] : g_clients)
            if (client->pid == foreground.pid && client->done_windows.count(foreground.hwnd))
                g_done_pressed = true;
        if (g_done_pressed)
            return;
    }
    if (g_done_pressed) {
        if (message == WM_LBUTTONUP) {
            g_done_pressed = false;
            if (has_foreground && inside(done_rect(), point))
                deliver(foreground.pid, foreground.hwnd, WM_COMMAND, point, IDOK);
        }
        return;
    }
    if (press) {
        TableWindow target {};
        g_stylus_pid = window_at(point, target) ? target.pid : 0;
        g_stylus_window = target.hwnd;
        if (!g_stylus_pid)
            return;
    } else if (!g_stylus_pid) {
        return;
    }
    // The process that got the press keeps the stylus until it is lifted (its capture decides
    // which of its windows gets each move).
    deliver(g_stylus_pid, g_stylus_window, message, point, message == WM_LBUTTONUP ? 0 : MK_LBUTTON);
    if (message == WM_LBUTTONUP)
        g_stylus_pid = 0;
}

void key(UINT message, unsigned virtual_key)
{
    TableWindow foreground {};
    if (table_find(table_foreground(), foreground))
        deliver(foreground.pid, foreground.hwnd, message, POINT {}, virtual_key);
}

// --- The automation channel

bool wait_drained(int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!clients_drained()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string run_command(const std::string& line)
{
    std::istringstream in(line);
    std::string command;
    if (!(in >> command))
        return "ok";
    if (command == "tap" || command == "down" || command == "move" || command == "up") {
        long x, y;
        if (!(in >> x >> y))
            return "error: " + command + " needs X Y";
        const POINT point { LONG(x), LONG(y) };
        if (command == "tap" || command == "down")
            stylus(WM_LBUTTONDOWN, point);
        if (command == "move")
            stylus(WM_MOUSEMOVE, point);
        if (command == "tap" || command == "up")
            stylus(WM_LBUTTONUP, point);
        return "ok";
    }
    if (command == "key") {
        std::string name;
        in >> name;
        const unsigned virtual_key = virtual_key_of_name(name);
        if (!virtual_key)
            return "error: unknown key '" + name + "'";
        key(WM_KEYDOWN, virtual_key);
        key(WM_KEYUP, virtual_key);
        return "ok";
    }
    if (command == "wait-idle") {
        if (!wait_drained(30000))
            return "error: not idle after 30 seconds";
        int width = 0, height = 0;
        compose(width, height);
        return "ok";
    }
    if (command == "shot") {
        std::string file;
        std::getline(in, file);
        while (!file.empty() && file[0] == ' ')
            file.erase(0, 1);
        if (file.empty())
            return "error: shot needs a file";
        wait_drained(30000);
        int width = 0, height = 0;
        const std::vector<uint32_t> pixels = compose(width, height);
        return write_png(file, pixels.data(), width, height) ? "ok" : "error: cannot write " + file;
    }
    return "error: unknown command '" + command + "'";
}

void serve_automation(int fd)
{
    std::string pending;
    char buffer[1024];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        pending.append(buffer, size_t(got));
        if (pending.size() > 65536)
            break; // no line is that long
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::string answer = run_command(line) + "\n";
            if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) != ssize_t(answer.size()))
                break;
        }
    }
    ::close(fd);
}

void run_automation(int server)
{
    for (;;) {
        int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        ucred peer {};
        socklen_t length = sizeof peer;
        if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
            ::close(client);
            continue;
        }
        serve_automation(client);
    }
}

int listen_on(const std::string& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (!listen_private_socket(fd, path, 16)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char** argv)
{
    std::string automation;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0 && i + 1 < argc) {
            automation = argv[++i];
        } else {
            std::fprintf(stderr, "usage: shell [--automation PATH]\n");
            return 2;
        }
    }
    int lock = ::open(runtime_path("shell.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0)
        return 0; // the device's shell runs already
    int listener = listen_on(runtime_path("shell.sock"));
    if (listener < 0) {
        std::fprintf(stderr, "shell: cannot listen in the runtime folder\n");
        return 1;
    }
    if (!automation.empty()) {
        int channel = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (channel < 0 || !listen_private_socket(channel, automation, 4)) {
            std::fprintf(stderr, "shell: cannot listen on %s\n", automation.c_str());
            return 1;
        }
        std::thread(run_automation, channel).detach();
    }
    g_listener.store(listener);
    g_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (g_wake < 0)
        return 1;
    serve_clients(listener);
    ::unlink(runtime_path("shell.sock").c_str());
    std::fflush(stderr);
    _exit(0); // the channel's thread may be in accept
}
