// The grid: skin keys, layout of columns and bars, painting cell by cell, stylus and key input,
// the key hold, in-place editing, and the lists built on it.
#include "controls/control_grid.h"

#include "document/recording_names.h"
#include "foundation/fatal_error.h"
#include "foundation/text.h"
#include "skin/control_container.h"
#include "skin/key_codes.h"

#include <algorithm>
#include <cmath>

namespace {

// Non-negative, and at most the limit when the limit is not negative.
int32_t limited(int32_t value, int32_t limit)
{
    // The order of min and max matters: a negative limit ends as 0, so limited(50, 30) is 30 and
    // limited(50, -5) is 0. std::clamp would be undefined for the second call, its upper bound
    // being below its lower one.
    return std::max(0, std::min(value, limit));
}

} // namespace

// ControlGrid::Painter ----------------------------------------------------------------------------

ControlGrid::Painter::Painter(ControlGrid& grid)
    : Control(&grid.container(), u"", KIND_NONE)
    , m_grid(grid)
{
}

int32_t ControlGrid::Painter::area_at(SkinPair point) const
{
    // Only the height counts: a point beside the painter still gets HEADER or CELLS, and it is
    // column_at that answers -1 for it where no column lies. With a header of 20, y = 19 is HEADER
    // and y = 20 is CELLS.
    const int32_t y = point.second - position().second;
    if (y < 0)
        return OUTSIDE;
    if (y < m_grid.header_height())
        return HEADER;
    if (y < size().second)
        return CELLS;
    return OUTSIDE;
}

void ControlGrid::Painter::paint(Canvas& canvas, SkinPair, SkinPair)
{
    const int32_t rows = m_grid.row_count();
    const int32_t columns = m_grid.column_count();
    const int32_t header = m_grid.header_height();
    const int32_t row_height = m_grid.row_height(0);
    const std::vector<int32_t>& table = m_grid.m_columns;
    // The table holds the left edge of each column and the right edge of the last, as set_rect
    // computed them. If column_count() has changed since then, the loops below would read past its
    // end, so a change in the number of columns must be followed by refresh().
    if (int64_t(table.size()) != int64_t(columns) + 1)
        fatal_error(u"ControlGrid::Painter::paint",
            u"Number of items in grid " + m_grid.name() + u" had changed, but no refresh was called");
    ClipScope clip(canvas, position(), size());
    // Horizontal scrolling is in pixels and shifts the columns here; vertical scrolling is in
    // whole rows and only picks the first row below.
    const int32_t x0 = position().first - m_grid.horizontal_position();
    const int32_t y0 = position().second;
    for (int32_t c = 0; c < columns; ++c)
        m_grid.draw_header_cell(c, canvas, { x0 + table[c], y0 }, { table[c + 1] - table[c], header });
    // Without a positive height y would never reach the bottom edge and all the remaining rows
    // would be drawn.
    if (row_height <= 0)
        return;
    int32_t row = m_grid.first_visible_row();
    // A row that starts inside the painter is drawn even if it ends below it, and the clip cuts
    // the rest. With a header of 20, rows of 40 and a painter 130 high, rows start at 20, 60 and
    // 100, and the third loses its last 10 pixels.
    for (int32_t y = header; row < rows && y < size().second; y += row_height, ++row) {
        for (int32_t c = 0; c < columns; ++c)
            m_grid.draw_cell(c, row, canvas, { x0 + table[c], y0 + y },
                { table[c + 1] - table[c], row_height }, m_grid.is_cell_selected(c, row),
                m_grid.is_cell_highlighted(c, row));
    }
}

void ControlGrid::Painter::on_mouse_move(SkinPair point)
{
    SkinPair offset { 0, 0 };
    const int32_t column = m_grid.column_at(point, offset);
    const int32_t row = m_grid.row_at(point, offset);
    if (area_at(point) == CELLS)
        m_grid.model().set_highlight(column, row);
    else
        m_grid.model().set_highlight(-1, -1);
    // The area of the press decides, not the present one, so a drag that leaves the cells goes on
    // selecting. row_at keeps the row within the visible ones, but column may be -1 and row may
    // equal row_count().
    if (m_pressed_area == CELLS)
        m_grid.model().select_range(column, row);
}

void ControlGrid::Painter::on_mouse_leave()
{
    m_grid.model().set_highlight(-1, -1);
}

void ControlGrid::Painter::on_button_down(SkinPair point, int32_t flag)
{
    SkinPair offset { 0, 0 };
    const int32_t column = m_grid.column_at(point, offset);
    const int32_t row = m_grid.row_at(point, offset);
    // A press in the indent of the first column is an event of its own. It selects nothing and
    // does not set m_pressed_area, so that its release is not taken for a click on the cell.
    if (column == 0 && offset.first < m_grid.row_indent(row)) {
        m_grid.on_indent_click(GridCellEvent { column, row, offset, point, uint8_t(flag) });
        return;
    }
    m_pressed_area = area_at(point);
    // Below the last row the model is handed row_count() as the row, and -1 as the column when no
    // column was hit.
    if (m_pressed_area == CELLS)
        m_grid.model().select(column, row);
}

void ControlGrid::Painter::on_button_up(SkinPair point, int32_t flag)
{
    SkinPair offset { 0, 0 };
    const int32_t column = m_grid.column_at(point, offset);
    const int32_t row = m_grid.row_at(point, offset);
    const int32_t now = area_at(point);
    const int32_t pressed = m_pressed_area;
    // Cleared before any event goes out, so a handler that comes back into the painter finds no
    // press pending.
    m_pressed_area = OUTSIDE;
    if (pressed == HEADER) {
        if (now == HEADER)
            m_grid.on_header_click(GridHeaderEvent { column, offset, point, uint8_t(flag) });
    } else if (pressed == CELLS) {
        // The model hears of the release wherever it happens, so that it can finish a drag; the
        // click is reported only if the stylus is still over the cells.
        m_grid.model().on_cell_up(column, row);
        if (now == CELLS)
            m_grid.on_cell_click(GridCellEvent { column, row, offset, point, uint8_t(flag) });
    }
}

void ControlGrid::Painter::on_hold_down(SkinPair point, int32_t)
{
    SkinPair offset { 0, 0 };
    const int32_t column = m_grid.column_at(point, offset);
    const int32_t row = m_grid.row_at(point, offset);
    if (column == 0 && offset.first < m_grid.row_indent(row))
        return;
    if (area_at(point) != CELLS)
        return;
    // Pairs this hold with its release: on_hold_up ignores a hold that began in the indent or
    // outside the cells.
    m_held = true;
    m_grid.model().select_held(column, row);
}

void ControlGrid::Painter::on_hold_up(SkinPair point, int32_t flag)
{
    if (!m_held)
        return;
    m_held = false;
    SkinPair offset { 0, 0 };
    const int32_t column = m_grid.column_at(point, offset);
    const int32_t row = m_grid.row_at(point, offset);
    // As with a click, the model is told first and in every case. The event after it goes by the
    // area under the release point, and outside both areas there is none.
    m_grid.model().on_hold_up(column, row);
    const int32_t now = area_at(point);
    if (now == HEADER)
        m_grid.on_header_held(GridHeaderEvent { column, offset, point, uint8_t(flag) });
    else if (now == CELLS)
        m_grid.on_cell_held(GridCellEvent { column, row, offset, point, uint8_t(flag) });
}

// ControlGrid: construction and skin ------------------------------------------------------------

ControlGrid::ControlGrid(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlScrollView(container, name, kind)
    , m_key_hold(*this)
{
    // The painter must exist before any layout or hit test, since both measure from its position
    // and size.
    m_painter = std::make_unique<Painter>(*this);
    load_grid();
}

ControlGrid::~ControlGrid()
{
    // The timer ends in hold_current_cell(), which reads the painter, so it has to stop before the
    // painter is freed.
    m_key_hold.cancel();
    m_painter.reset();
}

void ControlGrid::load_grid()
{
    // A grid without a kind reads no skin keys and keeps the values its members already have.
    if (kind() == KIND_NONE)
        return;
    m_item_height = scaled_int_property(u"ItemHeight", 40);
    m_border_min = point_property(u"BorderMin", { 0, 0 });
    m_border_max = point_property(u"BorderMax", m_border_min);
    // The order counts: each look after the first is handed one that must already be loaded, and
    // ITEM_SELECTION_HIGHLIGHT builds on ITEM_SELECTION, not on ITEM_NORMAL.
    m_looks[ITEM_NORMAL].load(*this, u"ItemNormal", nullptr);
    m_looks[ITEM_SELECTION].load(*this, u"ItemSelection", &m_looks[ITEM_NORMAL]);
    m_looks[ITEM_HIGHLIGHT].load(*this, u"ItemHighlight", &m_looks[ITEM_NORMAL]);
    m_looks[ITEM_SELECTION_HIGHLIGHT].load(*this, u"ItemSelectionHighlight", &m_looks[ITEM_SELECTION]);
    m_looks[HEADER_NORMAL].load(*this, u"HeaderNormal", &m_looks[ITEM_NORMAL]);
    m_normal = picture_property(u"Normal", Picture());
    // m_normal stands in for either picture the skin does not give, so it is read first.
    m_highlighted = picture_property(u"Highlighted", m_normal);
    m_disabled = picture_property(u"Disabled", m_normal);
}

void ControlGrid::reload()
{
    ControlScrollView::reload();
    load_grid();
}

// Cells, looks and events -------------------------------------------------------------------------

void ControlGrid::draw_cell(int32_t, int32_t, Canvas&, SkinPair, SkinPair, bool, bool) { }

void ControlGrid::draw_header_cell(int32_t, Canvas&, SkinPair, SkinPair) { }

void ControlGrid::on_cell_click(const GridCellEvent& cell)
{
    // The container's names differ from the grid's: a finished click arrives there as on_cell_down
    // and a hold as on_cell_up. The header events below follow the same pattern.
    get_container()->on_cell_down(this, cell);
}

void ControlGrid::on_cell_held(const GridCellEvent& cell)
{
    get_container()->on_cell_up(this, cell);
}

void ControlGrid::on_header_click(const GridHeaderEvent& header)
{
    get_container()->on_header_down(this, header);
}

void ControlGrid::on_header_held(const GridHeaderEvent& header)
{
    get_container()->on_header_up(this, header);
}

void ControlGrid::on_edit_ended(const GridEditEnd& end)
{
    get_container()->on_edit_end(this, end);
}

const Style& ControlGrid::cell_style(bool selected, bool highlighted)
{
    // The pair is tested first, otherwise a highlighted cell of the selection would look merely
    // selected.
    if (selected && highlighted)
        return m_looks[ITEM_SELECTION_HIGHLIGHT];
    if (selected)
        return m_looks[ITEM_SELECTION];
    if (highlighted)
        return m_looks[ITEM_HIGHLIGHT];
    return m_looks[ITEM_NORMAL];
}

void ControlGrid::on_selection_changed()
{
    get_container()->on_selection_changed(this);
    invalidate();
}

void ControlGrid::on_highlight_changed()
{
    get_container()->on_highlight_changed(this);
    invalidate();
}

void ControlGrid::on_scroll(Control* sender)
{
    if (sender == &vertical_bar() || sender == &horizontal_bar())
        invalidate();
    ControlScrollView::on_scroll(sender);
}

void ControlGrid::on_focus_lost()
{
    ControlScrollView::on_focus_lost();
    invalidate();
    // Losing the focus keeps what was typed, whereas disabling the grid in on_enabled_changed
    // drops it.
    end_inplace_edit(true);
}

void ControlGrid::set_gestures(bool gestures)
{
    ControlScrollView::set_gestures(gestures);
    m_painter->set_gestures(gestures);
}

void ControlGrid::on_enabled_changed(bool enabled)
{
    ControlScrollView::on_enabled_changed(enabled);
    if (!enabled)
        end_inplace_edit(false);
}

const Picture& ControlGrid::background() const
{
    if (!is_enabled())
        return m_disabled;
    if (is_hovered())
        return m_highlighted;
    return m_normal;
}

void ControlGrid::paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size)
{
    background().draw(canvas, position(), size());
    ControlScrollView::paint(canvas, clip_position, clip_size);
}

bool ControlGrid::hit_test(SkinPair point)
{
    if (ControlScrollView::hit_test(point))
        return true;
    return !background().hit_test(point, position(), size());
}

void ControlGrid::on_button_down(SkinPair point, int32_t flag)
{
    ControlScrollView::on_button_down(point, flag);
    // The editor is looked up after the base call, because handlers run by that call may have
    // ended the edit or begun another. A press inside the editor leaves it open.
    if (m_editor && !m_editor->hit_test(point))
        end_inplace_edit(true);
}

void ControlGrid::on_hold_down(SkinPair point, int32_t flag)
{
    ControlScrollView::on_hold_down(point, flag);
    if (m_editor && !m_editor->hit_test(point))
        end_inplace_edit(true);
}

// Geometry ----------------------------------------------------------------------------------------

int32_t ControlGrid::column_at(SkinPair point, SkinPair& offset)
{
    const int32_t x = point.first - m_painter->position().first;
    if (x < 0)
        return -1;
    // Widened before the scroll position is added, so that the sum cannot overflow.
    const int64_t content_x = int64_t(x) + horizontal_position();
    for (size_t c = 0; c + 1 < m_columns.size(); ++c) {
        // Each column owns its left edge but not its right one, and a column of width 0 is never
        // hit. With edges 0, 30, 30, 80 a content x of 30 gives column 2 at offset 0. Only
        // offset.first is set here; row_at sets offset.second.
        if (m_columns[c] <= content_x && content_x < m_columns[c + 1]) {
            offset.first = int32_t(content_x - m_columns[c]);
            return int32_t(c);
        }
    }
    return -1;
}

int32_t ControlGrid::row_at(SkinPair point, SkinPair& offset)
{
    const int32_t rows = row_count();
    const int32_t height = row_height(0);
    if (height <= 0)
        return rows; // no row anywhere
    const int32_t header = header_height();
    const int32_t first = first_visible_row();
    const int32_t y = point.second - m_painter->position().second;
    // A point in or above the header counts as the first visible row, with a negative offset: for
    // a header of 20 and y = 5, offset.second becomes -15. Callers that care ask area_at as well.
    int32_t row = y < header ? first : first + (y - header) / height;
    // The last row with at least one pixel in view; the - 1 keeps out a row that would start
    // exactly at the bottom edge. With first = 3, header 20, rows of 40 and a painter 130 high it
    // is 3 + 109 / 40 = 5, so a drag to y = 500 gives row 5 and not 15.
    const int32_t last = std::max(0, first + (m_painter->size().second - header - 1) / height);
    row = std::min(row, last);
    // Past the last row the answer is row_count(), not -1, and the offset stays as the caller set
    // it.
    if (row < rows) {
        offset.second = y - height * (row - first) - header;
        return row;
    }
    return rows;
}

int32_t ControlGrid::page_rows()
{
    // The bar's page can be 0 when not even one row fits. ensure_row_visible would then scroll to
    // row + 1 and push the wanted row out of view.
    return std::max(1, vertical_bar().page());
}

void ControlGrid::set_rect(SkinPair at, SkinPair extent)
{
    // Only stores the rectangle; the layout follows below, and the derived constructors and
    // refresh() rely on it through apply_rect().
    set_rect_without_layout(at, extent);
    const int32_t rows = row_count();
    const int32_t columns = std::max(0, column_count());
    const int32_t height = row_height(0);
    const int32_t header = std::max(0, header_height());
    int64_t fixed = 0, flexible = 0;
    int32_t last_flexible = -1;
    std::vector<int32_t> widths(static_cast<size_t>(columns));
    for (int32_t c = 0; c < columns; ++c) {
        // A width of 0 or more is in pixels. A negative one is a share of the space the fixed
        // columns leave, so flexible adds up to a negative number.
        widths[size_t(c)] = column_width(c);
        if (widths[size_t(c)] >= 0) {
            fixed += widths[size_t(c)];
        } else {
            flexible += widths[size_t(c)];
            last_flexible = c;
        }
    }
    // Computed in 64 bits, as many rows times their height can exceed 32; the result is capped
    // when it is passed on.
    const int64_t needed_height = header + int64_t(std::max(0, height)) * std::max(0, rows);
    fit_content(m_painter.get(),
        { int32_t(std::min<int64_t>(fixed, INT32_MAX)),
            int32_t(std::min<int64_t>(needed_height, INT32_MAX)) });
    // Read only after fit_content, which settles how much room the painter gets.
    const SkinPair painter_size = m_painter->size();

    m_columns.assign(size_t(columns) + 1, 0);
    // With a painter 200 wide and widths 50, -1, -2, free is 150 and flexible -3: the second
    // column gets -1 * 150 / -3 = 50, the last takes the remaining 100, and the edges are 0, 50,
    // 100, 200. When the fixed columns fill the painter, flexible ones shrink to 0.
    const int64_t free = std::max<int64_t>(0, painter_size.first - fixed);
    int64_t remaining = free, sum = 0;
    for (int32_t c = 0; c < columns; ++c) {
        const int32_t w = widths[size_t(c)];
        // The last flexible column takes what is left instead of its computed share, so rounding
        // leaves no gap: 100 pixels over three equal shares give 33, 33 and 34.
        int64_t add;
        if (w >= 0)
            add = w;
        else if (c == last_flexible)
            add = remaining;
        else
            add = (int64_t(w) * free) / flexible;
        if (w < 0)
            remaining -= add;
        sum += add;
        m_columns[size_t(c) + 1] = int32_t(std::min<int64_t>(sum, INT32_MAX));
    }
    // Guards the division; with no row height both bars keep their former range and page.
    if (height > 0) {
        vertical_bar().set_range(0, rows);
        // The vertical bar counts rows and the horizontal one pixels. Only whole rows make up the
        // page: (130 - 20) / 40 = 2, although part of a third is in view.
        vertical_bar().set_page((painter_size.second - header) / height);
        horizontal_bar().set_range(0, m_columns.back());
        horizontal_bar().set_page(painter_size.first);
    }
    place_scroll_bars();

    // The editor comes last because scrolling to its cell needs the new edges and bar ranges, and
    // its place is worked out from the scroll positions that result.
    if (m_editor) {
        ensure_column_visible(m_edit_column);
        ensure_row_visible(m_edit_row);
        const bool column_ok = valid_column(m_edit_column);
        const int32_t x0 = column_ok ? m_columns[size_t(m_edit_column)] - horizontal_position() : 0;
        const int32_t y0 = (m_edit_row - first_visible_row()) * height + header;
        const int32_t column_width
            = column_ok ? m_columns[size_t(m_edit_column) + 1] - m_columns[size_t(m_edit_column)] : 0;
        // Cut at the painter's edge: a column 80 wide that starts at 150 in a painter of 200
        // leaves 50. One that starts beyond the edge leaves 0.
        const int32_t w = limited(column_width, painter_size.first - x0);
        const int32_t h = height < 0 ? 0 : limited(height, painter_size.second - y0);
        const SkinPair origin = m_painter->position();
        m_editor->set_rect({ origin.first + x0, origin.second + y0 }, { w, h });
        m_editor->set_visible(true);
    }
    invalidate();
}

void ControlGrid::refresh()
{
    apply_rect();
    invalidate();
}

void ControlGrid::ensure_row_visible(int32_t row)
{
    // Scrolls no further than needed: with first = 3 and a page of 2, row 7 makes row 6 the first,
    // so that 6 and 7 are in view.
    const int32_t first = first_visible_row();
    const int32_t page = page_rows();
    if (row < first)
        scroll_to(row);
    else if (row >= first + page)
        scroll_to(row - page + 1);
}

void ControlGrid::ensure_column_visible(int32_t column)
{
    if (!valid_column(column))
        return;
    const int32_t x = m_columns[size_t(column)];
    const int32_t w = m_columns[size_t(column) + 1] - x;
    const int32_t width = m_painter->size().first;
    // The right end is brought in first and the left edge after it, so a column wider than the
    // painter shows its start. For x = 100, w = 300 and a painter of 200, the position goes to 200
    // and then back to 100.
    if (x + w - horizontal_position() > width)
        horizontal_bar().set_position(x + w - width);
    if (x - horizontal_position() < 0)
        horizontal_bar().set_position(x);
}

// Keys and the key hold ---------------------------------------------------------------------------

bool ControlGrid::on_key_down(int32_t key)
{
    // While an edit is open the grid itself takes only Esc, which drops the edit, and Enter, which
    // commits it; other keys go to the grid's own container.
    if (m_editor) {
        if (key == KEY_ESC) {
            end_inplace_edit(false);
            return true;
        }
        if (key == KEY_ENTER) {
            end_inplace_edit(true);
            return true;
        }
        return container().on_key_down(key);
    }
    if (key == KEY_ENTER) {
        // A key that repeats while held down must not restart the timer, or the hold would never
        // come due.
        if (!m_key_hold.is_active())
            m_key_hold.start(key_hold_seconds);
        return false;
    }
    if (key == KEY_CONTEXT_MENU) {
        hold_current_cell();
        return true;
    }
    if (on_key(key)) {
        apply_rect();
        invalidate();
        return true;
    }
    return false;
}

bool ControlGrid::on_key_up(int32_t key)
{
    // Cancelled before the editor is looked at, so releasing Enter ends the hold even if an edit
    // was opened in the meantime.
    if (key == KEY_ENTER)
        m_key_hold.cancel();
    if (m_editor)
        return container().on_key_up(key);
    return false;
}

void ControlGrid::on_timer(ActiveTimer&)
{
    hold_current_cell();
}

void ControlGrid::hold_current_cell()
{
    // Either value can be -1 when there is no current cell; the event is sent all the same, with a
    // point made up further down.
    const auto [column, row] = current();
    const int32_t height = row_height(0);
    const int32_t header = header_height();
    const SkinPair painter_size = m_painter->size();
    const bool column_ok = valid_column(column);
    int32_t y = (row - first_visible_row()) * height + header;
    int32_t x = column_ok ? m_columns[size_t(column)] - horizontal_position() : 0;
    int32_t w = column_ok ? m_columns[size_t(column) + 1] - m_columns[size_t(column)] : 0;
    const int32_t h = height;
    // A current cell that is scrolled out of view still gets a point near the visible part of the
    // grid.
    x = std::clamp(x, 0, std::max(0, painter_size.first));
    // Written with min and max because in a low painter the upper bound can fall below header,
    // which std::clamp does not allow; header wins then.
    y = std::max(header, std::min(y, painter_size.second - header));
    w = std::min(w, painter_size.first - x);
    const SkinPair origin = m_painter->position();
    const SkinPair half { w / 2, h / 2 };
    // The point is the middle of the cell. Without a current row it lies a fifth of the way down
    // the painter plus half a row: 26 + 20 = 46 for a height of 130 and rows of 40.
    const SkinPair point { (column == -1 ? origin.first + painter_size.first / 5 : origin.first + x)
            + half.first,
        (row == -1 ? origin.second + painter_size.second / 5 : origin.second + y) + half.second };
    on_cell_held(GridCellEvent { column, row, half, point, 0 });
}

// In-place editing --------------------------------------------------------------------------------

void ControlGrid::start_inplace_edit(Control* editor, int32_t column, int32_t row)
{
    // A running edit is committed while m_edit_column and m_edit_row still name its cell. A null
    // editor therefore just ends the present edit.
    end_inplace_edit(true);
    m_editor = editor;
    m_edit_column = column;
    m_edit_row = row;
    if (!editor)
        return;
    if (editor->get_container() != get_panel_container())
        fatal_error(
            u"ControlGrid::start_inplace_edit", u"inplace_control->get_container() != get_panel_container()");
    editor->set_zorder(1);
    // The layout in set_rect scrolls the cell into view, then places and shows the editor. It
    // works from m_editor and the edit cell, so they are set before this call, and the focus comes
    // after it.
    apply_rect();
    editor->set_focus();
}

void ControlGrid::end_inplace_edit(bool commit)
{
    if (!m_editor)
        return;
    Control* editor = m_editor;
    editor->set_visible(false);
    container().set_focused_child(nullptr);
    // The cell is copied and the members are cleared before on_edit_ended, so that its handler can
    // start the next edit at once. The editor is only hidden and forgotten here, not deleted.
    const GridEditEnd end { m_edit_column, m_edit_row, commit };
    m_edit_column = m_edit_row = -1;
    m_editor = nullptr;
    on_edit_ended(end);
    invalidate();
}

// The lists -------------------------------------------------------------------------------------

ControlStringGrid::ControlStringGrid(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlGrid(container, name, kind)
{
    // The first layout waits until here, since virtual calls made during the ControlGrid
    // constructor would stop at that class.
    apply_rect();
}

ControlList::ControlList(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlStringGrid(container, name, kind)
{
    if (kind != KIND_NONE)
        m_indent = scaled_int_property(u"Indent", 0);
}

void ControlList::reload()
{
    ControlStringGrid::reload();
    if (kind() != KIND_NONE)
        m_indent = scaled_int_property(u"Indent", 0);
}

void ControlList::draw_cell(
    int32_t, int32_t row, Canvas& canvas, SkinPair at, SkinPair extent, bool selected, bool highlighted)
{
    const Style& look = cell_style(selected, highlighted);
    // Drawn before the range check, so a row without a string still shows its look.
    look.picture.draw(canvas, at, extent);
    if (row < 0 || row >= int32_t(strings.size()))
        return;
    // The indent moves the text and narrows it by the same amount, which keeps the right edge in
    // place: an indent of 8 in a cell of 100 leaves 92.
    look.font.draw_text(canvas, look.colour, strings[size_t(row)], { at.first + m_indent, at.second },
        { extent.first - m_indent, extent.second }, 0, 1);
}

ControlListStrings::ControlListStrings(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlList(container, name, kind)
{
}

ControlListStrings::~ControlListStrings() = default;

std::u16string position_text(double seconds)
{
    // Both values are cut, not rounded, so 59.999 seconds reads 00:59:99 and never runs into the
    // next minute. 75.5 seconds gives s = 75 and h = 7550, thus 01:15:50, while 3675.25 gives
    // 1:01:15:25.
    const int64_t s = int64_t(std::trunc(seconds));
    const int64_t h = int64_t(std::trunc(seconds * 100));
    const std::u16string rest = two_digits(int32_t(s % 3600 / 60)) + u":" + two_digits(int32_t(s % 60)) + u":"
        + two_digits(int32_t(h % 100));
    // From one hour on the hours come first, so that such times do not read like shorter ones.
    if (s < 3600)
        return rest;
    std::u16string text;
    append_int(text, int32_t(s / 3600));
    return text + u":" + rest;
}

// Both texts are made once, from positions the reader turns into seconds, so changing start or
// length later does not update them. The end is added up in 64 bits before it is narrowed for the
// reader.
BookmarkRow::BookmarkRow(int32_t start_units, int32_t length_units, const std::u16string& row_name,
    bool in_play, FileReader& reader)
    : start(start_units)
    , length(length_units)
    , end_text(position_text(reader.bytes_to_time(int32_t(int64_t(start_units) + length_units))))
    , start_text(position_text(reader.bytes_to_time(start_units)))
    , name(row_name)
    , play(in_play)
{
}

ControlListBookmarks::ControlListBookmarks(
    ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlGrid(container, name, kind)
{
    // As in ControlStringGrid, the layout has to wait for this constructor.
    apply_rect();
}
