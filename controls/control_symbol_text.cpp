// The picture text: its character pictures, lines, measuring and painting.
#include "controls/control_symbol_text.h"

#include "controls/control_button.h"

#include <algorithm>

// Shows text as a row of skin pictures per line. The skin supplies the text, the alignment and the
// pictures for a fixed set of characters; rebuild then splits the text into lines and stores the
// measured size, which preferred_size reads. Painting walks the same lines and pictures, so
// rebuild must follow a change of either. A character without an entry in the map is skipped both
// in measuring and in painting, which keeps the two in step.
ControlSymbolText::ControlSymbolText(ControlContainer* container, const std::u16string& name, int32_t kind)
    : Control(container, name, kind)
{
    set_wants_focus(false);
    load_symbols();
}

void ControlSymbolText::load_symbols()
{
    if (kind() != KIND_NONE) {
        horizontal_alignment_from_name(text_property(u"HAlignment", u""), m_halign);
        // Reloading also goes through here, so the skin's text replaces one given by set_text.
        m_text = text_property(u"Text", u"");
        m_pictures.clear();
        auto read = [this](char16_t character, const std::u16string& key) {
            m_pictures[character] = picture_property(u"Symbol" + key, Picture());
        };
        for (char16_t c = u'a'; c <= u'z'; ++c)
            read(c, std::u16string(1, c));
        for (char16_t c = u'A'; c <= u'Z'; ++c)
            read(c, std::u16string(1, c));
        for (char16_t c = u'0'; c <= u'9'; ++c)
            read(c, std::u16string(1, c));
        read(u',', u"Comma");
        read(u':', u"Colon");
        read(u'.', u"Dot");
        read(u'-', u"Dash");
        read(u' ', u"Space");
    }
    rebuild();
}

void ControlSymbolText::reload()
{
    Control::reload();
    load_symbols();
}

void ControlSymbolText::set_text(const std::u16string& text)
{
    if (text == m_text)
        return;
    m_text = text;
    rebuild();
    invalidate();
}

SkinPair ControlSymbolText::line_size(const std::u16string& line) const
{
    SkinPair size { 0, 0 };
    for (char16_t c : line) {
        auto it = m_pictures.find(c);
        if (it == m_pictures.end())
            continue;
        const SkinPair s = it->second.size();
        size.first += s.first;
        size.second = std::max(size.second, s.second);
    }
    return size;
}

void ControlSymbolText::rebuild()
{
    // There is at least one line, even for empty text. A final line break adds an empty line, so
    // "ab\n" gives "ab" and "".
    m_lines.assign(1, std::u16string());
    for (char16_t c : m_text) {
        if (c == u'\n')
            m_lines.emplace_back();
        else
            m_lines.back().push_back(c);
    }
    m_measured = { 0, 0 };
    for (const std::u16string& line : m_lines) {
        const SkinPair s = line_size(line);
        m_measured.first = std::max(m_measured.first, s.first);
        // An empty line measures 0 by 0 and therefore adds no height.
        m_measured.second += s.second;
    }
}

SkinPair ControlSymbolText::preferred_size()
{
    const SkinPair skin = skin_size();
    return { std::max(m_measured.first, skin.first), std::max(m_measured.second, skin.second) };
}

void ControlSymbolText::paint(Canvas& canvas, SkinPair, SkinPair)
{
    const SkinPair p = position(), s = size();
    // Lines wider than the control start left of it when centred or right-aligned, so the clip is
    // needed on both sides.
    canvas.push_clip(p, s);
    int32_t top = p.second;
    for (const std::u16string& line : m_lines) {
        const SkinPair ls = line_size(line);
        int32_t x = p.first;
        if (m_halign == 1)
            x = p.first + (s.first - ls.first) / 2;
        else if (m_halign == 2)
            x = p.first + s.first - ls.first;
        for (char16_t c : line) {
            auto it = m_pictures.find(c);
            if (it == m_pictures.end())
                continue;
            const SkinPair ps = it->second.size();
            it->second.draw(canvas, { x, top }, ps);
            x += ps.first;
        }
        top += ls.second;
    }
    canvas.pop_clip();
}
