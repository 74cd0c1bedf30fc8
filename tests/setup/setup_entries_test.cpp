// The setup library's four entries, called as the package installer calls them: the Today item
// key they leave and the reload broadcasts a window of another process receives.
#include "setup_fixtures.h"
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

using namespace setup_test;

// Runs the setup library's entries inside the test process and checks what they leave in the
// registry and how many broadcasts reach a second process. The main test crosses a table of call
// sequences with several argument sets. Each round deletes the item key, registers it again if the
// case asks for it, and empties the counter, so only the calls under test are measured. Further
// tests check that a neighbouring item key survives and that the library exports exactly the
// expected names.
enum class Entry { install_init, install_exit, uninstall_init, uninstall_exit };

// What the package installer may pass: the usual, and values the entries must not look at.
struct Arguments {
    HWND parent;
    BOOL first_call;
    BOOL previously_installed;
    const char16_t* folder;
    // Goes into all five WORD parameters of Install_Exit; 65535 in the table below is the largest
    // value a WORD holds.
    WORD failed;
};
const Arguments argument_sets[] = {
    { nullptr, TRUE, FALSE, u"\\Program Files\\Tesmar\\Wavorium", 0 },
    { reinterpret_cast<HWND>(uintptr_t(0x1234)), FALSE, TRUE, nullptr, 65535 },
    { nullptr, TRUE, TRUE, u"\\Somewhere\\Else", 3 },
};

// Each entry takes only the fields its signature has; Uninstall_Exit, for one, gets just the
// parent window.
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
    // Reached only for a value outside the enumeration; -1 then fails the caller's comparison with
    // 0.
    return -1;
}

struct Case {
    const char* name;
    bool registered_before;
    std::vector<Entry> calls;
    bool registered_after; // else no key "Wavorium" under the items
    // Counts the broadcasts of the listed calls only, not those of the preparation before them.
    int broadcasts;
};

TEST(SetupEntries, TodayItemKeyAndBroadcasts)
{
    SetupLibrary setup = load_setup_library();
    ASSERT_TRUE(setup.install_init && setup.install_exit && setup.uninstall_init && setup.uninstall_exit);
    // One peer serves all rounds, which works because each report sets its count back to zero.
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
            // The result is ignored because the key may not exist yet.
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, item_key);
            if (c.registered_before)
                setup.install_exit(nullptr, u"", 0, 0, 0, 0, 0);
            // Reading the count also clears it. Over a registered item, the preparing Install_Exit
            // has already sent one broadcast; without this read that case would count 2 instead of
            // 1.
            ASSERT_GE(today.broadcasts(), 0) << "the counter answers";

            for (Entry entry : c.calls)
                EXPECT_EQ(call(setup, entry, arguments), 0);

            EXPECT_EQ(today.broadcasts(), c.broadcasts);
            std::vector<Value> values;
            if (c.registered_after) {
                ASSERT_TRUE(item_values(values));
                // Compares the values in enumeration order, so their order counts as well as their
                // contents.
                EXPECT_EQ(values, registered_item);
            } else {
                EXPECT_FALSE(item_values(values));
                // The lookup is in lower case because item_names lowers the names it returns.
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
    // The sets must match exactly, so this needs a device with no further item keys.
    EXPECT_EQ(item_names(), (std::set<std::u16string> { u"calendar", u"wavorium" }));
    EXPECT_EQ(setup.install_init(nullptr, TRUE, TRUE, u""), 0);
    EXPECT_EQ(item_names(), (std::set<std::u16string> { u"calendar" }));
}

// The library's dynamic symbol table defines exactly its entries.
TEST(SetupLibraryFile, ExportsExactlyTheEntries)
{
    // The -W option keeps each symbol on one line, which the line-by-line parsing below relies on.
    std::string command = std::string("readelf --dyn-syms -W '") + WAVORIUM_SETUP_LIBRARY + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> defined;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        // "   Num:    Value          Size Type    Bind   Vis      Ndx Name"
        char num[32], value[32], size[32], type[32], bind[32], vis[32], ndx[32], name[512];
        // Requiring eight fields drops titles and blank lines, and is tested first so the buffers
        // are filled before they are read. The column header also starts with a word ending in a
        // colon, so it is dropped by its "Ndx" field; "UND" marks symbols the library imports.
        if (std::sscanf(line, "%31s %31s %31s %31s %31s %31s %31s %511s", num, value, size, type, bind, vis,
                ndx, name)
                != 8
            || num[std::strlen(num) - 1] != ':' || std::string(ndx) == "UND" || std::string(ndx) == "Ndx")
            continue;
        std::string symbol(name);
        // Cuts off a version suffix, so "name@@V" becomes "name"; without an '@' the whole name is
        // kept.
        defined.insert(symbol.substr(0, symbol.find('@')));
    }
    ASSERT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(defined,
        (std::set<std::string> {
            "DllMain", "Install_Exit", "Install_Init", "Uninstall_Exit", "Uninstall_Init" }));
}

} // namespace
