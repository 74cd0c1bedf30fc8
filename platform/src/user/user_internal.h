// The window manager's own records: classes, windows, thread queues, window table, transport.
#pragma once

#include "sync/waitable.h"
#include "win/user.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

struct WindowClass {
    std::u16string name;
    WNDCLASSW info {};
    std::u16string menu_name;
};

struct ThreadQueue;

struct Window {
    HWND hwnd = nullptr;
    std::shared_ptr<WindowClass> window_class;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    DWORD ex_style = 0;
    HWND parent = nullptr; // WS_CHILD windows
    HWND owner = nullptr; // top-level windows
    std::vector<HWND> children; // z-order, top first
    RECT rect {}; // screen coordinates
    std::u16string text;
    LONG_PTR user_data = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    std::map<int, LONG_PTR> extra;
    DWORD thread_id = 0;
    std::shared_ptr<ThreadQueue> queue;
    bool destroying = false;
    bool has_update = false;
    bool update_erase = false;
    RECT update {}; // client coordinates
    void* surface = nullptr;
    void (*surface_release)(void*) = nullptr;
    // Double-click detection.
    int64_t last_press_ns = 0;
    POINT last_press {};
};

// A message sent to another thread (of this or another process), waiting to run there.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    std::vector<unsigned char> payload; // WM_COPYDATA bytes from another process
    COPYDATASTRUCT copy_data {};
    // Completion: a local sender waits on its queue's wake word; a remote one gets a reply.
    std::shared_ptr<ThreadQueue> sender;
    std::atomic<bool> done { false };
    LRESULT result = 0;
    uint64_t remote_id = 0;
    int remote_connection = -1; // connection the reply goes back on
    bool remote = false;
    bool internal = false; // an activation request of the window manager itself
};

struct TimerEntry {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse_ms = 0;
    TIMERPROC procedure = nullptr;
    int64_t due_ns = 0;
};

// Internal messages a queue handles itself (never returned to the program).
constexpr UINT internal_activate = 0xC001F001;
constexpr UINT internal_deactivate = 0xC001F002;

// A posted message. Input from the presenter carries the key it moves (or -1) and that key's new
// state: GetKeyState takes it on when the program takes the message from its queue, so a
// program handling a key sees the keys held when it was pressed, not those held now.
struct PostedMessage : MSG {
    PostedMessage(
        const MSG& message, int key = -1, uint8_t state = 0, int second_key = -1, uint8_t second_state = 0)
        : MSG(message)
        , input_key(key)
        , input_state(state)
        , second_key(second_key)
        , second_state(second_state)
    {
    }
    int input_key = -1;
    uint8_t input_state = 0;
    int second_key = -1; // the right button, for a press made with it
    uint8_t second_state = 0;
};

// A thread's queue. The data is guarded by mutex; wake is signalled for every change a waiting
// owner must see (a post, a sent message, a reply to one of its sends, a new timer or update).
struct ThreadQueue {
    DWORD thread_id = 0;
    std::mutex mutex;
    std::deque<PostedMessage> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quit = false;
    int quit_code = 0;
    std::vector<TimerEntry> timers;
    WakeWord wake;
    bool closed = false;
    // Owner-thread state.
    HWND active = nullptr;
    HWND focus = nullptr;
    int send_depth = 0; // handling a message sent by another thread
    SentMessage* current_sent = nullptr;
    MSG last {};
    bool new_input = false; // something arrived since the last GetQueueStatus / wait

    void notify() { wake.signal(); }
};

constexpr size_t queue_capacity = 10000;

// The process's window manager state, guarded by wm_mutex(). Window procedures are never called
// with it held.
std::recursive_mutex& wm_mutex();
std::unordered_map<HWND, std::shared_ptr<Window>>& wm_windows();
std::shared_ptr<Window> find_window(HWND hwnd); // locks
// find_window, setting ERROR_INVALID_WINDOW_HANDLE when the window is not one of this process.
bool local_window(HWND hwnd, std::shared_ptr<Window>& window);
std::shared_ptr<ThreadQueue> queue_of_thread(DWORD thread_id, bool create);
std::shared_ptr<ThreadQueue> current_queue();
// Grows the window generation and calls the change listener; never with the lock held.
void bump_generation();
// Grows the window generation only (for changes made under the lock; the listener runs later).
void advance_generation();

// Look-ups that expect wm_mutex() held.
std::shared_ptr<Window> window_locked(HWND hwnd);
std::shared_ptr<WindowClass> find_class_locked(LPCWSTR name); // by name (any case) or atom
POINT client_origin_locked(const Window& window); // screen position of the client area
RECT screen_rect_locked(const Window& window);
HWND top_level_locked(HWND hwnd);
// The capture window of this process (any thread); null when none.
HWND capture_locked();
void set_capture_locked(HWND hwnd);

// SendMessageW with the parameters most messages leave at zero; never with the lock held.
inline LRESULT send(HWND hwnd, UINT message, WPARAM wparam = 0, LPARAM lparam = 0)
{
    return SendMessageW(hwnd, message, wparam, lparam);
}
// Copies text into a caller's buffer of max_count characters, always terminated; the count copied.
int copy_text(std::u16string_view text, LPWSTR buffer, int max_count);

// Runs every sent message waiting in the calling thread's queue.
void serve_sent_messages(ThreadQueue& queue);
// Completes a sent message with its result and wakes its sender.
void complete_sent(SentMessage& sent, LRESULT result);
// Posts into a thread's queue; false (ERROR_NOT_ENOUGH_QUOTA) when it is full. Input gives the
// key it moves and the key's new state (see PostedMessage).
bool post_to_queue(ThreadQueue& queue, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
    int input_key = -1, uint8_t input_state = 0, int second_key = -1, uint8_t second_state = 0);
// A posted input message was taken from its queue (or dropped with its window): the key state
// that GetKeyState reports takes on its key's state.
void input_taken(const PostedMessage& message);
// Delivers a message sent from another process to one of this process's windows.
void deliver_remote_send(std::shared_ptr<SentMessage> sent);
// Local activation of a window on its own thread (WM_ACTIVATE, focus).
void activate_locally(HWND hwnd, bool active);
// A window leaving the foreground hands it to the next visible top-level window that takes it.
void leave_foreground(HWND hwnd);

// Where keys and composed text go: the focus window of the foreground window's thread, else the
// foreground window; null when the foreground window is not one of this process.
HWND key_target(std::shared_ptr<Window>& foreground_window);

// Marks a window and its descendants wholly invalid, to be erased (after it is shown).
void invalidate_tree(HWND hwnd);
// DefWindowProcW's WM_ERASEBKGND and WM_PAINT, through the drawing service when it is there.
LRESULT default_erase(HWND hwnd, HDC dc);
void default_paint(HWND hwnd);

// Device-wide window table -------------------------------------------------------------------

struct TableWindow {
    uint32_t hwnd;
    int32_t pid;
    uint32_t tid;
    uint32_t parent;
    uint32_t owner;
    uint32_t style;
    uint32_t ex_style;
    uint32_t enabled_visible; // bit 0 visible, bit 1 enabled
    int64_t z;
    uint64_t start_time; // of the owning process, so a reused process id is not mistaken for it
    RECT rect;
    uint16_t class_length;
    uint16_t text_length;
    char16_t class_name[256];
    char16_t text[260];
};

HWND table_new_hwnd();
void table_add(const Window& window);
void table_update(const Window& window);
void table_remove(HWND hwnd);
bool table_find(HWND hwnd, TableWindow& out);
// Top-level windows of live processes, in z-order (top first).
std::vector<TableWindow> table_top_level();
// insert_after: HWND_TOP, HWND_BOTTOM, HWND_TOPMOST, HWND_NOTOPMOST or a window.
void table_place(HWND hwnd, HWND insert_after);
HWND table_foreground();
void table_set_foreground(HWND hwnd);
// The device's screen is turned from its profile's shape (portrait and landscape swapped).
bool table_screen_rotated();
void table_set_screen_rotated(bool rotated);
bool process_alive(int pid);
HWND to_hwnd(uint32_t value);
uint32_t from_hwnd(HWND hwnd);

// Clipboard ownership in the table.
bool table_clipboard_open(HWND owner);
bool table_clipboard_close();
bool table_clipboard_held_by_me();
uint32_t table_clipboard_sequence(bool bump);

// Transport to other processes -------------------------------------------------------------

// Sends to a window of another process and waits (serving the calling thread's sent messages);
// false when the process cannot be reached or went away (result 0).
bool remote_send(
    int pid, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, DWORD timeout_ms, LRESULT& result);
bool remote_post(int pid, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
bool remote_post_thread(int pid, DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam);
// Makes sure this process can be reached (its listening socket and I/O thread).
void transport_start();
// Sends the reply of a message that came from another process.
void remote_reply(SentMessage& sent, LRESULT result);

} // namespace platform
