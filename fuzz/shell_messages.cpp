// Fuzzes the shell's reader of its clients' messages with arbitrary bytes, fed in pieces whose
// size the input's first byte chooses; every message it lets through must hold what it checks.
#include "../platform/src/screen/shared_surface.h"
#include "../platform/src/screen/shell_protocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Stands for the shell's record of a client's windows: sixteen ids, 0x10000 to 0x1000F. The reader
// gets this same function, so check_message can repeat its test.
bool owned(uint32_t window)
{
    return window >= 0x10000 && window < 0x10010;
}

// Repeats, from the outside, the conditions that a message must meet once the reader has let it
// through.
void check_message(const platform::ShellMessage& m, bool from_client)
{
    using platform::ShellMessageKind;
    // Input and query messages may appear only when the reader is set to the other direction, and
    // all other kinds only when it reads from a client.
    check(from_client == (m.kind != ShellMessageKind::input && m.kind != ShellMessageKind::query));
    const bool names_window = m.kind != ShellMessageKind::hello && m.kind != ShellMessageKind::windows_changed
        && m.kind != ShellMessageKind::answer && m.kind != ShellMessageKind::client_state
        && m.kind != ShellMessageKind::query;
    // A window_gone message needs only a nonzero id: 5 is accepted there, but other kinds that
    // name a window must name an owned one.
    if (names_window)
        check(m.window != 0 && (m.kind == ShellMessageKind::window_gone || owned(m.window)));
    if (m.kind == ShellMessageKind::answer)
        check(m.what <= 1);
    if (m.kind == ShellMessageKind::client_state)
        check((m.flags & ~platform::client_flags) == 0);
    if (m.kind == ShellMessageKind::query)
        check(m.what == uint32_t(platform::ShellQuery::taken)
            || m.what == uint32_t(platform::ShellQuery::idle));
    // A result of 0 from bytes_for marks a size that no surface may have.
    if (m.kind == ShellMessageKind::surface)
        check(platform::SharedSurface::bytes_for(m.width, m.height) != 0);
    // The rectangle must hold at least one pixel and stay within the largest surface side; it is
    // not compared with the size of a particular surface.
    if (m.kind == ShellMessageKind::damage)
        check(m.left >= 0 && m.top >= 0 && m.left < m.right && m.top < m.bottom
            && m.right <= int32_t(platform::SharedSurface::max_side)
            && m.bottom <= int32_t(platform::SharedSurface::max_side));
    if (m.kind == ShellMessageKind::done_button)
        check(m.shown <= 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The top bit picks the direction and the low seven bits the piece size, 1 to 128: 0x83 reads
    // the direction away from the client in pieces of 4 bytes.
    const bool from_client = (data[0] & 0x80) == 0;
    const size_t piece = size_t(data[0] & 0x7F) + 1;
    platform::ShellMessageReader reader(owned, from_client);
    for (size_t at = 1; at < size; at += piece) {
        // The last piece is cut to what is left: with size 10 and pieces of 4, the feeds are 4, 4
        // and 1 bytes.
        reader.feed(data + at, std::min(piece, size - at));
        platform::ShellMessage m;
        std::string reason;
        platform::ShellMessageReader::Result result;
        // One piece can complete several messages, so the reader is drained before the next feed.
        // A refusal does not end the loop, but it must give a reason.
        for (;;) {
            result = reader.next(m, reason);
            if (result == platform::ShellMessageReader::Result::message)
                check_message(m, from_client);
            else if (result == platform::ShellMessageReader::Result::refused)
                check(!reason.empty());
            else
                break;
        }
        // A reader that waits for more holds less than one frame of the largest kind.
        if (result == platform::ShellMessageReader::Result::none)
            check(reader.pending() < sizeof(platform::ShellFrameHeader) + platform::shell_max_payload);
    }
    return 0;
}
