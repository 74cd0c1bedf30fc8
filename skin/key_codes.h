// The framework's key codes, their names, and the translation of the system's virtual keys.
#pragma once

#include <cstdint>
#include <string>

enum KeyCode : int32_t {
    KEY_NONE = 0,
    KEY_SHIFT = 1,
    KEY_CTRL = 2,
    KEY_ALT = 3,
    KEY_LEFT = 4,
    KEY_RIGHT = 5,
    KEY_UP = 6,
    KEY_DOWN = 7,
    KEY_ESC = 8,
    KEY_ENTER = 9,
    KEY_SPACE = 10,
    KEY_BACKSPACE = 11,
    KEY_DEL = 12,
    KEY_INSERT = 13,
    KEY_HOME = 14,
    KEY_END = 15,
    KEY_PAGE_DOWN = 16,
    KEY_PAGE_UP = 17,
    KEY_TAB = 18,
    KEY_CONTEXT_MENU = 19,
    KEY_A = 20,
    KEY_Z = 45,
    KEY_0 = 46,
    KEY_9 = 55,
    KEY_STAR = 56,
    KEY_POUND = 57,
    KEY_CALL_MAKE = 58,
    KEY_CALL_END = 59,
    KEY_SLIDE = 60,
    KEY_SOFT_LEFT = 61,
    KEY_SOFT_RIGHT = 62,
    KEY_VOLUME_UP = 63,
    KEY_VOLUME_DOWN = 64,
    KEY_PLUS = 65,
    KEY_MINUS = 66,
    KEY_DOT = 67,
    KEY_SLASH = 68,
};

// One record of the key-name table.
struct KeyNameEntry {
    int32_t code;
    const char* name; // null in the record that ends the table
};

// The table in its order, ended by a record without a name.
const KeyNameEntry* key_name_table();

// The framework key of a virtual key; 0 for a virtual key without one.
KeyCode key_from_virtual_key(uint32_t virtual_key);

// The name of the first table record with the code; empty when there is none.
std::u16string key_name(int32_t code);

// The code of the record whose name equals the text exactly; false when none does.
bool key_from_name(const std::u16string& name, int32_t& code);

// The key that presses (down) and clicks (up) a focused button.
KeyCode activation_key();
