// Scroll bars, their parts and scroll views: range model, part layout, stepping with repeat,
// thumb dragging, and fitting content beside the bars.
#include "controls/control_scroll.h"

#include <algorithm>
#include <cmath>

namespace {

// Runs skin-drawn scroll bars and a view that fits content beside them. A pressed part asks its
// bar to step or drag; these requests, like changes of range and page, end in apply_position,
// which clamps the values, reports a new position and lays the parts out again. The parts hold no
// copy of the range, so the bar stays the one place where it is kept. In the view, fit_content
// stores the content rectangle and place_scroll_bars reads it, so they must be called in that
// order.
int32_t non_negative(int32_t value)
{
    return std::max(0, value);
}

} // namespace

// ControlScrollButton -----------------------------------------------------------------------------

ControlScrollButton::ControlScrollButton(
    ControlScrollBar& bar, ControlContainer* container, const std::u16string& name)
    : ControlButton(container, name, KIND_GLOBAL)
    , m_bar(bar)
{
    set_wants_focus(false);
}

ControlScrollButton::~ControlScrollButton()
{
    // The button can be destroyed while it is held down, and a running timer must not call into a
    // dead object.
    kill_timer();
}

void ControlScrollButton::on_button_down(SkinPair point, int32_t flag)
{
    if (m_repeat_interval != 0) {
        // on_timer lowers this before testing for a value below zero, so the sixth tick gives the
        // first repeat and later ticks each step once. At the default interval of 0.1 seconds the
        // pause is about 0.6 seconds.
        m_countdown = 5;
        set_timer(m_repeat_interval);
    }
    // Keeps where inside the part the press landed. on_mouse_move subtracts it from the pointer,
    // which gives drag_to the wanted top-left corner and stops the thumb from jumping to the
    // pointer. It is taken before step_for, which can move the parts.
    m_press_offset = { point.first - position().first, point.second - position().second };
    m_bar.step_for(*this);
    ControlButton::on_button_down(point, flag);
}

void ControlScrollButton::on_button_up(SkinPair point, int32_t flag)
{
    kill_timer();
    ControlButton::on_button_up(point, flag);
}

void ControlScrollButton::on_mouse_move(SkinPair point)
{
    ControlButton::on_mouse_move(point);
    if (is_pressed())
        m_bar.drag_to(*this, { point.first - m_press_offset.first, point.second - m_press_offset.second });
}

void ControlScrollButton::on_timer()
{
    if (!is_pressed())
        return;
    --m_countdown;
    // A disabled part goes on counting down but does not step, so it resumes without a new pause
    // if it is enabled while still held.
    if (m_countdown < 0 && is_enabled())
        m_bar.step_for(*this);
}

// ControlScrollBar --------------------------------------------------------------------------------

ControlScrollBar::ControlScrollBar(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlPanel(container, name, kind, nullptr)
{
    const bool reads = kind != KIND_NONE;
    const std::u16string min_kind = reads ? text_property(u"KindMin", u"") : u"";
    const std::u16string max_kind = reads ? text_property(u"KindMax", u"") : u"";
    const std::u16string space_kind = reads ? text_property(u"KindSpace", u"") : u"";
    const std::u16string track_kind = reads ? text_property(u"KindTrack", u"") : u"";
    // The this-> is needed because the constructor's parameter hides the method of the same name.
    ControlContainer* inner = &this->container();
    m_parts[MIN_BUTTON] = std::make_unique<ControlScrollButton>(*this, inner, min_kind);
    m_parts[MAX_BUTTON] = std::make_unique<ControlScrollButton>(*this, inner, max_kind);
    m_parts[MIN_SPACE] = std::make_unique<ControlScrollButton>(*this, inner, space_kind);
    m_parts[MAX_SPACE] = std::make_unique<ControlScrollButton>(*this, inner, space_kind);
    // The thumb is created last: layout_parts takes its presence to mean that the other four exist
    // too.
    m_parts[THUMB] = std::make_unique<ControlScrollButton>(*this, inner, track_kind);
    load_bar();
    apply_rect();
}

ControlScrollBar::~ControlScrollBar() = default;

void ControlScrollBar::load_bar()
{
    if (kind() != KIND_NONE) {
        m_vertical = int_property(u"Vertical", 0) != 0;
        const int32_t min_length = scaled_int_property(u"MinButtonSize", 0);
        const int32_t max_length = scaled_int_property(u"MaxButtonSize", 0);
        // Only the length along the bar matters here. layout_parts overwrites the other component
        // with the bar's thickness.
        m_min_size = { min_length, min_length };
        m_max_size = { max_length, max_length };
        reject_count_property(u"Min");
        reject_count_property(u"Max");
        reject_count_property(u"Page");
    }
    // The position usually stays the same, but button lengths or direction may have changed, so
    // the layout is forced.
    apply_position(m_position, true);
}

void ControlScrollBar::reload()
{
    ControlPanel::reload();
    load_bar();
}

void ControlScrollBar::position_changed()
{
    get_container()->on_scroll(this);
}

void ControlScrollBar::set_rect(SkinPair position, SkinPair size)
{
    ControlPanel::set_rect(position, size);
    layout_parts();
}

void ControlScrollBar::set_range(int32_t minimum, int32_t maximum)
{
    if (minimum == m_minimum && maximum == m_maximum)
        return;
    m_minimum = minimum;
    m_maximum = maximum;
    // The old position is passed in again so that it is clamped to the new range.
    apply_position(m_position, true);
    invalidate();
}

void ControlScrollBar::set_page(int32_t page)
{
    if (page == m_page)
        return;
    m_page = page;
    apply_position(m_position, true);
}

void ControlScrollBar::apply_position(int32_t position, bool force_layout)
{
    // A reversed range collapses to the single value of its minimum.
    if (m_maximum < m_minimum)
        m_maximum = m_minimum;
    // The difference is taken in 64 bits because two int32 ends can lie further apart than an
    // int32 holds. A page cut down here is not restored when the range grows later, so set the
    // range first and then the page.
    if (int64_t(m_page) > int64_t(m_maximum) - m_minimum)
        m_page = int32_t(int64_t(m_maximum) - m_minimum);
    if (m_page < 0)
        m_page = 0;
    const int32_t top = int32_t(int64_t(m_maximum) - m_page);
    // The page is at most maximum - minimum by now, so top is not below the minimum and both
    // limits hold. With a range of 0 to 100 and a page of 30, a request for 90 ends at 70.
    const int32_t clamped = std::min(std::max(position, m_minimum), top);
    if (clamped != m_position) {
        m_position = clamped;
        // The value is stored before it is reported, so a handler that reads scroll_position()
        // gets the new one. The parts are laid out only after the handler returns.
        position_changed();
        layout_parts();
    } else if (force_layout) {
        layout_parts();
    }
}

ControlScrollBar::Part ControlScrollBar::part_of(const ControlScrollButton& button) const
{
    for (int i = 0; i < 5; ++i)
        if (m_parts[i].get() == &button)
            return Part(i);
    // A button that is not one of the parts counts as the thumb, which step_for leaves alone.
    return THUMB;
}

void ControlScrollBar::step_for(const ControlScrollButton& button)
{
    // The targets may pass the ends of the range, since apply_position pulls them back. With a
    // page of 0 a press on either space moves nothing.
    switch (part_of(button)) {
    case MIN_BUTTON:
        set_position(m_position - m_step);
        break;
    case MAX_BUTTON:
        set_position(m_position + m_step);
        break;
    case MIN_SPACE:
        set_position(m_position - m_page);
        break;
    case MAX_SPACE:
        set_position(m_position + m_page);
        break;
    case THUMB:
        break;
    }
}

void ControlScrollBar::drag_to(const ControlScrollButton& button, SkinPair point)
{
    if (part_of(button) != THUMB)
        return;
    const SkinPair origin = Control::position();
    const SkinPair extent = size();
    const Picture& thumb = m_parts[THUMB]->looks().styles[ButtonStyles::NORMAL].picture;
    double r;
    if (m_vertical) {
        const int32_t l = extent.second - m_min_size.second - m_max_size.second - thumb.min_size().second;
        // The travel is the bar's length less both buttons and the shortest thumb, as for free in
        // layout_parts. Zero travel gives 0 instead of a division by zero.
        r = l == 0 ? 0.0 : double(point.second - m_min_size.second - origin.second) / l;
    } else {
        const int32_t l = extent.first - m_min_size.first - m_max_size.first - thumb.min_size().first;
        r = l == 0 ? 0.0 : double(point.first - m_min_size.first - origin.first) / l;
    }
    r = std::clamp(r, 0.0, 1.0);
    // This reverses the formula for thumb_start in layout_parts. The fraction is of the whole
    // range, page included, so near the end it can exceed the highest position and is clamped. For
    // a horizontal bar at 0, 120 long, with buttons of 10, a shortest thumb of 20 and a range of 0
    // to 100, a corner at 50 gives (50 - 10) / 80 = 0.5 and position 50.
    set_position(m_minimum + int32_t(std::trunc((double(m_maximum) - m_minimum) * r)));
}

void ControlScrollBar::layout_parts()
{
    if (!m_parts[THUMB])
        return; // during construction
    const SkinPair origin = Control::position();
    const SkinPair extent = size();
    // Across the bar the parts take its thickness.
    if (m_vertical) {
        m_min_size.first = extent.first;
        m_max_size.first = extent.first;
    } else {
        m_min_size.second = extent.second;
        m_max_size.second = extent.second;
    }
    const int32_t length = m_vertical ? extent.second : extent.first;
    if (length <= 0) {
        for (auto& part : m_parts)
            part->set_rect({ 0, 0 }, part->size());
        m_parts[MIN_SPACE]->set_rect({ 0, 0 }, { 0, 0 });
        m_parts[MAX_SPACE]->set_rect({ 0, 0 }, { 0, 0 });
        return;
    }
    const Picture& thumb = m_parts[THUMB]->looks().styles[ButtonStyles::NORMAL].picture;
    // These values stand for an empty range: the thumb starts at the first button and fills the
    // track, and nothing is divided by zero.
    double p = 0.0, q = 1.0;
    if (m_maximum != m_minimum) {
        const double range = double(m_maximum) - m_minimum;
        p = (double(m_position) - m_minimum) / range;
        q = m_page / range;
    }
    // Along the bar: a is the start coordinate, b and d the button lengths, t the thumb's shortest.
    const int32_t a = m_vertical ? origin.second : origin.first;
    const int32_t b = m_vertical ? m_min_size.second : m_min_size.first;
    const int32_t d = m_vertical ? m_max_size.second : m_max_size.first;
    const int32_t t = m_vertical ? thumb.min_size().second : thumb.min_size().first;
    // This is the track left over once the thumb has its shortest length; it is 0 when the bar is
    // too short for its buttons and thumb.
    const int32_t free = non_negative(length - b - d - t);
    const int32_t thumb_start = int32_t(std::trunc(free * p + a + b));
    // With the bar described in drag_to at position 50 and a page of 25, free is 80, the thumb
    // starts at 50 and this space is 80 * 0.25 = 20 long. The thumb then ends at 90, which makes
    // it 40 long.
    const int32_t s = non_negative(int32_t(std::trunc(free * (1 - p - q))));
    const int32_t max_space_start = a + length - d - s;
    auto place = [&](Part part, int32_t start, int32_t along) {
        along = non_negative(along);
        if (m_vertical)
            m_parts[part]->set_rect({ origin.first, start }, { extent.first, along });
        else
            m_parts[part]->set_rect({ start, origin.second }, { along, extent.second });
    };
    place(MIN_BUTTON, a, b);
    place(MAX_BUTTON, a + length - d, d);
    place(MIN_SPACE, a + b, thumb_start - (a + b));
    // The thumb takes whatever lies between the two spaces, so truncation leaves no gap between
    // the parts.
    place(THUMB, thumb_start, max_space_start - thumb_start);
    place(MAX_SPACE, max_space_start, s);
    m_thumb_size = m_parts[THUMB]->size();
    invalidate();
}

// ControlScrollView -------------------------------------------------------------------------------

ControlScrollView::ControlScrollView(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlPanel(container, name, kind, nullptr)
{
    const bool reads = kind != KIND_NONE;
    m_vertical_bar = std::make_unique<ControlScrollBar>(
        &this->container(), reads ? text_property(u"KindScroll", u"") : u"", KIND_GLOBAL);
    m_horizontal_bar = std::make_unique<ControlScrollBar>(
        &this->container(), reads ? text_property(u"KindHScroll", u"") : u"", KIND_GLOBAL);
    m_vertical_bar->set_wants_focus(false);
    m_horizontal_bar->set_wants_focus(false);
    load_view();
}

ControlScrollView::~ControlScrollView()
{
    m_vertical_bar.reset();
    m_horizontal_bar.reset();
}

void ControlScrollView::load_view()
{
    if (kind() == KIND_NONE)
        return;
    m_scroll_width = scaled_int_property(u"ScrollWidth", 0);
    // The earlier value serves as the default of the later one, here and for both borders below,
    // so the order of the reads matters. A skin that gives only ScrollWidth gets the same
    // thickness for the horizontal bar.
    m_scroll_height = scaled_int_property(u"ScrollHeight", m_scroll_width);
    m_border_min = point_property(u"BorderMin", { 0, 0 });
    m_border_max = point_property(u"BorderMax", m_border_min);
    m_scroll_border_min = point_property(u"ScrollBorderMin", { 0, 0 });
    m_scroll_border_max = point_property(u"ScrollBorderMax", m_scroll_border_min);
}

void ControlScrollView::reload()
{
    ControlPanel::reload();
    load_view();
}

void ControlScrollView::fit_content(Control* content, SkinPair needed)
{
    const SkinPair origin = position();
    const SkinPair extent = size();
    m_content_position = { origin.first + m_border_min.first, origin.second + m_border_min.second };
    int32_t width = extent.first - m_border_min.first - m_border_max.first;
    int32_t height = extent.second - m_border_min.second - m_border_max.second;
    const int32_t vertical_room = m_scroll_border_min.first + m_scroll_width + m_scroll_border_max.first;
    const int32_t horizontal_room = m_scroll_border_min.second + m_scroll_height + m_scroll_border_max.second;
    bool vertical = false, horizontal = false;
    // One bar takes room that may make the other necessary, so height is tested, then width, then
    // height again. With 100 by 100 inside, 10 of room per bar and 105 by 95 needed, the
    // horizontal bar cuts the height to 90 and so brings in the vertical one. No further test is
    // needed, because the last one can only succeed once the horizontal bar is on.
    if (height < needed.second) {
        vertical = true;
        width -= vertical_room;
    }
    if (width < needed.first) {
        horizontal = true;
        height -= horizontal_room;
    }
    if (height < needed.second && !vertical) {
        vertical = true;
        width -= vertical_room;
    }
    // The room for borders and bars can exceed a small view, which would leave a negative size.
    m_content_size = { non_negative(width), non_negative(height) };
    // The content may be null; the rectangle is still computed and the bars are still shown or
    // hidden.
    if (content)
        content->set_rect(m_content_position, m_content_size);
    m_vertical_bar->set_visible(vertical);
    m_horizontal_bar->set_visible(horizontal);
}

void ControlScrollView::place_scroll_bars()
{
    const auto [x, y] = m_content_position;
    const auto [w, h] = m_content_size;
    // The bar keeps its skin thickness, and the scroll borders set it off from the content and
    // shorten it at both ends. With a content height of 100 and borders of 2 and 3 it is 95 long.
    m_vertical_bar->set_rect({ x + w + m_scroll_border_min.first, y + m_scroll_border_min.second },
        { m_scroll_width, non_negative(h - m_scroll_border_min.second - m_scroll_border_max.second) });
    m_horizontal_bar->set_rect({ x + m_scroll_border_min.first, y + h + m_scroll_border_min.second },
        { non_negative(w - m_scroll_border_min.first - m_scroll_border_max.first), m_scroll_height });
}
