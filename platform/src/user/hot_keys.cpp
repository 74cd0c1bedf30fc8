// Hot keys: a key registered by a window of any process of the device reaches that window as
// WM_HOTKEY (wParam the id, lParam MAKELPARAM(modifiers, key)) instead of going down as a key.
// The registrations are the device's: a runtime file of lines "window id modifiers key", read
// and rewritten under a lock file; a line whose window is gone is dropped. The shell holds the
// application buttons (lines of window 0) from the device's start until UnregisterFunc1 takes
// one: while it holds one, a press of it reaches nobody.
#include "user/hot_keys.h"

#include "core/kernel_object.h"
#include "win/user.h"

#include "core/device.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

struct HotKey {
    HWND window;
    int id;
    UINT modifiers;
    UINT key;
};

// The device's table, held under its lock file for the life of the object.
class HotKeys {
public:
    HotKeys()
    {
        m_lock = ::open(runtime_path("hot_keys.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_lock >= 0)
            while (::flock(m_lock, LOCK_EX) != 0 && errno == EINTR) { }
        read();
    }
    ~HotKeys()
    {
        if (m_changed)
            write();
        if (m_lock >= 0)
            ::close(m_lock);
    }
    HotKeys(const HotKeys&) = delete;
    HotKeys& operator=(const HotKeys&) = delete;
    void changed() { m_changed = true; }

    std::vector<HotKey> keys;

private:
    void read()
    {
        FILE* file = std::fopen(runtime_path("hot_keys").c_str(), "re");
        if (!file) {
            for (UINT key = VK_APP1; key <= VK_APP5; ++key)
                keys.push_back({ nullptr, int(key), MOD_WIN, key });
            m_changed = true;
            return;
        }
        uintptr_t window = 0;
        int id = 0;
        unsigned modifiers = 0, key = 0;
        while (std::fscanf(file, "%" SCNxPTR " %d %u %u", &window, &id, &modifiers, &key) == 4) {
            HWND hwnd = reinterpret_cast<HWND>(window);
            if (!hwnd || IsWindow(hwnd))
                keys.push_back({ hwnd, id, modifiers, key });
            else
                m_changed = true;
        }
        std::fclose(file);
    }
    void write()
    {
        std::string path = runtime_path("hot_keys");
        std::string temp = path + ".new";
        FILE* file = std::fopen(temp.c_str(), "we");
        if (!file)
            return;
        for (const HotKey& entry : keys)
            std::fprintf(file, "%" PRIxPTR " %d %u %u\n", reinterpret_cast<uintptr_t>(entry.window), entry.id,
                entry.modifiers, entry.key);
        if (std::fclose(file) != 0 || std::rename(temp.c_str(), path.c_str()) != 0)
            std::remove(temp.c_str());
    }

    int m_lock = -1;
    bool m_changed = false;
};

// The modifiers that must be held for a registration; MOD_WIN is the application buttons' own.
bool modifiers_held(UINT modifiers)
{
    auto held = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
    return ((modifiers & MOD_ALT) != 0) == held(VK_MENU)
        && ((modifiers & MOD_CONTROL) != 0) == held(VK_CONTROL)
        && ((modifiers & MOD_SHIFT) != 0) == held(VK_SHIFT);
}

} // namespace

bool take_hot_key(UINT message, WPARAM key, HWND& holder)
{
    holder = nullptr;
    if (message != WM_KEYDOWN && message != WM_KEYUP)
        return false;
    HotKey found {};
    bool taken = false;
    {
        HotKeys table;
        for (const HotKey& entry : table.keys)
            if (entry.key == key && modifiers_held(entry.modifiers & ~MOD_KEYUP)) {
                found = entry;
                taken = true;
                break;
            }
    }
    if (!taken || !found.window)
        return taken; // the shell's button goes nowhere
    bool on_up = (found.modifiers & MOD_KEYUP) != 0;
    if ((message == WM_KEYUP) == on_up)
        PostMessageW(found.window, WM_HOTKEY, WPARAM(found.id), MAKELPARAM(found.modifiers, found.key));
    holder = found.window;
    return true;
}

} // namespace platform

using namespace platform;

BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT key)
{
    if (!window || !IsWindow(window)) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    HotKeys table;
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
            table.changed();
            return TRUE;
        }
    table.keys.push_back({ window, id, modifiers, key });
    table.changed();
    return TRUE;
}

BOOL UnregisterHotKey(HWND window, int id)
{
    HotKeys table;
    for (auto it = table.keys.begin(); it != table.keys.end(); ++it)
        if (it->window == window && it->id == id) {
            table.keys.erase(it);
            table.changed();
            return TRUE;
        }
    set_error(ERROR_HOTKEY_NOT_REGISTERED);
    return FALSE;
}

BOOL unregister_func1(UINT modifiers, UINT key)
{
    HotKeys table;
    if (std::erase_if(table.keys, [&](const HotKey& entry) {
            return entry.key == key && (entry.modifiers & ~MOD_KEYUP) == (modifiers & ~MOD_KEYUP);
        }))
        table.changed();
    return TRUE;
}
