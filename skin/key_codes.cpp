// The key-name table and the translation of virtual keys to framework keys.
#include "skin/key_codes.h"

#include "win/user.h"

namespace {

// Translates between the system's virtual-key numbers, the framework's codes and readable key
// names. Digits and letters are mapped by arithmetic and other virtual keys by a switch, without
// the table. The two name lookups scan this one constant table from the top, each in its own
// direction, and stop at the record whose name is null. Codes 58 and 59 stand before 56 and 57, so
// a code must not be used as an index into it.
const KeyNameEntry g_table[] = {
    { 0, "None" },
    { 1, "Shift" },
    { 2, "Ctrl" },
    { 3, "Alt" },
    { 4, "Left" },
    { 5, "Right" },
    { 6, "Up" },
    { 7, "Down" },
    { 8, "Esc" },
    { 9, "Enter" },
    { 10, "Space" },
    { 11, "Backspace" },
    { 12, "Del" },
    { 13, "Insert" },
    { 14, "Home" },
    { 15, "End" },
    { 16, "PageDown" },
    { 17, "PageUp" },
    { 18, "Tab" },
    { 19, "ContextMenu" },
    { 20, "A" },
    { 21, "B" },
    { 22, "C" },
    { 23, "D" },
    { 24, "E" },
    { 25, "F" },
    { 26, "G" },
    { 27, "H" },
    { 28, "I" },
    { 29, "J" },
    { 30, "K" },
    { 31, "L" },
    { 32, "M" },
    { 33, "N" },
    { 34, "O" },
    { 35, "P" },
    { 36, "Q" },
    { 37, "R" },
    { 38, "S" },
    { 39, "T" },
    { 40, "U" },
    { 41, "V" },
    { 42, "W" },
    { 43, "X" },
    { 44, "Y" },
    { 45, "Z" },
    { 46, "0" },
    { 47, "1" },
    { 48, "2" },
    { 49, "3" },
    { 50, "4" },
    { 51, "5" },
    { 52, "6" },
    { 53, "7" },
    { 54, "8" },
    { 55, "9" },
    { 58, "CALL_MAKE" },
    { 59, "CALL_END" },
    { 56, "*" },
    { 57, "#" },
    { 60, "SLIDE" },
    { 61, "SOFT_LEFT" },
    { 62, "SOFT_RIGHT" },
    { 63, "VOLUME_UP" },
    { 64, "VOLUME_DOWN" },
    { 65, "+" },
    { 66, "-" },
    { 67, "." },
    { 68, "/" },
    { 0, nullptr },
};

} // namespace

// Hands out the table itself, so a caller walks it until the name is null. Testing the code for 0
// instead would stop at once, because "None" has code 0 too.
const KeyNameEntry* key_name_table()
{
    return g_table;
}

// The ranges hold virtual-key numbers, not characters: a lower-case 'a' (0x61) passed in here
// would be read as number-pad 1.
KeyCode key_from_virtual_key(uint32_t vk)
{
    // Relies on the codes from KEY_0 to KEY_9 running in order: '7' gives 46 + 7 = 53, the code
    // named "7".
    if (vk >= '0' && vk <= '9')
        return KeyCode(KEY_0 + int32_t(vk - '0'));
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return KeyCode(KEY_0 + int32_t(vk - VK_NUMPAD0));
    // Letters run in order as well: 'Z' gives 20 + 25 = 45, which is KEY_Z.
    if (vk >= 'A' && vk <= 'Z')
        return KeyCode(KEY_A + int32_t(vk - 'A'));
    switch (vk) {
    // Escape shares the result of Backspace, so KEY_ESC does not come out of this function.
    case VK_BACK:
    case VK_ESCAPE:
        return KEY_BACKSPACE;
    case VK_TAB:
        return KEY_TAB;
    case VK_RETURN:
        return KEY_ENTER;
    case VK_SHIFT:
        return KEY_SHIFT;
    case VK_CONTROL:
        return KEY_CTRL;
    case VK_MENU:
        return KEY_ALT;
    case VK_SPACE:
        return KEY_SPACE;
    case VK_PRIOR:
        return KEY_PAGE_UP;
    case VK_NEXT:
        return KEY_PAGE_DOWN;
    case VK_END:
        return KEY_END;
    case VK_HOME:
        return KEY_HOME;
    case VK_LEFT:
        return KEY_LEFT;
    case VK_UP:
        return KEY_UP;
    case VK_RIGHT:
        return KEY_RIGHT;
    case VK_DOWN:
        return KEY_DOWN;
    case VK_INSERT:
        return KEY_INSERT;
    case VK_DELETE:
        return KEY_DEL;
    case VK_APPS:
        return KEY_CONTEXT_MENU;
    case VK_MULTIPLY:
    case VK_F8:
        return KEY_STAR;
    case VK_F9:
        return KEY_POUND;
    case VK_ADD:
        return KEY_PLUS;
    case VK_SUBTRACT:
        return KEY_MINUS;
    case VK_DECIMAL:
        return KEY_DOT;
    case VK_DIVIDE:
        return KEY_SLASH;
    case VK_F1:
        return KEY_SOFT_LEFT;
    case VK_F2:
        return KEY_SOFT_RIGHT;
    case VK_F3:
        return KEY_CALL_MAKE;
    case VK_F4:
        return KEY_CALL_END;
    case VK_F6:
        return KEY_VOLUME_UP;
    case VK_F7:
        return KEY_VOLUME_DOWN;
    default:
        return KEY_NONE;
    }
}

std::u16string key_name(int32_t code)
{
    // The names are plain ASCII, so widening them char by char gives correct 16-bit text.
    for (const KeyNameEntry* entry = g_table; entry->name; ++entry)
        if (entry->code == code)
            return std::u16string(entry->name, entry->name + std::char_traits<char>::length(entry->name));
    return {};
}

// Compares whole names with case, so "enter" does not find "Enter". On failure the caller's code
// keeps its old value.
bool key_from_name(const std::u16string& name, int32_t& code)
{
    for (const KeyNameEntry* entry = g_table; entry->name; ++entry) {
        const std::u16string candidate(
            entry->name, entry->name + std::char_traits<char>::length(entry->name));
        if (candidate == name) {
            code = entry->code;
            return true;
        }
    }
    return false;
}

KeyCode activation_key()
{
    return KEY_ENTER;
}
