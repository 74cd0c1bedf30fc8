// The text edit: skin keys, painting with the scroll offset, caret and selection, stylus
// selection, keys, the clipboard and the context menu.
#include "controls/control_edit.h"

#include "foundation/clipboard.h"
#include "foundation/log.h"
#include "skin/control_container.h"
#include "skin/form.h"
#include "skin/key_codes.h"

#include <algorithm>
#include <cwctype>

namespace {

// Keeps one line of text with two indices, anchor and caret, whose span is the selection; typing,
// pasting and deleting mostly come down to replacing that span and telling the container if the
// text changed. Painting measures the width of each prefix into m_edges, then moves m_scroll so
// that the caret stays in view. Stylus hits and the menu key read those widths and that offset, so
// they depend on the last paint. Both indices must stay within 0..length, because painting splits
// the text at them. A timer advances m_blink, and setting it to 0 restarts the blink with the
// caret shown.
const SkinColor g_black { 0, 0, 0, 255 };

// Judges one UTF-16 unit at a time by the current C locale, so the halves of a surrogate pair are
// tested separately.
bool is_space(char16_t c)
{
    return std::iswspace(wint_t(c)) != 0;
}

} // namespace

ControlEdit::ControlEdit(ControlContainer* container, const std::u16string& name, int32_t kind)
    : Control(container, name, kind)
{
    set_gestures(true);
    // The text is read here and not in load_edit(), so that reload() can change the skin without
    // discarding what was typed.
    if (kind != KIND_NONE)
        m_text = text_property(u"Text", u"");
    load_edit();
    apply_rect();
    set_timer(0.05);
}

ControlEdit::~ControlEdit()
{
    kill_timer();
}

// The order of the reads matters, because values read earlier serve as defaults for later ones.
// With only Normal and Highlighted in the skin, HighlightedFocused takes the Highlighted picture,
// while Disabled and NormalFocused take Normal.
void ControlEdit::load_edit()
{
    // Without a kind no skin key is read; only the caret width is needed, for the scroll and caret
    // arithmetic.
    if (kind() == KIND_NONE) {
        m_caret_width = 1;
        return;
    }
    m_border_min = point_property(u"BorderMin", { 0, 0 });
    m_border_max = point_property(u"BorderMax", { 0, 0 });
    reject_string_property(u"InputMode");
    m_caret_width = 1;
    m_normal = picture_property(u"Normal", Picture());
    m_highlighted = picture_property(u"Highlighted", m_normal);
    m_disabled = picture_property(u"Disabled", m_normal);
    m_selection = picture_property(u"Selection", Picture());
    m_highlighted_focused = picture_property(u"HighlightedFocused", m_highlighted);
    m_normal_focused = picture_property(u"NormalFocused", m_normal);
    m_font = font_property(u"Normal", Font());
    m_disabled_font = font_property(u"Disabled", m_font);
    m_normal_colour = color_property(u"Normal", g_black);
    m_disabled_colour = color_property(u"Disabled", m_normal_colour);
    m_selection_colour = color_property(u"Selection", m_normal_colour);
    m_selection_focused_colour = color_property(u"SelectionFocused", m_selection_colour);
    reject_count_property(u"Readonly");
    // A default that begins with a control character tells a missing key from one that is present
    // but empty; both cases would look alike with an empty default.
    const std::u16string unset = u"\x01unset";
    if (text_property(u"PasswordChar", unset) != unset) {
        if (Form* owner = form())
            owner->message_box(u"PasswordChar", u"Unsupported");
    }
}

// The base reloads first, then the edit's own keys. Text, selection and scroll are kept; m_edges
// still holds the widths of the old font until the next paint.
void ControlEdit::reload()
{
    Control::reload();
    load_edit();
}

// Text and selection ------------------------------------------------------------------------------

void ControlEdit::text_changed()
{
    get_container()->on_text_changed(this);
}

void ControlEdit::clicked(const ClickEvent& click)
{
    get_container()->on_click(this, click);
}

void ControlEdit::set_text(const std::u16string& text)
{
    if (text == m_text)
        return;
    const int32_t old_length = int32_t(m_text.size());
    // Both ends are compared with the old length before the text is replaced. With "abc", anchor 1
    // and caret 3, setting "hello" leaves the anchor at 1 and moves the caret to 5. In an empty
    // edit both are at the end, so both move.
    const bool anchor_at_end = m_anchor == old_length;
    const bool caret_at_end = m_caret == old_length;
    m_text = text;
    const int32_t length = int32_t(m_text.size());
    set_selection(anchor_at_end ? length : m_anchor, caret_at_end ? length : m_caret);
    // An unchanged pair of indices may now lie past the shorter text.
    m_anchor = std::min(m_anchor, length);
    m_caret = std::min(m_caret, length);
    // The container is told only once the indices fit the new text, so a handler that reads the
    // selection gets valid positions.
    text_changed();
    invalidate();
}

// Moves the selection without notifying the container. With a length of 3, a request for (0, 99)
// ends as (0, 3).
void ControlEdit::set_selection(int32_t anchor, int32_t caret)
{
    if (anchor == m_anchor && caret == m_caret)
        return;
    const int32_t length = int32_t(m_text.size());
    m_anchor = std::clamp(anchor, 0, length);
    m_caret = std::clamp(caret, 0, length);
    invalidate();
}

void ControlEdit::delete_selection()
{
    replace_selection(u"");
}

// With nothing selected this is an insertion at the caret. In "abcd" with anchor 3 and caret 1,
// replacing by "X" gives "aXd" and puts both indices at 2. Replacing a selection by identical text
// collapses it but sends no notification.
void ControlEdit::replace_selection(const std::u16string& text)
{
    const int32_t s = std::min(m_anchor, m_caret);
    const int32_t e = std::max(m_anchor, m_caret);
    const std::u16string old = m_text;
    m_text.replace(size_t(s), size_t(e - s), text);
    m_anchor = m_caret = s + int32_t(text.size());
    if (m_text != old) {
        text_changed();
        invalidate();
    }
}

void ControlEdit::copy_selection()
{
    if (!has_selection())
        return; // copying nothing would only empty the clipboard
    // The caret may lie before the anchor after a backward selection, so the ends are put in order
    // first.
    const int32_t s = std::min(m_anchor, m_caret);
    const int32_t e = std::max(m_anchor, m_caret);
    copy_text_to_clipboard(m_text.substr(size_t(s), size_t(e - s)));
}

void ControlEdit::paste()
{
    ClipboardReader reader = open_clipboard_reader(clipboard_unicode_text);
    std::u16string text;
    // The size is in bytes and has to hold whole UTF-16 units. At least one unit is required,
    // since the count below subtracts the terminator and would wrap around from zero.
    bool usable = reader.has_data() && reader.size() >= 2 && reader.size() % 2 == 0;
    if (usable) {
        const auto* units = static_cast<const char16_t*>(reader.data());
        const size_t count = reader.size() / 2 - 1; // without the terminator
        // Copying stops at the first control character, so of a text with several lines only the
        // first is pasted. The count also bounds the loop: 8 bytes are 4 units, of which at most 3
        // are read.
        for (size_t i = 0; i < count && units[i] >= 0x20; ++i)
            text.push_back(units[i]);
    }
    // The units are already copied into text, so the clipboard can be released before
    // replace_selection() runs the container's handler.
    close_clipboard_reader(reader);
    if (usable)
        replace_selection(text);
}

// Geometry and painting ---------------------------------------------------------------------------

SkinPair ControlEdit::text_origin() const
{
    return { position().first + m_border_min.first, position().second + m_border_min.second };
}

SkinPair ControlEdit::text_size() const
{
    return { size().first - m_border_min.first - m_border_max.first,
        size().second - m_border_min.second - m_border_max.second };
}

// Disabled wins over hovered, and hovered combines with focus. hit_test() passes false, so that
// gaining focus does not change the shape that is tested.
const Picture& ControlEdit::background(bool with_focus) const
{
    if (!is_enabled())
        return m_disabled;
    const bool focused = with_focus && is_focused();
    if (is_hovered())
        return focused ? m_highlighted_focused : m_highlighted;
    return focused ? m_normal_focused : m_normal;
}

// An entry of m_edges is the right edge of its character, so the width of count characters is at
// count - 1: with edges 7, 12, 20, two characters take 12. The count is limited by both sizes
// because the text may have changed since the edges were measured.
int32_t ControlEdit::prefix_width(int32_t count) const
{
    count = std::min(count, int32_t(std::min(m_edges.size(), m_text.size())));
    return count <= 0 ? 0 : m_edges[size_t(count - 1)];
}

// Whole prefixes are measured instead of adding up single characters, so spacing between
// neighbours is included as the font reports it. The font must be the one paint() draws with, as
// the disabled font may have other widths.
void ControlEdit::update_edges(const Font& font)
{
    m_edges.resize(m_text.size());
    for (size_t i = 0; i < m_text.size(); ++i)
        m_edges[i] = font.text_size(m_text.substr(0, i + 1)).first;
}

// m_scroll is zero or negative and shifts the text left, with room kept for the caret at the
// right. With w 100, a caret width of 1 and 150 of text, a caret at the end gives 99 - 150 = -51.
// If the text then shrinks to 120, the first step pulls it back to 99 - 120 = -21, leaving no gap
// at the right.
void ControlEdit::update_scroll()
{
    const int32_t w = text_size().first;
    const int32_t total = prefix_width(int32_t(m_text.size()));
    const int32_t before = prefix_width(m_caret);
    if (total + m_scroll < w - m_caret_width)
        m_scroll = w - m_caret_width - total;
    if (m_scroll > 0)
        m_scroll = 0;
    // The caret's place in the view, after the gap at the right has been closed. Left of the view,
    // the scroll puts it at 0; right of the view, at the last place where it fits.
    const int32_t x = before + m_scroll;
    if (x < 0)
        m_scroll = -before;
    if (x > w - m_caret_width)
        m_scroll += w - m_caret_width - x;
}

// The first half of the period shows the caret, counts 0 to 4 of 10. It is hidden while the stylus
// is selecting.
bool ControlEdit::is_caret_visible() const
{
    return !m_selecting && m_blink < m_blink_period / 2 && is_focused();
}

void ControlEdit::paint(Canvas& canvas, SkinPair, SkinPair)
{
    background(true).draw(canvas, position(), size());
    const bool enabled = is_enabled();
    const Font& font = enabled ? m_font : m_disabled_font;
    const SkinColor colour = enabled ? m_normal_colour : m_disabled_colour;
    // The edges must be measured before the scroll is worked out, and both before anything below
    // turns an index into a position.
    update_edges(font);
    update_scroll();

    const SkinPair origin = text_origin();
    const auto [w, h] = text_size();
    const bool caret_visible = is_caret_visible();
    const int32_t s = std::min(m_anchor, m_caret);
    const int32_t e = std::max(m_anchor, m_caret);
    const int32_t f = prefix_width(s);
    const int32_t g = prefix_width(e);
    // The caret is drawn as part of the selection picture. Without a selection the picture is just
    // m_caret_width wide. For a selection from 20 to 50, a caret at the right widens it from 30 to
    // 31, and a caret at the left makes it start at 21 and shrink to 29, so the blink shows at
    // that end.
    const int32_t l = caret_visible && m_caret < m_anchor ? m_caret_width : 0;
    const int32_t r = caret_visible && m_caret >= m_anchor ? m_caret_width : 0;
    int32_t left = m_scroll + l + f;
    int32_t width = g + r - f - l;
    // The picture is cut to the text area: from -15 with a width of 40 it becomes 0 with a width
    // of 25.
    if (left < 0) {
        width -= -left;
        left = 0;
    }
    if (left + width >= w)
        width = w - left;
    if (width > 0)
        m_selection.draw(canvas, { origin.first + left, origin.second }, { width, h });

    const int32_t p = prefix_width(m_caret);
    const SkinColor selected_colour = is_focused() ? m_selection_focused_colour : m_selection_colour;
    const SkinPair first_at = origin;
    // The two text areas meet at the caret. With a scroll of -51 and a prefix of 150 the first is
    // 99 wide and the second starts there.
    const SkinPair first_size { m_scroll + p, h };
    const SkinPair second_at { origin.first + m_scroll + p, origin.second };
    const SkinPair second_size { w - m_scroll - p, h };
    // substr throws when its start lies past the end, so the caret must not exceed the length
    // here.
    const std::u16string before = m_text.substr(0, size_t(m_caret));
    const std::u16string after = m_text.substr(size_t(m_caret));
    if (has_selection() && m_anchor < m_caret) {
        // The selection lies before the caret.
        const std::u16string selected = m_text.substr(size_t(s), size_t(e - s));
        const std::u16string rest = m_text.substr(0, size_t(s));
        const int32_t selected_width = g - f;
        font.draw_text(canvas, selected_colour, selected, first_at, first_size, 2, 1);
        // The unselected start gets what the selection leaves free of the first area, and is
        // skipped when the selection fills it.
        if (first_size.first > selected_width)
            font.draw_text(canvas, colour, rest, first_at, { first_size.first - selected_width, h }, 2, 1);
        font.draw_text(canvas, colour, after, second_at, second_size, 0, 1);
    } else if (has_selection()) {
        const std::u16string selected = m_text.substr(size_t(s), size_t(e - s));
        const std::u16string rest = m_text.substr(size_t(e));
        const int32_t selected_width = g - f;
        font.draw_text(canvas, colour, before, first_at, first_size, 2, 1);
        font.draw_text(canvas, selected_colour, selected, second_at, second_size, 0, 1);
        if (second_size.first > selected_width)
            font.draw_text(canvas, colour, rest, { second_at.first + selected_width, second_at.second },
                { second_size.first - selected_width, h }, 0, 1);
    } else {
        font.draw_text(canvas, colour, before, first_at, first_size, 2, 1);
        font.draw_text(canvas, colour, after, second_at, second_size, 0, 1);
    }
    draw_focus(canvas);
}

bool ControlEdit::hit_test(SkinPair point)
{
    return !background(false).hit_test(point, position(), size());
}

// Turns the point into a distance from the start of the unscrolled text, then compares it with the
// middle of each character. With edges 10 and 20, a distance of 4 gives index 0, 5 gives 1 and 15
// gives 2.
int32_t ControlEdit::index_at(SkinPair point) const
{
    const int32_t a = point.first - m_scroll - m_border_min.first - position().first;
    if (a < 0)
        return 0;
    const size_t count = std::min(m_edges.size(), m_text.size());
    int32_t previous = 0;
    for (size_t i = 0; i < count; ++i) {
        if (a < (m_edges[i] + previous) / 2)
            return int32_t(i);
        previous = m_edges[i];
    }
    return int32_t(count);
}

// Stylus ----------------------------------------------------------------------------------------

bool ControlEdit::is_space_at(int32_t index) const
{
    // Positions outside the text count as not being a space, so callers may ask about the index at
    // the end.
    return index >= 0 && index < int32_t(m_text.size()) && is_space(m_text[size_t(index)]);
}

void ControlEdit::on_button_down(SkinPair point, int32_t flag)
{
    m_selecting = true;
    m_anchor = m_caret = index_at(point);
    // A double tap selects a word with the spaces after it. In "foo bar baz", a press at index 5
    // moves the caret to 7 and over the space to 8, while the anchor goes back to the space at 3
    // and then up to 4, selecting "bar ".
    if (flag == 1) {
        const int32_t length = int32_t(m_text.size());
        while (m_caret < length && !is_space_at(m_caret))
            ++m_caret;
        while (m_caret < length && is_space_at(m_caret))
            ++m_caret;
        while (m_anchor > 0 && is_space_at(m_anchor))
            --m_anchor;
        while (m_anchor > 0 && !is_space_at(m_anchor))
            --m_anchor;
        // The walk back stops either on the space before the word, which must not be selected, or
        // at index 0, where the word may begin.
        if (is_space_at(m_anchor))
            ++m_anchor;
    }
    m_press_point = point;
    invalidate();
}

// Only the caret follows the stylus; the anchor stays where the press put it. The next paint
// scrolls to the caret.
void ControlEdit::on_mouse_move(SkinPair point)
{
    if (!m_selecting)
        return;
    m_caret = index_at(point);
    invalidate();
}

void ControlEdit::on_button_up(SkinPair point, int32_t flag)
{
    if (!m_selecting)
        return;
    m_selecting = false;
    // A release at the press point leaves the caret alone; otherwise the word selected by a double
    // tap would shrink to the tapped place.
    if (point != m_press_point)
        m_caret = index_at(point);
    // The click is sent after the drag has ended and the selection is final, so its handler can
    // already insert text, which on_text() ignores during a drag.
    clicked(ClickEvent { uint8_t(flag), point });
    invalidate();
    m_blink = 0;
}

void ControlEdit::on_hold_up(SkinPair point, int32_t)
{
    show_context_menu(point);
}

// Context menu ------------------------------------------------------------------------------------

MenuItem ControlEdit::context_menu() const
{
    const bool selection = has_selection();
    MenuItem root(u"", u"");
    // The ids passed to add are the strings that run_menu_command() compares, so the two must be
    // changed together.
    auto add = [&](const char16_t* id, const char16_t* caption, bool enabled, bool separator) {
        MenuItem item(id, skin_text(id, caption));
        item.enabled = enabled;
        item.separator_after = separator;
        root.children.append(item);
    };
    add(u"menuCut", u"Cut", selection, false);
    add(u"menuCopy", u"Copy", selection, false);
    add(u"menuPaste", u"Paste", true, false);
    add(u"menuDelete", u"Delete", selection, true);
    // Select All is greyed when both ends of the text are already selected, in either direction.
    const bool all
        = std::min(m_anchor, m_caret) == 0 && std::max(m_anchor, m_caret) == int32_t(m_text.size());
    add(u"menuSelectAll", u"Select All", !m_text.empty() && !all, false);
    return root;
}

// Without a form the result is empty, which matches no command, so run_menu_command() then does
// nothing.
std::u16string ControlEdit::popup_menu(const MenuItem& menu, SkinPair point)
{
    Form* owner = form();
    return owner ? menu.popup(*owner, point) : std::u16string();
}

void ControlEdit::show_context_menu(SkinPair point)
{
    run_menu_command(popup_menu(context_menu(), point));
}

void ControlEdit::run_menu_command(const std::u16string& id)
{
    if (id == u"menuCut") {
        // The copy has to come before the deletion. With nothing selected both calls leave text
        // and clipboard as they are.
        copy_selection();
        delete_selection();
    } else if (id == u"menuCopy") {
        copy_selection();
    } else if (id == u"menuPaste") {
        paste();
    } else if (id == u"menuDelete") {
        delete_selection();
    } else if (id == u"menuSelectAll") {
        set_selection(0, int32_t(m_text.size()));
    }
}

// Text and keys ---------------------------------------------------------------------------------

bool ControlEdit::on_text(const std::u16string& text)
{
    get_log() << u"on_text" << text << u"\n";
    // Text that arrives during a drag is reported as handled but dropped, so the indices do not
    // shift under the stylus.
    if (m_selecting)
        return true;
    if (!text.empty()) {
        replace_selection(text);
        m_blink = 0;
    } else {
        // An empty string clears the whole text, not just the selection.
        set_text(u"");
    }
    return true;
}

// Keeping the anchor extends the selection. The target is not clamped, so callers must pass
// 0..length; repainting is left to on_key_down().
void ControlEdit::move_caret(int32_t target, bool extend)
{
    m_caret = target;
    if (!extend)
        m_anchor = target;
    m_blink = 0;
}

bool ControlEdit::on_key_down(int32_t key)
{
    if (m_selecting)
        return false;
    const bool ctrl = modifier_down(2);
    const bool shift = modifier_down(1);
    const int32_t length = int32_t(m_text.size());
    const bool letter_c = key == KEY_A + ('C' - 'A');
    const bool letter_v = key == KEY_A + ('V' - 'A');
    const bool letter_x = key == KEY_A + ('X' - 'A');
    if ((ctrl && letter_c) || (ctrl && key == KEY_INSERT)) {
        copy_selection();
    } else if ((shift && key == KEY_INSERT) || (ctrl && letter_v)) {
        // Shift with KEY_DEL is taken here as a cut, ahead of the plain deletion below.
        paste();
    } else if ((ctrl && letter_x) || (shift && key == KEY_DEL)) {
        if (has_selection()) {
            copy_selection();
            delete_selection();
        }
    } else if (key == KEY_LEFT) {
        // With Ctrl the caret goes to the start of the word at its left. In "foo bar" from 7, the
        // target starts at 6, runs back to the space at 3 and steps up to 4.
        int32_t target = std::max(0, m_caret - 1);
        if (ctrl) {
            while (target > 0 && is_space_at(target))
                --target;
            while (target > 0 && !is_space_at(target))
                --target;
            if (is_space_at(target))
                ++target;
        }
        move_caret(target, shift);
    } else if (key == KEY_RIGHT) {
        // With Ctrl the caret passes the rest of the word and the spaces after it: in "foo bar" it
        // goes from 0 to 4.
        int32_t target = std::min(length, m_caret + 1);
        if (ctrl) {
            while (target < length && !is_space_at(target))
                ++target;
            while (target < length && is_space_at(target))
                ++target;
        }
        move_caret(target, shift);
    } else if (key == KEY_HOME) {
        move_caret(0, shift);
    } else if (key == KEY_END) {
        move_caret(length, shift);
    } else if (key == KEY_BACKSPACE) {
        if (m_caret > 0 && m_caret <= m_anchor)
            --m_caret;
        delete_selection();
    } else if (key == KEY_DEL && !shift) {
        if (has_selection())
            delete_selection();
        else if (m_caret < length) {
            // The next character is selected first, so that the deletion takes the same path as
            // any other.
            m_anchor = m_caret + 1;
            delete_selection();
        }
    } else if (key == KEY_CONTEXT_MENU) {
        // Opened by key, the menu appears at the caret's place on the screen, halfway down the
        // text area.
        const SkinPair point { position().first + m_border_min.first + m_scroll + prefix_width(m_caret),
            position().second + m_border_min.second + text_size().second / 2 };
        show_context_menu(point);
    } else {
        return false;
    }
    invalidate();
    return true;
}

// Timer and focus ---------------------------------------------------------------------------------

void ControlEdit::on_timer()
{
    if (!is_focused())
        return;
    // A repaint is requested only when the caret appears or disappears, at counts 0 and 5, not at
    // each tick.
    const bool was = m_blink < m_blink_period / 2;
    m_blink = (m_blink + 1) % m_blink_period;
    if (was != (m_blink < m_blink_period / 2))
        invalidate();
}

void ControlEdit::on_focus_gained()
{
    if (is_enabled())
        if (Form* owner = form())
            owner->set_sip(true);
    invalidate();
}

// The count goes back to 0 so that the next focus starts with the caret shown. set_sip(false) does
// not depend on the enabled state, which may have changed since the focus came.
void ControlEdit::on_focus_lost()
{
    if (m_blink != 0) {
        m_blink = 0;
        invalidate();
    }
    if (Form* owner = form())
        owner->set_sip(false);
    invalidate();
}
