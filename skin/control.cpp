// The control base: common skin properties, events passed to the container, visibility,
// enabling, focus, timers, invalidation and cursors.
#include "skin/control.h"

#include "foundation/log.h"
#include "skin/control_container.h"
#include "skin/form.h"
#include "skin/skin.h"

namespace {

const std::u16string g_empty;

struct CursorName {
    const char16_t* name;
    LPCWSTR id;
};

// System cursors by their resource numbers.
const CursorName g_cursors[] = {
    { u"ARROW", MAKEINTRESOURCEW(32512) },
    { u"HAND", MAKEINTRESOURCEW(32649) },
    { u"IBEAM", MAKEINTRESOURCEW(32513) },
    { u"SIZENESW", MAKEINTRESOURCEW(32643) },
    { u"SIZENS", MAKEINTRESOURCEW(32645) },
    { u"SIZENWSE", MAKEINTRESOURCEW(32642) },
    { u"SIZEWE", MAKEINTRESOURCEW(32644) },
    { u"WAIT", MAKEINTRESOURCEW(32514) },
    { u"SIZEALL", MAKEINTRESOURCEW(32646) },
    { u"NO", MAKEINTRESOURCEW(32648) },
    { u"HELP", MAKEINTRESOURCEW(32651) },
    { u"APPSTARTING", MAKEINTRESOURCEW(32650) },
};

constexpr int32_t g_unset = 199901;

} // namespace

void Cursor::apply() const
{
    static HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    SetCursor(m_handle ? m_handle : arrow);
}

bool Cursor::from_name(const std::u16string& name, Cursor& out)
{
    for (const CursorName& entry : g_cursors) {
        if (name == entry.name) {
            HCURSOR handle = LoadCursorW(nullptr, entry.id);
            out = Cursor(handle ? handle : LoadCursorW(nullptr, IDC_ARROW));
            return true;
        }
    }
    return false;
}

int32_t anchor_from_name(const std::u16string& name)
{
    static const char16_t* const names[] = { u"MIN_SIDE", u"BOTH_SIDE", u"MAX_SIDE", u"RATIO", u"CENTER" };
    for (int32_t i = 0; i < 5; ++i)
        if (name == names[i])
            return i;
    return MIN_SIDE;
}

Control::Control(ControlContainer* container, const std::u16string& name, int32_t kind)
    : m_kind(kind)
    , m_container(container)
{
    if (kind == KIND_GLOBAL)
        m_template_name = name;
    else
        m_name = name;
    load();
    m_container->add_child(this);
}

Control::~Control()
{
    if (m_container)
        m_container->remove_child(this);
}

// Events --------------------------------------------------------------------------------------

void Control::on_click(Control* sender, const ClickEvent& click)
{
    m_container->on_click(sender, click);
}
void Control::on_cell_down(Control* sender, const GridCellEvent& cell)
{
    m_container->on_cell_down(sender, cell);
}
void Control::on_cell_up(Control* sender, const GridCellEvent& cell)
{
    m_container->on_cell_up(sender, cell);
}
void Control::on_edit_end(Control* sender, const GridEditEnd& end)
{
    m_container->on_edit_end(sender, end);
}
void Control::on_reserved(intptr_t a, intptr_t b)
{
    m_container->on_reserved(a, b);
}
void Control::on_scroll(Control* sender)
{
    m_container->on_scroll(sender);
}
bool Control::execute_command(const std::u16string& name)
{
    return m_container->execute_command(name);
}
void Control::on_slider(Control* sender, double value)
{
    m_container->on_slider(sender, value);
}
void Control::on_slider_release(Control* sender)
{
    m_container->on_slider_release(sender);
}
void Control::on_text_changed(Control* sender)
{
    m_container->on_text_changed(sender);
}
void Control::on_header_down(Control* sender, const GridHeaderEvent& header)
{
    m_container->on_header_down(sender, header);
}
void Control::on_header_up(Control* sender, const GridHeaderEvent& header)
{
    m_container->on_header_up(sender, header);
}
void Control::on_selection_changed(Control* sender)
{
    m_container->on_selection_changed(sender);
}
void Control::on_highlight_changed(Control* sender)
{
    m_container->on_highlight_changed(sender);
}
void Control::on_menu_popup(MenuItem& item)
{
    m_container->on_menu_popup(item);
}
void Control::on_dropdown_closed(Control* sender)
{
    m_container->on_dropdown_closed(sender);
}

// Properties ----------------------------------------------------------------------------------

Form* Control::form() const
{
    return m_container->form();
}

Skin& Control::skin() const
{
    return m_container->skin();
}

std::u16string Control::section_form() const
{
    return m_kind == KIND_GLOBAL ? std::u16string() : m_container->template_name();
}

const std::u16string& Control::section_control() const
{
    return m_kind == KIND_GLOBAL ? m_template_name : m_name;
}

int32_t Control::int_property(const std::u16string& name, int32_t fallback) const
{
    return skin().integer(section_form(), section_control(), name, fallback);
}

int32_t Control::scaled_int_property(const std::u16string& name, int32_t fallback) const
{
    return skin().scaled_int(section_form(), section_control(), name, fallback);
}

SkinPair Control::point_property(const std::u16string& name, SkinPair fallback) const
{
    return skin().point(section_form(), section_control(), name, fallback);
}

SkinColor Control::color_property(const std::u16string& name, SkinColor fallback) const
{
    return skin().color(section_form(), section_control(), name, fallback);
}

std::u16string Control::text_property(const std::u16string& name, const std::u16string& fallback) const
{
    return skin().string(section_form(), section_control(), name, fallback);
}

Cursor Control::cursor_property(const std::u16string& name, const Cursor& fallback) const
{
    return skin().cursor(section_form(), section_control(), name, fallback);
}

Picture Control::picture_property(const std::u16string& name, const Picture& fallback) const
{
    return skin().picture(section_form(), section_control(), name, fallback);
}

Font Control::font_property(const std::u16string& name, const Font& fallback) const
{
    return skin().font(section_form(), section_control(), name, fallback);
}

Font Control::default_font() const
{
    return Font(FontSpec(skin().scale()));
}

std::u16string Control::skin_text(const std::u16string& key, const std::u16string& fallback) const
{
    return skin().text_or(key, fallback);
}

std::u16string Control::skin_text_or_key(const std::u16string& key) const
{
    return skin().text(key);
}

void Control::report_unsupported(const std::u16string& kind, const std::u16string& name)
{
    const std::u16string report = u"Form {" + m_container->template_name() + u"}\n" + u"Control {" + m_name
        + u"}\n" + kind + u" Property {" + name + u"}\n";
    get_log() << u"Unsupported: " << report;
    if (Form* owner = form())
        owner->message_box(u"Unsupported", report);
}

void Control::reject_string_property(const std::u16string& name)
{
    if (m_kind == KIND_NONE)
        return;
    if (text_property(name, u"199901") != u"199901")
        report_unsupported(u"String", name);
}

void Control::reject_count_property(const std::u16string& name)
{
    if (m_kind == KIND_NONE)
        return;
    if (int_property(name, g_unset) != g_unset)
        report_unsupported(u"Count", name);
}

void Control::load()
{
    if (m_kind == KIND_NONE)
        return;
    m_cursor = cursor_property(u"Cursor", Cursor());
    m_anchor_x = anchor_from_name(text_property(u"AnchorX", std::u16string()));
    m_anchor_y = anchor_from_name(text_property(u"AnchorY", std::u16string()));
    m_focus = picture_property(u"Focus", Picture());
    m_tab_order = int_property(u"TabOrder", 0);
    m_skin_position = point_property(u"Position", { 0, 0 });
    m_skin_size = point_property(u"Size", { 0, 0 });
    reject_count_property(u"Visible");
    reject_count_property(u"Enabled");
    reject_count_property(u"Gestures");
    m_zorder = int_property(u"ZOrder", 0);
    reject_count_property(u"WantFocus");
}

// State ---------------------------------------------------------------------------------------

bool Control::is_visible() const
{
    return m_visible && m_container->is_visible();
}

bool Control::is_enabled() const
{
    return m_enabled && m_container->is_enabled();
}

bool Control::is_hovered() const
{
    return m_container->hovered_child() == this;
}

bool Control::is_focused() const
{
    return m_container->is_focused_child(this);
}

void Control::set_visible(bool visible)
{
    const bool old = is_visible();
    m_visible = visible;
    if (old != is_visible()) {
        on_visible_changed(visible && m_container->is_visible());
        if (Form* owner = form())
            owner->invalidate(m_position, m_size);
    }
    if (!m_visible && m_container->focused_child() == this)
        m_container->move_focus(true);
    if (m_visible && m_enabled && wants_focus() && !m_container->focused_child())
        m_container->set_focused_child(this);
}

void Control::set_enabled(bool enabled)
{
    const bool old = is_enabled();
    m_enabled = enabled;
    const bool now = enabled && m_container->is_enabled();
    if (old != now) {
        on_enabled_changed(now);
        invalidate();
    }
    if (!now && m_container->focused_child() == this)
        m_container->move_focus(true);
}

void Control::set_wants_focus(bool wants)
{
    m_wants_focus = wants;
    if (!wants_focus() && m_container->focused_child() == this)
        m_container->move_focus(true);
}

void Control::set_focus()
{
    m_container->set_focused_child(this);
    m_container->on_focus_changed();
}

void Control::set_zorder(int32_t zorder)
{
    m_zorder = zorder;
    m_container->sort_children();
}

void Control::invalidate()
{
    if (!m_visible || !m_container->is_visible())
        return;
    if (Form* owner = form())
        owner->invalidate(m_position, m_size);
}

void Control::set_rect(SkinPair position, SkinPair size)
{
    if (position == m_position && size == m_size)
        return;
    invalidate();
    m_position = position;
    m_size = size;
    invalidate();
}

bool Control::hit_test(SkinPair point)
{
    return point.first >= m_position.first && point.second >= m_position.second
        && point.first < m_position.first + m_size.first && point.second < m_position.second + m_size.second;
}

void Control::paint(Canvas& canvas, SkinPair, SkinPair)
{
    draw_focus(canvas);
}

void Control::draw_focus(Canvas& canvas)
{
    if (m_container->is_focused_child(this))
        m_focus.draw(canvas, m_position, m_size);
}

// Timers --------------------------------------------------------------------------------------

void Control::on_timer_message(uint32_t id)
{
    if (id != 0 && id == m_timer_id)
        on_timer();
}

void Control::set_timer(double seconds)
{
    Form* owner = form();
    if (!owner)
        return;
    owner->kill_timer(m_timer_id);
    m_timer_id = owner->set_timer(seconds);
}

void Control::kill_timer()
{
    if (Form* owner = form())
        owner->kill_timer(m_timer_id);
    m_timer_id = 0;
}

bool Control::is_key_down(int32_t modifier) const
{
    return is_modifier_down(modifier);
}
