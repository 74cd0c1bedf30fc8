// The text label: one text in a skin font and colour over a skin picture, on one line or
// word-wrapped, optionally cut with an ellipsis and sized to its text.
#pragma once

#include "skin/control.h"

#include <string>
#include <vector>

class ControlText : public Control {
public:
    ControlText(ControlContainer* container, const std::u16string& name, int32_t kind);

    // Rebuilds the lines and the measured size for the text.
    virtual void rewrap(const std::u16string& text);

    void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size) override;
    bool hit_test(SkinPair) override { return false; }
    void set_rect(SkinPair position, SkinPair size) override;
    SkinPair preferred_size() override;
    void reload() override;

    void set_text(const std::u16string& text);
    void set_picture(const Picture& picture);
    const std::u16string& text() const { return m_text; }
    const std::vector<std::u16string>& lines() const { return m_lines; }
    SkinPair measured_size() const { return m_measured; }

protected:
    SkinPair m_border_min { 0, 0 };
    SkinPair m_border_max { 0, 0 };
    Picture m_picture;
    Font m_font;
    SkinColor m_colour { 0, 0, 0, 255 };
    SkinColor m_disabled_colour { 0, 0, 0, 255 };
    std::u16string m_text;
    int32_t m_halign = 1;
    int32_t m_valign = 1;
    SkinPair m_measured { 0, 0 };
    std::vector<std::u16string> m_lines;
    bool m_wrap = false;
    bool m_auto_size = false;
    bool m_ellipsis = false;

private:
    void load_text();
};
