// The device-wide window table and the transport of messages between processes of one device.
//
// Window table: one shared file in the device's private runtime folder ("windows.table", 0600),
// mapped by every process that uses windows. It holds a robust process-shared mutex (a process
// that dies holding it leaves it consistent for the next), the device-wide HWND counter (so
// handles are unique on the device), the z-order keys of the top-level windows, the foreground
// window, the clipboard's holder, and one slot per window: its handle, process (id and start
// time, so a reused id is not mistaken), thread, parent, owner, styles, rectangle, class name and
// title. Other processes read a window's class, title, visibility and rectangle from its slot;
// slots of processes that have gone are skipped and reclaimed.
//
// Transport: every process that has windows or sends to other processes listens on a Unix stream
// socket "wm-<pid>.sock" in the runtime folder and runs one I/O thread. Both ends check the
// peer's credentials (SO_PEERCRED: same user; for an outgoing connection also the expected
// process). Frames are a fixed header (kind, request id, window, message, wParam, lParam, thread,
// payload length) followed by the payload (WM_COPYDATA's dwData and bytes), checked on entry. A
// sent message becomes a SentMessage in the target window thread's queue, run inside that
// thread's message calls; its reply goes back on the same connection. The I/O thread only moves
// frames: it never runs a window procedure. The sender waits on its own queue, so it keeps
// running messages sent to it (two processes sending to each other never deadlock). When a
// connection breaks (the target process ended or was killed), every send waiting on it returns 0.
#include "core/device.h"
#include "core/private_socket.h"
#include "core/screen_profile.h"
#include "user/user_internal.h"
#include "win/kernel.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

constexpr uint32_t table_magic = 0x54575657; // "WVWT"
constexpr uint32_t table_version = 2;
constexpr int max_windows = 2048;

struct DeviceTable {
    uint32_t magic;
    uint32_t version;
    pthread_mutex_t lock;
    uint32_t next_hwnd;
    uint32_t foreground;
    int64_t z_top;
    int64_t z_bottom;
    int32_t clipboard_pid;
    uint32_t clipboard_tid;
    uint64_t clipboard_start;
    uint32_t clipboard_owner;
    uint32_t clipboard_sequence;
    uint32_t rotated; // the screen is turned from its profile's shape (read and written atomically)
    TableWindow windows[max_windows];
};

uint64_t read_start_time(int pid, char* state)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "re");
    if (!f)
        return 0;
    char buffer[1024];
    size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    const char* p = std::strrchr(buffer, ')');
    if (!p)
        return 0;
    p += 2;
    if (state)
        *state = *p;
    // Field 22 (start time) is the 20th after the state.
    for (int field = 0; field < 19 && p; ++field) {
        p = std::strchr(p, ' ');
        if (p)
            ++p;
    }
    return p ? std::strtoull(p, nullptr, 10) : 0;
}

uint64_t own_start_time()
{
    static uint64_t t = read_start_time(::getpid(), nullptr);
    return t;
}

bool process_matches(int pid, uint64_t start_time)
{
    if (pid == ::getpid())
        return start_time == own_start_time();
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    char state = 0;
    uint64_t t = read_start_time(pid, &state);
    return t != 0 && t == start_time && state != 'Z' && state != 'X';
}

DeviceTable* open_table()
{
    std::string path = runtime_path("windows.table");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;
    ::flock(fd, LOCK_EX);
    // The table is a sparse file: only the pages of slots in use take space. A table that is not
    // ours in form is emptied by cutting it to nothing first, so no page is written to clear it.
    struct stat st;
    uint32_t header[2] = {};
    bool valid = ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header) && header[0] == table_magic
        && header[1] == table_version;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid()
        || (!valid && st.st_size != 0 && ::ftruncate(fd, 0) != 0)
        || ((!valid || size_t(st.st_size) < sizeof(DeviceTable))
            && ::ftruncate(fd, sizeof(DeviceTable)) != 0)) {
        ::close(fd);
        return nullptr;
    }
    void* map = ::mmap(nullptr, sizeof(DeviceTable), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    auto* table = static_cast<DeviceTable*>(map);
    if (table->magic != table_magic || table->version != table_version) {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(&table->lock, &attributes);
        pthread_mutexattr_destroy(&attributes);
        table->next_hwnd = 0x10000;
        table->version = table_version;
        table->magic = table_magic;
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return table;
}

DeviceTable* table()
{
    static DeviceTable* t = open_table();
    return t;
}

class TableLock {
public:
    TableLock()
        : m_table(table())
    {
        if (!m_table)
            return;
        if (pthread_mutex_lock(&m_table->lock) == EOWNERDEAD)
            pthread_mutex_consistent(&m_table->lock);
    }
    ~TableLock()
    {
        if (m_table)
            pthread_mutex_unlock(&m_table->lock);
    }
    DeviceTable* operator->() const { return m_table; }
    explicit operator bool() const { return m_table != nullptr; }

private:
    DeviceTable* m_table;
};

TableWindow* slot_of(DeviceTable* t, uint32_t hwnd)
{
    if (!hwnd)
        return nullptr;
    for (auto& w : t->windows)
        if (w.hwnd == hwnd)
            return &w;
    return nullptr;
}

void fill_slot(TableWindow& slot, const Window& window)
{
    slot.parent = from_hwnd(window.parent);
    slot.owner = from_hwnd(window.owner);
    slot.style = window.style;
    slot.ex_style = window.ex_style;
    slot.enabled_visible = ((window.style & WS_VISIBLE) ? 1 : 0) | ((window.style & WS_DISABLED) ? 0 : 2);
    slot.rect = window.rect;
    const std::u16string& name = window.window_class->name;
    slot.class_length = uint16_t(std::min<size_t>(name.size(), 255));
    std::memcpy(slot.class_name, name.data(), slot.class_length * 2);
    slot.text_length = uint16_t(std::min<size_t>(window.text.size(), 259));
    std::memcpy(slot.text, window.text.data(), slot.text_length * 2);
}

bool slot_live(const TableWindow& slot)
{
    return slot.hwnd && process_matches(slot.pid, slot.start_time);
}

} // namespace

HWND to_hwnd(uint32_t value)
{
    return reinterpret_cast<HWND>(uintptr_t(value));
}

uint32_t from_hwnd(HWND hwnd)
{
    return uint32_t(reinterpret_cast<uintptr_t>(hwnd));
}

bool process_alive(int pid)
{
    if (pid == ::getpid())
        return true;
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    char state = 0;
    return read_start_time(pid, &state) != 0 && state != 'Z' && state != 'X';
}

HWND table_new_hwnd()
{
    TableLock t;
    if (!t)
        return nullptr;
    for (;;) {
        uint32_t value = t->next_hwnd;
        t->next_hwnd = value >= 0x7FFFFFF0 ? 0x10000 : value + 4;
        if (!slot_of(t.operator->(), value))
            return to_hwnd(value);
    }
}

void table_add(const Window& window)
{
    TableLock t;
    if (!t)
        return;
    TableWindow* free_slot = nullptr;
    for (auto& slot : t->windows)
        if (!slot.hwnd) {
            free_slot = &slot;
            break;
        }
    if (!free_slot)
        for (auto& slot : t->windows)
            if (!slot_live(slot)) {
                free_slot = &slot;
                break;
            }
    if (!free_slot)
        return;
    std::memset(free_slot, 0, sizeof *free_slot);
    free_slot->hwnd = from_hwnd(window.hwnd);
    free_slot->pid = ::getpid();
    free_slot->start_time = own_start_time();
    free_slot->tid = window.thread_id;
    free_slot->z = window.parent ? 0 : ++t->z_top;
    fill_slot(*free_slot, window);
}

void table_update(const Window& window)
{
    TableLock t;
    if (!t)
        return;
    if (TableWindow* slot = slot_of(t.operator->(), from_hwnd(window.hwnd)))
        fill_slot(*slot, window);
}

void table_remove(HWND hwnd)
{
    TableLock t;
    if (!t)
        return;
    if (TableWindow* slot = slot_of(t.operator->(), from_hwnd(hwnd)))
        std::memset(slot, 0, sizeof *slot);
    if (t->foreground == from_hwnd(hwnd))
        t->foreground = 0;
}

bool table_find(HWND hwnd, TableWindow& out)
{
    TableLock t;
    if (!t)
        return false;
    TableWindow* slot = slot_of(t.operator->(), from_hwnd(hwnd));
    if (!slot || !slot_live(*slot))
        return false;
    out = *slot;
    return true;
}

std::vector<TableWindow> table_top_level()
{
    std::vector<TableWindow> out;
    TableLock t;
    if (!t)
        return out;
    std::map<std::pair<int, uint64_t>, bool> alive; // one look per process
    for (auto& slot : t->windows) {
        if (!slot.hwnd || slot.parent)
            continue;
        auto key = std::make_pair(slot.pid, slot.start_time);
        auto known = alive.find(key);
        if (known == alive.end())
            known = alive.emplace(key, slot_live(slot)).first;
        if (!known->second) {
            std::memset(&slot, 0, sizeof slot);
            continue;
        }
        out.push_back(slot);
    }
    std::sort(out.begin(), out.end(), [](const TableWindow& a, const TableWindow& b) {
        bool at = (a.ex_style & WS_EX_TOPMOST) != 0, bt = (b.ex_style & WS_EX_TOPMOST) != 0;
        if (at != bt)
            return at;
        return a.z > b.z;
    });
    return out;
}

void table_place(HWND hwnd, HWND insert_after)
{
    TableLock t;
    if (!t)
        return;
    TableWindow* slot = slot_of(t.operator->(), from_hwnd(hwnd));
    if (!slot || slot->parent)
        return;
    if (insert_after == HWND_TOP || insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST) {
        slot->z = ++t->z_top;
        return;
    }
    if (insert_after == HWND_BOTTOM) {
        slot->z = --t->z_bottom;
        return;
    }
    TableWindow* after = slot_of(t.operator->(), from_hwnd(insert_after));
    if (!after || after == slot || after->parent)
        return;
    // Renumber: every top-level window keeps its order, this one goes right below `after`.
    std::vector<TableWindow*> order;
    for (auto& s : t->windows)
        if (s.hwnd && !s.parent && &s != slot)
            order.push_back(&s);
    std::sort(order.begin(), order.end(), [](TableWindow* a, TableWindow* b) { return a->z > b->z; });
    auto it = std::find(order.begin(), order.end(), after);
    order.insert(it + 1, slot);
    int64_t z = t->z_top + int64_t(order.size());
    for (TableWindow* s : order)
        s->z = z--;
    t->z_top += int64_t(order.size());
}

HWND table_foreground()
{
    TableLock t;
    if (!t)
        return nullptr;
    TableWindow* slot = slot_of(t.operator->(), t->foreground);
    if (!slot || !slot_live(*slot))
        return nullptr;
    return to_hwnd(t->foreground);
}

void table_set_foreground(HWND hwnd)
{
    TableLock t;
    if (t)
        t->foreground = from_hwnd(hwnd);
}

bool table_screen_rotated()
{
    DeviceTable* t = table();
    return t && __atomic_load_n(&t->rotated, __ATOMIC_ACQUIRE) != 0;
}

void table_set_screen_rotated(bool rotated)
{
    if (DeviceTable* t = table())
        __atomic_store_n(&t->rotated, rotated ? 1u : 0u, __ATOMIC_RELEASE);
}

namespace {
// The screen's shape follows the device's table from the first use of the profile on.
struct RotationSource {
    RotationSource() { set_screen_rotation_source(table_screen_rotated); }
} g_rotation_source;
} // namespace

bool table_clipboard_open(HWND owner)
{
    TableLock t;
    if (!t)
        return false;
    int pid = ::getpid();
    DWORD tid = current_thread_id();
    if (t->clipboard_pid && !(t->clipboard_pid == pid && t->clipboard_tid == tid)
        && process_matches(t->clipboard_pid, t->clipboard_start)
        && (t->clipboard_pid != pid || host_thread_alive(pid, int(t->clipboard_tid))))
        return false;
    t->clipboard_pid = pid;
    t->clipboard_tid = tid;
    t->clipboard_start = own_start_time();
    t->clipboard_owner = from_hwnd(owner);
    return true;
}

bool table_clipboard_close()
{
    TableLock t;
    if (!t || !(t->clipboard_pid == ::getpid() && t->clipboard_tid == current_thread_id()))
        return false;
    t->clipboard_pid = 0;
    t->clipboard_tid = 0;
    return true;
}

bool table_clipboard_held_by_me()
{
    TableLock t;
    return t && t->clipboard_pid == ::getpid() && t->clipboard_tid == current_thread_id();
}

uint32_t table_clipboard_sequence(bool bump)
{
    TableLock t;
    if (!t)
        return 0;
    if (bump)
        ++t->clipboard_sequence;
    return t->clipboard_sequence;
}

// Transport ------------------------------------------------------------------------------------

namespace {

enum FrameKind : uint32_t {
    frame_send = 1,
    frame_post = 2,
    frame_post_thread = 3,
    frame_reply = 4,
};

constexpr uint32_t frame_magic = 0x4D465657; // "WVFM"
constexpr uint32_t max_payload = 4u << 20;

// Messages whose lParam is a text that travels with them (WM_SETTINGCHANGE's is optional).
bool carries_text(UINT message)
{
    return message == WM_SETTEXT || message == WM_SETTINGCHANGE;
}

// Messages whose parameters point into the sender's memory and are not carried across: another
// process answers them with 0 without running them.
bool carries_pointer(UINT message, LPARAM lparam)
{
    switch (message) {
    case WM_CREATE:
    case WM_NCCREATE:
    case WM_GETTEXT:
    case WM_NOTIFY:
    case WM_GETMINMAXINFO:
    case WM_WINDOWPOSCHANGED:
    case WM_STYLECHANGED:
    case WM_HELP:
    case 0x002B: // WM_DRAWITEM
    case 0x002C: // WM_MEASUREITEM
    case 0x002D: // WM_DELETEITEM
    case 0x0039: // WM_COMPAREITEM
        return lparam != 0;
    default:
        return false;
    }
}

struct FrameHeader {
    uint32_t magic;
    uint32_t kind;
    uint64_t id;
    uint32_t hwnd;
    uint32_t message;
    uint64_t wparam;
    int64_t lparam;
    uint32_t thread;
    uint32_t payload;
};

struct Connection {
    int id = 0;
    int fd = -1;
    int peer_pid = 0;
    bool outgoing = false;
    std::mutex write_mutex;
    std::vector<unsigned char> input;
};

struct PendingSend {
    std::atomic<bool> done { false };
    LRESULT result = 0;
    int connection = 0;
    std::shared_ptr<ThreadQueue> sender;
};

struct Transport {
    std::mutex mutex;
    std::map<int, std::shared_ptr<Connection>> connections; // by id
    std::map<int, int> outgoing_by_pid; // pid -> connection id
    std::map<uint64_t, std::shared_ptr<PendingSend>> pending;
    int next_connection = 1;
    uint64_t next_request = 1;
    int listen_fd = -1;
    int wake_fd = -1;
    bool started = false;
};

Transport& transport()
{
    static auto* t = new Transport;
    return *t;
}

std::string socket_path(int pid)
{
    return runtime_path("wm-" + std::to_string(pid) + ".sock");
}

bool peer_allowed(int fd, int expected_pid)
{
    ucred cred {};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return false;
    if (cred.uid != ::getuid())
        return false;
    return expected_pid == 0 || cred.pid == expected_pid;
}

bool write_all(Connection& c, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::send(c.fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool send_frame(Connection& c, const FrameHeader& header, const void* payload)
{
    std::lock_guard lock(c.write_mutex);
    return write_all(c, &header, sizeof header) && (!header.payload || write_all(c, payload, header.payload));
}

void wake_io()
{
    uint64_t one = 1;
    ssize_t r = ::write(transport().wake_fd, &one, sizeof one);
    (void)r;
}

// Ends the connection: waiting sends on it return 0.
void drop_connection(int id)
{
    Transport& t = transport();
    std::vector<std::shared_ptr<PendingSend>> failed;
    std::shared_ptr<Connection> c;
    {
        std::lock_guard lock(t.mutex);
        auto it = t.connections.find(id);
        if (it == t.connections.end())
            return;
        c = it->second;
        t.connections.erase(it);
        if (c->outgoing) {
            auto o = t.outgoing_by_pid.find(c->peer_pid);
            if (o != t.outgoing_by_pid.end() && o->second == id)
                t.outgoing_by_pid.erase(o);
        }
        for (auto p = t.pending.begin(); p != t.pending.end();) {
            if (p->second->connection == id) {
                failed.push_back(p->second);
                p = t.pending.erase(p);
            } else {
                ++p;
            }
        }
    }
    ::shutdown(c->fd, SHUT_RDWR);
    {
        std::lock_guard lock(c->write_mutex);
        ::close(c->fd);
        c->fd = -1;
    }
    for (auto& p : failed) {
        p->result = 0;
        p->done.store(true);
        p->sender->notify();
    }
}

void reply_now(Connection& c, uint64_t id, LRESULT result)
{
    FrameHeader r {};
    r.magic = frame_magic;
    r.kind = frame_reply;
    r.id = id;
    r.lparam = result;
    send_frame(c, r, nullptr);
}

void handle_frame(Connection& c, const FrameHeader& h, const unsigned char* payload)
{
    switch (h.kind) {
    case frame_reply: {
        std::shared_ptr<PendingSend> p;
        {
            std::lock_guard lock(transport().mutex);
            auto it = transport().pending.find(h.id);
            if (it == transport().pending.end() || it->second->connection != c.id)
                return;
            p = it->second;
            transport().pending.erase(it);
        }
        p->result = LRESULT(h.lparam);
        p->done.store(true);
        p->sender->notify();
        return;
    }
    case frame_send: {
        if (carries_pointer(h.message, LPARAM(h.lparam))) {
            reply_now(c, h.id, 0); // its pointer would mean nothing here
            return;
        }
        auto sent = std::make_shared<SentMessage>();
        sent->hwnd = to_hwnd(h.hwnd);
        sent->message = h.message;
        sent->wparam = WPARAM(h.wparam);
        sent->lparam = LPARAM(h.lparam);
        sent->remote = true;
        sent->remote_id = h.id;
        sent->remote_connection = c.id;
        sent->payload.assign(payload, payload + h.payload);
        if (h.message == WM_COPYDATA && h.payload < 8)
            sent->payload.resize(8, 0);
        if (carries_text(h.message)) {
            // The text arrives as its UTF-16 units; the procedure gets a terminated copy.
            if (h.payload % 2 != 0) {
                reply_now(c, h.id, 0);
                return;
            }
            sent->payload.push_back(0);
            sent->payload.push_back(0);
            sent->lparam = h.lparam ? reinterpret_cast<LPARAM>(sent->payload.data()) : 0;
        }
        deliver_remote_send(sent);
        return;
    }
    case frame_post: {
        if (carries_pointer(h.message, LPARAM(h.lparam)) || h.message == WM_COPYDATA
            || (carries_text(h.message) && h.lparam))
            return; // a posted pointer of another process is dropped
        auto window = find_window(to_hwnd(h.hwnd));
        if (window)
            post_to_queue(*window->queue, window->hwnd, h.message, WPARAM(h.wparam), LPARAM(h.lparam));
        return;
    }
    case frame_post_thread: {
        if (carries_pointer(h.message, LPARAM(h.lparam)) || h.message == WM_COPYDATA
            || (carries_text(h.message) && h.lparam))
            return;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%u", h.thread);
        if (::access(path, F_OK) == 0)
            post_to_queue(
                *queue_of_thread(h.thread, true), nullptr, h.message, WPARAM(h.wparam), LPARAM(h.lparam));
        return;
    }
    default:
        return;
    }
}

// Reads what arrived on a connection; false when it must be dropped. Frames that arrived before
// the peer closed are handled first: a process may post and end at once.
bool read_connection(Connection& c)
{
    unsigned char buffer[65536];
    bool open = true;
    for (;;) {
        ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) {
            open = false;
            break;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                open = false;
            break;
        }
        c.input.insert(c.input.end(), buffer, buffer + n);
    }
    size_t at = 0;
    while (c.input.size() - at >= sizeof(FrameHeader)) {
        FrameHeader h;
        std::memcpy(&h, c.input.data() + at, sizeof h);
        if (h.magic != frame_magic || h.kind < frame_send || h.kind > frame_reply || h.payload > max_payload
            || (h.kind != frame_send && h.payload != 0))
            return false; // not one of ours: drop the peer
        if (c.input.size() - at < sizeof h + h.payload)
            break;
        handle_frame(c, h, c.input.data() + at + sizeof h);
        at += sizeof h + h.payload;
    }
    c.input.erase(c.input.begin(), c.input.begin() + long(at));
    return open;
}

int add_connection(int fd, int peer_pid, bool outgoing)
{
    Transport& t = transport();
    auto c = std::make_shared<Connection>();
    c->fd = fd;
    c->peer_pid = peer_pid;
    c->outgoing = outgoing;
    std::lock_guard lock(t.mutex);
    c->id = t.next_connection++;
    t.connections[c->id] = c;
    if (outgoing)
        t.outgoing_by_pid[peer_pid] = c->id;
    return c->id;
}

void io_loop()
{
    Transport& t = transport();
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<std::shared_ptr<Connection>> list;
        fds.push_back(pollfd { t.listen_fd, POLLIN, 0 });
        fds.push_back(pollfd { t.wake_fd, POLLIN, 0 });
        {
            std::lock_guard lock(t.mutex);
            for (auto& [id, c] : t.connections) {
                fds.push_back(pollfd { c->fd, POLLIN, 0 });
                list.push_back(c);
            }
        }
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            uint64_t value;
            ssize_t r = ::read(t.wake_fd, &value, sizeof value);
            (void)r;
        }
        if (fds[0].revents & POLLIN) {
            int fd = ::accept4(t.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                ucred cred {};
                socklen_t length = sizeof cred;
                if (peer_allowed(fd, 0) && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0)
                    add_connection(fd, cred.pid, false);
                else
                    ::close(fd);
            }
        }
        for (size_t i = 0; i < list.size(); ++i) {
            if (!fds[i + 2].revents)
                continue;
            if (!read_connection(*list[i]))
                drop_connection(list[i]->id);
        }
    }
}

// The connection to another process, made when first needed; 0 when it cannot be reached.
int connection_to(int pid)
{
    transport_start();
    Transport& t = transport();
    {
        std::lock_guard lock(t.mutex);
        auto it = t.outgoing_by_pid.find(pid);
        if (it != t.outgoing_by_pid.end())
            return it->second;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::string path = socket_path(pid);
    if (path.size() >= sizeof address.sun_path) {
        ::close(fd);
        return 0;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !peer_allowed(fd, pid)) {
        ::close(fd);
        return 0;
    }
    int id = add_connection(fd, pid, true);
    wake_io();
    return id;
}

std::shared_ptr<Connection> connection_by_id(int id)
{
    std::lock_guard lock(transport().mutex);
    auto it = transport().connections.find(id);
    return it == transport().connections.end() ? nullptr : it->second;
}

bool post_frame(int pid, FrameHeader h)
{
    int id = connection_to(pid);
    auto c = connection_by_id(id);
    if (!c)
        return false;
    h.magic = frame_magic;
    if (!send_frame(*c, h, nullptr)) {
        drop_connection(id);
        return false;
    }
    return true;
}

} // namespace

void transport_start()
{
    Transport& t = transport();
    std::lock_guard lock(t.mutex);
    if (t.started)
        return;
    t.started = true;
    t.wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::string path = socket_path(::getpid());
    if (fd >= 0 && path.size() < sizeof address.sun_path) {
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // Replaces a socket left by an earlier process with this id.
        if (!listen_private_socket(fd, path, 64)) {
            ::close(fd);
            fd = -1;
        }
    } else if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    t.listen_fd = fd;
    if (fd >= 0) {
        // Removed at a normal exit (a later process with this id replaces a left-over one).
        static char bound_path[sizeof address.sun_path];
        std::memcpy(bound_path, address.sun_path, sizeof bound_path);
        std::atexit([] { ::unlink(bound_path); });
    }
    std::thread(io_loop).detach();
}

bool remote_send(
    int pid, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, DWORD timeout_ms, LRESULT& result)
{
    result = 0;
    if (!process_alive(pid))
        return false;
    int id = connection_to(pid);
    auto c = connection_by_id(id);
    if (!c)
        return false;
    std::vector<unsigned char> payload;
    if (message == WM_COPYDATA && lparam) {
        auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (data->cbData > max_payload - 8 || (data->cbData && !data->lpData)) {
            set_error(ERROR_INVALID_PARAMETER);
            return false;
        }
        uint64_t d = data->dwData;
        payload.resize(8 + data->cbData);
        std::memcpy(payload.data(), &d, 8);
        if (data->cbData)
            std::memcpy(payload.data() + 8, data->lpData, data->cbData);
    } else if (carries_text(message) && lparam) {
        const WCHAR* text = reinterpret_cast<const WCHAR*>(lparam);
        size_t length = 0;
        while (text[length] && length < max_payload / 2 - 1)
            ++length;
        payload.resize(length * 2);
        std::memcpy(payload.data(), text, length * 2);
    }
    auto me = current_queue();
    auto pending = std::make_shared<PendingSend>();
    pending->connection = id;
    pending->sender = me;
    uint64_t request;
    {
        std::lock_guard lock(transport().mutex);
        request = transport().next_request++;
        transport().pending[request] = pending;
    }
    FrameHeader h {};
    h.magic = frame_magic;
    h.kind = frame_send;
    h.id = request;
    h.hwnd = from_hwnd(hwnd);
    h.message = message;
    h.wparam = wparam;
    h.lparam = message == WM_COPYDATA ? 0 : (carries_text(message) && lparam ? 1 : lparam);
    h.thread = current_thread_id();
    h.payload = uint32_t(payload.size());
    if (!send_frame(*c, h, payload.data())) {
        drop_connection(id);
        return false;
    }
    int64_t deadline = timeout_ms == INFINITE ? 0 : monotonic_ns() + int64_t(timeout_ms) * 1000000;
    me->wake.waiters.fetch_add(1);
    bool timed_out = false;
    for (;;) {
        uint32_t seen = me->wake.word.load();
        serve_sent_messages(*me);
        if (pending->done.load())
            break;
        if (deadline && monotonic_ns() >= deadline) {
            timed_out = true;
            break;
        }
        WakeWord* words[] = { &me->wake };
        // Also look now and then whether the target process is still there.
        int64_t until = monotonic_ns() + 200000000;
        wait_on_words(words, &seen, 1, deadline && deadline < until ? deadline : until);
        if (!pending->done.load() && !process_alive(pid)) {
            drop_connection(id);
        }
    }
    me->wake.waiters.fetch_sub(1);
    if (timed_out) {
        std::lock_guard lock(transport().mutex);
        transport().pending.erase(request);
        set_error(ERROR_TIMEOUT);
        return false;
    }
    result = pending->result;
    return true;
}

bool remote_post(int pid, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    FrameHeader h {};
    h.kind = frame_post;
    h.hwnd = from_hwnd(hwnd);
    h.message = message;
    h.wparam = wparam;
    h.lparam = lparam;
    return post_frame(pid, h);
}

bool remote_post_thread(int pid, DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam)
{
    FrameHeader h {};
    h.kind = frame_post_thread;
    h.thread = thread_id;
    h.message = message;
    h.wparam = wparam;
    h.lparam = lparam;
    return post_frame(pid, h);
}

void remote_reply(SentMessage& sent, LRESULT result)
{
    auto c = connection_by_id(sent.remote_connection);
    if (!c)
        return;
    FrameHeader h {};
    h.magic = frame_magic;
    h.kind = frame_reply;
    h.id = sent.remote_id;
    h.lparam = result;
    if (!send_frame(*c, h, nullptr))
        drop_connection(c->id);
}

} // namespace platform
