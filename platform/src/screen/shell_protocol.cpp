// Encoding and checked reading of the messages between a device's processes and its shell.
#include "screen/shell_protocol.h"
#include "screen/shared_surface.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/uio.h>

namespace platform {

namespace {

// Integers go out in the machine's own byte order, which get32() reads back; both ends run on the
// same machine, as the descriptor passing requires.
void put32(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    out.insert(out.end(), bytes, bytes + 4);
}

void put64(std::vector<uint8_t>& out, uint64_t value)
{
    uint8_t bytes[8];
    std::memcpy(bytes, &value, 8);
    out.insert(out.end(), bytes, bytes + 8);
}

// Copied with memcpy because a field can lie at any offset of the byte buffer, where reading
// through a uint32_t pointer would need alignment.
uint32_t get32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

uint64_t get64(const uint8_t* p)
{
    uint64_t value;
    std::memcpy(&value, p, 8);
    return value;
}

// Relies on the client kinds being numbered without gaps from hello to client_state; a new client
// kind outside that range would be refused as unknown.
bool client_kind(uint32_t kind)
{
    return kind >= uint32_t(ShellMessageKind::hello) && kind <= uint32_t(ShellMessageKind::client_state);
}

bool shell_kind(uint32_t kind)
{
    return kind == uint32_t(ShellMessageKind::input) || kind == uint32_t(ShellMessageKind::query);
}

} // namespace

// The encoder writes this size into the header and the reader demands exactly it, so it must match
// the fields written and read for the kind. Damage, for example, is a window and four edges, 5 x 4
// = 20 bytes. A result of 0 fits windows_changed as well as an unknown number, so the reader
// checks the kind first.
size_t shell_payload_size(uint32_t kind)
{
    switch (ShellMessageKind(kind)) {
    case ShellMessageKind::hello:
        return 12;
    case ShellMessageKind::surface:
        return 12;
    case ShellMessageKind::damage:
        return 20;
    case ShellMessageKind::done_button:
        return 8;
    case ShellMessageKind::window_gone:
        return 4;
    case ShellMessageKind::windows_changed:
        return 0;
    case ShellMessageKind::answer:
        return 8;
    case ShellMessageKind::client_state:
        return 4;
    case ShellMessageKind::input:
        return 28;
    case ShellMessageKind::query:
        return 12;
    }
    return 0;
}

std::vector<uint8_t> encode_shell_message(const ShellMessage& m)
{
    std::vector<uint8_t> out;
    const auto kind = uint32_t(m.kind);
    put32(out, kind);
    // The length counts the payload without the 8 header bytes: a surface message announces 12 and
    // takes 20 on the socket.
    put32(out, uint32_t(shell_payload_size(kind)));
    switch (m.kind) {
    case ShellMessageKind::hello:
        put32(out, m.version);
        put32(out, uint32_t(m.pid));
        put32(out, m.flags);
        break;
    case ShellMessageKind::surface:
        put32(out, m.window);
        put32(out, m.width);
        put32(out, m.height);
        break;
    case ShellMessageKind::damage:
        put32(out, m.window);
        put32(out, uint32_t(m.left));
        put32(out, uint32_t(m.top));
        put32(out, uint32_t(m.right));
        put32(out, uint32_t(m.bottom));
        break;
    case ShellMessageKind::done_button:
        put32(out, m.window);
        put32(out, m.shown);
        break;
    case ShellMessageKind::window_gone:
        put32(out, m.window);
        break;
    case ShellMessageKind::windows_changed:
        break;
    case ShellMessageKind::input:
        put32(out, m.window);
        put32(out, m.message);
        put32(out, uint32_t(m.x));
        put32(out, uint32_t(m.y));
        put64(out, m.wparam);
        // Four zero bytes fill the payload up to its 28: four 32-bit fields, the 64-bit wparam,
        // then these. The reader does not look at them.
        put32(out, 0);
        break;
    case ShellMessageKind::answer:
        put32(out, m.query);
        put32(out, m.what);
        break;
    case ShellMessageKind::client_state:
        put32(out, m.flags);
        break;
    case ShellMessageKind::query:
        put32(out, m.query);
        put32(out, m.what);
        put32(out, m.timeout_ms);
        break;
    }
    return out;
}

bool send_shell_message(int socket_fd, const ShellMessage& message, int passed_fd)
{
    std::vector<uint8_t> bytes = encode_shell_message(message);
    size_t sent = 0;
    // A stream socket may take part of the message, so the loop continues from the first byte not
    // yet sent. If it fails midway the peer holds a cut frame, and the connection cannot be used
    // for another message.
    while (sent < bytes.size()) {
        iovec piece { bytes.data() + sent, bytes.size() - sent };
        msghdr header {};
        header.msg_iov = &piece;
        header.msg_iovlen = 1;
        // Aligned for cmsghdr, which is written into this buffer in place.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        // The descriptor goes with the first bytes only. Once some are sent it has been passed,
        // and attaching it to the remainder would give the peer a second copy.
        if (passed_fd >= 0 && sent == 0) {
            header.msg_control = control;
            header.msg_controllen = sizeof control;
            cmsghdr* c = CMSG_FIRSTHDR(&header);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(c), &passed_fd, sizeof(int));
        }
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        ssize_t n = ::sendmsg(socket_fd, &header, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

ShellMessageReader::ShellMessageReader(std::function<bool(uint32_t)> owns_window, bool from_client)
    : m_owns_window(std::move(owns_window))
    , m_from_client(from_client)
{
}

void ShellMessageReader::feed(const uint8_t* data, size_t size)
{
    if (m_broken || !size)
        return;
    // Frames already read are removed here rather than in next(), so a run of next() calls moves
    // only m_start and the bytes are shifted once per feed.
    if (m_start > 0) { // what was read goes before more comes
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(m_start));
        m_start = 0;
    }
    m_buffer.insert(m_buffer.end(), data, data + size);
}

ShellMessageReader::Result ShellMessageReader::next(ShellMessage& out, std::string& reason)
{
    // Broken is final: with the length of one frame not believed, there is no telling where the
    // next one begins.
    if (m_broken)
        return Result::broken;
    const size_t available = m_buffer.size() - m_start;
    if (available < sizeof(ShellFrameHeader))
        return Result::none;
    const uint8_t* frame = m_buffer.data() + m_start;
    const uint32_t kind = get32(frame);
    const uint32_t length = get32(frame + 4);
    m_last_kind = kind;
    // Judged from the header alone, before the payload is waited for, so a huge length cannot make
    // the buffer grow. The limit of 32 is above the largest payload, 28: a length of 30 is still
    // skipped as one refused frame, while 33 ends the stream.
    if (length > shell_max_payload) {
        m_broken = true;
        reason = "a frame of " + std::to_string(length) + " bytes";
        return Result::broken;
    }
    // m_start has not moved yet, so the same header is read again once more bytes have come.
    if (available < sizeof(ShellFrameHeader) + length)
        return Result::none;
    // The frame counts as read before its content is checked; every refusal below thus skips
    // exactly this frame and the next call starts at the following one. The bytes stay in the
    // buffer until feed(), so p remains valid.
    m_start += sizeof(ShellFrameHeader) + length;
    const uint8_t* p = frame + sizeof(ShellFrameHeader);

    const bool known = m_from_client ? client_kind(kind) : shell_kind(kind);
    if (!known) {
        reason = "unknown message kind " + std::to_string(kind);
        return Result::refused;
    }
    // After this check the fixed offsets below lie inside the payload.
    if (length != shell_payload_size(kind)) {
        reason = "message kind " + std::to_string(kind) + " with " + std::to_string(length) + " bytes";
        return Result::refused;
    }
    // Filled aside and copied to out at the end, so a refused message leaves the caller's out
    // untouched.
    ShellMessage m;
    m.kind = ShellMessageKind(kind);
    switch (m.kind) {
    case ShellMessageKind::hello:
        m.version = get32(p);
        m.pid = int32_t(get32(p + 4));
        m.flags = get32(p + 8);
        // Any bit outside client_flags is refused: 7 is the highest value accepted, 8 is not.
        if (m.flags & ~client_flags) {
            reason = "client flags " + std::to_string(m.flags);
            return Result::refused;
        }
        break;
    case ShellMessageKind::surface:
        m.window = get32(p);
        m.width = get32(p + 4);
        m.height = get32(p + 8);
        // bytes_for() answering 0 marks a size that no surface can have.
        if (!SharedSurface::bytes_for(m.width, m.height)) {
            reason = "a surface of " + std::to_string(m.width) + "x" + std::to_string(m.height);
            return Result::refused;
        }
        break;
    case ShellMessageKind::damage:
        m.window = get32(p);
        m.left = int32_t(get32(p + 4));
        m.top = int32_t(get32(p + 8));
        m.right = int32_t(get32(p + 12));
        m.bottom = int32_t(get32(p + 16));
        // The right and bottom edges are exclusive, so they may equal max_side but must exceed
        // left and top. The window's actual surface size is not known here; a rectangle within
        // max_side can still reach past it.
        if (m.left < 0 || m.top < 0 || m.right <= m.left || m.bottom <= m.top
            || m.right > int32_t(SharedSurface::max_side) || m.bottom > int32_t(SharedSurface::max_side)) {
            reason = "a damaged rectangle outside any surface";
            return Result::refused;
        }
        break;
    case ShellMessageKind::done_button:
        m.window = get32(p);
        m.shown = get32(p + 4);
        if (m.shown > 1) {
            reason = "a done button state of " + std::to_string(m.shown);
            return Result::refused;
        }
        break;
    case ShellMessageKind::window_gone:
        m.window = get32(p);
        break;
    case ShellMessageKind::windows_changed:
        break;
    case ShellMessageKind::input:
        m.window = get32(p);
        m.message = get32(p + 4);
        m.x = int32_t(get32(p + 8));
        m.y = int32_t(get32(p + 12));
        m.wparam = get64(p + 16);
        break;
    case ShellMessageKind::answer:
        m.query = get32(p);
        m.what = get32(p + 4);
        if (m.what > 1) {
            reason = "an answer of " + std::to_string(m.what);
            return Result::refused;
        }
        break;
    case ShellMessageKind::client_state:
        m.flags = get32(p);
        if (m.flags & ~client_flags) {
            reason = "client flags " + std::to_string(m.flags);
            return Result::refused;
        }
        break;
    case ShellMessageKind::query:
        m.query = get32(p);
        m.what = get32(p + 4);
        m.timeout_ms = get32(p + 8);
        if (m.what != uint32_t(ShellQuery::taken) && m.what != uint32_t(ShellQuery::idle)) {
            reason = "a query of " + std::to_string(m.what);
            return Result::refused;
        }
        break;
    }
    // These kinds carry no window, so their window field is still 0 and must not be held against
    // them. A new kind without a window has to be added here or it will be refused.
    const bool names_window = m.kind != ShellMessageKind::hello && m.kind != ShellMessageKind::windows_changed
        && m.kind != ShellMessageKind::answer && m.kind != ShellMessageKind::client_state
        && m.kind != ShellMessageKind::query;
    // A window that has gone is in nobody's table any more; the sender can only forget its own.
    const bool owned = m.kind == ShellMessageKind::window_gone || m_owns_window(m.window);
    // Window 0 is refused even for window_gone, which is otherwise exempt from the ownership
    // question.
    if (names_window && (!m.window || !owned)) {
        reason = "window " + std::to_string(m.window) + " is not the sender's";
        return Result::refused;
    }
    out = m;
    return Result::message;
}

} // namespace platform
