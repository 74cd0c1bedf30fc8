// The key-name table and the translation of virtual keys.
#include "skin/key_codes.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <set>

// Translates virtual keys to the skin's key codes and checks the table that links codes and names.
// Several virtual keys may share a code, as VK_ESCAPE and VK_BACK share 11, and 0 comes back for
// keys such as VK_F5.
TEST(KeyCodes, VirtualKeysTranslateByTheTable)
{
    struct Case {
        uint32_t vk;
        int32_t key;
    } cases[] = {
        { VK_ESCAPE, 11 },
        { VK_BACK, 11 },
        { VK_NUMPAD7, 53 },
        { '7', 53 },
        { VK_F8, 56 },
        { VK_MULTIPLY, 56 },
        { VK_F9, 57 },
        { VK_F5, 0 },
        { VK_F10, 0 },
        { VK_RETURN, 9 },
        { VK_TAB, 18 },
        { 'A', 20 },
        { 'Z', 45 },
        { VK_APPS, 19 },
        { VK_PRIOR, 17 },
        { VK_NEXT, 16 },
        { VK_F1, 61 },
        { VK_F4, 59 },
        { VK_F6, 63 },
        { VK_DIVIDE, 68 },
        { 0, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_from_virtual_key(c.vk), c.key) << c.vk;
}

TEST(KeyCodes, NoVirtualKeyGivesEscOrSlide)
{
    // Covers the whole one-byte range, not just the keys in the table above.
    for (uint32_t vk = 0; vk < 256; ++vk) {
        EXPECT_NE(key_from_virtual_key(vk), KEY_ESC) << vk;
        EXPECT_NE(key_from_virtual_key(vk), KEY_SLIDE) << vk;
    }
}

TEST(KeyCodes, TableHasSixtyNineUniqueRecordsInItsOrder)
{
    const KeyNameEntry* table = key_name_table();
    std::set<int32_t> codes;
    int count = 0;
    // A record with a null name ends the table and is not counted.
    for (const KeyNameEntry* entry = table; entry->name; ++entry, ++count)
        codes.insert(entry->code);
    EXPECT_EQ(count, 69);
    // The set drops duplicates, so 69 here means no code occurs twice.
    EXPECT_EQ(codes.size(), 69u);
    EXPECT_STREQ(table[56].name, "CALL_MAKE");
    EXPECT_STREQ(table[58].name, "*");
}

TEST(KeyCodes, NamesAndCodesLookUpBothWays)
{
    EXPECT_EQ(key_name(9), u"Enter");
    EXPECT_EQ(key_name(63), u"VOLUME_UP");
    EXPECT_EQ(key_name(99), u"");
    // Starting from -1 shows that success writes the code; the failed lookup below leaves 63 in
    // place.
    int32_t code = -1;
    EXPECT_TRUE(key_from_name(u"VOLUME_UP", code));
    EXPECT_EQ(code, 63);
    EXPECT_FALSE(key_from_name(u"volume_up", code)); // exact, with case
    EXPECT_EQ(code, 63);
    EXPECT_EQ(activation_key(), KEY_ENTER);
}
