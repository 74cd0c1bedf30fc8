// Thread message queues: posts, sends between threads, filtered retrieval, WM_PAINT and WM_TIMER.
#include "user/user_internal.h"
#include "user/window_manager.h"
#include "win/kernel.h"
#include "win/sync.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#ifndef ERROR_INVALID_THREAD_ID_VALUE
#define ERROR_INVALID_THREAD_ID_VALUE 1444L
#endif

namespace platform {

namespace {

// Guards the map of queues only; the contents of a queue are under that queue's own mutex.
std::mutex g_queues_mutex;
std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>& queues()
{
    // Allocated once and not destroyed, so a thread that ends late in the process can still take
    // its queue out of the map.
    static auto* q = new std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>;
    return *q;
}

void close_queue(const std::shared_ptr<ThreadQueue>& queue);

// The calling thread's hold on its queue; at thread exit the queue closes.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder()
    {
        if (queue)
            close_queue(queue);
    }
};
thread_local QueueHolder t_queue;

std::atomic<UINT_PTR> g_next_thread_timer { 0x7FFF0000 };

// The kernel lists the threads of the calling process under /proc/self/task, so the entry exists
// only for a thread of this process.
bool thread_in_this_process(DWORD thread_id)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%u", thread_id);
    return ::access(path, F_OK) == 0;
}

} // namespace

// With create set, a queue can be made for a thread that has not used one yet. That thread's first
// current_queue finds the same object in the map, with whatever was posted to it before.
std::shared_ptr<ThreadQueue> queue_of_thread(DWORD thread_id, bool create)
{
    std::lock_guard lock(g_queues_mutex);
    auto it = queues().find(thread_id);
    if (it != queues().end())
        return it->second;
    if (!create)
        return nullptr;
    auto queue = std::make_shared<ThreadQueue>();
    queue->thread_id = thread_id;
    queues()[thread_id] = queue;
    return queue;
}

// The first call on a thread stores the queue in t_queue. Later calls need neither the map nor its
// lock, and the holder's destructor closes the queue when the thread ends.
std::shared_ptr<ThreadQueue> current_queue()
{
    if (!t_queue.queue)
        t_queue.queue = queue_of_thread(current_thread_id(), true);
    return t_queue.queue;
}

void attach_thread_queue()
{
    current_queue();
}

namespace {

// Runs on the ending thread, from QueueHolder's destructor. The windows go first, then the queue
// is closed and its waiting senders are answered, and last it leaves the map.
void close_queue(const std::shared_ptr<ThreadQueue>& queue)
{
    // Windows of the ending thread go away without messages.
    std::vector<std::shared_ptr<Window>> gone;
    {
        std::lock_guard lock(wm_mutex());
        for (auto& [hwnd, window] : wm_windows())
            if (window->thread_id == queue->thread_id)
                gone.push_back(window);
        // Erased in a second loop, because erasing while iterating over the same map would
        // invalidate the iterator in use.
        for (auto& window : gone) {
            wm_windows().erase(window->hwnd);
            table_remove(window->hwnd);
        }
    }
    for (auto& window : gone)
        if (window->surface_release && window->surface)
            window->surface_release(window->surface);
    if (!gone.empty())
        bump_generation();
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
        // The closed flag and the emptying share one lock with the check in send_to_thread. A sent
        // message is therefore either in pending and answered below, or refused by its sender;
        // none is left waiting in a dead queue.
        std::lock_guard lock(queue->mutex);
        queue->closed = true;
        pending.swap(queue->sent);
        queue->posted.clear();
        queue->timers.clear();
    }
    // Senders blocked in send_to_thread wake with result 0. This happens outside the queue's lock,
    // since completing a message notifies another queue or replies to another process.
    for (auto& sent : pending)
        complete_sent(*sent, 0);
    std::lock_guard lock(g_queues_mutex);
    // The entry is erased only while it still names this queue, so a newer queue under the same
    // thread id would stay.
    auto it = queues().find(queue->thread_id);
    if (it != queues().end() && it->second == queue)
        queues().erase(it);
}

// The windows a message filter takes: a window and its descendants (taken before the queue's lock,
// since the window tree's lock comes first).
struct WindowFilter {
    HWND filter = nullptr;
    std::vector<HWND> family;

    explicit WindowFilter(HWND hwnd)
        : filter(hwnd)
    {
        if (!hwnd || hwnd == reinterpret_cast<HWND>(LONG_PTR(-1)))
            return;
        std::lock_guard lock(wm_mutex());
        family.push_back(hwnd);
        // The list grows while it is walked, which collects children, then grandchildren, and so
        // on. It goes by index because an insert may move the elements. A window no longer in the
        // table adds no children.
        for (size_t i = 0; i < family.size(); ++i) {
            auto it = wm_windows().find(family[i]);
            if (it != wm_windows().end())
                family.insert(family.end(), it->second->children.begin(), it->second->children.end());
        }
    }
    // A null filter takes everything and -1 takes only messages without a window. Otherwise the
    // window must be in the family collected at construction, so children created later are not
    // included.
    bool matches(HWND hwnd) const
    {
        if (!filter)
            return true;
        if (filter == reinterpret_cast<HWND>(LONG_PTR(-1)))
            return hwnd == nullptr;
        return std::find(family.begin(), family.end(), hwnd) != family.end();
    }
};

// Builds a filter for a single check, which takes the window tree's lock; window_to_paint calls it
// after releasing that lock.
bool matches_window(HWND filter, HWND hwnd)
{
    return WindowFilter(filter).matches(hwnd);
}

// Both bounds zero mean no filter. Otherwise both ends are included, so first and last both
// WM_PAINT take just WM_PAINT.
bool matches_range(UINT message, UINT first, UINT last)
{
    if (first == 0 && last == 0)
        return true;
    return message >= first && message <= last;
}

// The earliest due time of the queue's timers, whether past or future, or 0 when it has none;
// sleep_on_queue reads 0 as no limit.
int64_t next_timer_due(ThreadQueue& queue)
{
    std::lock_guard lock(queue.mutex);
    int64_t due = 0;
    for (auto& timer : queue.timers)
        if (!due || timer.due_ns < due)
            due = timer.due_ns;
    return due;
}

// A window of the thread that needs painting.
HWND window_to_paint(DWORD thread_id, HWND filter)
{
    std::vector<HWND> candidates;
    {
        std::lock_guard lock(wm_mutex());
        for (auto& [hwnd, window] : wm_windows())
            if (window->thread_id == thread_id && window->has_update && !window->destroying)
                candidates.push_back(hwnd);
    }
    // The candidates were copied so that the shown state and the filter can be checked without the
    // window tree's lock.
    for (HWND hwnd : candidates)
        if (window_shown(hwnd) && matches_window(filter, hwnd))
            return hwnd;
    return nullptr;
}

// The time is that of the call: the moment of posting for a posted message, the moment of
// retrieval for a generated WM_PAINT, WM_TIMER or WM_QUIT.
void fill_message(MSG* msg, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    msg->hwnd = hwnd;
    msg->message = message;
    msg->wParam = wparam;
    msg->lParam = lparam;
    msg->time = GetTickCount();
    msg->pt = POINT { 0, 0 };
}

// One step of GetMessageW / PeekMessageW: true with the message when one was found.
bool fetch_message(ThreadQueue& queue, MSG* msg, HWND filter, UINT first, UINT last, bool remove)
{
    // Messages sent by other threads run before anything is retrieved and are not returned to the
    // caller. After them come posted messages, then quit, paint and timers.
    serve_sent_messages(queue);
    WindowFilter windows(filter);
    for (;;) {
        MSG found {};
        bool have = false;
        bool internal = false;
        {
            std::lock_guard lock(queue.mutex);
            // The first match in posting order wins. An internal activation met on the way is
            // taken out whatever the filter, and even when the caller only peeks.
            for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
                if (it->message == internal_activate || it->message == internal_deactivate) {
                    found = *it;
                    queue.posted.erase(it);
                    have = internal = true;
                    break;
                }
                if (matches_range(it->message, first, last) && windows.matches(it->hwnd)) {
                    found = *it;
                    // The key state read by GetKeyState moves only when the input message is
                    // really removed. A peek that leaves it in the queue must not change the
                    // state.
                    if (remove) {
                        input_taken(*it);
                        queue.posted.erase(it);
                    }
                    have = true;
                    break;
                }
            }
        }
        // Activation is handled with the queue unlocked, and the search then starts again from the
        // front, because the queue may have changed meanwhile.
        if (internal) {
            activate_locally(found.hwnd, found.message == internal_activate);
            continue;
        }
        if (have) {
            *msg = found;
            // Kept for GetMessagePos and GetMessageTime; the generated messages below do not touch
            // it.
            queue.last = found;
            return true;
        }
        break;
    }
    {
        std::lock_guard lock(queue.mutex);
        // The quit flag is looked at only once no posted message matches, so messages posted
        // before PostQuitMessage still arrive first. The message range does not hold it back, and
        // a peek without removal leaves it set.
        if (queue.quit) {
            fill_message(msg, nullptr, WM_QUIT, WPARAM(queue.quit_code), 0);
            if (remove)
                queue.quit = false;
            return true;
        }
    }
    if (matches_range(WM_PAINT, first, last)) {
        // Nothing is removed here, even for GetMessageW. WM_PAINT comes again at each retrieval
        // until the window's has_update is cleared.
        if (HWND hwnd = window_to_paint(queue.thread_id, filter)) {
            fill_message(msg, hwnd, WM_PAINT, 0, 0);
            return true;
        }
    }
    if (matches_range(WM_TIMER, first, last)) {
        std::lock_guard lock(queue.mutex);
        int64_t now = monotonic_ns();
        // Among the timers that are due, the one overdue longest goes first, so a fast timer
        // cannot starve a slower one.
        TimerEntry* best = nullptr;
        for (auto& timer : queue.timers)
            if (timer.due_ns <= now && windows.matches(timer.hwnd)
                && (timer.hwnd || !filter || filter == reinterpret_cast<HWND>(LONG_PTR(-1))))
                if (!best || timer.due_ns < best->due_ns)
                    best = &timer;
        if (best) {
            fill_message(msg, best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->procedure));
            // The next tick counts from now and not from the missed due time, so late ticks merge.
            // A 100 ms timer due at 1000 ms but taken at 1350 ms gives one message and is next due
            // at 1450 ms.
            if (remove)
                best->due_ns = now + int64_t(best->elapse_ms) * 1000000;
            return true;
        }
    }
    return false;
}

// Posted messages are not told apart by kind: any one of them satisfies QS_POSTMESSAGE, QS_INPUT
// or QS_HOTKEY, whether or not an earlier peek has seen it.
bool queue_has_input(ThreadQueue& queue, DWORD mask)
{
    {
        std::lock_guard lock(queue.mutex);
        if ((mask & (QS_POSTMESSAGE | QS_INPUT | QS_HOTKEY)) && !queue.posted.empty())
            return true;
        if (queue.quit && (mask & QS_POSTMESSAGE))
            return true;
        if ((mask & QS_SENDMESSAGE) && !queue.sent.empty())
            return true;
        if (mask & QS_TIMER) {
            int64_t now = monotonic_ns();
            for (auto& timer : queue.timers)
                if (timer.due_ns <= now)
                    return true;
        }
    }
    // Checked after the queue's lock is released, because window_to_paint takes the window tree's
    // lock, which has to come first.
    return (mask & QS_PAINT) && window_to_paint(queue.thread_id, nullptr);
}

// Sleeps until the queue's word moves from what was seen, or the next timer is due.
void sleep_on_queue(ThreadQueue& queue, uint32_t seen, int64_t deadline)
{
    // Timers post nothing when they fall due, so the sleep itself must end at the earliest one for
    // fetch_message to find it. A deadline of 0 means no limit of the caller's own.
    int64_t due = next_timer_due(queue);
    if (due && (!deadline || due < deadline))
        deadline = due;
    WakeWord* words[] = { &queue.wake };
    wait_on_words(words, &seen, 1, deadline);
}

// Queues the message for the window's thread and blocks until it is answered. The shared pointer
// keeps the message alive for both threads, even when the sender gives up while the receiver is
// still working on it.
LRESULT send_to_thread(const std::shared_ptr<Window>& window, UINT message, WPARAM wparam, LPARAM lparam,
    DWORD timeout_ms, bool& completed)
{
    auto me = current_queue();
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = window->hwnd;
    sent->message = message;
    sent->wparam = wparam;
    sent->lparam = lparam;
    sent->sender = me;
    {
        std::lock_guard lock(window->queue->mutex);
        if (window->queue->closed) {
            completed = false;
            return 0;
        }
        window->queue->sent.push_back(sent);
    }
    window->queue->notify();
    int64_t deadline = timeout_ms == INFINITE ? 0 : monotonic_ns() + int64_t(timeout_ms) * 1000000;
    me->wake.waiters.fetch_add(1);
    for (;;) {
        // The wake word is read before the checks. A notify that comes between a check and the
        // sleep changes the word, so wait_on_words returns instead of missing it.
        uint32_t seen = me->wake.word.load();
        // While waiting, this thread goes on answering messages sent to it. Without that, two
        // threads sending to each other would block for good.
        serve_sent_messages(*me);
        if (sent->done.load())
            break;
        if (deadline && monotonic_ns() >= deadline) {
            me->wake.waiters.fetch_sub(1);
            // Withdraw it when it has not started yet.
            std::lock_guard lock(window->queue->mutex);
            auto& list = window->queue->sent;
            // A message already being handled has left the list, so the removal finds nothing and
            // the handling runs on. Its result is then no longer read by this call.
            list.erase(std::remove(list.begin(), list.end(), sent), list.end());
            completed = false;
            set_error(ERROR_TIMEOUT);
            return 0;
        }
        WakeWord* words[] = { &me->wake };
        wait_on_words(words, &seen, 1, deadline);
    }
    me->wake.waiters.fetch_sub(1);
    completed = true;
    return sent->result;
}

// The procedure's address is copied under the lock and called without it, so the procedure is free
// to use the window functions. A window that is gone answers 0.
LRESULT call_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    WNDPROC procedure = nullptr;
    {
        std::lock_guard lock(wm_mutex());
        auto it = wm_windows().find(hwnd);
        if (it != wm_windows().end())
            procedure = it->second->procedure;
    }
    return procedure ? procedure(hwnd, message, wparam, lparam) : 0;
}

LRESULT send_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, DWORD timeout_ms, bool& completed)
{
    completed = false;
    if (hwnd == HWND_BROADCAST) {
        // Each top-level window is sent to in turn with the full timeout of its own. Individual
        // results and failures are dropped, and the broadcast counts as completed.
        for (auto& entry : table_top_level()) {
            bool done;
            send_message(to_hwnd(entry.hwnd), message, wparam, lparam, timeout_ms, done);
        }
        completed = true;
        return TRUE;
    }
    auto window = find_window(hwnd);
    if (window) {
        // On the window's own thread the send is a direct call: it passes the queue by and the
        // timeout does not apply.
        if (window->thread_id == current_thread_id()) {
            completed = true;
            return call_procedure(hwnd, message, wparam, lparam);
        }
        return send_to_thread(window, message, wparam, lparam, timeout_ms, completed);
    }
    TableWindow entry;
    if (table_find(hwnd, entry) && entry.pid != ::getpid()) {
        // Text queries of another process's window are answered from the window table.
        if (message == WM_GETTEXTLENGTH) {
            completed = true;
            return entry.text_length;
        }
        if (message == WM_GETTEXT) {
            completed = true;
            auto* buffer = reinterpret_cast<LPWSTR>(lparam);
            // The size in wParam counts the terminator. With wParam 4 and a text of 10 units, n is
            // 3 and three units plus the zero are written; with wParam 0, n is -1 and nothing is.
            int n = std::min<int>(entry.text_length, int(wparam) - 1);
            if (!buffer || n < 0)
                return 0;
            std::memcpy(buffer, entry.text, size_t(n) * 2);
            buffer[n] = 0;
            return n;
        }
        LRESULT result = 0;
        completed = remote_send(entry.pid, hwnd, message, wparam, lparam, timeout_ms, result);
        return result;
    }
    set_error(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

} // namespace

void serve_sent_messages(ThreadQueue& queue)
{
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.sent.empty())
                return;
            sent = queue.sent.front();
            // Taken off the list before it runs, since the procedure may itself wait in a send,
            // which serves this queue again and must not find the same message.
            queue.sent.pop_front();
        }
        if (sent->internal) {
            activate_locally(sent->hwnd, sent->message == internal_activate);
            complete_sent(*sent, 0);
            continue;
        }
        auto window = find_window(sent->hwnd);
        LRESULT result = 0;
        if (window && window->thread_id == queue.thread_id && !window->destroying) {
            // Served messages can nest, so the outer one is put back afterwards. ReplyMessage
            // thereby answers the innermost message being handled.
            SentMessage* previous = queue.current_sent;
            queue.current_sent = sent.get();
            ++queue.send_depth;
            result = call_procedure(sent->hwnd, sent->message, sent->wparam, sent->lparam);
            --queue.send_depth;
            queue.current_sent = previous;
        }
        // Also reached when the window is gone, being destroyed or of another thread; the sender
        // then gets 0 rather than waiting on.
        complete_sent(*sent, result);
    }
}

// Only the first completion counts. When the procedure has already answered through ReplyMessage,
// its return value is ignored here.
void complete_sent(SentMessage& sent, LRESULT result)
{
    if (sent.done.load())
        return;
    if (sent.remote) {
        sent.done.store(true);
        remote_reply(sent, result);
        return;
    }
    // The result is written before done is set, because the sender reads it as soon as it sees
    // done.
    sent.result = result;
    sent.done.store(true);
    if (sent.sender)
        sent.sender->notify();
}

// Appends a message for any thread's queue and wakes that thread. The key states travel with the
// message and reach GetKeyState's table when fetch_message removes it.
bool post_to_queue(ThreadQueue& queue, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, int input_key,
    uint8_t input_state, int second_key, uint8_t second_state)
{
    {
        std::lock_guard lock(queue.mutex);
        if (queue.closed) {
            set_error(ERROR_INVALID_PARAMETER);
            return false;
        }
        if (queue.posted.size() >= queue_capacity) {
            set_error(ERROR_NOT_ENOUGH_QUOTA);
            return false;
        }
        MSG msg;
        fill_message(&msg, hwnd, message, wparam, lparam);
        queue.posted.push_back(PostedMessage(msg, input_key, input_state, second_key, second_state));
    }
    queue.notify();
    return true;
}

// Puts a send from another process into the window's queue, where serve_sent_messages handles it
// like a local one. A missing window or a closed queue is answered with 0 at once, so the remote
// sender is not left waiting.
void deliver_remote_send(std::shared_ptr<SentMessage> sent)
{
    auto window = find_window(sent->hwnd);
    if (!window) {
        complete_sent(*sent, 0);
        return;
    }
    if (sent->message == WM_COPYDATA) {
        // The payload holds dwData (8 bytes) and then the data.
        uint64_t data = 0;
        if (sent->payload.size() >= 8)
            std::memcpy(&data, sent->payload.data(), 8);
        sent->copy_data.dwData = ULONG_PTR(data);
        // A payload of 20 bytes gives cbData 12 with lpData at offset 8. One of 8 bytes or fewer
        // has no data and a null pointer.
        sent->copy_data.cbData = sent->payload.size() >= 8 ? DWORD(sent->payload.size() - 8) : 0;
        sent->copy_data.lpData = sent->copy_data.cbData ? sent->payload.data() + 8 : nullptr;
        // lParam points into the message itself, so the structure and its data stay valid as long
        // as the message is held.
        sent->lparam = reinterpret_cast<LPARAM>(&sent->copy_data);
    }
    {
        std::lock_guard lock(window->queue->mutex);
        if (!window->queue->closed) {
            window->queue->sent.push_back(sent);
            window->queue->notify();
            return;
        }
    }
    complete_sent(*sent, 0);
}

} // namespace platform

using namespace platform;

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (hwnd == HWND_BROADCAST) {
        for (auto& entry : table_top_level())
            PostMessageW(to_hwnd(entry.hwnd), message, wparam, lparam);
        return TRUE;
    }
    // Without a window the message goes to the calling thread's own queue, and only a null or -1
    // filter retrieves it.
    if (!hwnd)
        return post_to_queue(*current_queue(), nullptr, message, wparam, lparam) ? TRUE : FALSE;
    auto window = find_window(hwnd);
    if (window)
        return post_to_queue(*window->queue, hwnd, message, wparam, lparam) ? TRUE : FALSE;
    TableWindow entry;
    if (table_find(hwnd, entry) && entry.pid != ::getpid())
        return remote_post(entry.pid, hwnd, message, wparam, lparam) ? TRUE : FALSE;
    set_error(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (thread_in_this_process(thread_id)) {
        // The queue is created if need be, so a message can be posted to a thread that has not yet
        // made a message call.
        auto queue = queue_of_thread(thread_id, true);
        return post_to_queue(*queue, nullptr, message, wparam, lparam) ? TRUE : FALSE;
    }
    // A thread of another process of the device: its process id from the host.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%u/status", thread_id);
    FILE* f = std::fopen(path, "re");
    int pid = 0;
    if (f) {
        char line[128];
        // The Tgid line of a thread's status names the process it belongs to. The pid stays 0 when
        // the file cannot be opened, and the post then fails below.
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Tgid: %d", &pid) == 1)
                break;
        std::fclose(f);
    }
    if (pid <= 0 || !process_alive(pid) || !remote_post_thread(pid, thread_id, message, wparam, lparam)) {
        set_error(ERROR_INVALID_THREAD_ID_VALUE);
        return FALSE;
    }
    return TRUE;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    bool completed;
    return send_message(hwnd, message, wparam, lparam, INFINITE, completed);
}

LRESULT SendMessageTimeoutW(
    HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT, UINT timeout, DWORD_PTR* result)
{
    bool completed;
    LRESULT r = send_message(hwnd, message, wparam, lparam, timeout, completed);
    // Written even when the send did not complete; only the return value tells the two cases
    // apart.
    if (result)
        *result = DWORD_PTR(r);
    return completed ? TRUE : 0;
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT first, UINT last)
{
    if (!msg)
        return -1;
    if (hwnd && hwnd != reinterpret_cast<HWND>(LONG_PTR(-1)) && !find_window(hwnd)) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    auto queue = current_queue();
    queue->wake.waiters.fetch_add(1);
    for (;;) {
        // Read before the queue is searched, so that a message posted during the search changes
        // the word and ends the sleep at once.
        uint32_t seen = queue->wake.word.load();
        if (fetch_message(*queue, msg, hwnd, first, last, true))
            break;
        sleep_on_queue(*queue, seen, 0);
    }
    queue->wake.waiters.fetch_sub(1);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove)
{
    if (!msg)
        return FALSE;
    auto queue = current_queue();
    // Does not wait, but still runs sent messages and pending activations, so window procedures
    // can be called even when it returns FALSE.
    return fetch_message(*queue, msg, hwnd, first, last, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WaitMessage()
{
    auto queue = current_queue();
    queue->wake.waiters.fetch_add(1);
    for (;;) {
        uint32_t seen = queue->wake.word.load();
        serve_sent_messages(*queue);
        // Nothing is taken out, so a message that already lies in the queue ends the wait at once.
        // Sent messages are served in the loop, and the wait then goes on.
        if (queue_has_input(*queue, QS_ALLINPUT))
            break;
        sleep_on_queue(*queue, seen, 0);
    }
    queue->wake.waiters.fetch_sub(1);
    return TRUE;
}

DWORD MsgWaitForMultipleObjectsEx(
    DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wake_mask, DWORD flags)
{
    // The hooks let the handle wait watch the queue as well: it sleeps on the queue's wake word,
    // serves sent messages, and tests for input of the wanted kinds. Timers shorten the wait only
    // when the mask has QS_TIMER.
    auto queue = current_queue();
    WaitExtra extra;
    extra.word = &queue->wake;
    extra.serve = [&] { serve_sent_messages(*queue); };
    extra.ready = [&] { return queue_has_input(*queue, wake_mask); };
    extra.next_due = [&] { return (wake_mask & QS_TIMER) ? next_timer_due(*queue) : int64_t(0); };
    return wait_for_handles(count, handles, (flags & MWMO_WAITALL) != 0, milliseconds, &extra);
}

DWORD MsgWaitForMultipleObjects(
    DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds, DWORD wake_mask)
{
    return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wake_mask, wait_all ? MWMO_WAITALL : 0);
}

DWORD GetQueueStatus(UINT flags)
{
    auto queue = current_queue();
    DWORD status = 0;
    static const UINT kinds[] = { QS_POSTMESSAGE, QS_TIMER, QS_PAINT, QS_SENDMESSAGE };
    for (UINT kind : kinds)
        if ((flags & kind) && queue_has_input(*queue, kind))
            status |= kind;
    // The same bits fill both halves: a due timer alone gives 0x00100010.
    return (status << 16) | status;
}

namespace {

// Uses GetKeyState, which follows the messages removed so far, so Shift counts as it was when this
// key was typed. Shift and caps lock cancel each other for letters: 'A' (65) gives 97, 'a', with
// both or neither. A key without a character gives 0.
WCHAR character_of_key(WPARAM key)
{
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
    bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    // With Ctrl held a letter is its control character (Ctrl+C is 3) and a digit none.
    if (key >= 'A' && key <= 'Z')
        return control ? WCHAR(key - 'A' + 1) : WCHAR((shift != caps) ? key : key + 32);
    if (key >= '0' && key <= '9' && control)
        return 0;
    if (key >= '0' && key <= '9') {
        static const char shifted[] = ")!@#$%^&*(";
        // The string is indexed by the digit: Shift with 2 takes position 2, '@'.
        return shift ? WCHAR(shifted[key - '0']) : WCHAR(key);
    }
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)
        return WCHAR('0' + (key - VK_NUMPAD0));
    // Keys whose character does not depend on caps lock: without and with shift.
    struct KeyCharacters {
        WPARAM key;
        WCHAR plain;
        WCHAR shifted;
    };
    static const KeyCharacters characters[] = {
        { VK_SPACE, u' ', u' ' },
        { VK_RETURN, u'\r', u'\r' },
        { VK_BACK, 8, 8 },
        { VK_TAB, u'\t', u'\t' },
        { VK_ESCAPE, 0x1B, 0x1B },
        { VK_MULTIPLY, u'*', u'*' },
        { VK_ADD, u'+', u'+' },
        { VK_SUBTRACT, u'-', u'-' },
        { VK_DECIMAL, u'.', u'.' },
        { VK_DIVIDE, u'/', u'/' },
        { VK_SEMICOLON, u';', u':' },
        { VK_EQUAL, u'=', u'+' },
        { VK_COMMA, u',', u'<' },
        { VK_HYPHEN, u'-', u'_' },
        { VK_PERIOD, u'.', u'>' },
        { VK_SLASH, u'/', u'?' },
        { VK_BACKQUOTE, u'`', u'~' },
        { VK_LBRACKET, u'[', u'{' },
        { VK_BACKSLASH, u'\\', u'|' },
        { VK_RBRACKET, u']', u'}' },
        { VK_APOSTROPHE, u'\'', u'"' },
    };
    for (const KeyCharacters& entry : characters)
        if (entry.key == key)
            return shift ? entry.shifted : entry.plain;
    return 0;
}

} // namespace

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    WCHAR c = character_of_key(msg->wParam);
    if (!c)
        return FALSE;
    auto queue = current_queue();
    {
        std::lock_guard lock(queue->mutex);
        MSG character;
        fill_message(
            &character, msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, c, msg->lParam);
        // Put at the front, so the character comes before keys already waiting. Appended, it would
        // arrive after the next key's WM_KEYDOWN when typing is ahead of the program.
        queue->posted.push_front(character);
    }
    queue->notify();
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg)
{
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a procedure that a timer of this thread was set with is called.
        TIMERPROC procedure = nullptr;
        {
            auto queue = current_queue();
            std::lock_guard lock(queue->mutex);
            for (auto& timer : queue->timers)
                if (timer.hwnd == msg->hwnd && timer.id == msg->wParam
                    && reinterpret_cast<LPARAM>(timer.procedure) == msg->lParam)
                    procedure = timer.procedure;
        }
        // Called with the queue unlocked, because the procedure may call SetTimer or KillTimer,
        // which lock it. If the timer was killed after its message was fetched, no match is found
        // and the message is dropped.
        if (procedure)
            procedure(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    auto window = find_window(msg->hwnd);
    // A window's procedure runs only on the thread that owns it; a message for another thread's
    // window is dropped with 0.
    if (!window || window->thread_id != current_thread_id())
        return 0;
    return call_procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exit_code)
{
    auto queue = current_queue();
    {
        std::lock_guard lock(queue->mutex);
        // Quit is a flag and not a posted message, so fetch_message can hold it back until no
        // posted message matches.
        queue->quit = true;
        queue->quit_code = exit_code;
    }
    queue->notify();
}

BOOL InSendMessage()
{
    // The depth counts only messages run by serve_sent_messages; a direct send within one thread
    // does not raise it.
    return current_queue()->send_depth > 0 ? TRUE : FALSE;
}

BOOL ReplyMessage(LRESULT result)
{
    auto queue = current_queue();
    if (!queue->current_sent || queue->current_sent->done.load())
        return FALSE;
    // The sender goes on at once while the procedure keeps running. A second reply to the same
    // message returns FALSE.
    complete_sent(*queue->current_sent, result);
    return TRUE;
}

DWORD GetMessagePos()
{
    auto queue = current_queue();
    return DWORD(MAKELONG(queue->last.pt.x, queue->last.pt.y));
}

LONG GetMessageTime()
{
    return LONG(current_queue()->last.time);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC procedure)
{
    std::shared_ptr<ThreadQueue> queue;
    if (hwnd) {
        auto window = find_window(hwnd);
        if (!window) {
            set_error(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // The timer belongs to the thread that owns the window, whichever thread sets it, and its
        // WM_TIMER is retrieved there.
        queue = window->queue;
    } else {
        queue = current_queue();
    }
    // The interval is kept within 10 to 0x7FFFFFFF ms, so an elapse of 0 becomes 10.
    if (elapse < 10)
        elapse = 10;
    if (elapse > 0x7FFFFFFF)
        elapse = 0x7FFFFFFF;
    {
        std::lock_guard lock(queue->mutex);
        TimerEntry* entry = nullptr;
        // Setting an existing timer again changes its interval and procedure in place and restarts
        // it. Without a window, id 0 matches nothing and so makes a new timer.
        for (auto& timer : queue->timers)
            if (timer.hwnd == hwnd && timer.id == id && (hwnd || id))
                entry = &timer;
        if (!entry) {
            queue->timers.push_back(TimerEntry {});
            entry = &queue->timers.back();
            entry->hwnd = hwnd;
            // A new timer without a window gets a generated id, the first being 0x7FFF0001, and
            // the id passed in is ignored. The caller must use the returned one.
            entry->id = hwnd ? id : ++g_next_thread_timer;
        }
        entry->elapse_ms = elapse;
        entry->procedure = procedure;
        entry->due_ns = monotonic_ns() + int64_t(elapse) * 1000000;
        id = entry->id;
    }
    // Wakes a thread asleep in GetMessageW, so that it works out its deadline again with the new
    // timer.
    queue->notify();
    // Zero means failure, so a window timer with id 0 reports 1.
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    std::shared_ptr<ThreadQueue> queue;
    if (hwnd) {
        auto window = find_window(hwnd);
        if (!window) {
            set_error(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        queue = window->queue;
    } else {
        queue = current_queue();
    }
    std::lock_guard lock(queue->mutex);
    auto& timers = queue->timers;
    auto it = std::find_if(
        timers.begin(), timers.end(), [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers.end())
        return FALSE;
    // WM_TIMER is generated from this list and does not wait in the posted queue, so erasing the
    // entry is enough to stop further ones.
    timers.erase(it);
    return TRUE;
}
