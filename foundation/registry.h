// Registry access by full key path: one text names the root and the key below it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

// "HKEY_CURRENT_USER\Software\Tesmar" -> HKEY_CURRENT_USER and "Software\Tesmar". A path that
// does not begin with a known root gives a null root, and every operation on it fails.
std::u16string reg_split_root(const std::u16string& full_key_path, HKEY& root);

// Reads open the key by create-or-open (so a read creates a missing key). Out values are left
// unchanged on failure.
bool reg_get_string(
    const std::u16string& full_key_path, const std::u16string& value_name, std::u16string& out);
bool reg_set_string(
    const std::u16string& full_key_path, const std::u16string& value_name, const std::u16string& text);
// Removes a value of an existing key; false when the key or the value is not there.
bool reg_delete_value(const std::u16string& full_key_path, const std::u16string& value_name);
bool reg_get_dword(const std::u16string& full_key_path, const std::u16string& value_name, uint32_t& out);
bool reg_set_dword(const std::u16string& full_key_path, const std::u16string& value_name, uint32_t value);
// The names of the direct subkeys in enumeration order; empty when the key cannot be opened.
std::vector<std::u16string> reg_list_subkeys(const std::u16string& full_key_path);
