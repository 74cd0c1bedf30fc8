// A device program the kernel, file, registry and shell tests start as a second process.
//
// Its one argument says what to do ("args CODE", "registry SUBKEY", "hold PATH", "sleep",
// "tick", "card", "pulls PATH", "fds"); a host path as the argument means the host's opener started it.
#include "win/files.h"
#include "win/kernel.h"
#include "win/registry.h"
#include "win/sync.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::u16string widen(const std::string& text)
{
    // The tests only pass ASCII.
    return std::u16string(text.begin(), text.end());
}

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find(' ', i);
        if (j == std::string::npos)
            j = text.size();
        if (j > i)
            out.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

bool write_device_file(const char16_t* path, const std::string& text)
{
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
    CloseHandle(h);
    return ok;
}

bool exists(const char16_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

std::string narrow(const char16_t* text)
{
    std::string out;
    for (; *text; ++text)
        out += char(*text);
    return out;
}

int run_registry(const std::string& sub_key)
{
    HKEY key;
    if (RegCreateKeyExW(
            HKEY_CURRENT_USER, widen(sub_key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return 1;
    char16_t buffer[256] = {};
    DWORD size = sizeof buffer - 2, type = 0;
    int result = 2;
    if (RegQueryValueExW(key, u"Ping", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size)
            == ERROR_SUCCESS
        && type == REG_SZ) {
        std::u16string pong = std::u16string(buffer) + u"!";
        result = RegSetValueExW(key, u"Pong", 0, REG_SZ, reinterpret_cast<const BYTE*>(pong.c_str()),
                     DWORD((pong.size() + 1) * 2))
                == ERROR_SUCCESS
            ? 0
            : 3;
    }
    RegCloseKey(key);
    return result;
}

int run_hold(const std::string& path)
{
    std::u16string device_path = widen(path);
    HANDLE h
        = CreateFileW(device_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 2;
    write_device_file(u"\\Temp\\held", "held");
    for (int i = 0; i < 2000 && !exists(u"\\Temp\\release"); ++i)
        Sleep(10);
    CloseHandle(h);
    return 0;
}

int run_tick()
{
    DWORD start = GetTickCount();
    for (int i = 0; i < 500; ++i) {
        Sleep(10);
        DWORD now = GetTickCount();
        if (now < start)
            return DWORD(now - start) < 10000 ? 0 : 4; // wrapped, and the difference is still small
    }
    return 5;
}

int run_card()
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(u"\\*", &data);
    bool listed = false;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (std::u16string(data.cFileName) == u"Storage Card"
                && (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY))
                    == (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY))
                listed = true;
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    if (!listed)
        return 2;
    // The card's file, by another spelling, read through the card folder.
    HANDLE h = CreateFileW(u"\\storage card\\MUSIC\\song.txt", GENERIC_READ, FILE_SHARE_READ, nullptr,
        OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 3;
    char buffer[16] = {};
    DWORD got = 0;
    ReadFile(h, buffer, sizeof buffer - 1, &got, nullptr);
    CloseHandle(h);
    if (std::string(buffer, got) != "on the card")
        return 4;
    // A new file on the card lands in the host folder.
    return write_device_file(u"\\Storage Card\\from-device.txt", "written") ? 0 : 5;
}

// Reads the file in 256-byte pulls, asking for the position before each as a reader does, then
// once more from its start; the host calls in between are marked by two looks at names that
// do not exist, so that a tracer can count them.
int run_pulls(const std::string& path)
{
    HANDLE h
        = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 1;
    ::access("/wavorium-pulls-begin", F_OK);
    char buffer[256];
    DWORD got = 0;
    do {
        SetFilePointer(h, 0, nullptr, FILE_CURRENT);
        if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr))
            return 2;
    } while (got > 0);
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr) || got != sizeof buffer)
        return 3;
    ::access("/wavorium-pulls-end", F_OK);
    CloseHandle(h);
    return 0;
}

} // namespace

// Exits with the number of descriptors above the standard streams that were open at the start.
int run_fds()
{
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return 101;
    int own = dirfd(folder);
    while (dirent* entry = readdir(folder)) {
        int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] != '.' && fd > 2 && fd != own)
            ++count;
    }
    closedir(folder);
    return count;
}

int main(int argc, char** argv)
{
    std::string line = argc > 1 ? argv[1] : "";
    if (!line.empty() && line[0] == '/') {
        // Started by the host's opener with a host path.
        return write_device_file(u"\\Temp\\opened.txt", line) ? 0 : 1;
    }
    std::vector<std::string> w = words(line);
    std::string mode = w.empty() ? "" : w[0];
    if (mode == "args") {
        char16_t module[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, module, MAX_PATH);
        std::string report = std::to_string(argc) + "\n" + line + "\n" + narrow(module) + "\n";
        const char* device = std::getenv("WAVORIUM_DEVICE");
        report += device ? device : "";
        write_device_file(u"\\Temp\\args.txt", report);
        return w.size() > 1 ? std::atoi(w[1].c_str()) : 0;
    }
    if (mode == "named") {
        // A named event lives in the runtime folder, which this makes and holds.
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"RuntimeFolderProbe");
        if (!event)
            return 1;
        CloseHandle(event);
        return w.size() > 1 ? std::atoi(w[1].c_str()) : 0;
    }
    if (mode == "registry" && w.size() > 1)
        return run_registry(w[1]);
    if (mode == "hold" && w.size() > 1)
        return run_hold(line.substr(5));
    if (mode == "sleep") {
        Sleep(30000);
        return 0;
    }
    if (mode == "tick")
        return run_tick();
    if (mode == "card")
        return run_card();
    if (mode == "pulls" && w.size() > 1)
        return run_pulls(w[1]);
    if (mode == "fds")
        return run_fds();
    return 100;
}
