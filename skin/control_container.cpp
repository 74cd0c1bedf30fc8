// The control container: skin-only children, z-order, anchor layout, painting, input routing,
// focus in tab order, hover and capture.
#include "skin/control_container.h"

#include "skin/form.h"
#include "skin/skin.h"

#include <algorithm>

namespace {

AutoControlMaker g_maker = nullptr;

} // namespace

void set_auto_control_maker(AutoControlMaker maker)
{
    g_maker = maker;
}

Control* make_auto_control(
    const std::u16string& type_name, ControlContainer& container, const std::u16string& name, int32_t kind)
{
    return g_maker ? g_maker(type_name, container, name, kind) : nullptr;
}

int32_t anchored_coordinate(
    int32_t mode, int32_t origin, int32_t actual, int32_t design, int32_t position, int32_t size)
{
    switch (mode) {
    case MAX_SIDE:
        return origin + position + (actual - design);
    case RATIO:
        return design == 0 ? origin + position : origin + position * actual / design;
    case CENTER:
        return design == 0 ? origin + position : origin + (position + size / 2) * actual / design - size / 2;
    default:
        return origin + position;
    }
}

ControlContainer::ControlContainer(
    Form* form, Skin* skin, const std::u16string& template_name, ControlEvents* receiver)
    : m_skin(skin)
    , m_template_name(template_name)
    , m_receiver(receiver)
    , m_form(form)
{
    if (!m_template_name.empty())
        m_design_size = m_skin->variant_point(m_template_name, u"Size", { 0, 0 });
    m_size = m_design_size;
}

ControlContainer::~ControlContainer()
{
    delete_owned_children();
}

// Events --------------------------------------------------------------------------------------

void ControlContainer::on_click(Control* sender, const ClickEvent& click)
{
    if (m_receiver)
        m_receiver->on_click(sender, click);
}
void ControlContainer::on_cell_down(Control* sender, const GridCellEvent& cell)
{
    if (m_receiver)
        m_receiver->on_cell_down(sender, cell);
}
void ControlContainer::on_cell_up(Control* sender, const GridCellEvent& cell)
{
    if (m_receiver)
        m_receiver->on_cell_up(sender, cell);
}
void ControlContainer::on_edit_end(Control* sender, const GridEditEnd& end)
{
    if (m_receiver)
        m_receiver->on_edit_end(sender, end);
}
void ControlContainer::on_reserved(intptr_t a, intptr_t b)
{
    if (m_receiver)
        m_receiver->on_reserved(a, b);
}
void ControlContainer::on_scroll(Control* sender)
{
    if (m_receiver)
        m_receiver->on_scroll(sender);
}
bool ControlContainer::execute_command(const std::u16string& name)
{
    return m_receiver ? m_receiver->execute_command(name) : false;
}
void ControlContainer::on_slider(Control* sender, double value)
{
    if (m_receiver)
        m_receiver->on_slider(sender, value);
}
void ControlContainer::on_slider_release(Control* sender)
{
    if (m_receiver)
        m_receiver->on_slider_release(sender);
}
void ControlContainer::on_text_changed(Control* sender)
{
    if (m_receiver)
        m_receiver->on_text_changed(sender);
}
void ControlContainer::on_header_down(Control* sender, const GridHeaderEvent& header)
{
    if (m_receiver)
        m_receiver->on_header_down(sender, header);
}
void ControlContainer::on_header_up(Control* sender, const GridHeaderEvent& header)
{
    if (m_receiver)
        m_receiver->on_header_up(sender, header);
}
void ControlContainer::on_selection_changed(Control* sender)
{
    if (m_receiver)
        m_receiver->on_selection_changed(sender);
}
void ControlContainer::on_highlight_changed(Control* sender)
{
    if (m_receiver)
        m_receiver->on_highlight_changed(sender);
}
void ControlContainer::on_focus_changed()
{
    if (m_receiver)
        m_receiver->on_focus_changed();
}
void ControlContainer::on_menu_popup(MenuItem& item)
{
    if (m_receiver)
        m_receiver->on_menu_popup(item);
}
void ControlContainer::on_dropdown_closed(Control* sender)
{
    if (m_receiver)
        m_receiver->on_dropdown_closed(sender);
}

// Children ------------------------------------------------------------------------------------

void ControlContainer::add_child(Control* control)
{
    auto at = std::upper_bound(m_children.begin(), m_children.end(), control,
        [](const Control* a, const Control* b) { return a->zorder() < b->zorder(); });
    m_children.insert(at, control);
    place_child(control);
}

void ControlContainer::remove_child(Control* control)
{
    if (m_focused == control)
        m_focused = nullptr;
    if (m_hovered == control)
        m_hovered = nullptr;
    if (m_captured == control) {
        m_captured = nullptr;
        m_button_down[0] = m_button_down[1] = m_button_down[2] = false;
    }
    control->kill_timer();
    m_children.erase(std::remove(m_children.begin(), m_children.end(), control), m_children.end());
    m_owned.erase(std::remove(m_owned.begin(), m_owned.end(), control), m_owned.end());
}

void ControlContainer::create_children()
{
    if (m_template_name.empty())
        return;
    const uint32_t count = m_skin->control_count(m_template_name);
    for (uint32_t index = 0; index < count; ++index) {
        auto [name, type] = m_skin->control_at(m_template_name, index);
        if (Control* control = make_auto_control(type, *this, name, KIND_FORM_TEMPLATE)) {
            control->set_wants_focus(false);
            m_owned.push_back(control);
        }
    }
}

void ControlContainer::delete_owned_children()
{
    while (!m_owned.empty()) {
        Control* last = m_owned.back();
        m_owned.pop_back();
        delete last; // removes itself from the children
    }
}

void ControlContainer::sort_children()
{
    std::stable_sort(m_children.begin(), m_children.end(),
        [](const Control* a, const Control* b) { return a->zorder() < b->zorder(); });
}

void ControlContainer::reload()
{
    delete_owned_children();
    if (!m_template_name.empty())
        m_design_size = m_skin->variant_point(m_template_name, u"Size", { 0, 0 });
    create_children();
    const std::vector<Control*> children = m_children;
    for (Control* child : children)
        child->reload();
    sort_children();
}

// Layout --------------------------------------------------------------------------------------

void ControlContainer::place_child(Control* child)
{
    const SkinPair p = child->skin_position();
    const SkinPair s = child->skin_size();
    const SkinPair A = m_size;
    const SkinPair D = m_design_size;
    const int32_t x
        = anchored_coordinate(child->anchor_x(), m_position.first, A.first, D.first, p.first, s.first);
    const int32_t y
        = anchored_coordinate(child->anchor_y(), m_position.second, A.second, D.second, p.second, s.second);
    auto extent = [](int32_t mode, int32_t pos, int32_t size, int32_t actual, int32_t design) {
        if (mode == BOTH_SIDE)
            return size + (actual - design);
        if (mode == RATIO && design != 0)
            return (pos + size) * actual / design - pos * actual / design;
        return size;
    };
    const int32_t w = extent(child->anchor_x(), p.first, s.first, A.first, D.first);
    const int32_t h = extent(child->anchor_y(), p.second, s.second, A.second, D.second);
    child->set_rect({ x, y }, { w, h });
}

void ControlContainer::layout(SkinPair position, SkinPair size)
{
    m_position = position;
    m_size = size;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        place_child(*it);
}

SkinPair ControlContainer::preferred_size()
{
    SkinPair result = m_design_size;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        Control* child = *it;
        const SkinPair q = child->preferred_size();
        if (child->anchor_x() == BOTH_SIDE)
            result.first = std::max(result.first, m_design_size.first + q.first - child->skin_size().first);
        if (child->anchor_y() == BOTH_SIDE)
            result.second
                = std::max(result.second, m_design_size.second + q.second - child->skin_size().second);
    }
    return result;
}

// Painting and hit testing ------------------------------------------------------------------------

void ControlContainer::paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size)
{
    const std::vector<Control*> children = m_children;
    for (Control* child : children) {
        if (!child->is_visible())
            continue;
        const SkinPair p = child->position(), s = child->size();
        if (p.first < clip_position.first + clip_size.first
            && p.second < clip_position.second + clip_size.second && p.first + s.first > clip_position.first
            && p.second + s.second > clip_position.second)
            child->paint(canvas, clip_position, clip_size);
    }
}

Control* ControlContainer::child_at(SkinPair point) const
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        if ((*it)->is_visible() && (*it)->hit_test(point))
            return *it;
    return nullptr;
}

bool ControlContainer::hit_test(SkinPair point)
{
    return child_at(point) != nullptr;
}

bool ControlContainer::wants_gesture_at(SkinPair point)
{
    Control* child = child_at(point);
    return child ? child->gestures_at(point) : false;
}

int32_t ControlContainer::int_property(const std::u16string& name, int32_t fallback)
{
    return m_skin->variant_int(m_template_name, name, fallback);
}

SkinPair ControlContainer::point_property(const std::u16string& name, SkinPair fallback)
{
    return m_skin->variant_point(m_template_name, name, fallback);
}

Picture ControlContainer::picture_property(const std::u16string& name, const Picture& fallback)
{
    return m_skin->variant_picture(m_template_name, name, fallback);
}

// Hover and mouse -----------------------------------------------------------------------------------

bool ControlContainer::set_hovered(Control* control)
{
    bool changed = false;
    if (control != m_hovered) {
        if (m_hovered)
            m_hovered->on_mouse_leave();
        m_hovered = control;
        if (m_hovered) {
            m_hovered->on_mouse_enter();
            changed = true;
        }
    }
    if (m_hovered)
        m_hovered->cursor().apply();
    else
        Cursor().apply();
    return changed;
}

void ControlContainer::on_mouse_move(SkinPair point)
{
    m_last_mouse = point;
    if (m_captured) {
        m_captured->on_mouse_move(point);
        return;
    }
    Control* child = child_at(point);
    if (child && child->is_enabled()) {
        set_hovered(child);
        child->on_mouse_move(point);
    } else {
        set_hovered(nullptr);
    }
}

void ControlContainer::on_mouse_leave()
{
    if (!m_captured)
        set_hovered(nullptr);
}

namespace {

void down_of(Control* control, int index, SkinPair point, int32_t flag)
{
    if (index == 0)
        control->on_button_down(point, flag);
    else if (index == 1)
        control->on_second_button_down(point, flag);
    else
        control->on_hold_down(point, flag);
}

void up_of(Control* control, int index, SkinPair point, int32_t flag)
{
    if (index == 0)
        control->on_button_up(point, flag);
    else if (index == 1)
        control->on_second_button_up(point, flag);
    else
        control->on_hold_up(point, flag);
}

} // namespace

void ControlContainer::press(int index, SkinPair point, int32_t flag)
{
    m_last_mouse = point;
    if (!m_captured) {
        Control* child = child_at(point);
        if (child && child->is_enabled()) {
            set_hovered(child);
            m_captured = child;
            if (child->wants_focus())
                set_focused_child(child);
        } else if (child) {
            set_hovered(nullptr);
        }
    }
    if (!m_captured)
        return;
    m_button_down[index] = true;
    down_of(m_captured, index, point, flag);
}

void ControlContainer::release(int index, SkinPair point, int32_t flag)
{
    m_last_mouse = point;
    if (!m_captured)
        return;
    m_button_down[index] = false;
    Control* captured = m_captured;
    up_of(captured, index, point, flag);
    if (!m_button_down[0] && !m_button_down[1] && !m_button_down[2] && m_captured == captured)
        m_captured = nullptr;
}

int32_t ControlContainer::on_point_event(SkinPair point, int32_t value)
{
    if (m_captured)
        return m_captured->on_point_event(point, value);
    if (Control* child = child_at(point))
        return child->on_point_event(point, value);
    return 0;
}

// Keys, text, timers ------------------------------------------------------------------------------

bool ControlContainer::on_key_down(int32_t key)
{
    if (m_focused && m_focused->on_key_down(key))
        return true;
    if (m_form == this && key == 18 && !is_modifier_down(2) && !is_modifier_down(3))
        return move_focus(!is_modifier_down(1));
    const std::vector<Control*> children = m_children;
    for (Control* child : children)
        if (child->is_visible() && child->is_enabled() && child->accepts_key(key) && child->on_key_down(key))
            return true;
    return false;
}

bool ControlContainer::on_key_up(int32_t key)
{
    if (m_focused && m_focused->on_key_up(key))
        return true;
    const std::vector<Control*> children = m_children;
    for (Control* child : children)
        if (child->is_visible() && child->is_enabled() && child->accepts_key(key) && child->on_key_up(key))
            return true;
    return false;
}

bool ControlContainer::on_text(const std::u16string& text)
{
    return m_focused ? m_focused->on_text(text) : false;
}

void ControlContainer::on_timer(uint32_t id)
{
    const std::vector<Control*> children = m_children;
    for (Control* child : children)
        child->on_timer_message(id);
}

// Focus ---------------------------------------------------------------------------------------

void ControlContainer::set_focused_child(Control* control)
{
    if (control == m_focused)
        return;
    if (m_has_focus && m_focused)
        m_focused->on_focus_lost();
    m_focused = control;
    if (m_has_focus && m_focused)
        m_focused->on_focus_gained();
}

bool ControlContainer::is_focused_child(const Control* control) const
{
    return m_has_focus && control && m_focused == control;
}

void ControlContainer::set_has_focus(bool focus)
{
    if (focus == m_has_focus)
        return;
    m_has_focus = focus;
    if (!focus) {
        if (m_focused)
            m_focused->on_focus_lost();
        return;
    }
    if (!m_focused)
        move_focus(true);
    if (m_focused)
        m_focused->on_focus_gained();
}

bool ControlContainer::move_focus(bool forward)
{
    std::vector<Control*> candidates;
    for (Control* child : m_children)
        if (child->wants_focus() && child->is_visible() && child->is_enabled())
            candidates.push_back(child);
    if (candidates.empty()) {
        set_focused_child(nullptr);
        return false;
    }
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const Control* a, const Control* b) { return a->tab_order() < b->tab_order(); });
    Control* target = nullptr;
    auto at = std::find(candidates.begin(), candidates.end(), m_focused);
    if (at == candidates.end()) {
        target = forward ? candidates.front() : candidates.back();
    } else {
        if (ControlContainer* inner = (*at)->get_panel_container())
            if (inner->move_focus(forward))
                return true;
        const size_t k = size_t(at - candidates.begin());
        if (forward && k + 1 < candidates.size())
            target = candidates[k + 1];
        else if (!forward && k > 0)
            target = candidates[k - 1];
        else if (m_form != this) {
            set_focused_child(nullptr);
            return false;
        } else {
            target = forward ? candidates.front() : candidates.back();
        }
    }
    set_focused_child(target);
    if (ControlContainer* inner = target->get_panel_container()) {
        inner->set_has_focus(false);
        inner->set_has_focus(true);
    }
    return true;
}

// Visibility and enabling -----------------------------------------------------------------------

void ControlContainer::set_visible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    const std::vector<Control*> children = m_children;
    for (Control* child : children)
        if (child->own_visible())
            child->on_visible_changed(visible);
}

void ControlContainer::set_enabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (!enabled) {
        set_hovered(nullptr);
        if (Control* captured = m_captured) {
            m_button_down[0] = m_button_down[1] = m_button_down[2] = false;
            for (int index = 0; index < 3; ++index)
                up_of(captured, index, m_last_mouse, 0);
            m_captured = nullptr;
        }
    }
    const std::vector<Control*> children = m_children;
    for (Control* child : children) {
        if (child->own_enabled()) {
            child->on_enabled_changed(enabled);
            child->invalidate();
        }
    }
}
