// Today forms: the native side over the item window that answers the Today screen's messages,
// and the form base that paints the Today background and reads the Today text colour.
#pragma once

#include "controls/control_text.h"
#include "skin/form.h"
#include "skin/form_impl.h"

// Over the item window (a child of the Today screen, not a pop-up).
class FormTodayImpl : public FormImpl {
public:
    explicit FormTodayImpl(HWND item_window);
    ~FormTodayImpl() override;

    LRESULT window_proc(UINT message, WPARAM wparam, LPARAM lparam, bool& pass_on) override;

private:
    LRESULT query_refresh_cache(WPARAM wparam, bool& pass_on);
};

class FormToday : public Form {
public:
    using Form::Form;

    // The Today screen paints its background first; the controls go over it.
    void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size) override;
    // The Today screen's text colour, alpha 255.
    SkinColor today_text_color();
};

// A text label whose text colour the Today screen sets.
class TodayText : public ControlText {
public:
    using ControlText::ControlText;
    void set_normal_color(SkinColor color) { m_colour = color; }
};

// Stores the colour as the label's text colour while enabled and repaints it.
void set_label_color(TodayText& label, SkinColor color);
