// The range bar: a stripe for each selected bookmark row over its background.
#include "controls/control_range.h"

#include "controls/control_grid.h"

#include <algorithm>
#include <cmath>

// Draws a background picture and, over it, a stripe per selected row of a bookmark list, scaled so
// that the total length spans the bar's width. The two pictures are read at construction and again
// on reload, while rows and selection are taken from the list at paint time and not copied.
ControlRange::ControlRange(ControlContainer* container, const std::u16string& name, int32_t kind,
    ControlListBookmarks* list, int32_t total)
    : Control(container, name, kind)
    , m_list(list)
    , m_total(total)
{
    load_range();
}

void ControlRange::load_range()
{
    if (kind() == KIND_NONE)
        return;
    m_range = picture_property(u"Range", m_range);
    m_background = picture_property(u"Background", m_background);
}

void ControlRange::reload()
{
    Control::reload();
    load_range();
}

void ControlRange::paint(Canvas& canvas, SkinPair, SkinPair)
{
    m_background.draw(canvas, position(), size());
    // Without a total there are no fractions to show.
    if (m_list && m_total != 0) {
        const auto [x, y] = position();
        const auto [w, h] = size();
        const int32_t rows = int32_t(m_list->rows.size());
        // A row has to exist both in the list's data and in its row count before it is indexed.
        for (int32_t row = 0; row < rows && row < m_list->row_count(); ++row) {
            if (!m_list->is_selected(row))
                continue;
            const BookmarkRow& bookmark = m_list->rows[size_t(row)];
            const double start = std::clamp(double(bookmark.start) / m_total, 0.0, 1.0);
            const double length = std::clamp(double(bookmark.length) / m_total, 0.0, 1.0);
            const int32_t left = x + int32_t(std::trunc(w * start));
            // The extra pixel keeps a zero-length bookmark visible. With w 200, a total of 1000,
            // start 250 and length 100, the stripe begins at x + 50 and is 21 wide.
            const int32_t width = std::min(w, int32_t(std::trunc(w * length)) + 1);
            m_range.draw(canvas, { left, y }, { width, h });
        }
    }
    draw_focus(canvas);
}
