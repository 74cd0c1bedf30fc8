// What the setup tests share: programs placed in the device, the peer that counts the Today
// screen's reload broadcasts, and the values of the Today item key.
#pragma once
#include "temp_device.h"
#include "win/files.h"
#include "win/kernel.h"
#include "win/registry.h"
#include "win/setup.h"
#include "win/sync.h"
#include "win/user.h"

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace setup_test {

// Gives the setup tests a loaded setup library, a running broadcast counter and registry contents
// in a form that can be compared. Programs and libraries are first copied into the device and then
// started or loaded by their device path. The counter object and its peer process meet through
// named events, a named mapping and a window class, so those names must be the same on both sides.
// The registry readers return plain values that tests compare with the expected item at the end.
inline const char16_t items_key[] = u"SOFTWARE\\Microsoft\\Today\\Items";
inline const char16_t item_key[] = u"SOFTWARE\\Microsoft\\Today\\Items\\Wavorium";

// A built program or library copied into the device's \Temp (never over a copy already there,
// which this process may have mapped).
inline std::u16string place_in_device(const std::string& host_file, const std::string& device_name)
{
    GetFileAttributesW(u"\\Temp"); // seeds the device
    // Throws when the copy fails, for instance because the host file is missing.
    std::filesystem::copy_file(host_file, test_support::temp_device_root() + "/Temp/" + device_name,
        std::filesystem::copy_options::skip_existing);
    // Widens the name byte by byte, which is right for ASCII names only.
    return u"\\Temp\\" + std::u16string(device_name.begin(), device_name.end());
}

// Copies the bits of the address into the typed pointer, which avoids a cast between function
// types. A name the library does not export gives a null entry, so callers test the entries before
// calling them.
template <typename Entry> Entry bind(HMODULE library, const char* name)
{
    FARPROC address = GetProcAddressA(library, name);
    Entry entry = nullptr;
    std::memcpy(&entry, &address, sizeof entry);
    return entry;
}

struct SetupLibrary {
    INSTALL_INIT_ENTRY install_init = nullptr;
    INSTALL_EXIT_ENTRY install_exit = nullptr;
    UNINSTALL_INIT_ENTRY uninstall_init = nullptr;
    UNINSTALL_EXIT_ENTRY uninstall_exit = nullptr;
};

// Leaves all entries null when the library does not load. The module is not freed here, so the
// entries stay callable after the return.
inline SetupLibrary load_setup_library()
{
    SetupLibrary setup;
    HMODULE library = LoadLibraryW(place_in_device(WAVORIUM_SETUP_LIBRARY, "setup.dll").c_str());
    if (!library)
        return setup;
    setup.install_init = bind<INSTALL_INIT_ENTRY>(library, "Install_Init");
    setup.install_exit = bind<INSTALL_EXIT_ENTRY>(library, "Install_Exit");
    setup.uninstall_init = bind<UNINSTALL_INIT_ENTRY>(library, "Uninstall_Init");
    setup.uninstall_exit = bind<UNINSTALL_EXIT_ENTRY>(library, "Uninstall_Exit");
    return setup;
}

// The peer with a top-level window that counts the broadcasts; ended with the object.
class TodayCounter {
public:
    TodayCounter()
    {
        // A manual-reset event, created before the peer starts; the peer's create call by the same
        // name then opens this one.
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"today-counter-ready");
        std::u16string program
            = place_in_device(std::string(WAVORIUM_TEST_PEERS) + "/setup_today_counter", "today_counter.exe");
        // CreateProcessW requires a writable buffer for the command line, hence a string object
        // and not a literal.
        std::u16string line;
        PROCESS_INFORMATION pi = {};
        if (CreateProcessW(
                program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
            CloseHandle(pi.hThread);
            m_process = pi.hProcess;
            // Waiting for the process too ends the wait at once if the peer exits early; only
            // index 0, the event, counts as ready.
            HANDLE both[] = { ready, m_process };
            m_ready = WaitForMultipleObjects(2, both, FALSE, 30000) == WAIT_OBJECT_0;
        }
        CloseHandle(ready);
        // Auto-reset, so one report releases exactly one wait in broadcasts().
        m_reported = CreateEventW(nullptr, FALSE, FALSE, u"today-counter-report");
        m_mapping
            = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, u"today-counter");
        m_report = static_cast<DWORD*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        // Looked up after the wait because the peer signals readiness only once its window exists.
        m_window = FindWindowW(u"TodayCounter", nullptr);
    }
    ~TodayCounter()
    {
        if (m_process) {
            PostMessageW(m_window, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(m_process, 10000) != WAIT_OBJECT_0)
                TerminateProcess(m_process, 9);
            // TerminateProcess does not wait for the end of the process, so this does; after a
            // normal exit it returns at once.
            WaitForSingleObject(m_process, 5000);
            CloseHandle(m_process);
        }
        UnmapViewOfFile(m_report);
        CloseHandle(m_mapping);
        CloseHandle(m_reported);
    }
    // Must be true before broadcasts() is used, which reads through m_report.
    bool ready() const { return m_ready && m_window && m_report; }

    // The broadcasts that reached the peer since the last call, or -1 when it does not answer.
    int broadcasts()
    {
        // The wait is skipped when the message cannot be posted, as no report would come. The peer
        // stores its count before it sets the event, so the read below sees the new number.
        if (!PostMessageW(m_window, WM_USER + 1, 0, 0)
            || WaitForSingleObject(m_reported, 30000) != WAIT_OBJECT_0)
            return -1;
        return int(*m_report);
    }

private:
    HANDLE m_process = nullptr;
    HANDLE m_reported = nullptr;
    HANDLE m_mapping = nullptr;
    DWORD* m_report = nullptr;
    HWND m_window = nullptr;
    bool m_ready = false;
};

// Equality covers the name, the type and the raw bytes, so a missing string terminator makes a
// difference.
struct Value {
    std::u16string name;
    DWORD type;
    std::vector<BYTE> data;
    bool operator==(const Value&) const = default;
};

// The data includes the terminating zero, as REG_SZ data does: a text of 2 units gives (2 + 1) * 2
// = 6 bytes.
inline Value text_value(const char16_t* name, const std::u16string& text)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    return { name, REG_SZ, std::vector<BYTE>(bytes, bytes + (text.size() + 1) * 2) };
}

inline Value dword_value(const char16_t* name, DWORD number)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&number);
    return { name, REG_DWORD, std::vector<BYTE>(bytes, bytes + 4) };
}

// The values of the item key in enumeration order; false when the key does not exist.
inline bool item_values(std::vector<Value>& values)
{
    // Callers get an empty list, not old contents, when the key cannot be opened.
    values.clear();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, item_key, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    for (DWORD i = 0;; ++i) {
        char16_t name[256] = {};
        // Both sizes are in-out parameters that each call overwrites, so they are set afresh on
        // every pass. On return name_size leaves out the terminator.
        DWORD name_size = 256, type = 0;
        BYTE data[1024];
        DWORD data_size = sizeof data;
        if (RegEnumValueW(key, i, name, &name_size, nullptr, &type, data, &data_size) != ERROR_SUCCESS)
            break;
        values.push_back(
            { std::u16string(name, name_size), type, std::vector<BYTE>(data, data + data_size) });
    }
    RegCloseKey(key);
    return true;
}

// Lowers the ASCII letters because registry key names ignore case; "Wavorium" is returned as
// "wavorium". A missing items key gives an empty set.
inline std::set<std::u16string> item_names()
{
    std::set<std::u16string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, items_key, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        DWORD size = 256;
        if (RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        std::u16string lower(name, size);
        for (auto& unit : lower)
            unit = unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
        names.insert(lower);
    }
    RegCloseKey(key);
    return names;
}

// Listed in the order in which enumeration must return them, since tests compare whole vectors.
inline const std::vector<Value> registered_item = {
    text_value(u"DLL", u"\\Program Files\\Tesmar\\Wavorium\\WavoriumTodayPlugin.dll"),
    dword_value(u"Type", 4),
    dword_value(u"Selectability", 1),
    dword_value(u"Enabled", 1),
};

} // namespace setup_test
