// The remote commands as the main program sees them: the bytes each request leaves on the shared
// channel, the replies, a request too long to send, and a client that died holding the mutex.
#include "foundation/ipc_channel.h"
#include "foundation/ipc_sender.h"
#include "today_fixture.h"
#include "today_plugin/remote_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace today_test;

// The channel's mapping as every process of the device sees it: the used length, then the data.
class ChannelView {
public:
    ChannelView()
    {
        open_ipc();
        m_mapping = CreateFileMappingW(
            INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, ipc_data_size + 4, ipc_shared_memory_name);
        m_bytes = static_cast<uint8_t*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    }
    ~ChannelView()
    {
        UnmapViewOfFile(m_bytes);
        CloseHandle(m_mapping);
    }
    uint32_t used() const
    {
        uint32_t used = 0;
        std::memcpy(&used, m_bytes, 4);
        return used;
    }
    void fill(uint8_t value) { std::memset(m_bytes + 4, value, ipc_data_size); }
    std::vector<uint8_t> data(size_t count) const
    {
        return std::vector<uint8_t>(m_bytes + 4, m_bytes + 4 + count);
    }

private:
    HANDLE m_mapping = nullptr;
    uint8_t* m_bytes = nullptr;
};

// A text argument as it lies on the stack: its UTF-16LE units with the terminator, then the byte count.
std::vector<uint8_t> text_bytes(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (char c : text) {
        bytes.push_back(uint8_t(c));
        bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    const uint32_t count = uint32_t(text.size() + 1) * 2;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(count >> (8 * i)));
    return bytes;
}

struct RequestCase {
    const char* name;
    std::function<bool()> command;
    std::string request;
};

const std::vector<RequestCase>& request_cases()
{
    static const std::vector<RequestCase> cases = {
        { "play, no path, show", [] { return remote_play(u"", true); }, ",y" },
        { "play a path", [] { return remote_play(u"\\My Documents\\a.wav", false); },
            "\\My Documents\\a.wav,n" },
        { "record, no path, format 0", [] { return remote_record(u"", 0, false); }, ",0,n" },
        { "record format 3, show", [] { return remote_record(u"\\r.mp3", 3, true); }, "\\r.mp3,3,y" },
        { "record start", [] { return remote_record_start(u"\\n.wav", false); }, "\\n.wav,n" },
        { "record append", [] { return remote_record_append(u"\\n.wav", true); }, "\\n.wav,y" },
        { "record insert", [] { return remote_record_insert(u"\\n.wav", -2147483647 - 1, false); },
            "\\n.wav,-2147483648,n" },
        { "pause, show", [] { return remote_pause(true); }, "y" },
        { "stop", [] { return remote_stop(false); }, "n" },
        { "step back", [] { return remote_step(-1, false); }, "-1,n" },
        { "step on, show", [] { return remote_step(1, true); }, "1,y" },
    };
    return cases;
}

// No main program and no install folder: every command fails at once and its request lies on the
// mapping above the used length, which is back where it was.
TEST(RemoteCommands, RequestBytesOnTheChannel)
{
    ChannelView channel;
    for (const RequestCase& c : request_cases()) {
        SCOPED_TRACE(c.name);
        channel.fill(0xAB);
        EXPECT_FALSE(c.command());
        EXPECT_EQ(channel.used(), 0u);
        const std::vector<uint8_t> expected = text_bytes(c.request);
        EXPECT_EQ(channel.data(expected.size()), expected);
    }
}

TEST(RemoteCommands, StatusRequestIsTheShowFlag)
{
    ChannelView channel;
    PlayerStatus status {};
    for (bool show : { false, true }) {
        channel.fill(0xAB);
        EXPECT_FALSE(remote_get_status(&status, show));
        EXPECT_EQ(channel.data(2), (std::vector<uint8_t> { uint8_t(show ? 1 : 0), 0xAB }));
    }
    // Without a destination nothing is sent.
    channel.fill(0xAB);
    EXPECT_FALSE(remote_get_status(nullptr, true));
    EXPECT_EQ(channel.data(1), std::vector<uint8_t> { 0xAB });
}

// 199 characters go out whole; one more is refused without touching the channel, since a cut
// path would name another file.
TEST(RemoteCommands, LongRequestsAreRefused)
{
    ChannelView channel;
    FakeMain main;
    ASSERT_TRUE(main.ready());
    const std::u16string fits(197, u'a'); // + ",n"
    EXPECT_TRUE(remote_play(fits, false));
    EXPECT_EQ(main.shared->counts[REMOTE_PLAY], 1);
    EXPECT_EQ(main.last_request(), narrow(fits) + ",n");

    channel.fill(0xAB);
    EXPECT_FALSE(remote_play(fits + u"a", false));
    EXPECT_FALSE(remote_record(std::u16string(196, u'b'), 10, false));
    EXPECT_EQ(main.shared->counts[REMOTE_PLAY], 1);
    EXPECT_EQ(main.shared->counts[REMOTE_RECORD], 0);
    EXPECT_EQ(channel.data(4), std::vector<uint8_t>(4, 0xAB));
}

TEST(RemoteCommands, RepliesOfTheMainProgram)
{
    ChannelView channel;
    FakeMain main;
    ASSERT_TRUE(main.ready());
    main.shared->state = 2;
    main.shared->position_ms = 61000;
    main.set_path(u"\\My Documents\\song.mp3");

    PlayerStatus status {};
    ASSERT_TRUE(remote_get_status(&status, true));
    EXPECT_EQ(main.last_request(), "show");
    EXPECT_EQ(status.state, 2);
    EXPECT_EQ(status.position_ms, 61000);
    EXPECT_EQ(status.path_text(), u"\\My Documents\\song.mp3");
    EXPECT_EQ(status.format_kind, 2);
    EXPECT_TRUE(remote_stop(false));
    EXPECT_EQ(channel.used(), 0u);

    // A refusal: false, and the destination keeps what it held.
    main.shared->succeed = 0;
    PlayerStatus kept {};
    kept.state = 77;
    EXPECT_FALSE(remote_get_status(&kept, false));
    EXPECT_EQ(kept.state, 77);
    EXPECT_FALSE(remote_pause(false));
    EXPECT_EQ(main.shared->counts[REMOTE_PAUSE], 1);
    EXPECT_EQ(channel.used(), 0u);
}

// Bytes some client left on the channel sit below the next request and do not disturb it.
TEST(RemoteCommands, JunkLeftOnTheChannel)
{
    ChannelView view;
    FakeMain main;
    ASSERT_TRUE(main.ready());
    const uint8_t junk[] = { 1, 2, 3, 4, 5, 6, 7 };
    ASSERT_TRUE(get_ipc_channel().push(junk, sizeof junk));
    EXPECT_TRUE(remote_step(1, false));
    EXPECT_EQ(main.last_request(), "1,n");
    PlayerStatus status {};
    EXPECT_TRUE(remote_get_status(&status, false));
    EXPECT_EQ(view.used(), sizeof junk);
    uint8_t back[sizeof junk] = {};
    ASSERT_TRUE(get_ipc_channel().pop(back, sizeof back));
    EXPECT_EQ(std::memcmp(back, junk, sizeof junk), 0);
}

// A client that died holding the mutex costs one command; the next one goes through. (The mutex
// outlives the dead client only while another handle holds it open, as a waiting client's does.)
TEST(RemoteCommands, MutexOfADeadClient)
{
    ChannelView view;
    FakeMain main;
    ASSERT_TRUE(main.ready());
    HANDLE kept_open = CreateMutexW(nullptr, FALSE, ipc_client_mutex_name);
    HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, u"today-mutex-taken");
    std::filesystem::copy_file(std::string(WAVORIUM_TEST_PEERS) + "/today_plugin_mutex_holder",
        host("Temp/mutex_holder.exe"), std::filesystem::copy_options::skip_existing);
    std::u16string line;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(u"\\Temp\\mutex_holder.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
        nullptr, nullptr, &pi));
    CloseHandle(pi.hThread);
    EXPECT_EQ(WaitForSingleObject(taken, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    CloseHandle(pi.hProcess);
    CloseHandle(taken);

    EXPECT_FALSE(remote_stop(false));
    EXPECT_EQ(main.shared->counts[REMOTE_STOP], 0);
    EXPECT_TRUE(remote_stop(false));
    EXPECT_EQ(main.shared->counts[REMOTE_STOP], 1);
    CloseHandle(kept_open);
}

} // namespace
