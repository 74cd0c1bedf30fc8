// Tests of the command channel: the byte stack, the arguments, and real client and server processes.
#include "foundation/ipc_channel.h"
#include "foundation/ipc_client.h"
#include "foundation/ipc_sender.h"
#include "foundation/registry.h"
#include "foundation/thread.h"

#include "temp_device.h"
#include "win/kernel.h"
#include "win/sync.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A channel over its own shared memory, so these tests never meet the process channel.
std::unique_ptr<SharedMemoryChannel> private_channel(const char16_t* name, uint32_t data_size = 1024)
{
    // The 4 extra bytes hold the used length at the start of the mapping, so data_size is what can
    // really be pushed: the default of 1024 maps 1028 bytes.
    return std::make_unique<SharedMemoryChannel>(data_size + 4, name);
}

TEST(SharedMemoryChannel, PushAndPopAsAStack)
{
    // The mapping name belongs to this test alone; existed() would turn true if a mapping of that
    // name were still open elsewhere.
    auto channel = private_channel(u"stack-test");
    ASSERT_TRUE(channel->is_mapped());
    EXPECT_FALSE(channel->existed());
    EXPECT_EQ(channel->capacity(), 1028u);
    EXPECT_TRUE(channel->push("abc", 3));
    EXPECT_TRUE(channel->push("de", 2));
    uint32_t used = 0;
    EXPECT_TRUE(channel->used_length(used));
    EXPECT_EQ(used, 5u);
    char out[4] = {};
    // Only 5 bytes are used and out holds 4, so the refusal has to come before any copying. The
    // used length must stay at 5 as well, or the pops below would fail.
    EXPECT_FALSE(channel->pop(out, 6)); // more than is there: nothing read
    // Blocks come off in reverse order of their pushes, but the bytes inside a block keep their
    // order: "de", not "ed".
    EXPECT_TRUE(channel->pop(out, 2));
    EXPECT_EQ(std::string(out, 2), "de");
    EXPECT_TRUE(channel->pop(out, 3));
    EXPECT_EQ(std::string(out, 3), "abc");
    EXPECT_FALSE(channel->pop(out, 1));
}

TEST(SharedMemoryChannel, CapacityIsTheDataArea)
{
    auto channel = private_channel(u"capacity-test");
    std::vector<unsigned char> full(1024, 0x5A);
    EXPECT_TRUE(channel->push(full.data(), 1024));
    // The data area is exactly full, so even one byte more is refused.
    EXPECT_FALSE(channel->push("x", 1));
    EXPECT_TRUE(channel->clear());
    // The stack is empty here, so the limit that refuses 1025 bytes is the data area itself. The
    // mapping has 1028 bytes, but 4 of them belong to the used length. The refused push leaves the
    // channel usable for the next one.
    EXPECT_FALSE(channel->push(std::vector<unsigned char>(1025).data(), 1025));
    EXPECT_TRUE(channel->push("x", 1));
}

TEST(SharedMemoryChannel, SecondOpenerSeesTheSameStack)
{
    auto first = private_channel(u"shared-test");
    EXPECT_TRUE(first->push("hello", 5));
    // The first channel is still open, so this one attaches to the same mapping. Opening must not
    // reset the used length, or the 5 bytes would be lost.
    auto second = private_channel(u"shared-test");
    EXPECT_TRUE(second->existed());
    uint32_t used = 0;
    EXPECT_TRUE(second->used_length(used));
    EXPECT_EQ(used, 5u);
    char out[5];
    EXPECT_TRUE(second->pop(out, 5));
    EXPECT_EQ(std::string(out, 5), "hello");
    // The used length lives in the shared memory and not in either object, so a pop through one
    // channel shows in the other.
    EXPECT_TRUE(first->used_length(used));
    EXPECT_EQ(used, 0u);
}

TEST(SharedMemoryChannel, CorruptUsedLengthIsRefused)
{
    // Another process could write anything into the header; it must not move reads or writes
    // outside the mapping.
    auto channel = private_channel(u"corrupt-test");
    // Creating a mapping under a name that is already in use gives a handle to the existing one,
    // so this view shows the raw bytes of the channel, used length first.
    auto view = static_cast<unsigned char*>(MapViewOfFile(
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1028, u"corrupt-test"),
        FILE_MAP_ALL_ACCESS, 0, 0, 1028));
    ASSERT_NE(view, nullptr);
    // The value is 16 below 2 to the 32nd, far beyond the 1024 data bytes. A pop that only asked
    // whether 16 bytes are in use would accept it, so the used length has to be checked against
    // the data area too.
    const uint32_t bad = 0xFFFFFFF0u;
    std::memcpy(view, &bad, 4);
    char out[16];
    EXPECT_FALSE(channel->pop(out, 16));
    EXPECT_FALSE(channel->push("x", 1));
    uint32_t used = 0;
    EXPECT_FALSE(channel->used_length(used));
    // Restoring writes the used length without needing the old one to be valid, which makes it a
    // way out of this state.
    EXPECT_TRUE(channel->restore_used_length(0));
    EXPECT_TRUE(channel->push("x", 1));
    UnmapViewOfFile(view);
}

TEST(IpcChannel, NullChannelRefusesEverything)
{
    // A plain IpcChannel has no storage behind it: its operations report false, and pushing an
    // argument passes that failure on.
    IpcChannel channel;
    char byte = 0;
    EXPECT_FALSE(channel.push(&byte, 1));
    EXPECT_FALSE(channel.pop(&byte, 1));
    EXPECT_FALSE(channel.clear());
    IpcBoolArgument flag(true);
    EXPECT_FALSE(push_ipc_argument(channel, &flag));
    EXPECT_FALSE(push_ipc_argument(channel, nullptr));

    delete_ipc_channel();
    // After the deletion get_ipc_channel() still gives a channel to call, one with capacity 0, so
    // callers need no null check.
    EXPECT_EQ(get_ipc_channel().capacity(), 0u);
    reset_ipc_channel(64);
    EXPECT_EQ(get_ipc_channel().capacity(), 64u);
    set_ipc_channel(nullptr); // ignored
    EXPECT_EQ(get_ipc_channel().capacity(), 64u);
    // The process channel is global state, so the 64-byte one must not stay behind for later
    // tests.
    delete_ipc_channel();
}

TEST(IpcArguments, WireForm)
{
    auto channel = private_channel(u"wire-test");
    IpcStringArgument text(u"ab");
    ASSERT_TRUE(push_ipc_argument(*channel, &text));
    IpcIntArgument number(-2);
    ASSERT_TRUE(push_ipc_argument(*channel, &number));
    IpcBoolArgument flag(true);
    ASSERT_TRUE(push_ipc_argument(*channel, &flag));
    uint32_t used = 0;
    channel->used_length(used);
    // The text is two units and a terminator, 6 bytes, followed by its 4-byte count; then come 4
    // bytes for the integer and 1 for the flag, 15 in all.
    ASSERT_EQ(used, 6u + 4u + 4u + 1u);
    unsigned char bytes[15];
    ASSERT_TRUE(channel->pop(bytes, 15));
    // One pop of everything shows the bytes in push order. The count, 6, lies above its text
    // because a reader working down from the top needs the length before it can take the text.
    // Numbers are little-endian, so -2 is FE FF FF FF.
    const unsigned char expected[15] = { 'a', 0, 'b', 0, 0, 0, 6, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1 };
    EXPECT_EQ(std::memcmp(bytes, expected, 15), 0);
}

TEST(IpcArguments, RoundTripInReverseOrder)
{
    auto channel = private_channel(u"round-test");
    PlayerStatus status = default_player_status();
    status.state = 4;
    status.set_path(u"\\Storage Card\\\u00E9t\u00E9.mp3");
    status.data_size = 7;
    status.data_position = -1;
    status.format_kind = 0;
    status.sample_rate = 44100;
    status.bits = 16;
    status.bit_rate = 128;
    status.stereo = 1;
    status.position_ms = 987654;
    IpcRecordArgument record(status);
    IpcStringArgument text(u"a,b,y");
    IpcIntArgument number(123456789);
    IpcBoolArgument flag(false);
    ASSERT_TRUE(push_ipc_argument(*channel, &record));
    ASSERT_TRUE(push_ipc_argument(*channel, &text));
    ASSERT_TRUE(push_ipc_argument(*channel, &number));
    ASSERT_TRUE(push_ipc_argument(*channel, &flag));
    uint32_t used = 0;
    channel->used_length(used);
    // The record takes 556 bytes. The text is five units and a terminator, 12 bytes, plus 4 for
    // its count; the integer and the flag add 4 and 1, which gives 577.
    EXPECT_EQ(used, 556u + 12u + 4u + 4u + 1u);

    // The flag starts as the opposite of what was sent, so a pop that reports success without
    // storing anything is noticed.
    IpcBoolArgument flag_back(true);
    IpcIntArgument number_back;
    IpcStringArgument text_back;
    IpcRecordArgument record_back;
    // Arguments must be popped in the reverse order of their pushes. Nothing in the wire form
    // names a type, so another order would read the bytes of one argument as those of another.
    EXPECT_TRUE(pop_ipc_argument(*channel, &flag_back));
    EXPECT_TRUE(pop_ipc_argument(*channel, &number_back));
    EXPECT_TRUE(pop_ipc_argument(*channel, &text_back));
    EXPECT_TRUE(pop_ipc_argument(*channel, &record_back));
    EXPECT_FALSE(flag_back.value());
    EXPECT_EQ(number_back.value(), 123456789);
    EXPECT_EQ(text_back.text(), u"a,b,y");
    // Comparing the whole record also covers the path units behind the terminator, so it has to
    // travel byte for byte.
    EXPECT_EQ(std::memcmp(&record_back.status(), &status, sizeof status), 0);
    // The stack is empty again, so not even the single byte of a flag can be read.
    EXPECT_FALSE(pop_ipc_argument(*channel, &flag_back));
}

TEST(IpcArguments, DefaultsAndRefusals)
{
    IpcRecordArgument empty_record;
    const PlayerStatus& s = empty_record.status();
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.path[0], u'\0');
    // Format kind and stereo start at 2 and not at 0, so a record filled with zeros is not the
    // default record.
    EXPECT_EQ(s.format_kind, 2);
    EXPECT_EQ(s.stereo, 2);
    EXPECT_EQ(s.data_size, 0);
    EXPECT_EQ(s.position_ms, 0);

    auto channel = private_channel(u"refusal-test");
    // An argument made without a text is not the same as one holding an empty text: the first is
    // refused, the second travels and replaces what the receiver held.
    IpcStringArgument none;
    EXPECT_FALSE(push_ipc_argument(*channel, &none)); // no text: nothing pushed
    // Starting at 1 shows that used_length() really stored the 0.
    uint32_t used = 1;
    channel->used_length(used);
    EXPECT_EQ(used, 0u);
    IpcStringArgument empty(u"");
    EXPECT_TRUE(push_ipc_argument(*channel, &empty));
    IpcStringArgument back(u"old");
    EXPECT_TRUE(pop_ipc_argument(*channel, &back));
    EXPECT_EQ(back.text(), u"");
}

// Pushes raw bytes and then a 32-bit count, as a text argument would lie on the stack.
void push_raw_text(IpcChannel& channel, const std::vector<unsigned char>& bytes, uint32_t count)
{
    // The count goes last because the reader pops it first. It need not match the number of bytes,
    // which is how the bad cases are built. A failed ASSERT leaves only this helper, not the
    // calling test.
    ASSERT_TRUE(channel.push(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_TRUE(channel.push(&count, 4));
}

TEST(IpcArguments, PoppedTextIsCheckedAndTerminated)
{
    // Counts are in bytes. An odd count would split a 16-bit unit, 2000 exceeds the 1024 data
    // bytes, and 100 would fit the data area but only 2 bytes lie below it. The text column is
    // what the argument holds afterwards: after a refusal it must still be the old text.
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        uint32_t count;
        bool read;
        std::u16string text;
    } cases[] = {
        { "odd count", { 'a', 0, 'b' }, 3, false, u"old" },
        { "count beyond the data area", { 'a', 0 }, 2000, false, u"old" },
        { "count beyond what is on the stack", { 'a', 0 }, 100, false, u"old" },
        { "no terminator", { 'h', 0, 'i', 0 }, 4, true, u"hi" },
        { "text ends at its first terminator", { 'a', 0, 0, 0, 'b', 0, 0, 0 }, 8, true, u"a" },
        { "zero count", {}, 0, true, u"" },
    };
    for (const auto& c : cases) {
        auto channel = private_channel(u"popped-text-test");
        // Each row needs an empty stack, since a refused pop may leave bytes behind.
        channel->clear();
        push_raw_text(*channel, c.bytes, c.count);
        IpcStringArgument text(u"old");
        EXPECT_EQ(pop_ipc_argument(*channel, &text), c.read) << c.name;
        EXPECT_EQ(text.text(), c.text) << c.name;
    }
}

TEST(PlayerStatus, PathIsCutAndAlwaysTerminated)
{
    PlayerStatus status = default_player_status();
    status.set_path(std::u16string(400, u'x'));
    // Of the 400 units 259 are kept; index 259 is left for the terminator.
    EXPECT_EQ(status.path_text(), std::u16string(259, u'x'));
    EXPECT_EQ(status.path[259], u'\0');

    // A record from the stack whose path holds no terminator is terminated on the way in.
    auto channel = private_channel(u"status-test");
    // Every byte becomes 'z', the last unit included, so no zero is left anywhere in the path.
    std::memset(status.path, 'z', sizeof status.path);
    IpcRecordArgument record(status);
    ASSERT_TRUE(push_ipc_argument(*channel, &record));
    IpcRecordArgument back;
    ASSERT_TRUE(pop_ipc_argument(*channel, &back));
    // The pop gives up the last unit for the terminator, which leaves 259. Without that, reading
    // the path as text would run on into the fields behind it.
    EXPECT_EQ(back.status().path_text().size(), 259u);
}

// Senders and dispatch in one process --------------------------------------------------------

int answer_seven()
{
    return 7;
}

class CountingHandler : public IpcHandler {
public:
    // The first call answers 1, which cannot be mistaken for the function's 7 or for the 0 of an
    // id that nobody handles.
    int invoke() override { return ++calls; }
    int calls { 0 };
};

TEST(IpcDispatch, ReceiverLooksUpTheMapsInOrder)
{
    CountingHandler handler;
    register_ipc_handler(40, &handler);
    register_ipc_function(40, &answer_seven);
    EXPECT_EQ(ipc_window_proc(nullptr, WM_IPC_COMMAND, 40, 0), 7); // the function map comes first
    // Registering null takes the entry out, so the same id now falls through to the handler. Its
    // answer of 1 also proves that the first dispatch did not call it.
    register_ipc_function(40, nullptr);
    EXPECT_EQ(ipc_window_proc(nullptr, WM_IPC_COMMAND, 40, 0), 1);
    // The handler is a local object and must be out of the map before the test returns.
    register_ipc_handler(40, nullptr);

    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    register_ipc_event(41, event);
    EXPECT_NE(ipc_window_proc(nullptr, WM_IPC_COMMAND, 41, 0), 0);
    // A timeout of 0 only polls, so the event has to be set by the time the window procedure
    // returns.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    CloseHandle(event);

    EXPECT_EQ(ipc_window_proc(nullptr, WM_IPC_COMMAND, 42, 0), 0); // no map holds the id
}

TEST(IpcSenders, ListWithItsDefaultHead)
{
    // An unknown class name gives the default entry and not null, so the result can be used at
    // once; sending through it reports false.
    EXPECT_EQ(find_ipc_sender(u"nobody").class_name(), u"default");
    EXPECT_FALSE(find_ipc_sender(u"nobody").send(0));
    add_ipc_sender(u"Plain", u"Key", u"Program.exe", false);
    EXPECT_EQ(find_ipc_sender(u"Plain").executable(), u"Program.exe");
    EXPECT_EQ(find_ipc_sender(u"plain").class_name(), u"default"); // exact comparison
    // A second add under the same name takes the place of the first: the lookup finds Other.exe,
    // and a single removal is enough to bring back the default entry.
    add_ipc_sender(u"Plain", u"Key", u"Other.exe", true);
    EXPECT_EQ(find_ipc_sender(u"Plain").executable(), u"Other.exe");
    EXPECT_FALSE(find_ipc_sender(u"Plain").send(3));
    remove_ipc_sender(u"Plain");
    EXPECT_EQ(find_ipc_sender(u"Plain").class_name(), u"default");
}

TEST(IpcSenders, LaunchFailsCleanly)
{
    // The second argument names the program's key below Software\Apps; with an empty name there is
    // no install folder to look up.
    IpcSender unnamed(u"c", u"", u"Wavorium.exe", false);
    EXPECT_FALSE(launch_installed_program(unnamed));
    IpcSender sender(u"c", u"Tesmar Wavorium", u"Wavorium.exe", false);
    // No "InstlDir": no start and no wait.
    DWORD before = GetTickCount();
    EXPECT_FALSE(launch_installed_program(sender));
    // An install folder whose start path would not fit 259 units.
    ASSERT_TRUE(reg_set_string(u"HKEY_LOCAL_MACHINE\\Software\\Apps\\Tesmar Wavorium", u"InstlDir",
        u"\\" + std::u16string(246, u'f')));
    // The folder has 247 units. With a backslash and the 12 units of the program name the path
    // would be 260 long, one more than allowed.
    EXPECT_FALSE(launch_installed_program(sender));
    // A folder that fits, but holds no program.
    ASSERT_TRUE(
        reg_set_string(u"HKEY_LOCAL_MACHINE\\Software\\Apps\\Tesmar Wavorium", u"InstlDir", u"\\nowhere"));
    EXPECT_FALSE(launch_installed_program(sender));
    // A launch that works waits at least 5000 ms for the program to come up, so a lower total
    // shows that none of the failed ones waited.
    EXPECT_LT(GetTickCount() - before, 5000u);
}

// Real processes -----------------------------------------------------------------------------

// Copies a peer program into the device and starts it with a command line.
PROCESS_INFORMATION start_peer(const std::string& peer, const std::u16string& command_line,
    const std::string& device_folder = "bin", const std::string& device_name = "")
{
    // The peers are built without an extension, so the copy on the device gets one unless the
    // caller names it.
    std::string name = device_name.empty() ? peer + ".exe" : device_name;
    std::string folder = test_support::temp_device_root() + "/" + device_folder;
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(WAVORIUM_TEST_PEERS) + "/foundation_" + peer, folder + "/" + name,
        std::filesystem::copy_options::overwrite_existing);
    std::string device_path = "\\" + device_folder + "\\" + name;
    // Each char is widened on its own, which is right for ASCII names only.
    std::u16string image(device_path.begin(), device_path.end());
    for (auto& unit : image)
        if (unit == u'/')
            unit = u'\\';
    // CreateProcessW may write into its command line, so it gets a modifiable, terminated copy and
    // not the caller's string.
    std::vector<char16_t> line(command_line.begin(), command_line.end());
    line.push_back(u'\0');
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    EXPECT_TRUE(CreateProcessW(
        image.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    // The caller owns both handles and gives them back through close_process(). If the start
    // failed, the structure is still all zero, which close_process() accepts.
    return process;
}

DWORD wait_for_exit(const PROCESS_INFORMATION& process)
{
    // After 20 seconds the wait gives up and the code read below is STILL_ACTIVE, 259, which fails
    // the callers' comparisons. The handles stay open.
    WaitForSingleObject(process.hProcess, 20000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    return code;
}

void close_process(PROCESS_INFORMATION& process)
{
    // A null handle means that no process was started or that it was closed before, so tear-down
    // can call this after any test.
    if (process.hProcess) {
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code) && code == STILL_ACTIVE)
            TerminateProcess(process.hProcess, 9);
        // Termination is asynchronous, so the process is waited for before its handles go.
        WaitForSingleObject(process.hProcess, 5000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // Clearing the structure turns a second call, such as the one in tear-down, into a no-op.
    process = {};
}

class IpcProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both events are named so that the server process can open them too. They are
        // manual-reset, so the quit signal stays set and reaches every process that waits for it.
        m_ready = CreateEventW(nullptr, TRUE, FALSE, u"foundation-ipc-server-ready");
        m_quit = CreateEventW(nullptr, TRUE, FALSE, u"foundation-ipc-server-quit");
        // If a process of an earlier test still has the event open, this is the same object, still
        // set by that test's tear-down; a new server would quit at once.
        ResetEvent(m_quit);
        ASSERT_TRUE(open_ipc());
    }
    void TearDown() override
    {
        // The signal also reaches a server the fixture has no handle for, such as one started by a
        // launch. The server in m_server is ended by force if it is still running.
        SetEvent(m_quit);
        close_process(m_server);
        close_ipc();
        CloseHandle(m_ready);
        CloseHandle(m_quit);
    }

    void start_server(const std::u16string& mode = u"")
    {
        // The event stays set after the first server, so without the reset a second start in the
        // same test would not wait for its server.
        ResetEvent(m_ready);
        m_server = start_peer("ipc_server", mode);
        ASSERT_EQ(WaitForSingleObject(m_ready, 10000), WAIT_OBJECT_0);
    }

    uint32_t used()
    {
        // The odd start value keeps a failed query from looking like an empty stack.
        uint32_t length = 0xFFFF;
        get_ipc_channel().used_length(length);
        return length;
    }

    HANDLE m_ready { nullptr };
    HANDLE m_quit { nullptr };
    PROCESS_INFORMATION m_server {};
};

bool pop_bool(IpcChannel& channel, bool& value)
{
    // The flag is the top of a reply and has to be popped before anything else. The caller's value
    // changes only if the pop succeeds.
    IpcBoolArgument reply;
    if (!pop_ipc_argument(channel, &reply))
        return false;
    value = reply.value();
    return true;
}

TEST_F(IpcProcessTest, EveryCommandWithEveryArgumentKind)
{
    start_server();
    // Text requests of ids 0 to 6 and 8; id 0 answers a text, 1 and 8 an integer.
    for (int id : { 0, 1, 2, 3, 4, 5, 6, 8 }) {
        std::u16string request_text = id == 8 ? u"-1,n" : u",n";
        IpcStringArgument request(request_text);
        bool flag = false;
        std::u16string text;
        int32_t number = 0;
        // The callback runs once the receiver has answered and the reply lies on the channel:
        // first the flag, below it the text or integer of the ids that have one. What it returns
        // becomes the result of the command.
        bool ok = run_ipc_command(id, request, [&](IpcChannel& channel) {
            if (!pop_bool(channel, flag))
                return false;
            if (id == 0) {
                IpcStringArgument reply;
                if (!pop_ipc_argument(channel, &reply))
                    return false;
                text = reply.text();
            } else if (id == 1 || id == 8) {
                IpcIntArgument reply;
                if (!pop_ipc_argument(channel, &reply))
                    return false;
                number = reply.value();
            }
            return flag;
        });
        EXPECT_TRUE(ok) << id;
        if (id == 0) {
            EXPECT_EQ(text, u"echo:,n");
        } else if (id == 1) {
            EXPECT_EQ(number, 2);
        } else if (id == 8) {
            EXPECT_EQ(number, -2);
        }
        // Request and reply must both be gone, or the leftovers would lie under the next command.
        EXPECT_EQ(used(), 0u) << id;
    }

    // A reply that says failure.
    IpcStringArgument failing(u"fail");
    // The server does answer here, but with false; the callback hands that on as the result of the
    // command.
    EXPECT_FALSE(run_ipc_command(5, failing, [](IpcChannel& channel) {
        bool flag = true;
        return pop_bool(channel, flag) && flag;
    }));

    // Status: a bool request, the record below a bool reply.
    for (bool show : { false, true }) {
        IpcBoolArgument request(show);
        // The default state is 0, so a record that was never filled in cannot pass for either
        // expected state, 2 or 3.
        PlayerStatus status = default_player_status();
        bool ok = run_ipc_command(7, request, [&](IpcChannel& channel) {
            bool flag = false;
            if (!pop_bool(channel, flag) || !flag)
                return false;
            IpcRecordArgument record;
            if (!pop_ipc_argument(channel, &record))
                return false;
            status = record.status();
            return true;
        });
        ASSERT_TRUE(ok) << show;
        EXPECT_EQ(status.state, show ? 3 : 2);
        // A path of 259 units is the longest the record holds, so the true case sends it
        // completely filled.
        EXPECT_EQ(status.path_text(), show ? std::u16string(259, u'p') : u"\\My Documents\\take 1.wav");
        EXPECT_EQ(status.data_size, 100000);
        EXPECT_EQ(status.data_position, 5000);
        EXPECT_EQ(status.format_kind, 1);
        EXPECT_EQ(status.sample_rate, 22050);
        EXPECT_EQ(status.bits, 16);
        EXPECT_EQ(status.stereo, 0);
        EXPECT_EQ(status.position_ms, 1234);
        EXPECT_EQ(used(), 0u);
    }
}

TEST_F(IpcProcessTest, UnansweredRequestsDoNotFillTheStack)
{
    start_server();
    // Id 9 has no handler: the receiver answers 0 and the request is never popped. Far more
    // such requests than the stack could hold must leave every later command working.
    std::u16string long_text(100, u'r');
    // Each request takes 202 bytes of text and 4 of count, so 40 of them would come to 8240 bytes.
    for (int i = 0; i < 40; ++i) {
        IpcStringArgument request(long_text);
        // The callback would return true, so the false can only come from the send that nobody
        // handled.
        EXPECT_FALSE(run_ipc_command(9, request, [](IpcChannel&) { return true; }));
    }
    // The receiver popped nothing, so it is the sending side that puts the used length back.
    EXPECT_EQ(used(), 0u);
    IpcStringArgument request(u"n");
    EXPECT_TRUE(run_ipc_command(6, request, [](IpcChannel& channel) {
        bool flag = false;
        return pop_bool(channel, flag) && flag;
    }));
    EXPECT_EQ(used(), 0u);
}

TEST_F(IpcProcessTest, ReplyLeftOnTheStackIsDropped)
{
    start_server();
    // A client that does not pop the whole reply leaves nothing behind either.
    IpcStringArgument request(u",n");
    // The reply to id 0 is a flag and a text. Leaving both unread does not make the command fail.
    EXPECT_TRUE(run_ipc_command(0, request, [](IpcChannel&) { return true; }));
    EXPECT_EQ(used(), 0u);
}

TEST_F(IpcProcessTest, NoReceiverAndNoInstallFailsAtOnce)
{
    DWORD before = GetTickCount();
    IpcStringArgument request(u"n");
    EXPECT_FALSE(run_ipc_command(6, request, [](IpcChannel&) { return true; }));
    // Staying under 5000 ms shows that the wait for a freshly launched program was not entered.
    EXPECT_LT(GetTickCount() - before, 5000u);
    EXPECT_EQ(used(), 0u);
}

// Ends the server process while the client waits in its send.
class Killer : public Thread {
public:
    explicit Killer(HANDLE process)
        : m_process(process)
    {
    }

protected:
    void run() override
    {
        // The pause lets the main thread get into its send; a kill before that would only test a
        // missing server.
        Sleep(300);
        TerminateProcess(m_process, 9);
    }

private:
    // The handle is borrowed from the fixture, which must not close it before this thread has
    // ended.
    HANDLE m_process;
};

TEST_F(IpcProcessTest, ServerKilledDuringASendLeavesTheClientUsable)
{
    // In this mode the server takes the command but does not answer, so the send is still waiting
    // when the kill comes.
    start_server(u"hang");
    Killer killer(m_server.hProcess);
    ASSERT_TRUE(killer.start());
    IpcStringArgument request(u"n");
    EXPECT_FALSE(run_ipc_command(6, request, [](IpcChannel&) { return true; }));
    // The killer still uses the process handle, so it has to finish before close_process() closes
    // it.
    EXPECT_TRUE(killer.wait(INFINITE));
    EXPECT_EQ(used(), 0u);
    close_process(m_server);

    // A second server and a working command show that the failed send left neither the stack nor
    // the client side blocked.
    start_server();
    IpcStringArgument again(u"n");
    EXPECT_TRUE(run_ipc_command(5, again, [](IpcChannel& channel) {
        bool flag = false;
        return pop_bool(channel, flag) && flag;
    }));
}

// A client on a thread of its own: it takes the client mutex, and once told sends one command
// while it holds it, so that a peer that never answers shows as a failure and not as a hang.
class HoldingSender : public Thread {
public:
    HoldingSender()
        : held(CreateEventW(nullptr, TRUE, FALSE, nullptr))
        , go(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~HoldingSender() override
    {
        CloseHandle(held);
        CloseHandle(go);
    }
    HANDLE held;
    HANDLE go;
    // Starting at true means that the false expected by the test must come from the command
    // itself.
    bool result = true;

protected:
    void run() override
    {
        IpcCommandMutex mutex;
        // Without the mutex the held event stays unset, and the test fails on its 10-second wait.
        if (!mutex.wait())
            return;
        SetEvent(held);
        WaitForSingleObject(go, INFINITE);
        IpcStringArgument request(u"n");
        result = run_ipc_command(6, request, [](IpcChannel&) { return true; });
    }
};

TEST_F(IpcProcessTest, AClientWaitingForTheMutexStillAnswersAnotherClientsSend)
{
    // Every client has a window of the receivers' class; one that waits for the client mutex while
    // another client holds it and sends must still answer that send (it has no handlers: 0).
    HoldingSender sender;
    ASSERT_TRUE(sender.start());
    // The order matters: the mutex must be taken before the second client starts, so that this
    // client has to wait for it, and the command is sent only once that client has reported ready.
    ASSERT_EQ(WaitForSingleObject(sender.held, 10000), WAIT_OBJECT_0);
    PROCESS_INFORMATION client = start_peer("ipc_server", u"client");
    ASSERT_EQ(WaitForSingleObject(m_ready, 10000), WAIT_OBJECT_0);
    SetEvent(sender.go);
    // The limit turns a deadlock between the two clients into a failed expectation.
    const bool answered = sender.wait(20000);
    EXPECT_TRUE(answered) << "the send waits for a client that serves nothing while it waits";
    if (!answered)
        TerminateProcess(client.hProcess, 9); // lets the send return
    // This wait has no limit because the sender is a local object that its thread still uses; the
    // thread must end before the test returns.
    EXPECT_TRUE(sender.wait(INFINITE));
    EXPECT_FALSE(sender.result) << "no server: nobody takes the command";
    EXPECT_EQ(wait_for_exit(client), 0u) << "the waiting client gets the mutex once it is free";
    close_process(client);
    EXPECT_EQ(used(), 0u);
}

TEST_F(IpcProcessTest, SecondProcessSeesTheSameUsedLength)
{
    ASSERT_TRUE(get_ipc_channel().push("0123456789abc", 13));
    PROCESS_INFORMATION probe = start_peer("ipc_server", u"probe");
    // The probe exits with the used length it sees, 13 for the bytes pushed above.
    EXPECT_EQ(wait_for_exit(probe), 13u);
    close_process(probe);
    // Nobody pops these bytes, so the test takes them off itself.
    get_ipc_channel().restore_used_length(0);
}

TEST_F(IpcProcessTest, InstalledProgramIsStartedHiddenAndAnswers)
{
    // The server lies where the installer would put the program.
    std::string folder = "Program Files/Tesmar/Wavorium";
    std::filesystem::create_directories(test_support::temp_device_root() + "/" + folder);
    std::filesystem::copy_file(std::string(WAVORIUM_TEST_PEERS) + "/foundation_ipc_server",
        test_support::temp_device_root() + "/" + folder + "/Wavorium.exe",
        std::filesystem::copy_options::overwrite_existing);
    // The install goes at the end, also on failure: the other tests of this process see none.
    struct Uninstall {
        std::string folder;
        ~Uninstall()
        {
            reg_delete_value(u"HKEY_LOCAL_MACHINE\\Software\\Apps\\Tesmar Wavorium", u"InstlDir");
            // The error_code overload does not throw, which matters inside a destructor.
            std::error_code ignored;
            std::filesystem::remove(folder + "/Wavorium.exe", ignored);
        }
    } uninstall { test_support::temp_device_root() + "/" + folder };
    ASSERT_TRUE(reg_set_string(u"HKEY_LOCAL_MACHINE\\Software\\Apps\\Tesmar Wavorium", u"InstlDir",
        u"\\Program Files\\Tesmar\\Wavorium"));
    IpcStringArgument request(u"n");
    DWORD before = GetTickCount();
    // No server was started here, so the command has to find the install folder in the registry,
    // start the program and then get its answer.
    EXPECT_TRUE(run_ipc_command(5, request, [](IpcChannel& channel) {
        bool flag = false;
        return pop_bool(channel, flag) && flag;
    }));
    // The 5 seconds are the wait after a launch, so a faster success would mean that some other
    // receiver had answered.
    EXPECT_GE(GetTickCount() - before, 5000u);
    // The started program ends when the test's tear-down sets the quit event.
}

} // namespace
