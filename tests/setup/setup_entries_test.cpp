// The setup library's four entries, called as the package installer calls them: the Today item
// key they leave and the reload broadcasts a window of another process receives.
#include "temp_device.h"
#include "win/files.h"
#include "win/kernel.h"
#include "win/registry.h"
#include "win/setup.h"
#include "win/sync.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

const char16_t items_key[] = u"SOFTWARE\\Microsoft\\Today\\Items";
const char16_t item_key[] = u"SOFTWARE\\Microsoft\\Today\\Items\\Wavorium";

// A built program or library copied into the device's \Temp (never over a copy already there,
// which this process may have mapped).
std::u16string place_in_device(const std::string& host_file, const std::string& device_name)
{
    GetFileAttributesW(u"\\Temp"); // seeds the device
    std::filesystem::copy_file(host_file, test_support::temp_device_root() + "/Temp/" + device_name,
        std::filesystem::copy_options::skip_existing);
    return u"\\Temp\\" + std::u16string(device_name.begin(), device_name.end());
}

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

SetupLibrary load_setup_library()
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
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"today-counter-ready");
        std::u16string program
            = place_in_device(std::string(WAVORIUM_TEST_PEERS) + "/setup_today_counter", "today_counter.exe");
        std::u16string line;
        PROCESS_INFORMATION pi = {};
        if (CreateProcessW(
                program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
            CloseHandle(pi.hThread);
            m_process = pi.hProcess;
            HANDLE both[] = { ready, m_process };
            m_ready = WaitForMultipleObjects(2, both, FALSE, 30000) == WAIT_OBJECT_0;
        }
        CloseHandle(ready);
        m_reported = CreateEventW(nullptr, FALSE, FALSE, u"today-counter-report");
        m_mapping
            = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, u"today-counter");
        m_report = static_cast<DWORD*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        m_window = FindWindowW(u"TodayCounter", nullptr);
    }
    ~TodayCounter()
    {
        if (m_process) {
            PostMessageW(m_window, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(m_process, 10000) != WAIT_OBJECT_0)
                TerminateProcess(m_process, 9);
            WaitForSingleObject(m_process, 5000);
            CloseHandle(m_process);
        }
        UnmapViewOfFile(m_report);
        CloseHandle(m_mapping);
        CloseHandle(m_reported);
    }
    bool ready() const { return m_ready && m_window && m_report; }

    // The broadcasts that reached the peer since the last call, or -1 when it does not answer.
    int broadcasts()
    {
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

struct Value {
    std::u16string name;
    DWORD type;
    std::vector<BYTE> data;
    bool operator==(const Value&) const = default;
};

Value text_value(const char16_t* name, const std::u16string& text)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    return { name, REG_SZ, std::vector<BYTE>(bytes, bytes + (text.size() + 1) * 2) };
}

Value dword_value(const char16_t* name, DWORD number)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&number);
    return { name, REG_DWORD, std::vector<BYTE>(bytes, bytes + 4) };
}

// The values of the item key in enumeration order; false when the key does not exist.
bool item_values(std::vector<Value>& values)
{
    values.clear();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, item_key, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    for (DWORD i = 0;; ++i) {
        char16_t name[256] = {};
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

std::set<std::u16string> item_names()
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

const std::vector<Value> registered_item = {
    text_value(u"DLL", u"\\Program Files\\Tesmar\\Wavorium\\WavoriumTodayPlugin.dll"),
    dword_value(u"Type", 4),
    dword_value(u"Selectability", 1),
    dword_value(u"Enabled", 1),
};

enum class Entry { install_init, install_exit, uninstall_init, uninstall_exit };

// What the package installer may pass: the usual, and values the entries must not look at.
struct Arguments {
    HWND parent;
    BOOL first_call;
    BOOL previously_installed;
    const char16_t* folder;
    WORD failed;
};
const Arguments argument_sets[] = {
    { nullptr, TRUE, FALSE, u"\\Program Files\\Tesmar\\Wavorium", 0 },
    { reinterpret_cast<HWND>(uintptr_t(0x1234)), FALSE, TRUE, nullptr, 65535 },
    { nullptr, TRUE, TRUE, u"\\Somewhere\\Else", 3 },
};

int call(const SetupLibrary& setup, Entry entry, const Arguments& a)
{
    switch (entry) {
    case Entry::install_init:
        return setup.install_init(a.parent, a.first_call, a.previously_installed, a.folder);
    case Entry::install_exit:
        return setup.install_exit(a.parent, a.folder, a.failed, a.failed, a.failed, a.failed, a.failed);
    case Entry::uninstall_init:
        return setup.uninstall_init(a.parent, a.folder);
    case Entry::uninstall_exit:
        return setup.uninstall_exit(a.parent);
    }
    return -1;
}

struct Case {
    const char* name;
    bool registered_before;
    std::vector<Entry> calls;
    bool registered_after; // else no key "Wavorium" under the items
    int broadcasts;
};

TEST(SetupEntries, TodayItemKeyAndBroadcasts)
{
    SetupLibrary setup = load_setup_library();
    ASSERT_TRUE(setup.install_init && setup.install_exit && setup.uninstall_init && setup.uninstall_exit);
    TodayCounter today;
    ASSERT_TRUE(today.ready());

    const Case cases[] = {
        { "Install_Init on a device without the key", false, { Entry::install_init }, false, 1 },
        { "Install_Init over a registered item", true, { Entry::install_init }, false, 1 },
        { "Install_Exit twice in a row", false, { Entry::install_exit, Entry::install_exit }, true, 2 },
        { "Uninstall_Init after Install_Exit", false, { Entry::install_exit, Entry::uninstall_init }, false,
            2 },
        { "Uninstall_Exit on a registered item", true, { Entry::uninstall_exit }, true, 0 },
        { "Uninstall_Exit without the key", false, { Entry::uninstall_exit }, false, 0 },
    };
    for (const auto& c : cases) {
        for (const auto& arguments : argument_sets) {
            SCOPED_TRACE(testing::Message() << c.name << ", arguments " << (&arguments - argument_sets));
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, item_key);
            if (c.registered_before)
                setup.install_exit(nullptr, u"", 0, 0, 0, 0, 0);
            ASSERT_GE(today.broadcasts(), 0) << "the counter answers";

            for (Entry entry : c.calls)
                EXPECT_EQ(call(setup, entry, arguments), 0);

            EXPECT_EQ(today.broadcasts(), c.broadcasts);
            std::vector<Value> values;
            if (c.registered_after) {
                ASSERT_TRUE(item_values(values));
                EXPECT_EQ(values, registered_item);
            } else {
                EXPECT_FALSE(item_values(values));
                EXPECT_EQ(item_names().count(u"wavorium"), 0u);
            }
        }
    }
}

TEST(SetupEntries, InstallInitKeepsTheOtherItems)
{
    SetupLibrary setup = load_setup_library();
    ASSERT_TRUE(setup.install_init && setup.install_exit);
    HKEY other = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Today\\Items\\Calendar", 0, nullptr,
                  0, KEY_ALL_ACCESS, nullptr, &other, &disposition),
        ERROR_SUCCESS);
    RegCloseKey(other);
    EXPECT_EQ(setup.install_exit(nullptr, u"", 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(item_names(), (std::set<std::u16string> { u"calendar", u"wavorium" }));
    EXPECT_EQ(setup.install_init(nullptr, TRUE, TRUE, u""), 0);
    EXPECT_EQ(item_names(), (std::set<std::u16string> { u"calendar" }));
}

// The library's dynamic symbol table defines exactly its entries.
TEST(SetupLibraryFile, ExportsExactlyTheEntries)
{
    std::string command = std::string("readelf --dyn-syms -W '") + WAVORIUM_SETUP_LIBRARY + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> defined;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        // "   Num:    Value          Size Type    Bind   Vis      Ndx Name"
        char num[32], value[32], size[32], type[32], bind[32], vis[32], ndx[32], name[512];
        if (std::sscanf(line, "%31s %31s %31s %31s %31s %31s %31s %511s", num, value, size, type, bind, vis,
                ndx, name)
                != 8
            || num[std::strlen(num) - 1] != ':' || std::string(ndx) == "UND" || std::string(ndx) == "Ndx")
            continue;
        std::string symbol(name);
        defined.insert(symbol.substr(0, symbol.find('@')));
    }
    ASSERT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(defined,
        (std::set<std::string> {
            "DllMain", "Install_Exit", "Install_Init", "Uninstall_Exit", "Uninstall_Init" }));
}

} // namespace
