// Button behaviours: the platform object of a push button chosen by its skin action (drawn or
// not, focusable or not, the caption, close and OK behaviours of the handheld's shell).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "skin/skin_file.h"

class Control;

// What a behaviour needs of its button; the push buttons of the controls library implement it.
class ButtonHost {
public:
    virtual ~ButtonHost() = default;
    virtual Control& button_control() = 0;
    virtual int32_t button_action() const = 0;
    virtual const std::u16string& button_text() const = 0;
    // Clicks the button when it is enabled; false when it is not.
    virtual bool click() = 0;
};

// Actions of the skin's button vocabulary.
enum ButtonAction : int32_t {
    ACTION_NOTHING = 0,
    ACTION_CAPTION = 1,
    ACTION_BORDER_LEFT = 2,
    ACTION_CORNER_TOP_RIGHT = 9,
    ACTION_BUTTON_CLOSE = 10,
    ACTION_BUTTON_MINIMIZE = 11,
    ACTION_BUTTON_MAXIMIZE = 12,
    ACTION_BUTTON_SYSMENU = 13,
    ACTION_BUTTON_OK = 14,
    ACTION_BUTTON_CANCEL = 15,
    ACTION_BUTTON_YES = 16,
    ACTION_BUTTON_NO_MENU = 17,
    ACTION_BUTTON_SIMPLE_OK = 18,
};

// The plain behaviour: every operation does nothing.
class ControlButtonImpl {
public:
    ControlButtonImpl(ButtonHost& button, bool drawn, bool focusable)
        : m_button(button)
        , m_drawn(drawn)
        , m_focusable(focusable)
    {
    }
    virtual ~ControlButtonImpl() = default;
    ControlButtonImpl(const ControlButtonImpl&) = delete;
    ControlButtonImpl& operator=(const ControlButtonImpl&) = delete;

    virtual void on_text_changed(const std::u16string&) { }
    virtual void on_visible_changed() { }
    virtual void on_enabled_changed() { }
    virtual void on_state_changed(int32_t) { }
    virtual void on_click() { }
    virtual void on_mouse_down(SkinPair, int32_t) { }
    virtual void on_mouse_move(SkinPair, int32_t) { }
    virtual void on_mouse_up(SkinPair, int32_t) { }
    virtual void on_unused() { }

    bool drawn() const { return m_drawn; }
    bool focusable() const { return m_focusable; }
    ButtonHost& button() const { return m_button; }

protected:
    ButtonHost& m_button;
    bool m_drawn;
    bool m_focusable;
};

// The form window's title follows the button's text.
class ControlButtonImplCaptionPocket : public ControlButtonImpl {
public:
    explicit ControlButtonImplCaptionPocket(ButtonHost& button);
    void on_text_changed(const std::u16string& text) override;
};

// A click closes the form window.
class ControlButtonImplClosePocket : public ControlButtonImpl {
public:
    explicit ControlButtonImplClosePocket(ButtonHost& button)
        : ControlButtonImpl(button, true, true)
    {
    }
    void on_click() override;
};

// The button is one of the form window's OK buttons while the behaviour lives.
class ControlButtonImplOKPocket : public ControlButtonImpl {
public:
    ControlButtonImplOKPocket(ButtonHost& button, bool solid);
    ~ControlButtonImplOKPocket() override;
};

// The behaviour of the button's action.
std::unique_ptr<ControlButtonImpl> make_button_impl(ButtonHost& button);
