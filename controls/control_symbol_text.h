// Text drawn from pictures: each digit, letter and sign of the text is replaced by its skin picture.
#pragma once

#include "skin/control.h"

#include <map>
#include <string>
#include <vector>

class ControlSymbolText : public Control {
public:
    ControlSymbolText(ControlContainer* container, const std::u16string& name, int32_t kind);

    void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size) override;
    SkinPair preferred_size() override;
    void reload() override;

    void set_text(const std::u16string& text);
    const std::u16string& text() const { return m_text; }
    SkinPair measured_size() const { return m_measured; }
    const std::vector<std::u16string>& lines() const { return m_lines; }

private:
    void load_symbols();
    void rebuild();
    SkinPair line_size(const std::u16string& line) const;

    std::u16string m_text;
    SkinPair m_measured { 0, 0 };
    std::vector<std::u16string> m_lines;
    std::map<char16_t, Picture> m_pictures;
    int32_t m_halign = 0;
};
