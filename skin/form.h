// Forms: top-level skin forms in native windows with background, placement, title, timers,
// menus and soft keys, an owner form and a modal run; the pop-up form of drop-downs.
#pragma once

#include "skin/control_container.h"
#include "skin/menu.h"
#include "skin/picture.h"

#include <string>
#include <vector>

class FormImpl;

class Form : public ControlContainer {
public:
    Form(Form* parent, Skin& skin, const std::u16string& name, ControlEvents* receiver);
    // Over a window that the caller made; the form deletes it.
    Form(Form* parent, FormImpl* window, Skin& skin, const std::u16string& name, ControlEvents* receiver);
    ~Form() override;

    void reload() override;
    virtual void on_activate() { }
    virtual void on_deactivate() { }
    virtual void place();
    virtual bool can_close() { return true; }
    virtual void on_command_line(const std::u16string& text);
    virtual void on_picture_failed_to_load(Picture& picture);

    void do_modal();
    void close();
    void show(bool visible);
    bool is_window_visible() const;
    SkinPair window_position() const;
    void bring_to_front();
    void invalidate(SkinPair position, SkinPair size);
    uint32_t set_timer(double seconds);
    void kill_timer(uint32_t id);
    void message_box(const std::u16string& caption, const std::u16string& text);
    void set_sip(bool show);
    void register_menu_main(Control* control);
    void unregister_menu_main(Control* control);
    void refresh_menu_bar();

    FormImpl& window() const { return *m_window; }
    HWND hwnd() const;
    Form* parent() const { return m_parent; }
    Control* main_menu() const { return m_main_menu; }
    SoftKeyProviders& soft_keys() { return m_soft_keys; }
    const Picture& background() const { return m_background; }
    bool is_running_modally() const { return m_modal; }
    int32_t start_position_x() const { return m_start_x; }
    int32_t start_position_y() const { return m_start_y; }

    // The form list, in order of construction, and the innermost modal form.
    static const std::vector<Form*>& forms();
    static Form* modal_form();
    // Dispatches every waiting message of the thread, without waiting.
    static void pump_messages();

protected:
    void load();

private:
    void construct(Form* parent, const std::u16string& name);

    FormImpl* m_window;
    SoftKeyProviders m_soft_keys;
    bool m_modal = false;
    Form* m_parent;
    Control* m_main_menu = nullptr;
    Picture m_background;
    int32_t m_start = 0;
    int32_t m_start_x = 0;
    int32_t m_start_y = 0;
};

// The pop-up form of a drop-down, over a tool window at a point of its owner.
class FormCombo : public Form {
public:
    FormCombo(Form& owner, Skin& skin, const std::u16string& name, ControlEvents* receiver, SkinPair point,
        SkinPair size);
    bool can_close() override;
    // Shown at the point and size it was given, it keeps them: its template's placement is not
    // applied when it is activated or the screen changes.
    void place() override { }
};

// Disables every other enabled form that is not a pop-up for its life.
class ModalDisabler {
public:
    explicit ModalDisabler(Form* form);
    ~ModalDisabler();
    ModalDisabler(const ModalDisabler&) = delete;
    ModalDisabler& operator=(const ModalDisabler&) = delete;

private:
    std::vector<Form*> m_disabled;
};

// Whether the modifier (1 Shift, 2 Ctrl, 3 Alt) is down now.
bool is_modifier_down(int32_t modifier);
