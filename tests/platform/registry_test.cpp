// Registry calls: value types, names without regard to case, enumeration, deletion, sizes, two processes.
#include "core_test_support.h"
#include "win/registry.h"

#include "../../platform/src/registry/registry_store.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A key of its own under HKEY_CURRENT_USER\Software\RegistryTest for each test.
class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's own name becomes the last part of the path, so tests don't see each other's
        // values. The name is widened character by character, which holds for the plain ASCII
        // names used here.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("Software\\RegistryTest\\") + info->name();
        m_path = std::u16string(name.begin(), name.end());
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &m_key, &disposition),
            ERROR_SUCCESS);
        // The key must not be there yet. TearDown closes the handle without deleting the key, so
        // the check relies on a store that holds nothing from an earlier run of the same test.
        EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    }
    void TearDown() override { RegCloseKey(m_key); }

    // The byte count includes the terminating zero: "v1" is stored as (2 + 1) * 2 = 6 bytes, and
    // an empty text as 2.
    LONG set_text(HKEY key, const char16_t* name, const std::u16string& text, DWORD type = REG_SZ)
    {
        return RegSetValueExW(
            key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()), DWORD((text.size() + 1) * 2));
    }
    std::u16string get_text(HKEY key, const char16_t* name)
    {
        char16_t buffer[256] = {};
        // Two bytes of the zeroed buffer are held back from the call, so the text ends in a zero
        // even when the value was stored without one.
        DWORD size = sizeof buffer - 2, type = 0;
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size)
            != ERROR_SUCCESS)
            return u"<none>";
        return buffer;
    }

    std::u16string m_path;
    HKEY m_key = nullptr;
};

// Collects the names of the direct subkeys in the order the registry gives them. The walk has to
// end with ERROR_NO_MORE_ITEMS; any other error fails the test, but the names found so far are
// still returned.
std::vector<std::u16string> subkeys(HKEY key)
{
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        // The size is both input and output: room in characters going in, length without the
        // terminator coming out. It is set again for each key, or a short name would shrink the
        // room for the next one.
        DWORD size = 256;
        LONG r = RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (r != ERROR_SUCCESS) {
            EXPECT_EQ(r, ERROR_NO_MORE_ITEMS);
            break;
        }
        EXPECT_EQ(size, std::char_traits<char16_t>::length(name));
        names.emplace_back(name);
    }
    return names;
}

} // namespace

TEST_F(Registry, ValuesKeepTheirTypes)
{
    const uint8_t binary[] = { 0, 1, 2, 0xFF };
    // The literal adds its own zero after the two written out, which gives the empty string that
    // ends a REG_MULTI_SZ: 4 + 4 + 1 = 9 characters, 18 bytes.
    const char16_t multi[] = u"one\0two\0";
    const DWORD number = 0xDEADBEEF;
    // Sizes are in bytes with the terminator: "hello" is 6 characters, so 12, and "%windows%\x" is
    // 12 characters, so 24. The last case stores a value with no data at all.
    struct Case {
        const char16_t* name;
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        { u"Text", REG_SZ, u"hello", 12 },
        { u"Expand", REG_EXPAND_SZ, u"%windows%\\x", 24 },
        { u"Multi", REG_MULTI_SZ, multi, sizeof multi },
        { u"Number", REG_DWORD, &number, 4 },
        { u"Bytes", REG_BINARY, binary, sizeof binary },
        { u"Empty", REG_BINARY, nullptr, 0 },
    };
    // Everything is written before anything is read, so a write that disturbs an earlier value
    // shows up below.
    for (const Case& c : cases)
        ASSERT_EQ(RegSetValueExW(m_key, c.name, 0, c.type, static_cast<const BYTE*>(c.data), c.size),
            ERROR_SUCCESS);
    for (const Case& c : cases) {
        uint8_t buffer[64] = {};
        DWORD type = 0, size = sizeof buffer;
        ASSERT_EQ(RegQueryValueExW(m_key, c.name, nullptr, &type, buffer, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(size, c.size);
        // The empty case has a null data pointer, which must not be handed to memcmp even with a
        // length of 0.
        if (c.size) {
            EXPECT_EQ(std::memcmp(buffer, c.data, c.size), 0);
        }
    }
    // A second handle on the same key sees the values (keys persist in the store).
    HKEY again;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, KEY_READ, &again), ERROR_SUCCESS);
    DWORD value = 0, size = 4, type = 0;
    // The value was stored as "Number"; the lower-case name has to find it through the new handle
    // as well.
    ASSERT_EQ(RegQueryValueExW(again, u"number", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(value, number);
    RegCloseKey(again);
}

TEST_F(Registry, SizesAndMoreData)
{
    ASSERT_EQ(set_text(m_key, u"Long", u"0123456789"), ERROR_SUCCESS);
    BYTE one[1];
    DWORD size = 1, type = 0;
    // Ten characters and the terminator take 22 bytes. With room for only one the call fails, yet
    // it still reports the type and the full size, so a caller can allocate and ask again.
    EXPECT_EQ(RegQueryValueExW(m_key, u"Long", nullptr, &type, one, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 22u);
    EXPECT_EQ(type, DWORD(REG_SZ));
    size = 0;
    // Without a buffer this is a question about the size, so it succeeds although the size passed
    // in is 0.
    EXPECT_EQ(RegQueryValueExW(m_key, u"Long", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 22u);
    // A value of at most the buffer's size is read outright.
    ASSERT_EQ(RegSetValueExW(m_key, u"Tiny", 0, REG_SZ, one, 0), ERROR_SUCCESS);
    size = 1;
    EXPECT_EQ(RegQueryValueExW(m_key, u"Tiny", nullptr, &type, one, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    // The read of the empty value left the size at 0, so it is set again before the next call.
    size = 1;
    EXPECT_EQ(RegQueryValueExW(m_key, u"Missing", nullptr, &type, one, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, NamesIgnoreCaseAndKeepIt)
{
    HKEY child;
    // One call creates both levels of the path, and the disposition may be left out.
    ASSERT_EQ(RegCreateKeyExW(m_key, u"Mixed\\Case", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(set_text(child, u"ValueName", u"v1"), ERROR_SUCCESS);
    ASSERT_EQ(set_text(child, u"VALUENAME", u"v2"), ERROR_SUCCESS); // the same value
    RegCloseKey(child);

    DWORD disposition = 0;
    ASSERT_EQ(
        RegCreateKeyExW(m_key, u"MIXED\\case", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    // The second write replaced the data, while the enumeration below shows that the value kept
    // the spelling it was first given.
    EXPECT_EQ(get_text(child, u"valuename"), u"v2");
    char16_t name[64];
    DWORD name_size = 64;
    ASSERT_EQ(RegEnumValueW(child, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"ValueName");
    EXPECT_EQ(
        RegEnumValueW(child, 1, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(child);
    // Only the direct child is listed, under its first spelling, although it was later opened as
    // "MIXED".
    EXPECT_EQ(subkeys(m_key), std::vector<std::u16string> { u"Mixed" });
}

TEST_F(Registry, DefaultValue)
{
    ASSERT_EQ(set_text(m_key, nullptr, u"default"), ERROR_SUCCESS);
    // A null name and an empty one mean the same unnamed value, so each is used here to read or
    // change what was set through the other.
    EXPECT_EQ(get_text(m_key, u""), u"default");
    EXPECT_EQ(get_text(m_key, nullptr), u"default");
    ASSERT_EQ(set_text(m_key, u"", u"changed"), ERROR_SUCCESS);
    EXPECT_EQ(get_text(m_key, nullptr), u"changed");
    EXPECT_EQ(RegDeleteValueW(m_key, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(get_text(m_key, nullptr), u"<none>");
    EXPECT_EQ(RegDeleteValueW(m_key, nullptr), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, EnumerationOrder)
{
    for (const char16_t* name : { u"zeta", u"Alpha", u"beta", u"40C2", u"40C1" }) {
        HKEY k;
        ASSERT_EQ(
            RegCreateKeyExW(m_key, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
        RegCloseKey(k);
    }
    // Subkeys come sorted by name, whatever the order of their creation: "zeta" was created first
    // and comes last.
    EXPECT_EQ(subkeys(m_key), (std::vector<std::u16string> { u"40C1", u"40C2", u"Alpha", u"beta", u"zeta" }));
    for (const char16_t* name : { u"second", u"First", u"third" })
        ASSERT_EQ(set_text(m_key, name, u"x"), ERROR_SUCCESS);
    std::vector<std::u16string> values;
    for (DWORD i = 0;; ++i) {
        char16_t name[64];
        DWORD size = 64;
        if (RegEnumValueW(m_key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        values.emplace_back(name);
    }
    // Values, unlike subkeys, keep the order in which they were first set.
    EXPECT_EQ(values, (std::vector<std::u16string> { u"second", u"First", u"third" }));

    char16_t small[3];
    DWORD size = 3;
    // Index 2 is "Alpha" in the sorted order; it needs 6 characters with its terminator and there
    // is room for 3.
    EXPECT_EQ(RegEnumKeyExW(m_key, 2, small, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    DWORD keys = 0, values_count = 0, longest_key = 0, longest_name = 0, longest_value = 0;
    ASSERT_EQ(RegQueryInfoKeyW(m_key, nullptr, nullptr, nullptr, &keys, &longest_key, nullptr, &values_count,
                  &longest_name, &longest_value, nullptr, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(keys, 5u);
    // Name lengths are in characters without the terminator: 5 for "Alpha", and 6 for "second"
    // below.
    EXPECT_EQ(longest_key, 5u);
    EXPECT_EQ(values_count, 3u);
    EXPECT_EQ(longest_name, 6u);
    // Data lengths are in bytes with the terminator: "x" takes 2 * 2 = 4.
    EXPECT_EQ(longest_value, 4u);
}

TEST_F(Registry, DeleteKeyWithSubkeys)
{
    HKEY deep, holder;
    ASSERT_EQ(RegCreateKeyExW(
                  m_key, u"Top\\Middle\\Bottom", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deep, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(set_text(deep, u"v", u"x"), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(m_key, u"top\\middle", 0, KEY_READ, &holder), ERROR_SUCCESS);
    // The whole tree goes in one call, even while handles to two of its keys are open.
    EXPECT_EQ(RegDeleteKeyW(m_key, u"TOP"), ERROR_SUCCESS);
    EXPECT_EQ(subkeys(m_key), std::vector<std::u16string> {});
    HKEY gone;
    EXPECT_EQ(RegOpenKeyExW(m_key, u"Top\\Middle\\Bottom", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    // The helper only shows that the read fails; the next query, through the other open handle,
    // checks the exact error.
    EXPECT_EQ(get_text(deep, u"v"), u"<none>");
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(holder, u"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKeyW(m_key, u"Top"), ERROR_FILE_NOT_FOUND);
    // Handles to deleted keys stay valid for closing, and closing one a second time is an error.
    RegCloseKey(deep);
    RegCloseKey(holder);
    EXPECT_EQ(RegCloseKey(holder), ERROR_INVALID_HANDLE);
    // An empty subkey name would mean the root itself, which must not be deleted.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);
}

TEST_F(Registry, NewDeviceIsSeeded)
{
    HKEY keys;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Shell\\Keys", 0, KEY_READ, &keys),
        ERROR_SUCCESS);
    EXPECT_EQ(subkeys(keys), (std::vector<std::u16string> { u"40C1", u"40C2", u"40C3", u"40C4", u"40C5" }));
    HKEY button;
    ASSERT_EQ(RegOpenKeyExW(keys, u"40c1", 0, KEY_READ, &button), ERROR_SUCCESS);
    EXPECT_EQ(get_text(button, u"Name"), u"Button 1");
    RegCloseKey(button);
    RegCloseKey(keys);

    for (const char16_t* type : { u".wav", u".mp3", u".m3u", u".ogg", u".wma" }) {
        HKEY k;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, type, 0, KEY_READ, &k), ERROR_SUCCESS);
        std::u16string file_class = get_text(k, nullptr);
        RegCloseKey(k);
        ASSERT_EQ(RegOpenKeyExW(
                      HKEY_CLASSES_ROOT, (file_class + u"\\Shell\\Open\\Command").c_str(), 0, KEY_READ, &k),
            ERROR_SUCCESS);
        EXPECT_NE(get_text(k, nullptr).find(u"%1"), std::u16string::npos);
        RegCloseKey(k);
    }
}

TEST_F(Registry, AnotherProcessSeesAWriteAndWritesBack)
{
    ASSERT_EQ(set_text(m_key, u"Ping", u"from the test"), ERROR_SUCCESS);
    ASSERT_EQ(core_test::run_peer(u"registry " + m_path), 0);
    // The peer reads Ping and stores it with "!" added as Pong, so the right answer proves both
    // directions.
    EXPECT_EQ(get_text(m_key, u"Pong"), u"from the test!");
    // Our own earlier value survived the other process's write.
    EXPECT_EQ(get_text(m_key, u"Ping"), u"from the test");
}

// Four peers and this process change the store at the same time, each under a key of its own. If
// saving one process's changes dropped those of another, a Pong or the Local value would be
// missing or old at the end.
TEST_F(Registry, ChangesOfSeveralProcessesAtOnceAreAllKept)
{
    std::vector<HANDLE> peers;
    for (int i = 0; i < 4; ++i) {
        std::u16string sub = m_path + u"\\" + char16_t(u'0' + i);
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(
                      HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        ASSERT_EQ(set_text(key, u"Ping", std::u16string(1, char16_t(u'a' + i))), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // All peers are started before any is waited for, so that their writes can overlap.
    for (int i = 0; i < 4; ++i)
        peers.push_back(core_test::start_peer(u"registry " + m_path + u"\\" + char16_t(u'0' + i)));
    // This process writes meanwhile too.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(set_text(m_key, u"Local", std::u16string(1, char16_t(u'A' + i))), ERROR_SUCCESS);
    for (HANDLE peer : peers) {
        ASSERT_NE(peer, nullptr);
        EXPECT_TRUE(core_test::wait_for_exit(peer, 20000));
        CloseHandle(peer);
    }
    for (int i = 0; i < 4; ++i) {
        HKEY key;
        std::u16string sub = m_path + u"\\" + char16_t(u'0' + i);
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
        // Each answer belongs to its own key: the peer on subkey 2 read "c" and must have left
        // "c!".
        EXPECT_EQ(get_text(key, u"Pong"), std::u16string(1, char16_t(u'a' + i)) + u"!");
        RegCloseKey(key);
    }
    // The last of the 20 writes has i = 19, and 'A' + 19 is 'T'.
    EXPECT_EQ(get_text(m_key, u"Local"), u"T");
}

// What killed writers left beside the store goes at the next process's first use; a name that
// only looks alike stays.
TEST_F(Registry, AStartRemovesWhatKilledWritersLeft)
{
    for (const char* name : { "registry.dat.new", "registry.dat.4242.new", "registry.dat.x1.new" })
        ASSERT_TRUE(core_test::write_device_file(
            (u"\\Windows\\" + std::u16string(name, name + std::strlen(name))).c_str(), "partial"));
    ASSERT_EQ(set_text(m_key, u"Ping", u"kept"), ERROR_SUCCESS);
    // This process already used the registry in SetUp, before the files were placed; the peer is
    // the new process whose first use has to clear them.
    ASSERT_EQ(core_test::run_peer(u"registry " + m_path), 0);
    EXPECT_EQ(core_test::read_device_file(u"\\Windows\\registry.dat.new"), "<missing>");
    EXPECT_EQ(core_test::read_device_file(u"\\Windows\\registry.dat.4242.new"), "<missing>");
    EXPECT_EQ(core_test::read_device_file(u"\\Windows\\registry.dat.x1.new"), "partial");
    EXPECT_EQ(get_text(m_key, u"Pong"), u"kept!");
}

TEST(RegistryStore, DamagedLinesAreSkipped)
{
    // As the cases show, a K line gives a root's number and a key path, and the V lines after it
    // give type, data in hex and name. The bad ones have an odd number of digits, digits that are
    // not hex, missing fields, an unknown root or a wrong first line. In the third case the value
    // after the unknown root is dropped, not put under another key, and the valid key after it
    // still loads, which leaves 1.
    struct Case {
        const char* text;
        size_t values; // in HKEY_CURRENT_USER\A
    } cases[] = {
        { "wavorium-registry 1\nK 1 A\nV 1 6100 name\n", 1 },
        { "wavorium-registry 1\nK 1 A\nV 1 610 odd\nV 1 zz bad\nV x 00 bad\nV 1\nV\n", 0 },
        { "wavorium-registry 1\nK 9 A\nV 1 00 lost\nK 1 A\nV 4 01000000 ok\n", 1 },
        { "something else\nK 1 A\nV 1 00 x\n", 0 },
        { "wavorium-registry 1\nV 1 00 before any key\nK 1 A\n", 0 },
        { "wavorium-registry 1\nK 1 A\\\\\\B\nK 99999999999999 A\nK -1 A\n", 0 },
        { "", 0 },
    };
    for (const Case& c : cases) {
        platform::RegistryTree tree;
        tree.load(c.text);
        platform::RegistryKey* a = tree.roots[1]->child(u"a");
        // A key that was not created counts as 0 values, so a case expecting 0 passes with the key
        // absent or empty.
        EXPECT_EQ(a ? a->values.size() : 0u, c.values) << c.text;
    }
    // What is saved loads back the same.
    platform::RegistryTree tree;
    // This covers what the format has to carry with care: a blank in a key name, "%" written as
    // %25, a blank in a value name, and a value with neither data ("-") nor name.
    tree.load("wavorium-registry 1\nK 1 A\\Sub key%25\nV 1 6100 with blank\nV 3 - \n");
    std::string saved = tree.save();
    platform::RegistryTree again;
    again.load(saved);
    // Compared with the first saved text, not with the handwritten input, which may differ in
    // form.
    EXPECT_EQ(again.save(), saved);
    platform::RegistryKey* sub = again.roots[1]->child(u"A")->child(u"sub KEY%");
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->values.size(), 2u);
    EXPECT_EQ(sub->values[0].name, u"with blank");
    EXPECT_EQ(sub->values[1].name, u"");
}
