// The equalizer curve: axis mappings, band handles, dragging and painting of the grid and curve.
#include "controls/control_equalizer.h"

#include <algorithm>
#include <cmath>

namespace {

// The integer part toward zero, held within 32 bits; what is not a number counts as 0.
int32_t trunc_int(double value)
{
    // NaN is the only value unequal to itself. It must be caught here, since the clamp would let
    // it through to the cast.
    if (!(value == value))
        return 0;
    // The clamp comes before the cast because converting a double outside the range of int32_t is
    // undefined. Both limits are exact as doubles.
    return int32_t(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

double finite_or_zero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// The right and bottom edges are excluded: a width of 10 around 50 covers 45 to 54. An empty size
// contains no point.
bool box_contains(SkinPair centre, SkinPair size, SkinPair point)
{
    const int32_t hw = size.first / 2, hh = size.second / 2;
    return centre.first - hw <= point.first && point.first < centre.first + hw
        && centre.second - hh <= point.second && point.second < centre.second + hh;
}

} // namespace

// A band reads its pictures and colour from the owner's skin under keys that begin with its name,
// and keeps a plain pointer to the owner, which must outlive it. The handle widths are taken from
// m_handle, so that member has to be declared before them.
EqBand::EqBand(
    ControlEqualizer* owner, const std::u16string& name, double frequency, double gain, double half_width)
    : m_owner(owner)
    , m_frequency(frequency)
    , m_gain(gain)
    , m_half_width(half_width)
    , m_name(name)
    , m_icon(owner->picture_property(name + u"Icon", Picture()))
    , m_handle(owner->picture_property(name + u"Handle", Picture()))
    , m_colour(owner->color_property(name + u"Color", SkinColor { 0, 0, 0, 255 }))
    , m_handle_width(m_handle.size().first)
    , m_handle_width3(3 * m_handle.size().first)
{
}

// The axis is linear up to the base frequency and then gives each octave one cell. With base 50, a
// first cell of 20 and cells of 30, 25 lands at 10 and 200 at 2 * 30 + 20 = 80; at 50 both
// formulas give 20, so there is no jump.
SkinPair EqBand::position() const
{
    const ControlEqualizer& e = *m_owner;
    const SkinPair at = e.position(), size = e.size();
    const double base = e.frequency_base();
    int32_t x;
    if (m_frequency < base)
        x = at.first + trunc_int(e.first_cell_width() * m_frequency / base);
    else
        x = at.first + trunc_int(std::log2(m_frequency / base) * e.cell_width() + e.first_cell_width());
    // Gains beyond the range stay at the top or bottom edge. Positive gain goes up: in a height of
    // 100, the full range gives 50 - 50 = 0.
    const double g = std::clamp(m_gain / e.gain_range(), -1.0, 1.0);
    const int32_t y = at.second + size.second / 2 - trunc_int(size.second * g * 0.5);
    return { x, y };
}

// Maps a half width of 0..1 to one to three handle widths: 0.5 with a handle of 10 gives 20. The
// stored value may be larger; only the handle's place is limited.
int32_t EqBand::handle_offset() const
{
    return trunc_int(m_handle_width * (1 + 2 * std::clamp(m_half_width, 0.0, 1.0)));
}

ControlEqualizer::ControlEqualizer(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlText(container, name, kind)
{
    load_equalizer();
    m_curve.resize(size_t(std::max(0, size().first)));
}

ControlEqualizer::~ControlEqualizer() = default;

void ControlEqualizer::load_equalizer()
{
    m_line = color_property(u"Line", m_line);
    m_grid = color_property(u"Grid", m_grid);
    // The current width is the default and values below 1 are refused, since frequency_at()
    // divides by it.
    const int32_t cell = scaled_int_property(u"CellWidth", m_cell_width);
    if (cell >= 1)
        m_cell_width = cell;
    m_first_cell_width = scaled_int_property(u"FirstCellWidth", m_first_cell_width);
    // The base must stay positive, because positions divide by it and take a logarithm of the
    // quotient.
    m_frequency_base = int_property(u"FrequencyBase", 50);
    if (m_frequency_base < 1)
        m_frequency_base = 50;
}

void ControlEqualizer::reload()
{
    ControlText::reload();
    load_equalizer();
    std::vector<EqBand> old;
    old.swap(m_bands);
    // Bands read their skin only when constructed, so they are built anew from their names and
    // values. Their order is kept, so m_grabbed still refers to the same band.
    for (const EqBand& b : old)
        m_bands.emplace_back(this, b.m_name, b.m_frequency, b.m_gain, b.m_half_width);
}

void ControlEqualizer::set_rect(SkinPair position, SkinPair size)
{
    ControlText::set_rect(position, size);
    m_curve.resize(size_t(std::max(0, size.first)));
}

// Replacing a band moves it to the end of the list, so it is drawn last and tried last for a
// press, and it ends a drag of the old one. The full width is stored halved; values that are not
// finite become 0.
void ControlEqualizer::set_band(const std::u16string& name, double frequency, double gain, double width)
{
    remove_band(name);
    const double half = std::isfinite(width) ? width / 2 : 0.0;
    m_bands.emplace_back(this, name, finite_or_zero(frequency), finite_or_zero(gain), half);
    invalidate();
}

bool ControlEqualizer::remove_band(const std::u16string& name)
{
    for (size_t i = 0; i < m_bands.size(); ++i) {
        if (m_bands[i].m_name != name)
            continue;
        m_bands.erase(m_bands.begin() + std::ptrdiff_t(i));
        // The grabbed index keeps naming the same band, or none when that one went.
        if (m_grabbed == int32_t(i))
            m_grabbed = -1;
        else if (m_grabbed > int32_t(i))
            --m_grabbed;
        invalidate();
        return true;
    }
    return false;
}

// The pointer leads into m_bands and is good only until a band is added or removed.
const EqBand* ControlEqualizer::find(const std::u16string& name) const
{
    for (const EqBand& b : m_bands)
        if (b.m_name == name)
            return &b;
    return nullptr;
}

// An unknown name gives 0, which a caller cannot tell from a band stored at 0.
double ControlEqualizer::band_frequency(const std::u16string& name) const
{
    const EqBand* b = find(name);
    return b ? b->m_frequency : 0.0;
}

double ControlEqualizer::band_gain(const std::u16string& name) const
{
    const EqBand* b = find(name);
    return b ? b->m_gain : 0.0;
}

double ControlEqualizer::band_width(const std::u16string& name) const
{
    const EqBand* b = find(name);
    return b ? 2 * b->m_half_width : 0.0;
}

// The inverse of the horizontal mapping in EqBand::position(), with x counted from the control's
// left edge. With base 50, a first cell of 20 and cells of 30, 10 gives 25 and 80 gives 200. A
// first cell of 0 skips the linear part and its division.
double ControlEqualizer::frequency_at(int32_t x) const
{
    x = std::max(x, 0);
    if (x < m_first_cell_width)
        return double(x) / m_first_cell_width * m_frequency_base;
    return std::trunc(m_frequency_base * std::pow(2.0, double(x - m_first_cell_width) / m_cell_width));
}

// Here y counts from the control's top, which is the full positive gain. In a height of 100 with a
// range of 12, y 25 gives 6 and y 50 gives 0. Heights below 2 are refused ahead of the division.
double ControlEqualizer::gain_at(int32_t y) const
{
    const int32_t height = size().second;
    if (height < 2)
        return 0.0;
    return -2 * m_gain_range * (y - height / 2) / height;
}

void ControlEqualizer::on_button_down(SkinPair point, int32_t flag)
{
    if (flag == 1)
        return; // the second press of a double tap
    m_grabbed = -1;
    // The first band that is hit wins, and within it the icon comes before the handles. The right
    // handle is tried before the left, which decides where they overlap.
    for (size_t i = 0; i < m_bands.size(); ++i) {
        EqBand& b = m_bands[i];
        b.m_press = point;
        const SkinPair c = b.position();
        const int32_t offset = b.handle_offset();
        const SkinPair handle = b.m_handle.size();
        if (box_contains(c, b.m_icon.size(), point))
            b.m_grabbed_part = EqBand::CENTRE;
        else if (box_contains({ c.first + offset, c.second }, handle, point))
            b.m_grabbed_part = EqBand::RIGHT;
        else if (box_contains({ c.first - offset, c.second }, handle, point))
            b.m_grabbed_part = EqBand::LEFT;
        else
            continue;
        m_grabbed = int32_t(i);
        return;
    }
}

void ControlEqualizer::on_mouse_move(SkinPair point)
{
    if (m_grabbed < 0 || size_t(m_grabbed) >= m_bands.size())
        return;
    EqBand& b = m_bands[size_t(m_grabbed)];
    const SkinPair at = position(), extent = size();
    if (b.m_grabbed_part == EqBand::CENTRE) {
        b.m_frequency = frequency_at(std::clamp(point.first - at.first, 0, std::max(0, extent.first)));
        b.m_gain = gain_at(std::clamp(point.second - at.second, 0, std::max(0, extent.second)));
    } else if ((b.m_grabbed_part == EqBand::LEFT || b.m_grabbed_part == EqBand::RIGHT)
        && b.m_handle_width > 0) {
        // Moving away from the centre counts as positive for either handle, since both share one
        // half width.
        const int32_t delta = b.m_grabbed_part == EqBand::RIGHT ? point.first - b.m_press.first
                                                                : b.m_press.first - point.first;
        // Undoes handle_offset(): with a handle of 10 at offset 20, a move of 5 gives 25 and a
        // half width of 15 / 20 = 0.75. The limits keep the result within 0..1.
        const int32_t offset = std::clamp(b.handle_offset() + delta, b.m_handle_width, b.m_handle_width3);
        b.m_half_width = double(offset - b.m_handle_width) / (2.0 * b.m_handle_width);
        // The next move is measured from here, because the offset already includes this one.
        b.m_press = point;
    }
    invalidate();
}

void ControlEqualizer::on_button_up(SkinPair point, int32_t flag)
{
    if (m_grabbed < 0 || size_t(m_grabbed) >= m_bands.size())
        return;
    // m_grabbed keeps its index; it is the part NONE that stops later moves from changing the
    // band.
    m_bands[size_t(m_grabbed)].m_grabbed_part = EqBand::NONE;
    on_click(this, ClickEvent { uint8_t(flag), point });
}

void ControlEqualizer::draw_handles(Canvas& canvas, const EqBand& b) const
{
    const SkinPair c = b.position();
    // Pictures are placed by their left edge, so half a handle is subtracted to centre them on the
    // offsets that on_button_down() tests.
    const int32_t offset = b.handle_offset(), half = b.m_handle_width / 2;
    canvas.draw_line(
        { c.first - half - offset, c.second }, { c.first - half + offset, c.second }, b.m_colour);
    const SkinPair icon = b.m_icon.size(), handle = b.m_handle.size();
    b.m_icon.draw(canvas, { c.first - icon.first / 2, c.second - icon.second / 2 }, icon);
    const int32_t top = c.second - handle.second / 2;
    b.m_handle.draw(canvas, { c.first - half - offset, top }, handle);
    b.m_handle.draw(canvas, { c.first - half + offset, top }, handle);
}

void ControlEqualizer::paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size)
{
    ControlText::paint(canvas, clip_position, clip_size);
    const SkinPair at = position(), extent = size();
    const int32_t left = at.first, top = at.second, width = extent.first, height = extent.second;
    canvas.draw_line({ left, top + height / 2 }, { left + width, top + height / 2 }, m_grid);
    // The lines stand in the middle of six equal columns: a width of 120 gives 10, 30 and so on up
    // to 110.
    for (int32_t k = 0; k < 6; ++k) {
        const int32_t x = left + width / 12 + (k * width) / 6;
        canvas.draw_line({ x, top }, { x, top + height }, m_grid);
    }
    if (height < 2 || width < 1) {
        for (const EqBand& b : m_bands)
            draw_handles(canvas, b);
        return;
    }
    const double half_height = height / 2.0;
    // The polyline below takes exactly width points from m_curve, so it must hold at least that
    // many.
    if (m_curve.size() < size_t(width))
        m_curve.resize(size_t(width));
    for (int32_t column = 0; column < width; ++column) {
        const int32_t c = left + column;
        double sum = 0.0;
        for (const EqBand& b : m_bands) {
            const SkinPair centre = b.position();
            const int32_t r = b.reach();
            const int32_t d = c - centre.first;
            // Each band adds a cosine bump, full at its centre and fading to 0 at its reach. A
            // centre 30 above the middle adds -30 there and about -15 halfway out; overlapping
            // bands add up. The test also keeps a reach of 0 away from the division.
            if (r > std::abs(d)) {
                const double a = (centre.second - top - height / 2) / half_height;
                sum += (std::cos(3.1415 * d / r) + 1) * a * half_height * 0.5;
            }
        }
        // Rounds to the nearest pixel with halves away from zero, so that curves above and below
        // the middle mirror each other: 2.5 gives 3 and -2.5 gives -3.
        const int32_t offset = trunc_int(sum >= 0 ? sum + 0.5 : sum - 0.5);
        m_curve[size_t(column)] = POINT { c, top + height / 2 + offset };
    }
    for (const EqBand& b : m_bands)
        draw_handles(canvas, b);
    canvas.draw_polyline(std::span<const POINT>(m_curve.data(), size_t(width)), m_line);
    // Drawn after the curve, so that the line does not cover the icons and handles.
    for (const EqBand& b : m_bands)
        draw_handles(canvas, b);
}
