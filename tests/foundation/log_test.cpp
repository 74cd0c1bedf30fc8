// Tests of the log sinks, the registry switch, the append operators and the fatal-error report.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "foundation/fatal_error.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "foundation/registry.h"
#include "win/files.h"
#include "win/kernel.h"

namespace {

const char16_t* const switch_key = u"HKEY_CURRENT_USER\\Software\\Tesmar";

class CollectingSink : public LogSink {
public:
    // The text is the half-open range from first to last, so no terminator is needed.
    void write(const char16_t* first, const char16_t* last) override
    {
        text.append(first, last);
        // Counting the calls lets a test see whether a piece arrives whole or in parts.
        ++writes;
    }
    void flush() override { ++flushes; }

    std::u16string text;
    int writes { 0 };
    int flushes { 0 };
};

std::u16string log_path_for(const std::u16string& program)
{
    // The extension of the program stays in the name: Long.exe logs to \Temp\Long.exe.txt.
    return u"\\Temp\\" + path_file_name(program) + u".txt";
}

std::u16string log_path()
{
    return log_path_for(get_app_path());
}

// The bytes of a file, read while another handle may still write to it; empty when missing.
std::string read_bytes(const std::u16string& path)
{
    // Without FILE_SHARE_WRITE the open would fail for as long as the log keeps the file open for
    // writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD done = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(file);
    // A short or failed read leaves done below the size asked for, and the string is cut to what
    // really arrived.
    bytes.resize(done);
    return bytes;
}

bool file_exists(const std::u16string& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string utf16le(const std::u16string& text)
{
    std::string bytes;
    for (char16_t unit : text) {
        // The low byte goes first: U+00E9 becomes E9 00.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// These two bytes are the UTF-16 little-endian byte order mark that starts a log file.
const std::string signature = "\xFF\xFE";

// Each test of the switch starts with it clear and no log file, also when one process runs
// them all after other tests that logged.
class LogSwitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The switch is cleared before the file is deleted; the other way round, a log still in
        // use could write to it again.
        ASSERT_TRUE(reg_set_dword(switch_key, u"Log", 0));
        get_log().flush();
        DeleteFileW(log_path().c_str());
        // The deletion fails when there is no file, which is fine, so the outcome is checked and
        // not the call.
        ASSERT_FALSE(file_exists(log_path()));
    }
};
using Log = LogSwitch;
using FatalError = LogSwitch;

TEST(LogOperators, WriteEachPieceAtOnce)
{
    CollectingSink sink;
    sink << u"wide " << std::u16string(u"string ") << "narrow\xE9 " << 42 << u' ' << -1.5 << u" " << true
         << u" " << false << u" " << std::pair<int32_t, int32_t>(3, -4) << u" " << 4000000000u << u" "
         << -5000000000LL << u"\n";
    EXPECT_EQ(sink.text, u"wide string narrow\u00E9 42 -1.500000 true false 3 -4 4000000000 -5000000000\n");
    // The chain has 17 pieces and each makes one write, the pair included: "3 -4" arrives in a
    // single call.
    EXPECT_EQ(sink.writes, 17);

    CollectingSink named;
    // Each function returns the sink it was given, so the nested calls write from the inside out:
    // a, b, c, 7, 0.250000, false and then the pair.
    log_pair(
        log_bool(log_double(log_int(log_narrow_text(log_wstring(log_text(named, u"a"), u"b"), "c"), 7), 0.25),
            false),
        { 1, 2 });
    EXPECT_EQ(named.text, u"abc70.250000false1 2");

    CollectingSink pointer;
    pointer << reinterpret_cast<const void*>(0xBEEF);
    EXPECT_EQ(pointer.text, u"0xbeef");
}

TEST_F(Log, NothingIsWrittenWhileTheSwitchIsClear)
{
    get_log() << u"dropped\n";
    get_log().flush();
    EXPECT_FALSE(file_exists(log_path()));
    ASSERT_TRUE(reg_set_dword(switch_key, u"Log", 0));
    get_log() << u"dropped\n";
    EXPECT_FALSE(file_exists(log_path()));
    // A value of another type counts as clear.
    ASSERT_TRUE(reg_set_string(switch_key, u"Log", u"1"));
    get_log() << u"dropped\n";
    EXPECT_FALSE(file_exists(log_path()));
}

TEST_F(Log, SwitchingOnStartsTheFileAfresh)
{
    // This piece comes while the switch is clear and must not turn up in the file later.
    get_log() << u"before\n";
    ASSERT_TRUE(reg_set_dword(switch_key, u"Log", 1));
    get_log() << u"first " << 1 << u"\n";
    get_log() << u"second\n";
    // The file is read through another handle, so the text must have left the log first.
    get_log().flush();
    EXPECT_EQ(read_bytes(log_path()), signature + utf16le(u"first 1\nsecond\n"));

    // Clear: dropped, and the file is left as it was.
    ASSERT_TRUE(reg_set_dword(switch_key, u"Log", 0));
    get_log() << u"dropped\n";
    EXPECT_EQ(read_bytes(log_path()), signature + utf16le(u"first 1\nsecond\n"));

    // Any non-zero value is on; a new file replaces the old one.
    ASSERT_TRUE(reg_set_dword(switch_key, u"Log", 5));
    get_log() << u"again\n";
    get_log().flush();
    EXPECT_EQ(read_bytes(log_path()), signature + utf16le(u"again\n"));
}

TEST_F(Log, WritesFromManyThreadsAreNeverTorn)
{
    ASSERT_TRUE(reg_set_dword(switch_key, u"Log", 1));
    // The line goes out as one piece and so in one write; a line chained from several pieces could
    // be mixed with those of other threads. All lines are equal, so the order of the threads does
    // not matter: 800 lines of 44 bytes and the signature make 35202 bytes.
    const std::u16string line = u"0123456789 abcdefghij\n";
    constexpr int thread_count = 8;
    constexpr int lines_per_thread = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&line] {
            for (int i = 0; i < lines_per_thread; ++i)
                get_log() << line;
        });
    }
    for (auto& thread : threads)
        thread.join();
    get_log().flush();
    std::string expected = signature;
    for (int i = 0; i < thread_count * lines_per_thread; ++i)
        expected += utf16le(line);
    EXPECT_EQ(read_bytes(log_path()), expected);
}

TEST_F(Log, SwitchMayChangeWhileOtherThreadsLog)
{
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&stop, t] {
            while (!stop)
                get_log() << u"thread " << t << u" busy " << true << u"\n";
        });
    }
    // An ASSERT in this loop could return while the threads are still joinable, and destroying
    // them in that state ends the process.
    for (int i = 0; i < 20; ++i)
        reg_set_dword(switch_key, u"Log", i % 2);
    // The flag must be set before the joins, since the threads loop until they see it.
    stop = true;
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(reg_set_dword(switch_key, u"Log", 1));
    get_log() << u"last\n";
    get_log().flush();
    std::string bytes = read_bytes(log_path());
    ASSERT_GE(bytes.size(), 2u);
    // How much text the threads got into the file depends on timing, so only its start is
    // compared.
    EXPECT_EQ(bytes.substr(0, 2), signature);
}

TEST_F(FatalError, ReportsAndEndsWithAFailureCode)
{
    ASSERT_TRUE(reg_set_dword(switch_key, u"Log", 1));
    get_log() << u"start\n";
    // The statement runs in a child process, which ends with code 3. The parent reads the file
    // without a flush of its own, so the report must reach it before the child exits.
    EXPECT_EXIT(fatal_error(u"Place::method()", u"broken"), ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(read_bytes(log_path()), signature + utf16le(u"start\nGluck: broken @ Place::method()\n"));
}

TEST_F(FatalError, EndsTheProcessAlsoWhileTheSwitchIsClear)
{
    EXPECT_EXIT(fatal_error(u"here", u"what"), ::testing::ExitedWithCode(3), "");
    EXPECT_FALSE(file_exists(log_path()));
}

TEST_F(FatalError, ProgramPathTooLongIsFatalAndLogged)
{
    ASSERT_TRUE(reg_set_dword(switch_key, u"Log", 1));
    // The whole path is 1110 units long: the folder, two backslashes and the 8 units of Long.exe.
    std::string folder(1100, 'a');
    std::string program = "\\" + folder + "\\Long.exe";
    // The path is passed in the environment of a separate program, so this process keeps its own.
    // The single quotes keep the shell from touching the backslashes.
    std::string command = "WAVORIUM_PROGRAM_PATH='" + program
        + "' " WAVORIUM_TEST_PEERS "/foundation_core_long_path 2>/dev/null";
    int status = std::system(command.c_str());
    // std::system() gives a wait status and not the exit code; WEXITSTATUS means something only
    // after a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    // The log is still named after the last part of the path, although the path as a whole was
    // refused.
    EXPECT_EQ(read_bytes(u"\\Temp\\Long.exe.txt"),
        signature + utf16le(u"Gluck: path is more then MAX_PATH long @ get_app_path()\n"));
}

} // namespace
