// The Today item key: written after the product's files are in place, deleted before they change.
#include "setup/today_item.h"

#include "foundation/path.h"
#include "foundation/registry.h"
#include "win/registry.h"
#include "win/user.h"

const char16_t today_item_key[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Today\\Items\\Wavorium";

namespace {

// The item's library lies at this path whatever folder the installer used.
const char16_t plugin_path[] = u"%program_files%/Tesmar/Wavorium/WavoriumTodayPlugin.dll";

// wParam of the WM_WININICHANGE on which the Today screen reloads its items.
constexpr WPARAM today_items_changed = 0xF2;

} // namespace

bool delete_registry_key(const std::u16string& full_key_path)
{
    HKEY root = nullptr;
    std::u16string rest = reg_split_root(full_key_path, root);
    return root && RegDeleteKeyW(root, rest.c_str()) == ERROR_SUCCESS;
}

void register_today_item(bool register_item)
{
    if (register_item) {
        reg_set_string(today_item_key, u"DLL", expand_path(plugin_path));
        reg_set_dword(today_item_key, u"Type", 4);
        reg_set_dword(today_item_key, u"Selectability", 1);
        reg_set_dword(today_item_key, u"Enabled", 1);
    } else {
        delete_registry_key(today_item_key);
    }
    PostMessageW(HWND_BROADCAST, WM_WININICHANGE, today_items_changed, 0);
}
