/*
 * Binds the device's hardware buttons to named commands. The buttons are read from the registry
 * once, at construction, and kept sorted by code; assigning a command registers them all again as
 * hot keys of the attached window. A press arrives there as a message and is passed to the
 * listener by command name. Registration is renewed when the window becomes active and can be
 * given up when it loses activation. All of it depends on one function looked up in coredll.dll:
 * without it the list stays empty and registering does nothing.
 */
#include "app/hardware_keys.h"

#include "foundation/log.h"
#include "foundation/registry.h"
#include "skin/control.h"
#include "skin/form.h"
#include "win/gdi.h"
#include "win/kernel.h"
#include "win/shell.h"

#include <algorithm>

namespace {

const char16_t* const shell_keys = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys";

// Knows lower-case digits only, so callers convert first; any other character counts as 0.
int hex_digit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return 0;
}

// The small icon of an "Icon" value: its text before the last ",", or the whole value when that
// names nothing (the generic picture, index 5).
HICON icon_of(const std::u16string& value)
{
    // For example "\Windows\app.exe,-101" is first looked up as "\Windows\app.exe".
    std::u16string cut = value;
    if (size_t comma = cut.rfind(u','); comma != std::u16string::npos)
        cut.erase(comma);
    SHFILEINFO info {};
    const UINT flags = SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_SMALLICON;
    SHGetFileInfo(cut.c_str(), 0, &info, sizeof info, flags);
    if (info.iIcon == 5) {
        // The first answer's icon is not kept: it is destroyed rather than leaked.
        if (info.hIcon)
            DestroyIcon(info.hIcon);
        // Emptied so that the destroyed handle is not returned if the second lookup fills in
        // nothing.
        info = {};
        SHGetFileInfo(value.c_str(), 0, &info, sizeof info, flags);
    }
    // The caller owns the icon; ~HardwareKeys destroys those kept in m_keys.
    return info.hIcon;
}

} // namespace

HardwareKeys::HardwareKeys(Control& control)
    : HardwareKeys(control.form()->hwnd(), &control)
{
}

HardwareKeys::HardwareKeys(HWND window, ControlEvents* listener)
    : m_listener(listener)
{
    attach(window);
    read_keys();
}

HardwareKeys::~HardwareKeys()
{
    // The buttons are not left registered to a window that no longer hears them.
    unregister_keys();
    for (HardwareKey& key : m_keys)
        if (key.icon)
            DestroyIcon(key.icon);
    m_keys.clear();
    // Last, because unregistering needs both the codes and the window.
    detach();
}

// Reads the last two characters as a hexadecimal number: "40C3" gives 16 * 12 + 3 = 195. A name
// shorter than two characters gives 0.
int32_t HardwareKeys::code_of_key_name(const std::u16string& name)
{
    if (name.size() <= 1)
        return 0;
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    return 16 * hex_digit(lower(name[name.size() - 2])) + hex_digit(lower(name.back()));
}

void HardwareKeys::read_keys()
{
    // The library is not freed, so m_unregister_func stays callable.
    HMODULE core = LoadLibraryW(u"coredll.dll");
    if (!core)
        return;
    m_unregister_func = reinterpret_cast<UNREGISTERFUNC1PROC>(
        reinterpret_cast<void (*)()>(GetProcAddressW(core, u"UnregisterFunc1")));
    if (!m_unregister_func)
        return;
    std::vector<std::u16string> names = reg_list_subkeys(shell_keys);
    m_keys.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        std::u16string path = std::u16string(shell_keys) + u"\\" + names[i];
        HardwareKey& key = m_keys[i];
        reg_get_string(path, u"Name", key.name);
        std::u16string icon;
        if (reg_get_string(path, u"Icon", icon))
            key.icon = icon_of(icon);
        key.code = code_of_key_name(names[i]);
    }
    // The index given to assign_command counts in this order. Buttons with equal codes keep their
    // registry order, and on_message takes the first of them.
    std::stable_sort(m_keys.begin(), m_keys.end(),
        [](const HardwareKey& a, const HardwareKey& b) { return a.code < b.code; });
}

// An empty command releases the button again; an index out of range is ignored.
void HardwareKeys::assign_command(int32_t index, const std::u16string& command)
{
    if (index < 0 || size_t(index) >= m_keys.size())
        return;
    m_keys[size_t(index)].command = command;
    register_keys();
}

void HardwareKeys::register_keys()
{
    if (!m_unregister_func)
        return;
    for (const HardwareKey& key : m_keys) {
        // The existing claim on the button is removed first, since RegisterHotKey fails for a
        // combination that is already taken. The code serves as both hot key id and virtual key,
        // so unregister_keys can find it again.
        m_unregister_func(MOD_WIN, UINT(key.code));
        if (!key.command.empty())
            RegisterHotKey(window(), key.code, MOD_WIN, UINT(key.code));
        else
            UnregisterHotKey(window(), key.code);
    }
}

void HardwareKeys::unregister_keys()
{
    if (!m_unregister_func)
        return;
    for (const HardwareKey& key : m_keys) {
        m_unregister_func(MOD_WIN, UINT(key.code));
        UnregisterHotKey(window(), key.code);
    }
}

LRESULT HardwareKeys::on_message(UINT message, WPARAM wparam, LPARAM lparam, bool&)
{
    if (message == WM_HOTKEY) {
        // WM_HOTKEY carries the virtual key in the high word and the modifiers in the low one.
        int32_t code = HIWORD(lparam);
        get_log() << u"WM_HOTKEY" << int(code) << u"\n";
        if (!m_listener)
            return 0;
        for (const HardwareKey& key : m_keys)
            if (key.code == code) {
                m_listener->execute_command(key.command);
                break;
            }
    } else if (message == WM_ACTIVATE) {
        // A zero wparam means deactivation. Unless m_unmap_when_inactive is set, the buttons stay
        // registered while another window is active.
        if (wparam != 0)
            register_keys();
        else if (m_unmap_when_inactive)
            unregister_keys();
    }
    return 0;
}

void make_hardware_keys(HardwareKeys*& holder, Control& control)
{
    // A null holder is fine, as delete ignores it. The old object releases its buttons before the
    // new one attaches to the window.
    delete holder;
    holder = new HardwareKeys(control);
}

void delete_hardware_keys(HardwareKeys*& holder)
{
    delete holder;
    // Set to null so that a second call deletes nothing.
    holder = nullptr;
}
