// Tests of registry access by full key path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/registry.h"
#include "win/registry.h"

namespace {

// Checks string and number access, root splitting and subkey listing against the platform's
// registry. Ordinary values go in through the functions under test; types and sizes these do not
// write are stored with set_raw, which calls the platform directly. Most tests share this one key
// and nothing here deletes it, so value names should stay distinct between tests. The subkeys
// Created and Absent must not exist beforehand, since two tests depend on their absence.
const std::u16string key_path = u"HKEY_CURRENT_USER\\Software\\RegistryTest";

// Writes a value with any type straight through the platform.
void set_raw(
    const std::u16string& sub_key, const std::u16string& name, DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    // A failed ASSERT leaves only this helper, not the calling test, and it needs a function that
    // returns void.
    ASSERT_EQ(RegCreateKeyExW(
                  HKEY_CURRENT_USER, sub_key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // The size is in bytes and is stored as given, so callers decide whether a terminator is
    // included.
    ASSERT_EQ(
        RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Opens without creating, so asking does not change the answer, unlike a read through
// reg_get_string.
bool key_exists(HKEY root, const std::u16string& sub_key)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, sub_key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

TEST(Registry, SplitsTheRootFromTheSubkeyPath)
{
    const std::pair<const char16_t*, HKEY> roots[] = {
        { u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT },
        { u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE },
        { u"HKEY_USERS", HKEY_USERS },
        { u"HKEY_CURRENT_USER", HKEY_CURRENT_USER },
    };
    for (const auto& [name, root] : roots) {
        // Starts null, so a match has to be written by the call.
        HKEY found = nullptr;
        EXPECT_EQ(reg_split_root(std::u16string(name) + u"\\Software\\Tesmar", found), u"Software\\Tesmar");
        EXPECT_EQ(found, root);
    }
    // Root names match in exact case and as a whole: lower case, an extra X and the short form
    // HKCU all fail.
    const char16_t* unknown[] = { u"hkey_current_user\\Software", u"HKEY_CURRENT_USERX\\Software",
        u"Software\\Tesmar", u"", u"HKCU\\Software" };
    for (const char16_t* path : unknown) {
        // Starts as a valid root, to show that an unknown name resets it to null.
        HKEY found = HKEY_USERS;
        reg_split_root(path, found);
        EXPECT_EQ(found, nullptr);
    }
}

TEST(Registry, UnknownRootsFailEveryOperation)
{
    // Both outputs start with markers, because a failed read must leave them untouched.
    std::u16string text = u"unchanged";
    uint32_t value = 7;
    EXPECT_FALSE(reg_set_string(u"HKCU\\Software\\X", u"v", u"t"));
    EXPECT_FALSE(reg_get_string(u"HKCU\\Software\\X", u"v", text));
    EXPECT_FALSE(reg_set_dword(u"Software\\X", u"v", 1));
    EXPECT_FALSE(reg_get_dword(u"Software\\X", u"v", value));
    EXPECT_TRUE(reg_list_subkeys(u"nowhere").empty());
    EXPECT_EQ(text, u"unchanged");
    EXPECT_EQ(value, 7u);
}

TEST(Registry, StringsAndDwordsRoundTrip)
{
    ASSERT_TRUE(reg_set_string(key_path, u"Name", u"Wavorium \u00E9"));
    // This value is above the signed 32-bit range, so a detour through a signed number would show.
    ASSERT_TRUE(reg_set_dword(key_path, u"Count", 0xFFFFFFFEu));
    std::u16string text;
    uint32_t value = 0;
    EXPECT_TRUE(reg_get_string(key_path, u"Name", text));
    EXPECT_EQ(text, u"Wavorium \u00E9");
    EXPECT_TRUE(reg_get_dword(key_path, u"Count", value));
    EXPECT_EQ(value, 0xFFFFFFFEu);
    // Names are compared without regard to case.
    EXPECT_TRUE(reg_get_string(key_path, u"NAME", text));
}

TEST(Registry, ReadingAMissingKeyCreatesItAndFails)
{
    std::u16string sub_key = u"Software\\RegistryTest\\Created";
    // Without this check a key left from earlier would make the last expectation pass for nothing.
    ASSERT_FALSE(key_exists(HKEY_CURRENT_USER, sub_key));
    std::u16string text = u"unchanged";
    EXPECT_FALSE(reg_get_string(u"HKEY_CURRENT_USER\\" + sub_key, u"Value", text));
    EXPECT_EQ(text, u"unchanged");
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, sub_key));
}

TEST(Registry, OnlyTheRightTypeIsRead)
{
    // The platform takes the root as a handle, so this is key_path without its first part.
    const std::u16string sub_key = u"Software\\RegistryTest";
    const char16_t expand[] = u"%windows%";
    set_raw(sub_key, u"Expand", REG_EXPAND_SZ, expand, sizeof(expand));
    DWORD number = 5;
    // The same four bytes as the real number below; only the type differs, so only the type can
    // cause the refusal.
    set_raw(sub_key, u"Binary4", REG_BINARY, &number, 4);
    set_raw(sub_key, u"Dword", REG_DWORD, &number, 4);
    const char16_t text[] = u"text";
    set_raw(sub_key, u"Text", REG_SZ, text, sizeof(text));
    // Binary values this short are refused, whereas REG_SZ values of the same sizes read as empty
    // text.
    BYTE one = 1;
    set_raw(sub_key, u"OneByteBinary", REG_BINARY, &one, 1);
    set_raw(sub_key, u"EmptyBinary", REG_BINARY, nullptr, 0);

    // One output serves all the failing reads, so a write by any of them shows in the comparison
    // after them.
    std::u16string out = u"unchanged";
    uint32_t value = 9;
    EXPECT_FALSE(reg_get_string(key_path, u"Expand", out));
    EXPECT_FALSE(reg_get_string(key_path, u"Dword", out));
    EXPECT_FALSE(reg_get_string(key_path, u"OneByteBinary", out));
    EXPECT_FALSE(reg_get_string(key_path, u"EmptyBinary", out));
    EXPECT_FALSE(reg_get_string(key_path, u"Missing", out));
    EXPECT_EQ(out, u"unchanged");
    EXPECT_FALSE(reg_get_dword(key_path, u"Binary4", value));
    EXPECT_FALSE(reg_get_dword(key_path, u"Text", value));
    EXPECT_FALSE(reg_get_dword(key_path, u"Missing", value));
    EXPECT_EQ(value, 9u);
}

TEST(Registry, ShortStringValuesReadAsEmpty)
{
    const std::u16string sub_key = u"Software\\RegistryTest";
    ASSERT_TRUE(reg_set_string(key_path, u"Empty", u""));
    set_raw(sub_key, u"NoData", REG_SZ, nullptr, 0);
    BYTE odd = 'a';
    set_raw(sub_key, u"OneByte", REG_SZ, &odd, 1);
    // A value without a terminator, of an odd size.
    const char unterminated[] = { 'a', 0, 'b', 0, 'c' };
    // Five bytes hold two whole units, "a" and "b", and a stray byte, which is dropped.
    set_raw(sub_key, u"Odd", REG_SZ, unterminated, sizeof(unterminated));
    // Text stops at the first terminator.
    const char16_t embedded[] = u"ab\0cd";
    set_raw(sub_key, u"Embedded", REG_SZ, embedded, sizeof(embedded));

    const std::pair<const char16_t*, const char16_t*> cases[] = {
        { u"Empty", u"" },
        { u"NoData", u"" },
        { u"OneByte", u"" },
        { u"Odd", u"ab" },
        { u"Embedded", u"ab" },
    };
    for (const auto& [name, expected] : cases) {
        // Distinguishes a value read as empty from one that was not read at all.
        std::u16string out = u"unchanged";
        EXPECT_TRUE(reg_get_string(key_path, name, out));
        EXPECT_EQ(out, expected);
    }
}

TEST(Registry, ListsSubkeysInEnumerationOrderWithoutCreating)
{
    ASSERT_TRUE(reg_set_dword(key_path + u"\\List\\First", u"v", 1));
    ASSERT_TRUE(reg_set_dword(key_path + u"\\List\\Second", u"v", 1));
    // Only direct children are listed, so Deeper must not appear. Writing a value creates the
    // missing keys on the way.
    ASSERT_TRUE(reg_set_dword(key_path + u"\\List\\Second\\Deeper", u"v", 1));
    EXPECT_EQ(reg_list_subkeys(key_path + u"\\List"), (std::vector<std::u16string> { u"First", u"Second" }));
    // Listing a missing key gives nothing and, unlike reading a value, does not create it.
    EXPECT_TRUE(reg_list_subkeys(key_path + u"\\Absent").empty());
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, u"Software\\RegistryTest\\Absent"));
}

} // namespace
