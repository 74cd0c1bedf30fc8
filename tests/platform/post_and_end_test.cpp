// Messages a process posts just before it ends still reach the other process's window, also when
// that process reads them only after the sender is gone.
#include "temp_device.h"
#include "win/files.h"
#include "win/kernel.h"
#include "win/sync.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <signal.h>
#include <string>

namespace {

std::u16string place_peer(const std::string& name)
{
    GetFileAttributesW(u"\\Temp"); // seeds the device
    std::filesystem::copy_file(std::string(WAVORIUM_TEST_PEERS) + "/platform_" + name,
        test_support::temp_device_root() + "/Temp/" + name + ".exe",
        std::filesystem::copy_options::skip_existing);
    return u"\\Temp\\" + std::u16string(name.begin(), name.end()) + u".exe";
}

HANDLE start(const std::u16string& program, DWORD& pid)
{
    std::u16string line;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(
            program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    pid = pi.dwProcessId;
    return pi.hProcess;
}

DWORD exit_code(HANDLE process)
{
    DWORD code = 99;
    if (WaitForSingleObject(process, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process, &code);
    return code;
}

TEST(PostAndEnd, PostsOfAProcessThatHasEndedArrive)
{
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"post-receiver-ready");
    DWORD receiver_pid = 0, poster_pid = 0;
    HANDLE receiver = start(place_peer("post_receiver"), receiver_pid);
    ASSERT_NE(receiver, nullptr);
    HANDLE both[] = { ready, receiver };
    ASSERT_EQ(WaitForMultipleObjects(2, both, FALSE, 30000), WAIT_OBJECT_0);

    // The receiver is held while the poster posts and ends: it then reads the posts and the
    // poster's end together.
    ASSERT_EQ(::kill(pid_t(receiver_pid), SIGSTOP), 0);
    HANDLE poster = start(place_peer("poster"), poster_pid);
    EXPECT_NE(poster, nullptr);
    DWORD posted = poster ? exit_code(poster) : 99;
    ::kill(pid_t(receiver_pid), SIGCONT);
    EXPECT_EQ(posted, 0u);
    EXPECT_EQ(exit_code(receiver), 0u) << "10 + the posts that arrived";
    CloseHandle(poster);
    CloseHandle(receiver);
    CloseHandle(ready);
}

} // namespace
