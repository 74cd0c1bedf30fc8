// The Today item key that makes the Today screen load the product's plug-in library.
#pragma once

#include <string>

// "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Today\Items\Wavorium".
extern const char16_t today_item_key[];

// Deletes the key of a full key path with its subkeys; true when the deletion succeeded.
bool delete_registry_key(const std::u16string& full_key_path);

// register true writes the item's values ("DLL", then "Type" 4, "Selectability" 1, "Enabled" 1),
// creating the key; false deletes the key. Either way the Today screen is then told to reload its
// items (WM_WININICHANGE 0xF2 posted to every top-level window). Results of the registry calls
// are not looked at: the broadcast is posted in every case.
void register_today_item(bool register_item);
