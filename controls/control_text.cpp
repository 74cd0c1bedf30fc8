// The text label: its skin keys, line breaking, measuring and painting.
#include "controls/control_text.h"

#include "controls/control_button.h"

#include <algorithm>

namespace {

// A label is laid out in two stages: the skin keys, text and width are turned into stored lines
// and a measured size, and painting then uses those lines without breaking the text again. Loading
// the keys, changing the text and changing the rectangle each run the line breaking again, so a
// change to font, borders, wrapping or width must be followed by it. Painting draws the picture,
// then one line in a box or several lines under a clip, then the focus mark.
const SkinColor g_black { 0, 0, 0, 255 };

} // namespace

ControlText::ControlText(ControlContainer* container, const std::u16string& name, int32_t kind)
    : Control(container, name, kind)
{
    // Set before loading because a label of KIND_NONE skips the font key, yet rewrap may still
    // measure with this font.
    m_font = default_font();
    set_wants_focus(false);
    load_text();
}

// Without a kind the member defaults stand, but the lines are still built. The keys come before
// rewrap, which reads the borders, font and flags.
void ControlText::load_text()
{
    if (kind() != KIND_NONE) {
        m_border_min = point_property(u"BorderMin", { 0, 0 });
        m_border_max = point_property(u"BorderMax", m_border_min);
        m_halign = 1;
        horizontal_alignment_from_name(text_property(u"HAlignment", u""), m_halign);
        m_valign = 1;
        vertical_alignment_from_name(text_property(u"VAlignment", u""), m_valign);
        m_picture = picture_property(u"Normal", Picture());
        m_font = font_property(u"Normal", default_font());
        m_colour = color_property(u"Normal", g_black);
        m_disabled_colour = color_property(u"Disabled", g_black);
        // The present text is the fallback, so a reload keeps what set_text stored unless the skin
        // names a text of its own.
        m_text = text_property(u"Text", m_text);
        m_wrap = int_property(u"Wrap", 0) != 0;
        m_auto_size = int_property(u"AutoSize", 0) != 0;
        m_ellipsis = int_property(u"Ellipsis", 0) != 0;
    }
    rewrap(m_text);
}

void ControlText::reload()
{
    Control::reload();
    load_text();
}

void ControlText::set_text(const std::u16string& text)
{
    if (text == m_text)
        return;
    m_text = text;
    rewrap(text);
    invalidate();
}

void ControlText::set_picture(const Picture& picture)
{
    m_picture = picture;
    invalidate();
}

void ControlText::set_rect(SkinPair position, SkinPair size)
{
    Control::set_rect(position, size);
    // Line breaks depend on size(), so this has to follow the base call that takes the new
    // rectangle.
    rewrap(m_text);
}

SkinPair ControlText::preferred_size()
{
    const SkinPair skin = skin_size();
    return { std::max(m_measured.first, skin.first), std::max(m_measured.second, skin.second) };
}

void ControlText::rewrap(const std::u16string& text)
{
    m_lines.clear();
    if (!m_wrap) {
        m_lines.push_back(text);
    } else {
        const int32_t avail = size().first - m_border_min.first - m_border_max.first;
        // d is where the current line starts and e is just past its last break opportunity; d == e
        // means there is none yet. With room for five equal characters, "ab cdef" overflows at its
        // "e", stores "ab " and goes on with "cdef".
        size_t d = 0, e = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c == u'\n') {
                m_lines.push_back(text.substr(d, i - d));
                d = e = i + 1;
            } else if (m_font.text_size(text.substr(d, i - d + 1)).first > avail) {
                // A word longer than the line has no earlier break, so it is cut before the
                // character that overflowed.
                if (d == e) {
                    m_lines.push_back(text.substr(d, i - d));
                    d = e = i;
                } else {
                    m_lines.push_back(text.substr(d, e - d));
                    d = e;
                }
            }
            if (c < 33 || c == 0x200B) {
                e = i + 1;
                // A blank at the start of a line is dropped, so the blank that caused a break does
                // not indent the next line.
                if (i == d)
                    d = i + 1;
            }
        }
        // Pushed even when nothing is left, so m_lines has at least one entry and text ending in a
        // newline gets an empty last line.
        m_lines.push_back(d < text.size() ? text.substr(d) : std::u16string());
    }
    m_measured = { 0, 0 };
    if (m_auto_size) {
        for (const std::u16string& line : m_lines) {
            const SkinPair s = m_font.text_size(line);
            // An empty line adds its height but no width.
            m_measured.first = std::max(m_measured.first, line.empty() ? 0 : s.first);
            m_measured.second += s.second;
        }
    }
    m_measured.first += m_border_min.first + m_border_max.first;
    m_measured.second += m_border_min.second + m_border_max.second;
}

void ControlText::paint(Canvas& canvas, SkinPair, SkinPair)
{
    const SkinPair p = position(), s = size();
    const int32_t x = p.first, y = p.second, W = s.first, H = s.second;
    m_picture.draw(canvas, p, s);
    const SkinColor colour = is_enabled() ? m_colour : m_disabled_colour;
    const int32_t inner_width = W - m_border_min.first - m_border_max.first;
    if (m_lines.size() == 1) {
        SkinPair box_position { x + m_border_min.first, y + m_border_min.second };
        SkinPair box_size { inner_width, H - m_border_min.second - m_border_max.second };
        // The box grows by the smaller border at both ends, which gives tall glyphs room without
        // moving the centre. With H 30 and borders 4 and 6, top 4 and height 20 become 0 and 28,
        // and both centre on 14.
        if (m_valign == 1) {
            const int32_t m = std::min(m_border_min.second, m_border_max.second);
            box_position.second -= m;
            box_size.second += 2 * m;
        }
        if (m_ellipsis)
            m_font.draw_text_end_ellipsis(
                canvas, colour, m_lines[0], box_position, box_size, m_halign, m_valign);
        else
            m_font.draw_text(canvas, colour, m_lines[0], box_position, box_size, m_halign, m_valign);
    } else {
        canvas.push_clip(p, s);
        int32_t total = 0;
        for (const std::u16string& line : m_lines)
            total += m_font.text_size(line).second;
        int32_t top = m_border_min.second;
        if (m_valign == 1)
            top = m_border_min.second
                + std::max(0, (H - m_border_min.second - m_border_max.second - total) / 2);
        else if (m_valign == 2)
            top = H - m_border_max.second - total;
        for (size_t j = 0; j < m_lines.size(); ++j) {
            const int32_t m = m_font.text_size(m_lines[j]).second;
            const SkinPair box_position { x + m_border_min.first, y + top };
            const SkinPair box_size { inner_width, m };
            // Another line of this height would not fit, so this one is the last drawn. With H 50
            // and lines of 20 from top 0, the second line has 50 < 60 and ends the loop. The
            // ellipsis is appended by hand because the line itself may fit although more text
            // follows.
            if (H < top + 2 * m) {
                if (m_ellipsis && j + 1 < m_lines.size())
                    m_font.draw_text_end_ellipsis(
                        canvas, colour, m_lines[j] + u"\u2026", box_position, box_size, m_halign, 0);
                else
                    m_font.draw_text(canvas, colour, m_lines[j], box_position, box_size, m_halign, 0);
                break;
            }
            m_font.draw_text(canvas, colour, m_lines[j], box_position, box_size, m_halign, 0);
            top += m;
        }
        canvas.pop_clip();
    }
    draw_focus(canvas);
}
