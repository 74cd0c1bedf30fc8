// Helpers of the kernel, file, registry and shell tests: the peer program in the device, device files.
#pragma once

#include "temp_device.h"
#include "win/files.h"
#include "win/kernel.h"

#include <filesystem>
#include <string>

namespace core_test {

// The peer program installed once into the test device as \Temp\peer.exe.
inline const char16_t* peer_program()
{
    static bool installed = [] {
        std::filesystem::path from = std::string(WAVORIUM_TEST_PEERS) + "/platform_core_peer";
        std::filesystem::path to = test_support::temp_device_root() + "/Temp/peer.exe";
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        return true;
    }();
    (void)installed;
    return u"\\Temp\\peer.exe";
}

// Starts the peer with the command line; the process handle or null (and its pid).
inline HANDLE start_peer(const std::u16string& command_line, DWORD* pid = nullptr)
{
    std::u16string line = command_line;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(
            peer_program(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    if (pid)
        *pid = pi.dwProcessId;
    return pi.hProcess;
}

// Waits (polling the exit code) until the process has ended; false after the time.
inline bool wait_for_exit(HANDLE process, DWORD milliseconds)
{
    DWORD start = GetTickCount();
    for (;;) {
        DWORD code = 0;
        if (!GetExitCodeProcess(process, &code))
            return false;
        if (code != DWORD(STILL_ACTIVE))
            return true;
        if (GetTickCount() - start >= milliseconds)
            return false;
        Sleep(5);
    }
}

// Runs the peer to its end and gives its exit code (or -1 when it did not start or end in 20 s).
inline long run_peer(const std::u16string& command_line)
{
    HANDLE process = start_peer(command_line);
    if (!process)
        return -1;
    long code = -1;
    if (wait_for_exit(process, 20000)) {
        DWORD exit_code = 0;
        GetExitCodeProcess(process, &exit_code);
        code = long(exit_code);
    }
    CloseHandle(process);
    return code;
}

inline std::string read_device_file(const char16_t* path)
{
    HANDLE h = CreateFileW(
        path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(h);
    return text;
}

inline bool write_device_file(const char16_t* path, const std::string& text)
{
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
    CloseHandle(h);
    return ok;
}

} // namespace core_test
