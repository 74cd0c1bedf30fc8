// Buttons: the common base drawn from six state looks with a text, a bound key and a behaviour;
// the push button, the check box, the multi-state button and the picture button.
#pragma once

#include "skin/button_impl.h"
#include "skin/control.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// One look: a picture, a font and a colour read under one key.
struct Style {
    Picture picture;
    Font font;
    SkinColor colour { 0, 0, 0, 255 };

    // Each part the skin lacks is the fallback's, or empty, the default font and 0, 0, 0, 255.
    void load(const Control& control, const std::u16string& key, const Style* fallback);
};

// The six looks: Normal, NormalFocus, Pressed, Highlighted, HighlightedFocus, Disabled.
struct ButtonStyles {
    enum { NORMAL, NORMAL_FOCUS, PRESSED, HIGHLIGHTED, HIGHLIGHTED_FOCUS, DISABLED };
    std::array<Style, 6> styles;
    void load(const Control& control, const std::u16string& prefix);
};

// Alignment names: "LEFT", "CENTER", "RIGHT" and "TOP", "VCENTER", "BOTTOM"; another text leaves
// the code as it was.
void horizontal_alignment_from_name(const std::u16string& name, int32_t& code);
void vertical_alignment_from_name(const std::u16string& name, int32_t& code);
// The action names "NOTHING" ... "BUTTON_SIMPLE_OK"; another text leaves the code as it was.
void action_from_name(const std::u16string& name, int32_t& code);

class ControlButtonBase : public Control, public ButtonHost {
public:
    ~ControlButtonBase() override;

    virtual void set_text(const std::u16string& text);
    virtual void fire_click(const ClickEvent& click);
    virtual bool reserved_query() { return false; }
    virtual void on_press_changed();
    virtual const ButtonStyles& looks() { return m_looks; }

    bool execute_command(const std::u16string& name) override;
    bool accepts_key(int32_t key) override;
    bool wants_focus() override;
    void on_focus_lost() override;
    void on_visible_changed(bool visible) override;
    void on_enabled_changed(bool enabled) override;
    void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size) override;
    bool hit_test(SkinPair point) override;
    void on_mouse_enter() override { invalidate(); }
    void on_mouse_move(SkinPair point) override;
    void on_mouse_leave() override { invalidate(); }
    void on_button_down(SkinPair point, int32_t flag) override;
    void on_button_up(SkinPair point, int32_t flag) override;
    bool on_key_down(int32_t key) override;
    bool on_key_up(int32_t key) override;
    void reload() override;

    // ButtonHost
    Control& button_control() override { return *this; }
    int32_t button_action() const override { return m_action; }
    const std::u16string& button_text() const override { return m_text; }
    bool click() override;

    // The form's press and release of a default button.
    void set_held(bool held);
    bool is_pressed() const { return m_pressed_stylus || m_pressed_key || m_held; }
    const std::u16string& text() const { return m_text; }
    int32_t action() const { return m_action; }
    int32_t bind_key() const { return m_bind; }
    ControlButtonImpl* behaviour() const { return m_impl.get(); }
    // The index of the look that paint and hit test use.
    int look_index();

protected:
    ControlButtonBase(ControlContainer* container, const std::u16string& name, int32_t kind);
    void load_button();
    void draw_looks(Canvas& canvas);

    SkinPair m_border_min { 0, 0 };
    SkinPair m_border_max { 0, 0 };
    std::unique_ptr<ControlButtonImpl> m_impl;
    int32_t m_action = 0;
    ButtonStyles m_looks;
    int32_t m_bind = 0;
    Style m_bind_look;
    SkinPair m_bind_size { 0, 0 };
    int32_t m_halign = 1;
    int32_t m_valign = 1;
    bool m_pressed_stylus = false;
    bool m_pressed_key = false;
    bool m_held = false;
    std::u16string m_text;
};

// The push button: its behaviour follows its action.
class ControlButton : public ControlButtonBase {
public:
    ControlButton(ControlContainer* container, const std::u16string& name, int32_t kind);
    void set_wants_focus(bool wants) override;
    void reload() override;

protected:
    void rebuild_behaviour();
};

// The check box.
class ControlCheck : public ControlButtonBase {
public:
    ControlCheck(ControlContainer* container, const std::u16string& name, int32_t kind);
    const ButtonStyles& looks() override { return m_checked ? m_checked_looks : m_looks; }
    void fire_click(const ClickEvent& click) override;
    void set_text(const std::u16string& text) override;
    void reload() override;

    virtual void set_checked(bool checked);
    virtual void notify_checked();
    virtual void set_state_text(const std::u16string& text, bool for_checked);
    bool is_checked() const { return m_checked; }

private:
    void load_check();
    const std::u16string& state_text() const;

    std::u16string m_unchecked_text;
    std::u16string m_checked_text;
    bool m_checked = false;
    ButtonStyles m_checked_looks;
};

// A button that cycles through N sets of looks.
class ControlState : public ControlButton {
public:
    ControlState(int32_t count, ControlContainer* container, const std::u16string& name, int32_t kind);
    const ButtonStyles& looks() override { return m_state_looks[size_t(m_state)]; }
    void fire_click(const ClickEvent& click) override;
    void reload() override;
    void set_state(int32_t index);
    int32_t state() const { return m_state; }
    int32_t state_count() const { return int32_t(m_state_looks.size()); }

private:
    void load_states();

    int32_t m_state = 0;
    std::vector<ButtonStyles> m_state_looks;
};

// A button that only shows a picture, scaled down to fit.
class ControlPicture : public ControlButton {
public:
    ControlPicture(ControlContainer* container, const std::u16string& name, int32_t kind);
    void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size) override;
    bool hit_test(SkinPair) override { return false; }
    void reload() override;
    void set_picture(const Picture& picture);
    const Picture& picture() const { return m_picture; }
    // Where the picture is drawn in the control.
    void picture_rect(SkinPair& position, SkinPair& size) const;

private:
    void load_picture();

    Picture m_picture;
    int32_t m_picture_halign = 1;
    int32_t m_picture_valign = 1;
};
