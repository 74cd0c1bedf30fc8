// The panel: its embedded container, backgrounds, painting, hit testing and input passing.
#include "controls/control_panel.h"

#include <algorithm>

ControlPanel::ControlPanel(ControlContainer* container, const std::u16string& name, int32_t kind, Skin* skin)
    : Control(container, name, kind)
    , m_inner(container->form(), skin ? skin : container->skin_pointer(),
          kind == KIND_NONE ? std::u16string() : text_property(u"FormTemplate", u""), this)
{
    load_backgrounds();
    apply_rect();
    m_inner.create_children();
}

ControlPanel::~ControlPanel() = default;

void ControlPanel::load_backgrounds()
{
    if (kind() == KIND_NONE)
        return;
    m_background = picture_property(u"Background", Picture());
    m_background_focus = picture_property(u"BackgroundFocus", m_background);
    // The embedded form's own pictures win over the panel's, which serve as fallbacks. This reads
    // m_inner, so it can run only once the container is constructed.
    if (!m_inner.template_name().empty()) {
        m_background = m_inner.picture_property(u"Background", m_background);
        m_background_focus = m_inner.picture_property(u"BackgroundFocus", m_background_focus);
    }
}

void ControlPanel::on_focus_changed()
{
    set_focus();
}

void ControlPanel::on_focus_gained()
{
    invalidate();
    m_inner.set_has_focus(true);
}

void ControlPanel::on_focus_lost()
{
    m_inner.set_has_focus(false);
    invalidate();
}

void ControlPanel::on_visible_changed(bool visible)
{
    m_inner.set_visible(visible);
}

void ControlPanel::on_enabled_changed(bool enabled)
{
    m_inner.set_enabled(enabled);
}

// The order makes the layers: the background lies under the children, and the focus mark is drawn
// over both.
void ControlPanel::paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size)
{
    (is_focused() ? m_background_focus : m_background).draw(canvas, position(), size());
    m_inner.paint(canvas, clip_position, clip_size);
    draw_focus(canvas);
}

bool ControlPanel::hit_test(SkinPair point)
{
    // The children are asked first, so a point on one of them counts whatever the background
    // answers. Elsewhere the normal background decides, even while the focus background is the one
    // drawn.
    if (m_inner.hit_test(point))
        return true;
    return Control::hit_test(point) && !m_background.hit_test(point, position(), size());
}

void ControlPanel::on_timer_message(uint32_t id)
{
    Control::on_timer_message(id);
    m_inner.on_timer(id);
}

void ControlPanel::set_rect(SkinPair position, SkinPair size)
{
    // The panel and its container are given the same rectangle, and layout() also places the
    // children, which set_rect_without_layout() avoids.
    Control::set_rect(position, size);
    m_inner.layout(position, size);
}

void ControlPanel::set_rect_without_layout(SkinPair position, SkinPair size)
{
    Control::set_rect(position, size);
    m_inner.set_rect(position, size);
}

SkinPair ControlPanel::preferred_size()
{
    const SkinPair skin = skin_size();
    const SkinPair inner = m_inner.preferred_size();
    // Each axis is taken separately: a skin size of 100 by 40 and a form of 80 by 60 give 100 by
    // 60.
    return { std::max(skin.first, inner.first), std::max(skin.second, inner.second) };
}

void ControlPanel::reload()
{
    Control::reload();
    // The template name is renewed before the container reloads, so that it reloads under the new
    // name. The backgrounds come last because they are read through the container.
    if (kind() != KIND_NONE)
        m_inner.set_name(text_property(u"FormTemplate", u""));
    m_inner.reload();
    load_backgrounds();
}
