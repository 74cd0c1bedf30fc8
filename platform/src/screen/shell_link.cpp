// The link thread: hands the shell what this process's windows show and delivers what the shell
// routes here (stylus, keys, characters, "ok", the end) into this process's queues; it answers the
// shell's questions of whether the input was taken and whether the process is idle.
#include "screen/shell_link.h"
#include "presenter/input.h"
#include "screen/screen.h"
#include "screen/shell_client.h"
#include "screen/shell_protocol.h"
#include "user/input_method.h"
#include "user/user_internal.h"
#include "user/window_manager.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace platform {

namespace {

struct Pending {
    // Keyed by id_of(window), so a window that changes several times between two flushes has one
    // entry, the latest surface. The shared_ptr keeps that surface alive until flush() has handed
    // it over.
    std::map<uint32_t, std::shared_ptr<SharedSurface>> surfaces;
    std::map<uint32_t, RECT> damage;
    // The last state asked for wins: shown then hidden before a flush sends just hidden.
    std::map<uint32_t, bool> done;
    bool windows_changed = false;
};

struct Link {
    std::mutex mutex; // guards pending and started
    Pending pending;
    bool started = false;
    int wake = -1; // an eventfd: something is pending
    std::thread::id thread;
};

Link& link()
{
    static Link* l = new Link; // never destroyed: the thread runs into the process's exit
    return *l;
}

// The window's number in the pending maps and on the socket: the low 32 bits of the handle.
// to_hwnd() is used for the way back.
uint32_t id_of(HWND window)
{
    return uint32_t(reinterpret_cast<uintptr_t>(window));
}

// Read by wanted(), which start_if_wanted() calls a single time, so setting it after that first
// attempt has no effect.
std::atomic<bool> g_enabled { false };

// Each condition is tried in turn and the first that holds decides: with WAVORIUM_AUTOMATION set,
// the link starts even if WAVORIUM_PRESENTER is "headless". A variable set to an empty text counts
// as unset.
bool wanted()
{
    if (g_enabled.load())
        return true;
    const char* automation = std::getenv("WAVORIUM_AUTOMATION");
    if (automation && *automation)
        return true;
    const char* display = std::getenv("DISPLAY");
    const char* presenter = std::getenv("WAVORIUM_PRESENTER");
    return display && *display && !(presenter && std::strcmp(presenter, "headless") == 0);
}

void wake_link()
{
    // Writing adds 1 to the eventfd's counter, so several wakes before the thread reads it merge
    // into one pass. Callers record their change in pending first; the other order could wake the
    // thread to find nothing and leave the change waiting.
    const uint64_t one = 1;
    if (link().wake >= 0)
        (void)!::write(link().wake, &one, sizeof one);
}

RECT unite(const RECT& a, const RECT& b)
{
    // An empty first rectangle adds nothing; without this a fresh zeroed entry would stretch every
    // union to the origin. Otherwise the result is the bounding box: (0,0,10,10) with (20,5,30,15)
    // gives (0,0,30,15), including the gap between them.
    if (a.right <= a.left || a.bottom <= a.top)
        return b;
    return RECT { std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
        std::max(a.bottom, b.bottom) };
}

// Lives on the link thread alone, so its members need no lock; other threads reach it through
// link().pending and the eventfd. run() alternates between flush(), which sends what is pending,
// and read_shell(), which passes each checked message to handle() and from there to deliver().
class LinkThread {
public:
    void run();

private:
    void flush();
    void read_shell();
    void handle(const ShellMessage& m);
    void deliver(const ShellMessage& m);
    uint32_t flags() const
    {
        return client_answers_queries | (wait_cursor_shown() ? client_wait_cursor : 0)
            | (process_capture() ? client_capture : 0);
    }

    ShellClient m_client;
    std::unique_ptr<ShellMessageReader> m_reader;
    std::set<uint32_t> m_announced; // windows whose surface the shell has
    // The flags last given to the client: flush() compares against them to send changes only, and
    // read_shell() uses them to reconnect.
    uint32_t m_flags = 0;
    // The composition text received so far, kept across messages until its last unit arrives.
    std::u16string m_composing;
};

void LinkThread::flush()
{
    Pending pending;
    {
        // The lock is held just for the swap. The sends below may block on the socket, and threads
        // that draw must not wait for them.
        std::lock_guard lock(link().mutex);
        std::swap(pending, link().pending);
    }
    // Surfaces go first, because damage below is sent only for windows in m_announced. A window
    // destroyed since it was recorded is skipped.
    for (auto& [window, surface] : pending.surfaces)
        if (IsWindow(to_hwnd(window)) && m_client.set_surface(window, surface))
            m_announced.insert(window);
    // Hiding the button is passed on even for a window that has gone; showing it needs a live one.
    for (auto& [window, shown] : pending.done)
        if (!shown || IsWindow(to_hwnd(window)))
            m_client.set_done_button(window, shown);
    for (auto& [window, r] : pending.damage)
        if (m_announced.count(window) && IsWindow(to_hwnd(window)))
            m_client.damage(window, r.left, r.top, r.right, r.bottom);
    // Windows that no longer exist are dropped and the flags brought up to date before
    // windows_changed is sent, so the shell has both when it reacts to that message.
    if (pending.windows_changed) {
        for (auto it = m_announced.begin(); it != m_announced.end();) {
            WindowInfo info;
            if (window_info(to_hwnd(*it), info)) {
                ++it;
                continue;
            }
            m_client.drop_window(*it);
            // erase() returns the next element, which is why the iterator is advanced by hand in
            // the other branch.
            it = m_announced.erase(it);
        }
        if (flags() != m_flags) {
            m_flags = flags();
            m_client.set_state(m_flags);
        }
        ShellMessage changed;
        changed.kind = ShellMessageKind::windows_changed;
        m_client.send_if_connected(changed);
    }
}

void LinkThread::deliver(const ShellMessage& m)
{
    const HWND window = to_hwnd(m.window);
    const POINT point { LONG(m.x), LONG(m.y) };
    switch (m.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
        // The mouse goes by screen position, not by m.window. Of wparam just the left button bit
        // is kept; the right button travels as the separate bool.
        deliver_mouse(m.message, point, WPARAM(m.wparam & MK_LBUTTON), (m.wparam & MK_RBUTTON) != 0);
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
        key_event(m.message, unsigned(m.wparam));
        break;
    case WM_CHAR:
        deliver_key(WM_CHAR, WPARAM(m.wparam), 1);
        break;
    case WM_IME_COMPOSITION:
        // One unit a message; the last has x 0.
        m_composing.push_back(char16_t(m.wparam));
        if (m.x == 0) {
            compose_text(m_composing);
            m_composing.clear();
        }
        break;
    case WM_COMMAND:
        PostMessageW(window, WM_COMMAND, WPARAM(m.wparam), 0);
        break;
    case WM_QUIT:
        post_quit();
        break;
    default:
        break;
    }
}

void LinkThread::handle(const ShellMessage& m)
{
    if (m.kind == ShellMessageKind::input) {
        deliver(m);
        return;
    }
    // The reader lets only input and query through from the shell, so what remains below is a
    // query.
    if (m.kind != ShellMessageKind::query)
        return;
    flush(); // what was drawn before reaches the shell before the answer
    // The limit is applied while the value is still unsigned: 0xFFFFFFFF becomes 60000, where a
    // plain cast to int would give -1.
    const int timeout = int(std::min<uint32_t>(m.timeout_ms, 60000));
    bool yes = m.what == uint32_t(ShellQuery::taken) ? wait_taken(timeout) : wait_idle(timeout);
    // Idle is also no paint half done (a thread may answer sent messages in the middle of one);
    // a paint never ended (BeginPaint without EndPaint) is waited for two seconds at most.
    const auto deadline
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::min(timeout, 2000));
    while (yes && m.what == uint32_t(ShellQuery::idle) && screen_painting()
        && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Handling the input may have drawn more or changed windows while this thread waited. That
    // must also be on the socket before the answer, so that the shell has the result when it reads
    // "yes".
    flush();
    ShellMessage answer;
    answer.kind = ShellMessageKind::answer;
    answer.query = m.query;
    answer.what = yes ? 1 : 0;
    m_client.send_if_connected(answer);
}

void LinkThread::read_shell()
{
    const int fd = m_client.connection();
    uint8_t buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // Zero is the end of the stream; a negative value here is an error other than the two that
    // mean "try again".
    if (n <= 0) {
        // The shell has gone: a process that shows windows starts it again at once and gives
        // it every window (what it drew while the shell was going would be lost otherwise).
        m_client.disconnect();
        // A frame half received on the old connection must not be joined to the first bytes of the
        // next one.
        m_reader.reset();
        if (!m_announced.empty())
            m_client.set_state(m_flags);
        return;
    }
    // One reader serves one connection, made when its first bytes arrive. The false selects the
    // kinds a shell sends.
    if (!m_reader)
        m_reader = std::make_unique<ShellMessageReader>(
            [](uint32_t window) {
                WindowInfo info;
                return window_info(to_hwnd(window), info);
            },
            false);
    m_reader->feed(buffer, size_t(n));
    // One read may hold many frames and end inside another: 4096 bytes are 113 input frames of 36
    // bytes and 28 bytes over. Those stay in the reader until the next read completes them.
    for (;;) {
        ShellMessage m;
        std::string reason;
        const ShellMessageReader::Result result = m_reader->next(m, reason);
        if (result == ShellMessageReader::Result::none)
            return;
        if (result == ShellMessageReader::Result::message) {
            handle(m);
        } else {
            std::fprintf(stderr, "shell link: refused a message of the shell: %s\n", reason.c_str());
            if (result == ShellMessageReader::Result::broken) {
                m_client.disconnect();
                m_reader.reset();
                return;
            }
        }
    }
}

void LinkThread::run()
{
    pthread_setname_np(pthread_self(), "wv-shell-link");
    m_flags = flags();
    m_client.set_state(m_flags); // connects, starting the device's shell when none runs
    for (;;) {
        flush();
        // Asked anew in each round, since flush() and read_shell() can both change the connection.
        const int connection = m_client.connection();
        pollfd polled[2] = { { link().wake, POLLIN, 0 }, { connection, POLLIN, 0 } };
        if (::poll(polled, connection >= 0 ? 2 : 1, -1) < 0 && errno != EINTR)
            return;
        // The counter is cleared before the flush at the top of the loop. A change recorded after
        // that flush raises it again, so the next poll returns at once and no change is left
        // behind.
        if (polled[0].revents & POLLIN) {
            uint64_t count;
            (void)!::read(link().wake, &count, sizeof count);
        }
        // Any event counts, not just POLLIN: a hang-up or an error must also reach read_shell(),
        // which notices the end there.
        if (connection >= 0 && polled[1].revents)
            read_shell();
    }
}

// Starts the link once, when the device shows a screen.
void start_if_wanted()
{
    static std::once_flag once;
    // The decision is made once. When the link is not wanted or the eventfd fails, started stays
    // false and later calls do not try again.
    std::call_once(once, [] {
        if (!wanted())
            return;
        Link& l = link();
        l.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (l.wake < 0)
            return;
        std::thread thread([] { LinkThread().run(); });
        // wake is set before the thread starts, and started is set under the mutex. A thread that
        // sees started true under the same mutex therefore also sees a valid wake.
        std::lock_guard lock(l.mutex);
        l.thread = thread.get_id();
        l.started = true;
        thread.detach();
    });
}

bool started()
{
    std::lock_guard lock(link().mutex);
    return link().started;
}

} // namespace

void shell_link_windows_changed()
{
    start_if_wanted();
    if (!started())
        return;
    {
        std::lock_guard lock(link().mutex);
        link().pending.windows_changed = true;
    }
    wake_link();
}

void shell_link_surface(HWND window, std::shared_ptr<SharedSurface> surface)
{
    start_if_wanted();
    {
        std::lock_guard lock(link().mutex);
        if (!link().started)
            return;
        link().pending.surfaces[id_of(window)] = std::move(surface);
        // Damage recorded so far was in the replaced surface's coordinates. flush() sends surfaces
        // before damage, so it would otherwise be reported against the new one.
        link().pending.damage.erase(id_of(window));
    }
    wake_link();
}

void shell_link_damage(HWND window, const RECT& rect)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    {
        std::lock_guard lock(link().mutex);
        if (!link().started)
            return;
        // A window without an entry gets a zeroed rectangle here, which unite() treats as empty.
        RECT& pending = link().pending.damage[id_of(window)];
        pending = unite(pending, rect);
    }
    wake_link();
}

void shell_link_done_button(HWND window, bool shown)
{
    {
        std::lock_guard lock(link().mutex);
        if (!link().started)
            return;
        link().pending.done[id_of(window)] = shown;
    }
    wake_link();
}

void shell_link_enable()
{
    g_enabled = true;
}

bool shell_link_active()
{
    return started();
}

} // namespace platform
