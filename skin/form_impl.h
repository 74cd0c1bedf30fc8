// The native window of a form: message handling, double-buffered painting, the OK buttons, the
// hand-over of command lines, and the thread's message loops, work area and screen size.
#pragma once

#include "skin/skin_file.h"
#include "skin/window_hook.h"
#include "win/user.h"

#include <memory>
#include <string>
#include <vector>

class ButtonHost;
class Form;
class MenuManager;
class Skin;

class FormImpl : public WindowHook {
public:
    FormImpl(Form* parent, Skin& skin, const std::u16string& name, bool popup, bool visible);
    // Over a window that exists already.
    FormImpl(HWND window, bool popup);
    ~FormImpl() override;

    LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam, bool& pass_on) override
    {
        return window_proc(message, wparam, lparam, pass_on);
    }
    virtual LRESULT window_proc(UINT message, WPARAM wparam, LPARAM lparam, bool& pass_on);

    void set_owner(Form* form) { m_owner = form; }
    Form* owner() const { return m_owner; }
    MenuManager& menu_manager() { return *m_menu_manager; }
    bool is_popup() const { return m_popup; }

    void register_button_ok(ButtonHost* button);
    void unregister_button_ok(ButtonHost* button);
    size_t ok_button_count() const { return m_ok_buttons.size(); }
    void set_focus_if_activated();

    // Merges the rectangle into the dirty rectangle and invalidates it on the window.
    void invalidate(SkinPair position, SkinPair size);
    // The whole form is repainted into a new back buffer at the next paint.
    void reset_back_buffer();
    SkinPair dirty_position() const { return m_dirty_position; }
    SkinPair dirty_size() const { return m_dirty_size; }
    size_t pending_command_lines() const { return m_command_lines.size(); }

private:
    void create_menu_manager();
    void press(int index, SkinPair point, uint8_t tap);
    void release(int index, SkinPair point);
    void paint();

    std::unique_ptr<MenuManager> m_menu_manager;
    std::vector<std::u16string> m_command_lines;
    std::vector<ButtonHost*> m_ok_buttons;
    bool m_button_down[3] = { false, false, false };
    uint8_t m_tap[3] = { 0, 0, 0 };
    SkinPair m_last_mouse { -1, -1 };
    bool m_flicker = false;
    bool m_popup = false;
    SkinPair m_dirty_position { 0, 0 };
    SkinPair m_dirty_size { 0, 0 };
    HBITMAP m_back_buffer = nullptr;
    Form* m_owner = nullptr;
};

// The system's own messages.
inline constexpr UINT WM_KEY_WITH_CHAR = WM_USER + 2;
inline constexpr UINT WM_SCREEN_CHECK = WM_USER + 4;
inline constexpr UINT WM_END_LOOP = WM_USER + 33;
inline constexpr UINT WM_COMMAND_LINE = WM_USER + 34;

void register_form_class();
bool is_flicker_debug();
// Shows the window and brings it to the foreground, or its enabled owned window when disabled.
void bring_to_front(HWND window);
// Dispatches one message and re-sends a key with its character; false after WM_USER+33.
bool dispatch_message(const MSG& message);
// Dispatches until WM_QUIT or WM_USER+33.
void run_message_loop();
// The screen's width and height in pixels, and its vertical dpi when asked.
SkinPair get_screen_size(int* dpi = nullptr);
// The area below the shell's top bar and above its menu bar (or above the input panel).
void get_work_area(bool with_input_panel, SkinPair& origin, SkinPair& size);
