// The device's application buttons as program commands: the shell's list of buttons, taken
// from the shell and registered as hot keys of a form's window while it is active.
#pragma once

#include "skin/window_hook.h"

#include <cstdint>
#include <string>
#include <vector>

class Control;
class ControlEvents;

struct HardwareKey {
    std::u16string name;
    HICON icon = nullptr; // owned by the HardwareKeys that read it
    std::u16string command; // empty: none
    int32_t code = 0; // the virtual key, also the hot-key id
};

class HardwareKeys : public WindowHook {
public:
    // On the window of the control's form; the control hears the buttons' commands.
    explicit HardwareKeys(Control& control);
    // On a window; the listener (may be null) hears the buttons' commands.
    HardwareKeys(HWND window, ControlEvents* listener);
    ~HardwareKeys() override;

    const std::vector<HardwareKey>& keys() const { return m_keys; }
    void assign_command(int32_t index, const std::u16string& command);
    void set_unmap_when_inactive(bool unmap) { m_unmap_when_inactive = unmap; }
    void register_keys();
    void unregister_keys();

    LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam, bool& pass_on) override;

    // The code of a button's registry key name: its last two characters as hexadecimal digits.
    static int32_t code_of_key_name(const std::u16string& name);

private:
    void read_keys();

    bool m_unmap_when_inactive = false;
    std::vector<HardwareKey> m_keys;
    ControlEvents* m_listener;
    UNREGISTERFUNC1PROC m_unregister_func = nullptr;
};

void make_hardware_keys(HardwareKeys*& holder, Control& control);
void delete_hardware_keys(HardwareKeys*& holder);
