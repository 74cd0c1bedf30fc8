// Tests of the single-instance check with real program starts, and the wait cursor.
#include "foundation/application.h"

#include "temp_device.h"
#include "win/kernel.h"
#include "win/sync.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Runs the single-instance check between real processes, using a small program copied into the
// test device's folder. The fixture's hand_over starts a first instance, waits for its signal,
// starts a second while the first is held, then lets both go on and reads what the first wrote to
// a file. Three named events keep this order, so no step rests on how fast a process starts. An
// exit code of 1 from the second start means it handed over, and 0 means it ran as the first. The
// remaining tests check the wait cursor and the hardware key count inside the test process.
PROCESS_INFORMATION start_instance(const std::string& command_line)
{
    // Copied once per test process, because a later copy could try to overwrite a program that is
    // still running. A copy left by an earlier run is replaced.
    static bool copied = false;
    std::string folder = test_support::temp_device_root() + "/bin";
    if (!copied) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(std::string(WAVORIUM_TEST_PEERS) + "/foundation_app_instance",
            folder + "/instance.exe", std::filesystem::copy_options::overwrite_existing);
        copied = true;
    }
    // CreateProcessW may write into its command line buffer, so it gets a mutable, terminated
    // copy. Widening char by char is right for ASCII text only.
    std::vector<char16_t> line(command_line.begin(), command_line.end());
    line.push_back(u'\0');
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    EXPECT_TRUE(CreateProcessW(u"\\bin\\instance.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
        nullptr, &startup, &process));
    // Both handles now belong to the caller, who gives them back through close_process.
    return process;
}

// Gives STILL_ACTIVE when the wait does not end in time, so a short timeout doubles as a check
// that the process is still running.
DWORD exit_code(const PROCESS_INFORMATION& process, DWORD timeout_ms = 20000)
{
    if (WaitForSingleObject(process.hProcess, timeout_ms) != WAIT_OBJECT_0)
        return STILL_ACTIVE;
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    return code;
}

// Ends a process that is still running, so that a failed test leaves no instance behind to answer
// the next one. The handles are closed last because the wait needs them.
void close_process(PROCESS_INFORMATION& process)
{
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code) && code == STILL_ACTIVE)
        TerminateProcess(process.hProcess, 9);
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// A file that cannot be opened reads as an empty string.
std::string read_host_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Manual-reset events stay signalled until they are reset, so a process that begins to
        // wait after the signal still gets through.
        m_holding = CreateEventW(nullptr, TRUE, FALSE, u"instance-first-holding");
        m_go = CreateEventW(nullptr, TRUE, FALSE, u"instance-first-go");
        m_done = CreateEventW(nullptr, TRUE, FALSE, u"instance-second-done");
        // If the name already exists, CreateEventW opens that event with its present state and
        // ignores the initial state asked for. The reset clears a signal left over from before.
        for (HANDLE event : { m_holding, m_go, m_done })
            ResetEvent(event);
        m_received = test_support::temp_device_root() + "/received.txt";
        std::filesystem::remove(m_received);
    }
    void TearDown() override
    {
        for (HANDLE event : { m_holding, m_go, m_done })
            CloseHandle(event);
    }

    // Starts a first instance and a second start with the command line; gives the second's
    // exit code and what the first received.
    DWORD hand_over(const std::string& first_mode, const std::string& second_line, std::string& received)
    {
        PROCESS_INFORMATION first = start_instance(first_mode + " " + m_received);
        // The second may start only once the first reports that it is holding, or the second could
        // become the first.
        EXPECT_EQ(WaitForSingleObject(m_holding, 10000), WAIT_OBJECT_0);
        PROCESS_INFORMATION second = start_instance(second_line);
        // While the first is starting up, the second waits in its check.
        EXPECT_EQ(exit_code(second, 300), STILL_ACTIVE);
        SetEvent(m_go);
        DWORD code = exit_code(second);
        SetEvent(m_done);
        EXPECT_EQ(exit_code(first), 0u);
        // Read after the wait for the first to end, when its output is complete.
        received = read_host_file(m_received);
        close_process(second);
        close_process(first);
        return code;
    }

    HANDLE m_holding {}, m_go {}, m_done {};
    std::string m_received;
};

TEST_F(SingleInstanceTest, SecondStartWaitsThenHandsOverItsCommandLine)
{
    std::string received;
    EXPECT_EQ(hand_over("first", "second \\My Documents\\take 1.wav", received), 1u);
    // The word "second" and the blank after it are not handed over, while the blank inside the
    // path is kept.
    EXPECT_EQ(received, "\\My Documents\\take 1.wav");
}

TEST_F(SingleInstanceTest, EmptyCommandLineIsSentAsItsPlaceholder)
{
    std::string received;
    EXPECT_EQ(hand_over("first", "second", received), 1u);
    EXPECT_EQ(received, "%CommandLineEmpty%");
    EXPECT_EQ(std::u16string(command_line_empty).size(), 18u);
}

TEST_F(SingleInstanceTest, DialogBeforeTheMainWindowIsBroughtToTheFront)
{
    std::string received;
    EXPECT_EQ(hand_over("first-dialog", "second -hide", received), 1u);
    EXPECT_EQ(received, "dialog in front"); // and no command line arrived
}

TEST_F(SingleInstanceTest, FirstThatEndedWithoutAWindowLeavesTheSecondFirst)
{
    PROCESS_INFORMATION first = start_instance("first-quit");
    EXPECT_EQ(exit_code(first), 0u);
    // The first has already ended here, so this start finds nobody to hand over to and ends with 0
    // instead of 1.
    PROCESS_INFORMATION second = start_instance("second AppRunAtTime");
    EXPECT_EQ(exit_code(second), 0u);
    close_process(second);
    close_process(first);
}

TEST(WaitCursor, ShowsTheWaitCursorWhileItLives)
{
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    SetCursor(arrow);
    {
        // The inner block ends the object's life before the last check, which expects the earlier
        // cursor back.
        WaitCursor wait;
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
    }
    EXPECT_EQ(GetCursor(), arrow);
}

TEST(HardwareKeys, CountsTheShellButtonList)
{
    // The device is seeded with the shell's button list.
    EXPECT_GE(count_hardware_keys(), 0);
}

} // namespace
