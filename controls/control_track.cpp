// Value bars, the speed text and the lamp: their skin keys, geometry, stylus and painting.
#include "controls/control_track.h"

#include "audio/bookmark.h"
#include "skin/control_container.h"

#include <algorithm>
#include <cmath>

namespace {

// Each bar holds a value from 0 to 1 and maps it to pixels over its length less the thumb, and the
// stylus is mapped back the same way. A press or drag sends a proposal to the container and leaves
// the stored value alone; set_value stores a change, reports it and redraws. Painting goes from
// background and fill through any marks to the thumb. Loaders are private to their class, so a
// reload runs the base class first and then its own keys. The speed text and the lamp share this
// loading pattern but take no stylus input.
const SkinColor g_black { 0, 0, 0, 255 };

// std::clamp would hand back not a number unchanged, and that compares unequal to itself, so it is
// turned into 0 first.
double clamp_unit(double value)
{
    if (std::isnan(value))
        return 0.0;
    return std::clamp(value, 0.0, 1.0);
}

// Converting a double outside the range of int32_t is undefined in C++, so the value is limited
// before the cast. The fraction is dropped towards zero: 2.7 gives 2 and -2.7 gives -2.
int32_t trunc_int(double value)
{
    if (std::isnan(value))
        return 0;
    return int32_t(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

} // namespace

// ControlTrack ------------------------------------------------------------------------------------

ControlTrack::ControlTrack(ControlContainer* container, const std::u16string& name, int32_t kind)
    : Control(container, name, kind)
{
    load_track();
}

void ControlTrack::load_track()
{
    if (kind() == KIND_NONE)
        return;
    m_background = picture_property(u"Background", Picture());
    m_track = picture_property(u"Track", Picture());
    m_track_disabled = picture_property(u"TrackDisabled", Picture());
}

void ControlTrack::reload()
{
    Control::reload();
    load_track();
}

// m_value is untouched here; the thumb moves when someone answers the proposal with set_value.
void ControlTrack::propose_value(double value)
{
    get_container()->on_slider(this, value);
}

// set_value calls this for each change, including those made by the program. Lifting the stylus
// does not call it.
void ControlTrack::on_value_changed()
{
    get_container()->on_slider_release(this);
}

void ControlTrack::set_value(double value)
{
    value = clamp_unit(value);
    // Compared after clamping, so 1.5 on a bar already at 1 does nothing. It also ends the
    // recursion when a handler sets the same value again.
    if (value == m_value)
        return;
    // Stored before the event, so a handler that reads value() gets the new one.
    m_value = value;
    on_value_changed();
    invalidate();
}

void ControlTrack::set_value_in_range(double minimum, double maximum, double value)
{
    // Written as a negated test so that a limit that is not a number also lands here, along with
    // empty and reversed ranges. For 10 to 30, a value of 15 gives 0.25.
    if (!(maximum > minimum)) {
        set_value(0.0);
        return;
    }
    set_value((value - minimum) / (maximum - minimum));
}

void ControlTrack::on_button_down(SkinPair point, int32_t flag)
{
    if (flag == 1)
        return; // the second press of a double tap
    m_dragging = true;
    // The press itself proposes a value, so a tap on the bar works without any movement.
    propose_value(value_at(point));
}

void ControlTrack::on_mouse_move(SkinPair point)
{
    if (m_dragging)
        propose_value(value_at(point));
}

// Ends the drag without a proposal; the last one came from the press or the latest move.
void ControlTrack::on_button_up(SkinPair, int32_t)
{
    m_dragging = false;
}

// ControlProgress ---------------------------------------------------------------------------------

ControlProgress::ControlProgress(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlTrack(container, name, kind)
{
    load_progress();
}

void ControlProgress::load_progress()
{
    if (kind() == KIND_NONE)
        return;
    m_orientation = int_property(u"Orientation", 3);
    m_progress = picture_property(u"Progress", Picture());
    m_track_size = scaled_int_property(u"TrackSize", 0);
}

void ControlProgress::reload()
{
    ControlTrack::reload();
    load_progress();
}

// Inverse of thumb_rect: the point is taken as the centre of the thumb, hence the t / 2. For
// orientation 3 with x 10, width 110 and thumb 10, point 65 gives (65 - 10 - 5) / 100 = 0.5, and
// thumb_rect puts the thumb for 0.5 at 60 to 70. Points past the ends are clamped.
double ControlProgress::value_at(SkinPair point)
{
    const auto [x, y] = position();
    const auto [w, h] = size();
    const int32_t t = m_track_size;
    double numerator = 0, denominator = 0;
    switch (m_orientation) {
    case 0:
        numerator = double(point.second) - y - t / 2;
        denominator = double(h) - t;
        break;
    case 1:
        numerator = double(x) + w - t / 2 - point.first;
        denominator = double(w) - t;
        break;
    case 2:
        numerator = double(y) + h - t / 2 - point.second;
        denominator = double(h) - t;
        break;
    case 3:
        numerator = double(point.first) - x - t / 2;
        denominator = double(w) - t;
        break;
    default:
        return 0.0;
    }
    // The thumb is as long as the bar and has no way to travel, so the division is avoided.
    if (denominator == 0)
        return 0.0;
    return clamp_unit(numerator / denominator);
}

// The fraction is scaled to the length less the thumb, so the fill stops where the thumb begins.
// For width 110 and thumb 10, 0.5 gives 50 pixels and 1 gives 100. The lower limit of 0 covers a
// thumb longer than the bar.
void ControlProgress::fill_rect(bool from_top, double fraction, SkinPair& at, SkinPair& extent) const
{
    fraction = clamp_unit(fraction);
    const auto [w, h] = size();
    at = position();
    if (from_top)
        extent = { w, std::max(0, trunc_int(double(h - m_track_size) * fraction)) };
    else
        extent = { std::max(0, trunc_int(double(w - m_track_size) * fraction)), h };
}

// The value is not clamped here. The bookmark bar passes fractions beyond 1 and relies on getting
// a rectangle outside the bar.
bool ControlProgress::thumb_rect(double v, SkinPair& at, SkinPair& extent) const
{
    const auto [x, y] = position();
    const auto [w, h] = size();
    const int32_t t = m_track_size;
    switch (m_orientation) {
    case 0:
        at = { x, y + trunc_int(double(h - t) * v) };
        extent = { w, t };
        return true;
    case 1:
        at = { x + trunc_int(double(w - t) * (1 - v)), y };
        extent = { t, h };
        return true;
    case 2:
        at = { x, y + trunc_int(double(h - t) * (1 - v)) };
        extent = { w, t };
        return true;
    case 3:
        at = { x + trunc_int(double(w - t) * v), y };
        extent = { t, h };
        return true;
    default:
        return false;
    }
}

void ControlProgress::paint_fill(Canvas& canvas)
{
    SkinPair at, extent;
    const double v = value();
    switch (m_orientation) {
    case 0:
    case 3:
        m_background.draw(canvas, position(), size());
        fill_rect(m_orientation == 0, v, at, extent);
        m_progress.draw(canvas, at, extent);
        break;
    case 1:
    case 2:
        // These bars grow from the right or the bottom, but fill_rect measures from the left or
        // the top. So the whole bar is painted as filled and the unfilled part is covered with
        // background. For orientation 2 with height 110, thumb 10 and value 0.25, the background
        // covers the top 75 pixels.
        m_progress.draw(canvas, position(), size());
        fill_rect(m_orientation == 2, 1 - v, at, extent);
        m_background.draw(canvas, at, extent);
        break;
    default:
        m_background.draw(canvas, position(), size());
        break;
    }
}

void ControlProgress::paint_thumb(Canvas& canvas)
{
    SkinPair at, extent;
    if (thumb_rect(value(), at, extent))
        thumb_picture().draw(canvas, at, extent);
}

void ControlProgress::paint(Canvas& canvas, SkinPair, SkinPair)
{
    paint_fill(canvas);
    paint_thumb(canvas);
    draw_focus(canvas);
}

// ControlProgress2 --------------------------------------------------------------------------------

ControlProgress2::ControlProgress2(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlProgress(container, name, kind)
{
    if (kind != KIND_NONE)
        m_progress2 = picture_property(u"Progress2", m_progress2);
}

void ControlProgress2::reload()
{
    ControlProgress::reload();
    // The present picture is the fallback, so a reload without this key keeps the old one.
    if (kind() != KIND_NONE)
        m_progress2 = picture_property(u"Progress2", m_progress2);
}

void ControlProgress2::paint(Canvas& canvas, SkinPair, SkinPair)
{
    SkinPair at, extent;
    const double v = value();
    // The second value is drawn limited to 0..1; fill_rect limits it.
    const double u = m_value2;
    const int32_t o = orientation();
    if (o == 2 || o == 1) {
        m_progress.draw(canvas, position(), size());
        // Clamped before the subtraction so that a second value that is not a number counts as 0
        // and the cover is full length. Order matters below: with 100 pixels of travel, v 0.75 and
        // u 0.25, the second picture covers the top 75 pixels, then the background covers the top
        // 25.
        fill_rect(o == 2, 1 - clamp_unit(u), at, extent);
        m_progress2.draw(canvas, at, extent);
        fill_rect(o == 2, 1 - v, at, extent);
        m_background.draw(canvas, at, extent);
    } else {
        m_background.draw(canvas, position(), size());
        if (o == 0 || o == 3) {
            fill_rect(o == 0, v, at, extent);
            m_progress.draw(canvas, at, extent);
        }
        // Drawn after the first fill, so it hides that fill as far as the second value reaches.
        fill_rect(o == 0, u, at, extent);
        m_progress2.draw(canvas, at, extent);
    }
    paint_thumb(canvas);
}

// ControlBookmarkBar ------------------------------------------------------------------------------

ControlBookmarkBar::ControlBookmarkBar(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlProgress(container, name, kind)
{
    if (kind != KIND_NONE)
        m_bookmark = picture_property(u"Bookmark", m_bookmark);
}

void ControlBookmarkBar::reload()
{
    ControlProgress::reload();
    if (kind() != KIND_NONE)
        m_bookmark = picture_property(u"Bookmark", m_bookmark);
}

// The pointer is kept, so the list must outlive its use here or be replaced by null. The length
// must be in the same unit as the bookmark positions. Call this again, or redraw, after the list
// changes.
void ControlBookmarkBar::set_bookmarks(int32_t length, const BookmarkList* bookmarks)
{
    m_length = length;
    m_bookmarks = bookmarks;
    invalidate();
}

void ControlBookmarkBar::paint(Canvas& canvas, SkinPair, SkinPair)
{
    paint_fill(canvas);
    // The length test also guards the division below.
    if (m_bookmarks && m_length != 0 && m_bookmarks->count() > 0) {
        // Marks past either end of the bar are cut at its edges.
        ClipScope clip(canvas, position(), size());
        const SkinPair mark = m_bookmark.size();
        for (const Bookmark& bookmark : m_bookmarks->bookmarks()) {
            // A bookmark at the very start gets no mark.
            if (bookmark.position == 0)
                continue;
            SkinPair at, extent;
            if (!thumb_rect(double(bookmark.position) / double(m_length), at, extent))
                continue;
            // Centres the mark where the centre of the thumb would be for that position. A thumb
            // 10 wide at 60 and a mark 6 wide give 60 + 5 - 3 = 62, so both centre on 65.
            const SkinPair left_top { at.first + extent.first / 2 - mark.first / 2, at.second };
            m_bookmark.draw(canvas, left_top, mark);
        }
    }
    // Drawn after the clip scope has ended, and over the marks.
    paint_thumb(canvas);
}

// ControlSpeed ------------------------------------------------------------------------------------

ControlSpeed::ControlSpeed(ControlContainer* container, const std::u16string& name, int32_t kind)
    : Control(container, name, kind)
{
    m_font = default_font();
    load_speed();
    set_value(0.0);
}

void ControlSpeed::load_speed()
{
    if (kind() == KIND_NONE)
        return;
    m_font = font_property(u"Normal", default_font());
    m_normal_colour = color_property(u"Normal", g_black);
    m_highlighted_colour = color_property(u"Highlighted", g_black);
}

void ControlSpeed::reload()
{
    Control::reload();
    load_speed();
}

std::u16string ControlSpeed::speed_text(double speed)
{
    // Half a tenth is added before the split so that rounding carries into the units: 1.97 becomes
    // 2.02 and gives "x2.0".
    const double w = speed + 0.05;
    const int32_t units = trunc_int(w);
    const int32_t tenths = trunc_int((w - units) * 10.0);
    const std::string text = "x" + std::to_string(units) + "." + std::to_string(tenths);
    // The text is plain ASCII, so widening it one char at a time is enough.
    return std::u16string(text.begin(), text.end());
}

void ControlSpeed::set_value(double speed)
{
    if (speed == m_speed)
        return;
    m_speed = speed;
    m_text = speed_text(speed);
    // The colour is picked when the speed changes, not while painting; exactly 1.0 counts as
    // normal speed.
    m_colour = speed == 1.0 ? m_normal_colour : m_highlighted_colour;
    invalidate();
}

void ControlSpeed::paint(Canvas& canvas, SkinPair, SkinPair)
{
    m_font.draw_text(canvas, m_colour, m_text, position(), size(), 1, 1);
}

// ControlBlinker ----------------------------------------------------------------------------------

ControlBlinker::ControlBlinker(ControlContainer* container, const std::u16string& name, int32_t kind)
    : Control(container, name, kind)
{
    load_lamp();
    // The timer uses the period that lit_at divides by, so successive ticks land in alternating
    // phases.
    set_timer(m_period);
}

ControlBlinker::~ControlBlinker()
{
    // Stops the ticks while the lamp still exists, since on_timer calls into it.
    kill_timer();
}

void ControlBlinker::load_lamp()
{
    if (kind() == KIND_NONE)
        return;
    m_off_picture = picture_property(u"Off", Picture());
    m_on_picture = picture_property(u"On", Picture());
}

void ControlBlinker::reload()
{
    Control::reload();
    load_lamp();
}

bool ControlBlinker::lit_at(double elapsed) const
{
    if (!m_on)
        return false;
    // Odd periods are lit: 0.7 s is period 1 and lit, 1.2 s is period 2 and dark. Switching on
    // does not restart the phase, so the lamp may stay dark for up to one period.
    const int64_t n = int64_t(std::trunc(elapsed / m_period));
    return n % 2 != 0;
}

void ControlBlinker::paint(Canvas& canvas, SkinPair, SkinPair)
{
    (lit_at(m_stopwatch.elapsed()) ? m_on_picture : m_off_picture).draw(canvas, position(), size());
}
