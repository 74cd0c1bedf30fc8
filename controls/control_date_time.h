// The date and time control: a native month calendar, date picker or time picker placed over the
// control's rectangle and kept in step with its visibility, focus and value.
#pragma once

#include "foundation/date_time.h"
#include "skin/control.h"
#include "skin/window_hook.h"

#include <memory>

class ControlDateTime;

// The native window of a date and time control; destroying it destroys the window.
class ControlDateTimeHook : public WindowHook {
public:
    ControlDateTimeHook(HWND window, ControlDateTime& owner);
    ~ControlDateTimeHook() override;

    LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam, bool& pass_on) override;

private:
    ControlDateTime& m_owner;
};

class ControlDateTime : public Control {
public:
    ControlDateTime(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlDateTime() override;

    // The value the native window shows (the zero value when it gives none); the stored value
    // without a window.
    DateTime date() const;
    void set_date(const DateTime& value);

    void on_focus_gained() override;
    void on_focus_lost() override;
    void on_visible_changed(bool visible) override;
    void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size) override;
    void set_rect(SkinPair position, SkinPair size) override;
    void reload() override;

    const std::u16string& appearance() const { return m_appearance; }
    // The native window, null for an unknown appearance.
    HWND native_window() const { return m_hook ? m_hook->window() : nullptr; }
    bool is_calendar() const { return m_appearance == u"Calendar"; }

private:
    void load_date_time();
    void place_window();

    SkinColor m_background { 0, 0, 0, 255 };
    SkinColor m_title_background { 0, 0, 0, 255 };
    SkinColor m_text { 0, 0, 0, 255 };
    SkinColor m_title_text { 0, 0, 0, 255 };
    std::u16string m_appearance;
    std::unique_ptr<ControlDateTimeHook> m_hook;
    DateTime m_value;
};
