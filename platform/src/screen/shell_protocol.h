// The messages between a device's processes and its shell, and the reader that checks them.
//
// A message is a header (kind, payload length) followed by a payload of exactly the size of its
// kind. A surface message carries the surface's memfd beside it (SCM_RIGHTS). Every field the
// shell acts on is checked here, once, where it enters: sizes, rectangles and window handles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class ShellMessageKind : uint32_t {
    // From a client.
    hello = 1, // version, process id, flags (as client_state's)
    surface = 2, // window, width, height; the memfd comes with it
    damage = 3, // window, left, top, right, bottom (surface coordinates)
    done_button = 4, // window, shown
    window_gone = 5, // window
    windows_changed = 6, // nothing: the window table changed (order, titles, places)
    answer = 7, // query, result: the answer to the shell's query of that number
    client_state = 8, // flags (client_answers_queries, client_wait_cursor, client_capture)
    // From the shell.
    input = 64, // window, message, x, y, wparam (screen coordinates)
    query = 65, // query, what (ShellQuery), time-out in milliseconds
};

// What the shell asks a client that answers queries.
enum class ShellQuery : uint32_t {
    taken = 1, // the input it was given is handled
    idle = 2, // nothing queued, nothing to repaint, the windows drawn
};

// The flags of a client_state message.
inline constexpr uint32_t client_answers_queries = 1;
inline constexpr uint32_t client_wait_cursor = 2;
inline constexpr uint32_t client_capture = 4; // a window of the client holds the stylus capture
inline constexpr uint32_t client_flags = client_answers_queries | client_wait_cursor | client_capture;

inline constexpr uint32_t shell_protocol_version = 1;

struct ShellFrameHeader {
    uint32_t kind;
    uint32_t length; // payload bytes
};

// One checked message. Which fields mean something depends on the kind.
struct ShellMessage {
    ShellMessageKind kind {};
    uint32_t window = 0;
    uint32_t version = 0;
    int32_t pid = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t shown = 0;
    uint32_t message = 0;
    int32_t x = 0, y = 0;
    uint64_t wparam = 0;
    uint32_t query = 0; // answer, query: the query's number
    uint32_t what = 0; // query: a ShellQuery; answer: 1 yes, 0 no
    uint32_t timeout_ms = 0; // query
    uint32_t flags = 0; // client_state
};

// The bytes of a message as it goes on the socket.
std::vector<uint8_t> encode_shell_message(const ShellMessage& message);

// Reads messages from the bytes of one connection. The reader trusts nothing: a frame of an
// unknown kind or of a length not its kind's, a window the sender does not own, a surface size
// outside 1..SharedSurface::max_side, a rectangle that is empty or outside it, an unknown query
// or flag is refused
// with its reason and skipped. A frame longer than any message leaves the stream unreadable:
// the connection is then broken and must be closed.
class ShellMessageReader {
public:
    enum class Result {
        none, // no whole frame yet
        message, // one message in `out`
        refused, // one frame refused and skipped; `reason` says why
        broken, // the stream cannot be read further
    };

    // owns_window answers whether the window belongs to the peer; kinds that name a window are
    // refused for any other. Direction: the kinds a client may send, or those a shell sends.
    ShellMessageReader(std::function<bool(uint32_t)> owns_window, bool from_client);

    // Adds bytes read from the connection.
    void feed(const uint8_t* data, size_t size);
    // The next result; call until it answers none (or broken).
    Result next(ShellMessage& out, std::string& reason);

    // The kind named by the frame that next() read last (refused or not).
    uint32_t last_kind() const { return m_last_kind; }
    // Bytes held that do not make a whole frame yet.
    size_t pending() const { return m_buffer.size() - m_start; }

private:
    std::function<bool(uint32_t)> m_owns_window;
    bool m_from_client;
    bool m_broken = false;
    uint32_t m_last_kind = 0;
    std::vector<uint8_t> m_buffer;
    size_t m_start = 0;
};

// Sends one message on a stream socket, with a descriptor beside it when passed_fd >= 0 (the
// descriptor stays the caller's). False when the connection is gone.
bool send_shell_message(int socket_fd, const ShellMessage& message, int passed_fd = -1);

// The payload size of each kind; 0 for a kind that is none of them.
size_t shell_payload_size(uint32_t kind);
inline constexpr size_t shell_max_payload = 32;

} // namespace platform
