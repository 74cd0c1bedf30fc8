// The device shell: composes the windows of every process of a device into the one screen, in
// the device-wide z-order of the window table, shows it (an SDL window, or in memory only), and
// routes the stylus and keys of the presenter and of the automation channel to the process that
// owns the window they reach.
//
// One shell runs per device (a lock in the runtime folder). Clients connect to "shell.sock" in
// the runtime folder; a client of another user is refused (SO_PEERCRED), and so is every message
// naming a window the client's process does not own. A client hands over each top-level window's
// surface as a sealed memfd and tells which rectangle changed; the shell maps it read only and
// composes from what it has, never waiting for a client. A client that goes takes its surfaces
// with it. Nothing runs while nothing changes: the client loop and the channel wait in poll and
// accept, the compose thread waits for a change, and the presenter waits in SDL's event wait.
//
//   shell [--automation PATH] [--home] [--starter PID]
//     --automation: the device's channel (a socket of line commands or a script, as the README
//     lists); --home: runs the home screen, when the platform has one, and ends with it;
//     --starter: the process that started the shell for itself; should it end before it
//     connected, the shell ends too instead of waiting for a first client.
#include "core/device.h"
#include "core/private_socket.h"
#include "core/screen_profile.h"
#include "gdi/surface.h"
#include "presenter/presenter.h"
#include "screen/home_screen.h"
#include "screen/screen.h"
#include "screen/shared_surface.h"
#include "screen/shell_compositor.h"
#include "screen/shell_link.h"
#include "screen/shell_protocol.h"
#include "user/user_internal.h"
#include "win/gdi.h"
#include "win/user.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
    uint32_t flags = 0; // of its client_state: it answers queries, it shows the wait cursor
    std::unique_ptr<ShellMessageReader> reader;

    ~Client()
    {
        for (int passed : received_fds)
            ::close(passed);
        if (fd >= 0)
            ::close(fd);
    }
};

std::mutex g_mutex; // guards the clients, their surfaces and the queries (client loop, channel)
std::map<int, std::unique_ptr<Client>> g_clients; // by socket
// The queries waiting for their answers, by number: the client asked and what it answered.
struct Query {
    int fd = -1;
    bool answered = false;
    bool yes = false;
};
std::map<uint32_t, Query> g_queries;
uint32_t g_next_query = 1;
std::condition_variable g_answered; // an answer came, or a client went
int g_last_input_fd = -1; // the connection the last input went to
std::atomic<bool> g_seen_client { false }; // a client has connected

// The picture changed: the compose thread composes anew.
std::mutex g_change_mutex;
std::condition_variable g_change;
bool g_changed = true;

void screen_changed()
{
    {
        std::lock_guard lock(g_change_mutex);
        g_changed = true;
    }
    g_change.notify_one();
}
std::atomic<int> g_busy { 0 }; // the client loop is handling what it read
std::atomic<int> g_listener { -1 }; // the clients' socket
int g_wake = -1; // an eventfd: the client loop has output to wait for
// Input a client has not taken beyond this is dropped: a client that stops reading never makes
// the shell wait, nor grow without end.
constexpr size_t max_outgoing = 64 * 1024;
int g_stylus_pid = 0; // the process that got the stylus press, until it is lifted
uint32_t g_stylus_window = 0; // and the window it was pressed on
bool g_done_pressed = false;
std::atomic<bool> g_home_running { false }; // the home screen runs in this shell
bool g_start_pressed = false; // the stylus went down on the start button

void log_refusal(const Client& client, const std::string& reason)
{
    std::fprintf(stderr, "shell: refused a message of process %d: %s\n", client.pid, reason.c_str());
}

bool owned_by(int pid, uint32_t window)
{
    TableWindow info {};
    return table_find(to_hwnd(window), info) && info.pid == pid && info.parent == 0;
}

// The top bar's left corner, the start button: it brings the home screen to the front.
RECT start_rect()
{
    const ScreenProfile& profile = screen_profile();
    return RECT { 0, 0, profile.bar_height * 3 / 2, profile.bar_height };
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
        else {
            client.greeted = true;
            client.flags = m.flags;
        }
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
    case ShellMessageKind::answer: {
        auto found = g_queries.find(m.query);
        if (found == g_queries.end() || found->second.fd != client.fd) {
            log_refusal(client, "an answer to no query of its own");
            break;
        }
        found->second.answered = true;
        found->second.yes = m.what == 1;
        g_answered.notify_all();
        break;
    }
    case ShellMessageKind::client_state:
        client.flags = m.flags;
        break;
    case ShellMessageKind::windows_changed:
    case ShellMessageKind::input:
    case ShellMessageKind::query:
        break;
    }
    screen_changed();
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
        g_seen_client = true;
        std::lock_guard lock(g_mutex);
        g_clients[fd] = std::move(client);
    }
}

// Serves the clients until the last one has gone (one started before any client waits for the
// first, as long as the process that started it, if one did, lives).
void serve_clients(int listener, int starter)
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
        // Before the first client only: a look each second at whether its starter still waits.
        const int timeout = !seen_one && starter > 0 ? 1000 : -1;
        const int ready = ::poll(polled.data(), polled.size(), timeout);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready == 0 && !seen_one && starter > 0 && ::kill(starter, 0) != 0 && errno == ESRCH)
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
                for (auto& [number, query] : g_queries)
                    if (query.fd == polled[i].fd && !query.answered) {
                        query.answered = true; // a process that has gone has nothing left to do
                        query.yes = true;
                    }
                if (g_last_input_fd == polled[i].fd)
                    g_last_input_fd = -1;
                g_answered.notify_all();
                screen_changed();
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

// The whole device screen from what the clients gave.
std::vector<uint32_t> compose(int& width, int& height)
{
    ShellScene scene;
    scene.windows = table_top_level();
    scene.foreground = from_hwnd(table_foreground());
    std::lock_guard lock(g_mutex);
    for (const auto& [fd, client] : g_clients) {
        if (client->done_windows.count(scene.foreground))
            scene.done_shown = true;
        if (client->flags & client_wait_cursor)
            scene.wait_cursor = true;
    }
    scene.surface_of = [](const TableWindow& window) -> const SharedSurface* {
        for (const auto& [fd, client] : g_clients) {
            if (client->pid != window.pid)
                continue;
            auto found = client->surfaces.find(window.hwnd);
            if (found != client->surfaces.end())
                return &found->second;
        }
        return nullptr;
    };
    return compose_device_screen(scene, width, height);
}

// --- Input

// Queues a message for a client and sends what it can take now. Holds g_mutex. False when the
// client takes nothing: its messages are dropped.
bool queue_locked(Client& client, const ShellMessage& m)
{
    if (client.outgoing.size() > max_outgoing) {
        if (!client.dropping)
            std::fprintf(stderr, "shell: process %d takes no input; its input is dropped\n", client.pid);
        client.dropping = true;
        return false;
    }
    client.dropping = false;
    const std::vector<uint8_t> frame = encode_shell_message(m);
    client.outgoing.insert(client.outgoing.end(), frame.begin(), frame.end());
    if (flush_locked(client)) {
        const uint64_t one = 1;
        (void)!::write(g_wake, &one, sizeof one); // the client loop waits until it can send the rest
    }
    return true;
}

// The connection of a process that takes its input: the one that answers queries, else the one
// that gave the window's surface, else its first. Holds g_mutex; -1 when there is none.
int connection_of_locked(int pid, uint32_t window)
{
    int target = -1;
    int rank = 0;
    for (const auto& [fd, client] : g_clients) {
        if (client->pid != pid || !client->greeted)
            continue;
        const int r = (client->flags & client_answers_queries) ? 3 : client->surfaces.count(window) ? 2 : 1;
        if (r > rank) {
            rank = r;
            target = fd;
        }
    }
    return target;
}

// Hands the stylus or a key to the process that owns the window.
bool deliver(int pid, uint32_t window, UINT message, POINT point, uint64_t wparam)
{
    std::lock_guard lock(g_mutex);
    const int target = connection_of_locked(pid, window);
    if (target < 0)
        return false;
    ShellMessage m;
    m.kind = ShellMessageKind::input;
    m.window = window;
    m.message = message;
    m.x = point.x;
    m.y = point.y;
    m.wparam = wparam;
    g_last_input_fd = target;
    return queue_locked(*g_clients[target], m);
}

// Asks each connection a question and waits for every answer until the time is up; true when
// each said yes (or has gone). A connection that does not answer queries, or takes no input, is
// not asked.
bool ask(const std::vector<int>& connections, ShellQuery what, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::unique_lock lock(g_mutex);
    std::vector<uint32_t> asked;
    for (int fd : connections) {
        auto found = g_clients.find(fd);
        if (found == g_clients.end() || !(found->second->flags & client_answers_queries)
            || found->second->dropping)
            continue;
        ShellMessage m;
        m.kind = ShellMessageKind::query;
        m.query = g_next_query++;
        m.what = uint32_t(what);
        m.timeout_ms = uint32_t(timeout_ms);
        g_queries[m.query] = Query { fd, false, false };
        if (queue_locked(*found->second, m))
            asked.push_back(m.query);
        else
            g_queries.erase(m.query);
    }
    bool yes = true;
    for (uint32_t number : asked) {
        const bool answered
            = g_answered.wait_until(lock, deadline, [&] { return g_queries[number].answered; });
        yes = yes && answered && g_queries[number].yes;
        g_queries.erase(number);
    }
    return yes;
}

// The top-level window under a screen point, topmost first; of the menu bars only the one that
// shows.
bool window_at(POINT point, TableWindow& out)
{
    const std::vector<TableWindow> windows = table_top_level();
    const uint32_t foreground = from_hwnd(table_foreground());
    TableWindow bar {};
    if (inside(RECT { 0, screen_profile().height - screen_profile().bar_height, screen_profile().width,
                   screen_profile().height },
            point)
        && shown_menu_bar(windows, foreground, bar) && inside(bar.rect, point)) {
        out = bar;
        return true;
    }
    for (const TableWindow& window : windows)
        if ((window.enabled_visible & 1) && !is_menu_bar(window) && inside(window.rect, point)) {
            out = window;
            return true;
        }
    return false;
}

std::mutex g_input_mutex; // one input at a time (the presenter's thread and the channel's)

void stylus(UINT message, POINT point, bool right)
{
    std::lock_guard serial(g_input_mutex);
    const bool press = message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK;
    if (press && g_home_running && inside(start_rect(), point)) {
        g_start_pressed = true;
        return;
    }
    if (g_start_pressed) {
        if (message == WM_LBUTTONUP) {
            g_start_pressed = false;
            if (inside(start_rect(), point))
                if (HomeScreenFront front = home_screen_front())
                    front();
        }
        return;
    }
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
        // The capture first: a window of the process in front that holds it (an open menu) gets
        // the press wherever it is; else the window under it.
        g_stylus_pid = 0;
        if (has_foreground) {
            std::lock_guard lock(g_mutex);
            for (const auto& [fd, client] : g_clients)
                if (client->pid == foreground.pid && (client->flags & client_capture)) {
                    g_stylus_pid = foreground.pid;
                    g_stylus_window = foreground.hwnd;
                }
        }
        TableWindow target {};
        if (!g_stylus_pid && window_at(point, target)) {
            g_stylus_pid = target.pid;
            g_stylus_window = target.hwnd;
        }
        if (!g_stylus_pid)
            return;
    } else if (!g_stylus_pid) {
        return;
    }
    // The process that got the press keeps the stylus until it is lifted (its capture decides
    // which of its windows gets each move).
    const uint64_t flags = (message == WM_LBUTTONUP ? 0 : MK_LBUTTON) | (right ? MK_RBUTTON : 0);
    deliver(g_stylus_pid, g_stylus_window, message, point, flags);
    if (message == WM_LBUTTONUP)
        g_stylus_pid = 0;
}

// The window that takes keys and characters: the foreground window, else a window of the
// process that answers queries (hot keys reach their holders from any process).
bool key_window(TableWindow& out)
{
    if (table_find(table_foreground(), out))
        return true;
    std::lock_guard lock(g_mutex);
    for (const auto& [fd, client] : g_clients)
        if ((client->flags & client_answers_queries) && !client->surfaces.empty())
            return table_find(to_hwnd(client->surfaces.begin()->first), out);
    return false;
}

void key(UINT message, uint64_t key_or_unit, int32_t more = 0)
{
    std::lock_guard serial(g_input_mutex);
    TableWindow target {};
    if (!key_window(target))
        return;
    deliver(target.pid, target.hwnd, message, POINT { more, 0 }, key_or_unit);
}

// --- The device screen that the presenter and the channel drive

// The device shows what its programs showed: a window of a client's is on the screen. A device
// whose clients are no programs (none answers queries) has nothing more to wait for, but one that
// has no client yet waits for the first.
bool programs_shown()
{
    if (!g_seen_client.load())
        return false;
    const std::vector<TableWindow> windows = table_top_level();
    std::lock_guard lock(g_mutex);
    // A client not greeted yet may be a program.
    if (std::any_of(
            g_clients.begin(), g_clients.end(), [](const auto& entry) { return !entry.second->greeted; }))
        return false;
    if (std::none_of(g_clients.begin(), g_clients.end(),
            [](const auto& entry) { return (entry.second->flags & client_answers_queries) != 0; }))
        return true;
    for (const TableWindow& window : windows) {
        if (!(window.enabled_visible & 1))
            continue;
        for (const auto& [fd, client] : g_clients)
            if (client->pid == window.pid && client->surfaces.count(window.hwnd))
                return true;
    }
    return false;
}

template <typename Condition>
bool wait_for(Condition condition, std::chrono::steady_clock::time_point deadline)
{
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Input waits for the first window of a program to show (10 seconds at most), as a person
// waits for the program to appear: before it there is nobody to take it.
void wait_for_programs()
{
    static std::atomic<bool> shown { false };
    if (!shown.load())
        shown = wait_for(programs_shown, std::chrono::steady_clock::now() + std::chrono::seconds(10));
}

class ShellScreen : public PresentedScreen {
public:
    void stylus(UINT message, POINT point, bool right) override
    {
        wait_for_programs();
        ::stylus(message, point, right);
    }
    void key(UINT message, unsigned virtual_key) override
    {
        wait_for_programs();
        ::key(message, virtual_key);
    }
    void text(const std::u16string& text) override
    {
        wait_for_programs();
        for (char16_t unit : text)
            ::key(WM_CHAR, unit);
    }
    void composed_text(const std::u16string& text) override
    {
        wait_for_programs();
        for (size_t i = 0; i < text.size(); ++i)
            ::key(WM_IME_COMPOSITION, text[i], i + 1 < text.size() ? 1 : 0);
    }

    bool wait_taken(int timeout_ms) override
    {
        int target;
        {
            std::lock_guard lock(g_mutex);
            target = g_last_input_fd;
        }
        return target < 0 || ask({ target }, ShellQuery::taken, timeout_ms);
    }

    bool wait_idle(int timeout_ms) override
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        // Not before the first window shows: a device idle before it has nothing on the screen yet.
        if (!wait_for(programs_shown, deadline))
            return false;
        const int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
        if (!ask(connections(), ShellQuery::idle, std::max(left, 1)))
            return false;
        if (!wait_for(clients_drained, deadline))
            return false;
        // A frame composed after everything was taken in.
        std::unique_lock lock(m_frame_mutex);
        const uint64_t before = m_frames;
        screen_changed();
        return m_composed.wait_until(lock, deadline, [&] { return m_frames > before; });
    }

    std::vector<uint32_t> shot(int& width, int& height) override
    {
        const auto now = std::chrono::steady_clock::now();
        // The first frame with a window, not the bare desktop before it (a device with no window
        // gets the desktop after the wait).
        wait_for(programs_shown, now + std::chrono::seconds(10));
        wait_for(clients_drained, now + std::chrono::seconds(30));
        return compose(width, height);
    }

    bool frame(std::vector<uint32_t>& pixels, int& width, int& height) override
    {
        std::lock_guard lock(m_frame_mutex);
        if (!m_frame_new)
            return false;
        pixels = m_frame;
        width = m_width;
        height = m_height;
        m_frame_new = false;
        return true;
    }

    // Turns the screen between portrait and landscape for every process of the device, and tells
    // every top-level window (WM_WININICHANGE with SETTINGCHANGE_RESET).
    void rotate() override
    {
        {
            std::lock_guard serial(g_input_mutex);
            table_set_screen_rotated(!table_screen_rotated());
        }
        for (const TableWindow& window : table_top_level())
            PostMessageW(to_hwnd(window.hwnd), WM_WININICHANGE, SETTINGCHANGE_RESET, 0);
        screen_changed();
    }

    void close_foreground() override
    {
        if (HWND foreground = table_foreground())
            PostMessageW(foreground, WM_CLOSE, 0, 0);
    }

    void quit() override
    {
        std::vector<std::pair<int, uint32_t>> targets; // process, one of its windows
        for (const TableWindow& window : table_top_level())
            if (std::none_of(targets.begin(), targets.end(), [&](auto& t) { return t.first == window.pid; }))
                targets.emplace_back(window.pid, window.hwnd);
        for (const auto& [pid, window] : targets)
            deliver(pid, window, WM_QUIT, POINT {}, 0);
    }

    // The compose thread: a new picture after every change, and nothing while nothing changes.
    void run_composer()
    {
        pthread_setname_np(pthread_self(), "wv-compose");
        for (;;) {
            {
                std::unique_lock lock(g_change_mutex);
                g_change.wait(lock, [] { return g_changed; });
                g_changed = false;
            }
            int width = 0, height = 0;
            std::vector<uint32_t> pixels = compose(width, height);
            {
                std::lock_guard lock(m_frame_mutex);
                m_frame = std::move(pixels);
                m_width = width;
                m_height = height;
                m_frame_new = true;
                ++m_frames;
            }
            m_composed.notify_all();
            presenter_wake();
        }
    }

private:
    static std::vector<int> connections()
    {
        std::lock_guard lock(g_mutex);
        std::vector<int> all;
        for (const auto& [fd, client] : g_clients)
            all.push_back(fd);
        return all;
    }

    std::mutex m_frame_mutex; // guards the newest picture and the count of frames
    std::condition_variable m_composed; // a frame was composed
    std::vector<uint32_t> m_frame;
    int m_width = 0;
    int m_height = 0;
    bool m_frame_new = false;
    uint64_t m_frames = 0;
};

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
    bool home = false;
    int starter = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0 && i + 1 < argc) {
            automation = argv[++i];
        } else if (std::strcmp(argv[i], "--home") == 0) {
            home = true;
        } else if (std::strcmp(argv[i], "--starter") == 0 && i + 1 < argc) {
            starter = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: shell [--automation PATH] [--home] [--starter PID]\n");
            return 2;
        }
    }
    int lock = ::open(runtime_path("shell.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0)
        return 0; // the device's shell runs already
    // The lock file names the shell that holds it.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(lock, 0) != 0 || ::pwrite(lock, pid.data(), pid.size(), 0) != ssize_t(pid.size()))
        std::fprintf(stderr, "shell: cannot write its process id\n");
    int listener = listen_on(runtime_path("shell.sock"));
    if (listener < 0) {
        std::fprintf(stderr, "shell: cannot listen in the runtime folder\n");
        return 1;
    }
    g_listener.store(listener);
    g_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (g_wake < 0)
        return 1;
    static ShellScreen* screen = new ShellScreen; // the threads below use it until the process ends
    std::thread([] { screen->run_composer(); }).detach();
    const char* display = std::getenv("DISPLAY");
    const char* presenter = std::getenv("WAVORIUM_PRESENTER");
    if (display && *display && !(presenter && std::strcmp(presenter, "headless") == 0))
        presenter_start(*screen, device_settings().zoom);
    if (!automation.empty())
        automation_start(automation, *screen);
    if (home) {
        if (HomeScreenRun run = home_screen()) {
            // The home screen's windows reach this shell as any program's do; the shell ends with it.
            g_home_running = true;
            shell_link_enable();
            std::thread([run] {
                pthread_setname_np(pthread_self(), "wv-home");
                run();
                ::unlink(runtime_path("shell.sock").c_str());
                std::fflush(stderr);
                _exit(0);
            }).detach();
        } else {
            std::fprintf(stderr, "shell: the platform has no home screen\n");
        }
    }
    serve_clients(listener, starter);
    ::unlink(runtime_path("shell.sock").c_str());
    std::fflush(stderr);
    _exit(0); // the channel's and the presenter's threads may be waiting
}
