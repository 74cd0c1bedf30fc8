// The shell's link to its clients: the checked message reader and sealed shared surfaces.
#include "../../platform/src/screen/shared_surface.h"
#include "../../platform/src/screen/shell_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using platform::SharedSurface;
using platform::ShellMessage;
using platform::ShellMessageKind;
using platform::ShellMessageReader;

namespace {

// Tests a framed message stream and pixel surfaces that two sides share through a sealed memory
// descriptor. Bytes are fed to a reader in pieces of any size, and next is called to take out a
// message or to learn that there is none, that a frame was refused or that the stream is broken.
// Each reader is built with a check of which windows the peer may name and a flag for the
// direction it reads. The surface tests draw through the owner's mapping and copy through a second
// mapping of the same memory.
constexpr uint32_t own_window = 0x10010;
constexpr uint32_t other_window = 0x10020;

// The shell's end of a client that owns own_window alone. True accepts the kinds a client sends; a
// reader for the other direction passes false.
ShellMessageReader client_reader()
{
    return ShellMessageReader([](uint32_t window) { return window == own_window; }, true);
}

// Writes the kind, the payload length in bytes and then the words, in the machine's byte order.
// Nothing is validated, so frames the reader must refuse can be built: two words for a surface
// give 16 bytes with a length of 8.
std::vector<uint8_t> frame(uint32_t kind, std::vector<uint32_t> words)
{
    std::vector<uint8_t> out(8 + words.size() * 4);
    uint32_t length = uint32_t(words.size() * 4);
    std::memcpy(out.data(), &kind, 4);
    std::memcpy(out.data() + 4, &length, 4);
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!words.empty())
        std::memcpy(out.data() + 8, words.data(), words.size() * 4);
    return out;
}

ShellMessage surface_message(uint32_t window, uint32_t width, uint32_t height)
{
    ShellMessage m;
    m.kind = ShellMessageKind::surface;
    m.window = window;
    m.width = width;
    m.height = height;
    return m;
}

} // namespace

TEST(ShellMessages, EachKindComesBackAsItWasSentEvenOneByteAtATime)
{
    std::vector<ShellMessage> sent;
    ShellMessage hello;
    hello.kind = ShellMessageKind::hello;
    hello.version = platform::shell_protocol_version;
    hello.pid = 4242;
    sent.push_back(hello);
    sent.push_back(surface_message(own_window, 480, 640));
    ShellMessage damage;
    damage.kind = ShellMessageKind::damage;
    damage.window = own_window;
    damage.left = 1, damage.top = 2, damage.right = 30, damage.bottom = 40;
    sent.push_back(damage);
    ShellMessage done;
    done.kind = ShellMessageKind::done_button;
    done.window = own_window;
    done.shown = 1;
    sent.push_back(done);
    ShellMessage gone;
    gone.kind = ShellMessageKind::window_gone;
    gone.window = own_window;
    sent.push_back(gone);
    ShellMessage changed;
    changed.kind = ShellMessageKind::windows_changed;
    sent.push_back(changed);

    std::vector<uint8_t> bytes;
    for (const ShellMessage& m : sent) {
        std::vector<uint8_t> encoded = platform::encode_shell_message(m);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    ShellMessageReader reader = client_reader();
    std::vector<ShellMessage> got;
    std::string reason;
    // Feeding single bytes splits each message at every possible place, so the reader has to keep
    // a partial header or payload between calls.
    for (uint8_t byte : bytes) {
        reader.feed(&byte, 1);
        ShellMessage m;
        // Ends on a refusal as well as on none; a refused message then shows up as a wrong count
        // below.
        while (reader.next(m, reason) == ShellMessageReader::Result::message)
            got.push_back(m);
    }
    // Stops here on a wrong count, because the checks below index got.
    ASSERT_EQ(got.size(), sent.size());
    EXPECT_EQ(got[0].pid, 4242);
    EXPECT_EQ(got[0].version, platform::shell_protocol_version);
    EXPECT_EQ(got[1].width, 480u);
    EXPECT_EQ(got[1].height, 640u);
    EXPECT_EQ(got[2].right, 30);
    EXPECT_EQ(got[2].bottom, 40);
    EXPECT_EQ(got[3].shown, 1u);
    EXPECT_EQ(got[4].kind, ShellMessageKind::window_gone);
    EXPECT_EQ(got[5].kind, ShellMessageKind::windows_changed);
    // No bytes may be left over once the last message is out.
    EXPECT_EQ(reader.pending(), 0u);
}

TEST(ShellMessages, ShellInputReachesAClientReader)
{
    ShellMessage input;
    input.kind = ShellMessageKind::input;
    input.window = own_window;
    input.message = 0x0201;
    // Negative on purpose: the sign has to survive encoding and reading.
    input.x = -3;
    input.y = 700;
    input.wparam = 1;
    std::vector<uint8_t> bytes = platform::encode_shell_message(input);
    ShellMessageReader reader([](uint32_t window) { return window == own_window; }, false);
    reader.feed(bytes.data(), bytes.size());
    ShellMessage got;
    std::string reason;
    ASSERT_EQ(reader.next(got, reason), ShellMessageReader::Result::message);
    EXPECT_EQ(got.x, -3);
    EXPECT_EQ(got.y, 700);
    EXPECT_EQ(got.wparam, 1u);
    // A client never takes a client's kinds from the shell, nor the shell input from a client.
    std::vector<uint8_t> surface = platform::encode_shell_message(surface_message(own_window, 2, 2));
    reader.feed(surface.data(), surface.size());
    // The refused frame is dropped whole, and the same reader goes on to read the queries below.
    EXPECT_EQ(reader.next(got, reason), ShellMessageReader::Result::refused);
    ShellMessageReader from_client = client_reader();
    from_client.feed(bytes.data(), bytes.size());
    EXPECT_EQ(from_client.next(got, reason), ShellMessageReader::Result::refused);

    // The shell's queries: what it asks must be a question the client knows.
    ShellMessage query;
    query.kind = ShellMessageKind::query;
    query.query = 9;
    query.what = uint32_t(platform::ShellQuery::idle);
    query.timeout_ms = 500;
    // Both queries are fed before either is read, so the reader must hold two frames and return
    // them in order: idle is accepted, 7 refused.
    for (uint32_t what : { uint32_t(platform::ShellQuery::idle), 7u }) {
        query.what = what;
        bytes = platform::encode_shell_message(query);
        reader.feed(bytes.data(), bytes.size());
    }
    ASSERT_EQ(reader.next(got, reason), ShellMessageReader::Result::message);
    EXPECT_EQ(got.query, 9u);
    EXPECT_EQ(got.timeout_ms, 500u);
    EXPECT_EQ(reader.next(got, reason), ShellMessageReader::Result::refused);
}

TEST(ShellMessages, BadFramesAreRefusedAndTheNextGoodOneStillReads)
{
    const uint32_t surface = uint32_t(ShellMessageKind::surface);
    const uint32_t damage = uint32_t(ShellMessageKind::damage);
    const uint32_t done = uint32_t(ShellMessageKind::done_button);
    // In each case the header's length matches the bytes that follow, even where the payload is
    // wrong for its kind, so the reader can still find the next frame.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { "unknown kind", frame(999, { 1, 2 }) },
        { "kind zero", frame(0, {}) },
        { "payload short of its kind", frame(surface, { own_window, 10 }) },
        { "payload longer than its kind", frame(surface, { own_window, 10, 10, 0 }) },
        { "a window of another process", frame(surface, { other_window, 10, 10 }) },
        { "no window", frame(surface, { 0, 10, 10 }) },
        { "zero width", frame(surface, { own_window, 0, 10 }) },
        { "a side past the largest", frame(surface, { own_window, 10, SharedSurface::max_side + 1 }) },
        { "a width that overflows a size", frame(surface, { own_window, 0xFFFFFFFFu, 0xFFFFFFFFu }) },
        { "an empty rectangle", frame(damage, { own_window, 5, 5, 5, 9 }) },
        { "a reversed rectangle", frame(damage, { own_window, 9, 0, 5, 9 }) },
        { "a negative corner", frame(damage, { own_window, uint32_t(-4), 0, 5, 9 }) },
        { "a rectangle past any surface",
            frame(damage, { own_window, 0, 0, 5, SharedSurface::max_side + 1 }) },
        { "a damaged window of another process", frame(damage, { other_window, 0, 0, 5, 5 }) },
        { "a done state that is no boolean", frame(done, { own_window, 7 }) },
        { "input sent by a client",
            frame(uint32_t(ShellMessageKind::input), { own_window, 0x201, 1, 1, 0, 0, 0 }) },
        { "a query sent by a client", frame(uint32_t(ShellMessageKind::query), { 1, 1, 100 }) },
        { "an answer that is no boolean", frame(uint32_t(ShellMessageKind::answer), { 1, 2 }) },
        { "client flags of no meaning", frame(uint32_t(ShellMessageKind::client_state), { 0x80 }) },
        { "a greeting with flags of no meaning",
            frame(uint32_t(ShellMessageKind::hello), { 1, 4242, 0x80 }) },
    };
    const std::vector<uint8_t> good = platform::encode_shell_message(surface_message(own_window, 3, 4));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new reader for each case, so that one bad frame cannot influence the next case.
        ShellMessageReader reader = client_reader();
        reader.feed(c.bytes.data(), c.bytes.size());
        // Both frames are in the buffer before the first read. The refusal must consume exactly
        // the bad one; a byte more or less and the good frame would not parse.
        reader.feed(good.data(), good.size());
        ShellMessage m;
        std::string reason;
        EXPECT_EQ(reader.next(m, reason), ShellMessageReader::Result::refused);
        EXPECT_FALSE(reason.empty());
        ASSERT_EQ(reader.next(m, reason), ShellMessageReader::Result::message);
        EXPECT_EQ(m.width, 3u);
        EXPECT_EQ(reader.next(m, reason), ShellMessageReader::Result::none);
    }
}

// The frame is 8 bytes of header announcing 1 GiB of payload. The verdict has to come from the
// header alone, without waiting for the rest. Unlike a refusal, it is final: the reader cannot
// find the next frame.
TEST(ShellMessages, AFrameLongerThanAnyMessageBreaksTheConnection)
{
    ShellMessageReader reader = client_reader();
    std::vector<uint8_t> huge = frame(uint32_t(ShellMessageKind::surface), {});
    const uint32_t length = 1u << 30;
    std::memcpy(huge.data() + 4, &length, 4);
    reader.feed(huge.data(), huge.size());
    ShellMessage m;
    std::string reason;
    EXPECT_EQ(reader.next(m, reason), ShellMessageReader::Result::broken);
    // Nothing more is read from a broken stream, and nothing more is kept.
    const std::vector<uint8_t> good = platform::encode_shell_message(surface_message(own_window, 3, 4));
    reader.feed(good.data(), good.size());
    EXPECT_EQ(reader.next(m, reason), ShellMessageReader::Result::broken);
}

TEST(SharedSurfaces, TheShellSeesWhatTheOwnerDrew)
{
    SharedSurface drawn = SharedSurface::create(4, 3);
    ASSERT_TRUE(drawn.valid());
    drawn.begin_drawing();
    for (int i = 0; i < 12; ++i)
        drawn.pixels()[i] = 0x010101u * uint32_t(i);
    drawn.end_drawing();
    // The duplicate gives the second mapping its own descriptor, so the one held by drawn is left
    // alone.
    SharedSurface seen = SharedSurface::map_received(::dup(drawn.fd()), 4, 3);
    ASSERT_TRUE(seen.valid());
    std::vector<uint32_t> copy;
    // The right and bottom edges are exclusive: columns 1 and 2 of rows 1 and 2 are pixels 5, 6, 9
    // and 10 in rows of four, and pixel 5 holds 0x050505.
    ASSERT_TRUE(seen.copy_whole(1, 1, 3, 3, copy));
    EXPECT_EQ(copy, (std::vector<uint32_t> { 0x050505, 0x060606, 0x090909, 0x0A0A0A }));
    // A rectangle partly outside is clipped to the surface.
    ASSERT_TRUE(seen.copy_whole(-5, 2, 100, 100, copy));
    // Clipped to columns 0 to 3 of row 2, which is four pixels.
    EXPECT_EQ(copy.size(), 4u);
    // A copy taken while the owner is drawing says so.
    drawn.begin_drawing();
    // The copy reports failure between begin_drawing and end_drawing, so a caller must check the
    // result before using the pixels, and may try again later.
    EXPECT_FALSE(seen.copy_whole(0, 0, 4, 3, copy));
    drawn.end_drawing();
    EXPECT_TRUE(seen.copy_whole(0, 0, 4, 3, copy));
}

// Both directions are tried, since the size is fixed for good. Shrinking is the dangerous one:
// touching a mapped page past the new end of the file raises SIGBUS in whichever process does it.
TEST(SharedSurfaces, TheOwnerCannotShrinkItsSurface)
{
    SharedSurface drawn = SharedSurface::create(16, 16);
    ASSERT_TRUE(drawn.valid());
    EXPECT_NE(::ftruncate(drawn.fd(), 64), 0);
    EXPECT_NE(::ftruncate(drawn.fd(), off_t(SharedSurface::bytes_for(32, 32))), 0);
    EXPECT_NE(::fcntl(drawn.fd(), F_ADD_SEALS, F_SEAL_WRITE), 0) << "the seals themselves are sealed";
}

TEST(SharedSurfaces, ReceivedMemoryThatCouldFaultTheShellIsRefused)
{
    // Returns memory of the requested size that allows seals but carries none, so each case can
    // add just the seals it needs.
    auto unsealed = [](size_t bytes) {
        int fd = ::memfd_create("test-surface", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        EXPECT_EQ(::ftruncate(fd, off_t(bytes)), 0);
        return fd;
    };
    // Not sealed against shrinking: it could be cut while mapped.
    EXPECT_FALSE(SharedSurface::map_received(unsealed(SharedSurface::bytes_for(8, 8)), 8, 8).valid());
    // Sealed, but smaller than the size announced with it.
    int small = unsealed(SharedSurface::bytes_for(8, 4));
    // With the shrink seal in place, the memory itself is what is wrong: it has room for 8 by 4
    // while 8 by 8 is announced.
    ASSERT_EQ(::fcntl(small, F_ADD_SEALS, F_SEAL_SHRINK), 0);
    EXPECT_FALSE(SharedSurface::map_received(small, 8, 8).valid());
    // A header that disagrees with the announced size.
    SharedSurface drawn = SharedSurface::create(8, 8);
    // 4 by 16 and 8 by 8 are both 64 pixels, so the byte size cannot tell them apart; the size
    // recorded in the header has to.
    EXPECT_FALSE(SharedSurface::map_received(::dup(drawn.fd()), 4, 16).valid());
    // Not memory at all, and no descriptor.
    int pipes[2];
    ASSERT_EQ(::pipe(pipes), 0);
    ::close(pipes[1]);
    // A pipe is a valid descriptor but has no memory to map, so it must be refused like -1.
    EXPECT_FALSE(SharedSurface::map_received(pipes[0], 8, 8).valid());
    EXPECT_FALSE(SharedSurface::map_received(-1, 8, 8).valid());
    // The owner's side keeps the same limits: neither side may be zero or exceed max_side.
    EXPECT_FALSE(SharedSurface::create(0, 8).valid());
    EXPECT_FALSE(SharedSurface::create(8, SharedSurface::max_side + 1).valid());
}
