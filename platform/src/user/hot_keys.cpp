// Hot keys: a key registered by a window of this process reaches that window as WM_HOTKEY
// (wParam the id, lParam MAKELPARAM(modifiers, key)) instead of going down as a key.
#include "user/hot_keys.h"

#include "core/kernel_object.h"
#include "win/user.h"

#include <mutex>
#include <vector>

namespace platform {

namespace {

struct HotKey {
    HWND window;
    int id;
    UINT modifiers;
    UINT key;
};

struct HotKeys {
    std::mutex mutex;
    std::vector<HotKey> keys;
};

HotKeys& hot_keys()
{
    static HotKeys* table = new HotKeys;
    return *table;
}

// The modifiers that must be held for a registration; MOD_WIN is the application buttons' own.
bool modifiers_held(UINT modifiers)
{
    auto held = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
    return ((modifiers & MOD_ALT) != 0) == held(VK_MENU)
        && ((modifiers & MOD_CONTROL) != 0) == held(VK_CONTROL)
        && ((modifiers & MOD_SHIFT) != 0) == held(VK_SHIFT);
}

} // namespace

HWND take_hot_key(UINT message, WPARAM key)
{
    if (message != WM_KEYDOWN && message != WM_KEYUP)
        return nullptr;
    HotKey found {};
    {
        HotKeys& table = hot_keys();
        std::lock_guard lock(table.mutex);
        for (const HotKey& entry : table.keys)
            if (entry.key == key && modifiers_held(entry.modifiers & ~MOD_KEYUP)) {
                found = entry;
                break;
            }
    }
    if (!found.window)
        return nullptr;
    bool on_up = (found.modifiers & MOD_KEYUP) != 0;
    if ((message == WM_KEYUP) == on_up)
        PostMessageW(found.window, WM_HOTKEY, WPARAM(found.id), MAKELPARAM(found.modifiers, found.key));
    return found.window;
}

} // namespace platform

using namespace platform;

BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT key)
{
    if (!window || !IsWindow(window)) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    HotKeys& table = hot_keys();
    std::lock_guard lock(table.mutex);
    for (const HotKey& entry : table.keys)
        if (entry.key == key && (entry.modifiers & ~MOD_KEYUP) == (modifiers & ~MOD_KEYUP)
            && !(entry.window == window && entry.id == id)) {
            set_error(ERROR_HOTKEY_ALREADY_REGISTERED);
            return FALSE;
        }
    for (HotKey& entry : table.keys)
        if (entry.window == window && entry.id == id) {
            entry.modifiers = modifiers;
            entry.key = key;
            return TRUE;
        }
    table.keys.push_back({ window, id, modifiers, key });
    return TRUE;
}

BOOL UnregisterHotKey(HWND window, int id)
{
    HotKeys& table = hot_keys();
    std::lock_guard lock(table.mutex);
    for (auto it = table.keys.begin(); it != table.keys.end(); ++it)
        if (it->window == window && it->id == id) {
            table.keys.erase(it);
            return TRUE;
        }
    set_error(ERROR_HOTKEY_NOT_REGISTERED);
    return FALSE;
}

BOOL unregister_func1(UINT modifiers, UINT key)
{
    HotKeys& table = hot_keys();
    std::lock_guard lock(table.mutex);
    std::erase_if(table.keys, [&](const HotKey& entry) {
        return entry.key == key && (entry.modifiers & ~MOD_KEYUP) == (modifiers & ~MOD_KEYUP);
    });
    return TRUE;
}
