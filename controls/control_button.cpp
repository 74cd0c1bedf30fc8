// The button family: looks, text, bound key, behaviour, stylus and key presses and clicks.
#include "controls/control_button.h"

#include "skin/control_container.h"
#include "skin/key_codes.h"

#include <algorithm>

namespace {

// Text colour of a look when neither the skin nor a fallback look supplies one.
const SkinColor g_black { 0, 0, 0, 255 };

// Indexed with the ButtonStyles constants, so the order here has to match their values.
const char16_t* const g_look_names[6]
    = { u"Normal", u"NormalFocus", u"Pressed", u"Highlighted", u"HighlightedFocus", u"Disabled" };

// The position in this table is the action's code, for example 10 for BUTTON_CLOSE, so reordering
// entries changes the codes.
const char16_t* const g_action_names[19] = { u"NOTHING", u"CAPTION", u"BORDER_LEFT", u"BORDER_RIGHT",
    u"BORDER_BOTTOM", u"BORDER_TOP", u"CORNER_BOTTOM_LEFT", u"CORNER_BOTTOM_RIGHT", u"CORNER_TOP_LEFT",
    u"CORNER_TOP_RIGHT", u"BUTTON_CLOSE", u"BUTTON_MINIMIZE", u"BUTTON_MAXIMIZE", u"BUTTON_SYSMENU",
    u"BUTTON_OK", u"BUTTON_CANCEL", u"BUTTON_YES", u"BUTTON_NO_MENU", u"BUTTON_SIMPLE_OK" };

} // namespace

// Looks up picture, font and colour under the same key, each with its own fallback. A skin that
// gives just a colour for Pressed therefore keeps the picture and font of Normal.
void Style::load(const Control& control, const std::u16string& key, const Style* fallback)
{
    picture = control.picture_property(key, fallback ? fallback->picture : Picture());
    font = control.font_property(key, fallback ? fallback->font : control.default_font());
    colour = control.color_property(key, fallback ? fallback->colour : g_black);
}

// A look has to be loaded before those that fall back on it: NORMAL comes first, and NORMAL_FOCUS
// comes before HIGHLIGHTED_FOCUS, which inherits from it. The prefix selects a set of looks, so
// "Checked" reads CheckedNormal, CheckedPressed and so on.
void ButtonStyles::load(const Control& control, const std::u16string& prefix)
{
    styles[NORMAL].load(control, prefix + g_look_names[NORMAL], nullptr);
    styles[NORMAL_FOCUS].load(control, prefix + g_look_names[NORMAL_FOCUS], &styles[NORMAL]);
    styles[PRESSED].load(control, prefix + g_look_names[PRESSED], &styles[NORMAL]);
    styles[HIGHLIGHTED].load(control, prefix + g_look_names[HIGHLIGHTED], &styles[NORMAL]);
    styles[HIGHLIGHTED_FOCUS].load(control, prefix + g_look_names[HIGHLIGHTED_FOCUS], &styles[NORMAL_FOCUS]);
    styles[DISABLED].load(control, prefix + g_look_names[DISABLED], &styles[NORMAL]);
}

// An unknown or empty name leaves the code untouched, so callers store their default first.
void horizontal_alignment_from_name(const std::u16string& name, int32_t& code)
{
    if (name == u"LEFT")
        code = 0;
    else if (name == u"CENTER")
        code = 1;
    else if (name == u"RIGHT")
        code = 2;
}

// Follows the same rule for unknown names. The middle value is spelled VCENTER here, and CENTER is
// not recognised.
void vertical_alignment_from_name(const std::u16string& name, int32_t& code)
{
    if (name == u"TOP")
        code = 0;
    else if (name == u"VCENTER")
        code = 1;
    else if (name == u"BOTTOM")
        code = 2;
}

// Needs an exact match with a table entry; any other name leaves the code as it was.
void action_from_name(const std::u16string& name, int32_t& code)
{
    for (int32_t i = 0; i < 19; ++i)
        if (name == g_action_names[i]) {
            code = i;
            return;
        }
}

// ControlButtonBase ---------------------------------------------------------------------------

ControlButtonBase::ControlButtonBase(ControlContainer* container, const std::u16string& name, int32_t kind)
    : Control(container, name, kind)
{
    // The behaviour object m_impl is still empty after this. The derived constructors create it,
    // and until then paint() draws nothing and hit_test() fails.
    load_button();
}

ControlButtonBase::~ControlButtonBase()
{
    // Destroys the behaviour while the members of this class still exist, since it was built with
    // a reference to the button.
    m_impl.reset();
}

// Reads the button's properties for both construction and reload. A control of KIND_NONE skips
// this and keeps the values it has.
void ControlButtonBase::load_button()
{
    if (kind() == KIND_NONE)
        return;
    m_border_min = point_property(u"BorderMin", { 0, 0 });
    // A skin that gives BorderMin alone gets the same margins on the opposite sides.
    m_border_max = point_property(u"BorderMax", m_border_min);
    m_looks.load(*this, u"");
    // The current text is the default, so a reload keeps it when the skin names none.
    m_text = text_property(u"Text", m_text);
    // Centred unless the skin says otherwise. It is set again on each load because the name
    // look-up leaves the code alone for an empty name.
    m_halign = 1;
    horizontal_alignment_from_name(text_property(u"HAlignment", u""), m_halign);
    m_valign = 1;
    vertical_alignment_from_name(text_property(u"VAlignment", u""), m_valign);
    action_from_name(text_property(u"Action", u""), m_action);
    // Cleared first, so that reloading with a skin without Bind removes the earlier key.
    m_bind = 0;
    const std::u16string bind = text_property(u"Bind", u"");
    if (!bind.empty()) {
        key_from_name(bind, m_bind);
        m_bind_look.load(*this, u"Bind", nullptr);
        m_bind_size = point_property(u"BindSize", { 0, 0 });
    }
}

void ControlButtonBase::reload()
{
    Control::reload();
    load_button();
}

// Setting the same text again returns early, with no notice to the behaviour and no repaint.
void ControlButtonBase::set_text(const std::u16string& text)
{
    if (text == m_text)
        return;
    m_text = text;
    if (m_impl)
        m_impl->on_text_changed(text);
    invalidate();
}

// Tells the behaviour first and the subscribers second. ControlCheck and ControlState change their
// state before calling this, so both see the new state.
void ControlButtonBase::fire_click(const ClickEvent& click)
{
    if (m_impl)
        m_impl->on_click();
    on_click(this, click);
}

void ControlButtonBase::on_press_changed()
{
    on_slider_release(this);
}

// Click without a stylus, reported at the centre of the button: position 10, 20 and size 40, 20
// give 30, 30. A disabled button refuses it and returns false.
bool ControlButtonBase::click()
{
    if (!is_enabled())
        return false;
    const SkinPair p = position(), s = size();
    fire_click(ClickEvent { 0, { p.first + s.first / 2, p.second + s.second / 2 } });
    return true;
}

// Compares is_pressed() before and after the change, so that a release clicks just when the button
// really stops being pressed and not while something else still presses it.
void ControlButtonBase::set_held(bool held)
{
    const bool was = is_pressed();
    m_held = held;
    if (was != is_pressed())
        on_press_changed();
    invalidate();
    if (was && !is_pressed())
        click();
}

// A command is the control's own name. The result is also false when the name matches but the
// button is disabled.
bool ControlButtonBase::execute_command(const std::u16string& command)
{
    if (command == name())
        return click();
    return false;
}

// Zero means that no key is bound, and the first test keeps key 0 from matching such a button.
bool ControlButtonBase::accepts_key(int32_t key)
{
    return key != 0 && key == m_bind;
}

bool ControlButtonBase::wants_focus()
{
    return Control::wants_focus() && m_impl && m_impl->focusable();
}

// The release of the key may go to another control once focus is gone, so the key press is dropped
// here, without a click.
void ControlButtonBase::on_focus_lost()
{
    const bool was = is_pressed();
    m_pressed_key = false;
    if (was != is_pressed())
        on_press_changed();
    invalidate();
}

void ControlButtonBase::on_visible_changed(bool)
{
    if (m_impl)
        m_impl->on_visible_changed();
}

void ControlButtonBase::on_enabled_changed(bool)
{
    if (m_impl)
        m_impl->on_enabled_changed();
}

// Disabled wins over pressed, and pressed over hovered. Focus merely picks between the two
// variants of the normal and highlighted looks, so a pressed button looks the same with or without
// it.
int ControlButtonBase::look_index()
{
    if (!is_enabled())
        return ButtonStyles::DISABLED;
    if (is_pressed())
        return ButtonStyles::PRESSED;
    if (is_hovered())
        return is_focused() ? ButtonStyles::HIGHLIGHTED_FOCUS : ButtonStyles::HIGHLIGHTED;
    return is_focused() ? ButtonStyles::NORMAL_FOCUS : ButtonStyles::NORMAL;
}

void ControlButtonBase::paint(Canvas& canvas, SkinPair, SkinPair)
{
    if (!m_impl || !m_impl->drawn())
        return;
    draw_looks(canvas);
}

// Draws from back to front: the look's picture, the focus mark, the bound key's box and then the
// text, which stays on top.
void ControlButtonBase::draw_looks(Canvas& canvas)
{
    const Style& look = looks().styles[size_t(look_index())];
    const SkinPair p = position(), s = size();
    look.picture.draw(canvas, p, s);
    draw_focus(canvas);
    if (is_enabled() && m_bind != 0) {
        // The key's box sits in the top right corner. With x 10, width 100 and a box 20 wide it
        // starts at x 90.
        const SkinPair box { p.first + s.first - m_bind_size.first, p.second };
        m_bind_look.picture.draw(canvas, box, m_bind_size);
        m_bind_look.font.draw_text(canvas, m_bind_look.colour, key_name(m_bind), box, m_bind_size, 1, 1);
    }
    // The text area is the button less both borders. A size of 100 by 20 with borders of 4, 2 on
    // both sides leaves 92 by 16, starting 4, 2 inside.
    look.font.draw_text(canvas, look.colour, m_text,
        { p.first + m_border_min.first, p.second + m_border_min.second },
        { s.first - m_border_min.first - m_border_max.first,
            s.second - m_border_min.second - m_border_max.second },
        m_halign, m_valign);
}

bool ControlButtonBase::hit_test(SkinPair point)
{
    if (!m_impl || !m_impl->drawn() || !Control::hit_test(point))
        return false;
    const Style& look = looks().styles[size_t(look_index())];
    // With no bitmap to examine, the control's own test decides, so a button of text alone takes
    // hits over its whole area.
    if (!look.picture.bitmap())
        return true;
    return !look.picture.hit_test(point, position(), size());
}

void ControlButtonBase::on_mouse_move(SkinPair point)
{
    if (m_impl)
        m_impl->on_mouse_move(point, 0);
}

// The press is recorded and announced before the behaviour sees the event. If the button was
// already pressed, by a key for instance, no second press change is announced.
void ControlButtonBase::on_button_down(SkinPair point, int32_t flag)
{
    const bool was = is_pressed();
    m_pressed_stylus = true;
    if (!was)
        on_press_changed();
    invalidate();
    if (m_impl)
        m_impl->on_mouse_down(point, flag);
}

// Clears the press and informs the behaviour before deciding on the click. Releasing outside the
// button ends the press without clicking.
void ControlButtonBase::on_button_up(SkinPair point, int32_t flag)
{
    const bool was = is_pressed();
    m_pressed_stylus = false;
    if (was != is_pressed())
        on_press_changed();
    if (m_impl)
        m_impl->on_mouse_up(point, flag);
    invalidate();
    // Tested after the callbacks above, since they may have disabled the button. Unlike click(),
    // this reports the actual release point, with the flag cut to eight bits.
    if (was && !is_pressed() && hit_test(point) && is_enabled())
        fire_click(ClickEvent { uint8_t(flag), point });
}

// The activation key works just with focus, the bound key without it. Auto-repeat finds the button
// pressed already and announces nothing new.
bool ControlButtonBase::on_key_down(int32_t key)
{
    if (!((is_focused() && key == activation_key()) || accepts_key(key)))
        return false;
    const bool was = is_pressed();
    m_pressed_key = true;
    if (!was)
        on_press_changed();
    invalidate();
    return true;
}

// Accepts the same keys as on_key_down(). If losing focus has already cleared the press, the key
// is still consumed but causes no click.
bool ControlButtonBase::on_key_up(int32_t key)
{
    if (!((is_focused() && key == activation_key()) || accepts_key(key)))
        return false;
    const bool was = is_pressed();
    m_pressed_key = false;
    if (was != is_pressed())
        on_press_changed();
    invalidate();
    if (was && !is_pressed())
        click();
    return true;
}

// ControlButton -------------------------------------------------------------------------------

ControlButton::ControlButton(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlButtonBase(container, name, kind)
{
    rebuild_behaviour();
}

// The reset destroys the old behaviour before the new one is built. Assignment alone would let
// both exist for a moment on the same button.
void ControlButton::rebuild_behaviour()
{
    m_impl.reset();
    m_impl = make_button_impl(*this);
}

// The behaviour is chosen when it is built, so a changed focus wish needs a new one.
void ControlButton::set_wants_focus(bool wants)
{
    Control::set_wants_focus(wants);
    rebuild_behaviour();
}

// The properties are read first, so that the new behaviour is made from the reloaded button.
void ControlButton::reload()
{
    ControlButtonBase::reload();
    rebuild_behaviour();
}

// ControlCheck --------------------------------------------------------------------------------

ControlCheck::ControlCheck(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlButtonBase(container, name, kind)
{
    load_check();
    m_impl = std::make_unique<ControlButtonImpl>(*this, true, true);
}

// Runs after load_button(), which has put the skin's Text into m_text. That text is saved as the
// unchecked one before m_text is replaced by the text of the current state.
void ControlCheck::load_check()
{
    if (kind() == KIND_NONE) {
        m_unchecked_text = m_text;
        return;
    }
    // The current state is the default, so a reload keeps it when the skin does not give one.
    m_checked = int_property(u"Checked", m_checked ? 1 : 0) != 0;
    m_checked_looks.load(*this, u"Checked");
    m_checked_text = text_property(u"CheckedText", u"");
    m_unchecked_text = m_text;
    m_text = state_text();
}

// An empty checked text means the check shows the same text in both states.
const std::u16string& ControlCheck::state_text() const
{
    if (m_checked && !m_checked_text.empty())
        return m_checked_text;
    return m_unchecked_text;
}

void ControlCheck::reload()
{
    // Removed before the properties change, so the old behaviour is not around during the reload.
    m_impl.reset();
    ControlButtonBase::reload();
    load_check();
    m_impl = std::make_unique<ControlButtonImpl>(*this, true, true);
}

// Toggles first, so click subscribers already find the new state. The selection notice therefore
// goes out before the click.
void ControlCheck::fire_click(const ClickEvent& click)
{
    set_checked(!m_checked);
    ControlButtonBase::fire_click(click);
}

// Gives both states the same text, which replaces any separate checked text from the skin.
void ControlCheck::set_text(const std::u16string& text)
{
    m_unchecked_text = text;
    m_checked_text = text;
    ControlButtonBase::set_text(text);
}

// Setting the current state again does nothing, so subscribers hear about real changes alone. They
// are told last, when state and text already agree.
void ControlCheck::set_checked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    if (m_impl)
        m_impl->on_state_changed(checked ? 1 : 0);
    if (m_checked_text != m_unchecked_text)
        ControlButtonBase::set_text(state_text());
    invalidate();
    notify_checked();
}

void ControlCheck::notify_checked()
{
    on_selection_changed(this);
}

// Changing the text of the state not shown is just stored: the displayed text stays equal, and the
// base set_text() returns early.
void ControlCheck::set_state_text(const std::u16string& text, bool for_checked)
{
    if (for_checked)
        m_checked_text = text;
    else
        m_unchecked_text = text;
    ControlButtonBase::set_text(state_text());
}

// ControlState --------------------------------------------------------------------------------

ControlState::ControlState(
    int32_t count, ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlButton(container, name, kind)
    , m_state_looks(size_t(std::max(count, 1)))
{
    load_states();
}

// Reads one set of looks per state, with the index in the key, such as State0Normal or
// State2Pressed.
void ControlState::load_states()
{
    if (kind() == KIND_NONE)
        return;
    for (size_t i = 0; i < m_state_looks.size(); ++i) {
        std::u16string prefix = u"State";
        // std::to_string() gives narrow characters, so the digits are widened one by one; index 10
        // becomes State10.
        for (char c : std::to_string(i))
            prefix.push_back(char16_t(c));
        m_state_looks[i].load(*this, prefix);
    }
}

void ControlState::fire_click(const ClickEvent& click)
{
    // Wraps to the first state after the last: with three states, 2 goes to 0. The constructor
    // makes room for at least one state, so the divisor is not zero.
    m_state = (m_state + 1) % int32_t(m_state_looks.size());
    invalidate();
    ControlButton::fire_click(click);
}

// Ignores an index out of range or equal to the current one. Unlike a click, it informs no
// subscriber.
void ControlState::set_state(int32_t index)
{
    if (index < 0 || index >= int32_t(m_state_looks.size()) || index == m_state)
        return;
    m_state = index;
    invalidate();
}

// The number of states and the current state survive a reload; just the looks are read again.
void ControlState::reload()
{
    ControlButton::reload();
    load_states();
}

// ControlPicture ------------------------------------------------------------------------------

ControlPicture::ControlPicture(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlButton(container, name, kind)
{
    // This also rebuilds the behaviour that the ControlButton constructor has just made.
    set_wants_focus(false);
    load_picture();
}

void ControlPicture::load_picture()
{
    if (kind() == KIND_NONE)
        return;
    m_picture_halign = 1;
    horizontal_alignment_from_name(text_property(u"PictureHAlignment", u""), m_picture_halign);
    m_picture_valign = 1;
    vertical_alignment_from_name(text_property(u"PictureVAlignment", u""), m_picture_valign);
    // The current picture is the default, so one given through set_picture() stays when the skin
    // names none.
    m_picture = picture_property(u"Picture", m_picture);
}

void ControlPicture::reload()
{
    ControlButton::reload();
    load_picture();
}

void ControlPicture::set_picture(const Picture& picture)
{
    m_picture = picture;
    invalidate();
}

// Fits the picture into the control, shrinking it when needed but not enlarging it, and keeps its
// proportions. A 64 by 32 picture in a 40 by 40 control has factors 0.625 and 1, so it becomes 40
// by 20 and, when centred, starts 10 below the top.
void ControlPicture::picture_rect(SkinPair& out_position, SkinPair& out_size) const
{
    const SkinPair p = position(), s = size();
    const SkinPair natural = m_picture.size();
    const int32_t w = natural.first, h = natural.second;
    // An empty picture gets an empty rectangle, which also avoids a division by zero below.
    if (w == 0 || h == 0) {
        out_position = p;
        out_size = { 0, 0 };
        return;
    }
    const double sx = s.first < w ? double(s.first) / w : 1.0;
    const double sy = s.second < h ? double(s.second) / h : 1.0;
    // The smaller factor applies to both sides, so the tighter side decides and the other one fits
    // as well.
    const double scale = std::min(sx, sy);
    const int32_t dw = int32_t(w * scale), dh = int32_t(h * scale);
    int32_t x = p.first, y = p.second;
    if (m_picture_halign == 1)
        x = p.first + (s.first - dw) / 2;
    else if (m_picture_halign == 2)
        x = p.first + s.first - dw;
    if (m_picture_valign == 1)
        y = p.second + (s.second - dh) / 2;
    else if (m_picture_valign == 2)
        y = p.second + s.second - dh;
    out_position = { x, y };
    out_size = { dw, dh };
}

// Replaces the button's painting entirely: the looks, focus mark, key box and text are not drawn
// here.
void ControlPicture::paint(Canvas& canvas, SkinPair, SkinPair)
{
    SkinPair p, s;
    picture_rect(p, s);
    // Skips a missing picture and one shrunk to nothing.
    if (s.first > 0 && s.second > 0)
        m_picture.draw(canvas, p, s);
}
