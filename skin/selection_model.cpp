// The single, multiple and horizontal selection models.
#include "skin/selection_model.h"

#include "skin/key_codes.h"

#include <algorithm>

// Turns taps, drags, holds, keys and row insertions or removals into a selection, kept as one row,
// a set of rows or one column. State is written before on_selection_changed or
// on_highlight_changed is called, so a handler already reads the new values, and setting the value
// already held notifies nobody. The counts are asked from the control on each use and never
// cached. A key that is handled also drops the highlight and scrolls the new cell into view.
void SelectionBase::set_highlight(int32_t column, int32_t row)
{
    if (column == m_highlight_column && row == m_highlight_row)
        return;
    m_highlight_column = column;
    m_highlight_row = row;
    on_highlight_changed();
}

// SingleSelection -------------------------------------------------------------------------------

void SingleSelection::set_current(int32_t row)
{
    // There is no range check here, because on_items_removed passes -1 to drop the selection; taps
    // are filtered in select().
    if (row == m_current)
        return;
    m_current = row;
    on_selection_changed();
    // A row outside the list, such as -1, is stored and notified but not scrolled to.
    if (row >= 0 && row < row_count())
        ensure_row_visible(row);
}

void SingleSelection::select(int32_t, int32_t row)
{
    if (row >= 0 && row < row_count())
        set_current(row);
}

// The model holds one row, so a drag simply carries the current row along with the pen.
void SingleSelection::select_range(int32_t column, int32_t row)
{
    select(column, row);
}

void SingleSelection::select_held(int32_t column, int32_t row)
{
    select(column, row);
}

void SingleSelection::on_items_inserted(int32_t index, int32_t count)
{
    // Inserting 2 rows before row 3 turns current row 5 into 7, so the same item stays current. An
    // insertion exactly at the current row shifts it as well.
    if (m_current >= index)
        set_current(m_current + count);
}

void SingleSelection::on_items_removed(int32_t index, int32_t count)
{
    // Removing 2 rows from row 3 turns current row 6 into 4, drops the selection if row 3 or 4 was
    // current, and leaves row 2 alone.
    if (m_current >= index + count)
        set_current(m_current - count);
    else if (m_current >= index && m_current < index + count)
        set_current(-1);
}

bool SingleSelection::on_key(int32_t key)
{
    const int32_t n = row_count();
    if (n == 0)
        return false;
    switch (key) {
    case KEY_UP:
    case KEY_PAGE_UP:
        // At the first row the key is reported as not handled. Page keys move one row, like the
        // arrows.
        if (m_current == 0)
            return false;
        set_current(m_current == -1 ? 0 : m_current - 1);
        break;
    case KEY_DOWN:
    case KEY_PAGE_DOWN:
        if (m_current >= n - 1)
            return false;
        // With nothing current, -1 + 1 selects row 0.
        set_current(m_current + 1);
        break;
    case KEY_HOME:
        set_current(0);
        break;
    case KEY_END:
        set_current(n - 1);
        break;
    default:
        return false;
    }
    set_highlight(0, -1);
    // Needed although set_current scrolls too: that returns early when the row is unchanged, as
    // with Home on row 0.
    ensure_row_visible(m_current);
    return true;
}

// MultiSelectionBase ----------------------------------------------------------------------------

void MultiSelectionBase::clear()
{
    if (m_selected.empty())
        return;
    m_selected.clear();
    on_selection_changed();
}

void MultiSelectionBase::select_single(int32_t row)
{
    if (m_selected.size() == 1 && *m_selected.begin() == row)
        return;
    // A row outside the list leaves the selection empty, which is a change only if something was
    // selected before.
    const bool had_rows = !m_selected.empty();
    m_selected.clear();
    bool inserted = false;
    if (row >= 0 && row < row_count()) {
        m_selected.insert(row);
        inserted = true;
    }
    if (had_rows || inserted)
        on_selection_changed();
}

void MultiSelectionBase::select_rows(int32_t low, int32_t high)
{
    const int32_t n = row_count();
    if (n == 0)
        return;
    const int32_t lo = std::max(low, 0);
    // With 10 rows, -2 to 3 becomes 0 to 3.
    const int32_t hi = std::clamp(high, 0, n - 1);
    bool changed = false;
    // The set is ordered, so its first and last elements bound it. Shrinking 2-6 to 2-4 finds 6
    // above the range, clears all and lets the loop refill; growing 2-4 to 2-6 only inserts 5 and
    // 6.
    if (!m_selected.empty() && (*m_selected.begin() < lo || *m_selected.rbegin() > hi)) {
        m_selected.clear();
        changed = true;
    }
    for (int32_t row = lo; row <= hi; ++row)
        changed |= m_selected.insert(row).second;
    if (changed)
        on_selection_changed();
}

std::pair<int32_t, int32_t> MultiSelectionBase::current()
{
    // Of several selected rows, the lowest counts as the current one.
    return { -1, m_selected.empty() ? -1 : *m_selected.begin() };
}

void MultiSelectionBase::on_items_inserted(int32_t index, int32_t count)
{
    if (count <= 0)
        return;
    // The elements of a set cannot be altered in place, so the shifted rows go into a second set
    // that is swapped in.
    std::set<int32_t> moved;
    bool changed = false;
    for (int32_t row : m_selected) {
        if (row >= index) {
            moved.insert(row + count);
            changed = true;
        } else {
            moved.insert(row);
        }
    }
    m_selected.swap(moved);
    if (changed)
        on_selection_changed();
}

void MultiSelectionBase::on_items_removed(int32_t index, int32_t count)
{
    if (count <= 0)
        return;
    std::set<int32_t> kept;
    bool changed = false;
    for (int32_t row : m_selected) {
        if (row < index) {
            kept.insert(row);
            continue;
        }
        // Both a dropped and a shifted row count as a change: removing 2 rows from row 3 turns {1,
        // 4, 7} into {1, 5}.
        changed = true;
        if (row >= index + count)
            kept.insert(row - count);
    }
    m_selected.swap(kept);
    if (changed)
        on_selection_changed();
}

// MultiSelection --------------------------------------------------------------------------------

void MultiSelection::select(int32_t row, bool on)
{
    if (row < 0 || row >= row_count())
        return;
    // insert and erase themselves tell whether the row's state differed, so a repeated call is
    // silent.
    const bool changed = on ? m_selected.insert(row).second : m_selected.erase(row) != 0;
    if (changed)
        on_selection_changed();
}

void MultiSelection::select(int32_t, int32_t row)
{
    // Set even if the row is already the only one selected, so that a following drag extends from
    // here.
    m_anchor = row;
    select_single(row);
}

void MultiSelection::select_range(int32_t, int32_t row)
{
    if (m_anchor < 0) {
        // No single selection began yet: the row starts one.
        m_anchor = row;
        select_rows(row, row);
        return;
    }
    // The anchor stays put during a drag: from anchor 5, moving to 2 selects 2-5, and moving on to
    // 8 selects 5-8.
    select_rows(std::min(m_anchor, row), std::max(m_anchor, row));
}

void MultiSelection::select_held(int32_t, int32_t row)
{
    // Holding on a selected row keeps the whole set; holding on another row reduces the selection
    // to that one.
    if (row >= 0 && row < row_count() && !is_selected(row))
        select_single(row);
}

bool MultiSelection::on_key(int32_t key)
{
    const int32_t n = row_count();
    if (n == 0)
        return false;
    int32_t r;
    switch (key) {
    case KEY_UP:
    case KEY_PAGE_UP:
        r = 0;
        if (!m_selected.empty()) {
            r = std::max(*m_selected.begin() - 1, 0);
            // The old rows must be read before this. Clearing notifies on its own, so a move sends
            // two notifications, the first with an empty selection.
            clear();
        }
        break;
    case KEY_DOWN:
    case KEY_PAGE_DOWN:
        // Without a selection, Down goes to the last row. With 10 rows, {2, 5} leads to 6, and {9}
        // stays at 9.
        r = n - 1;
        if (!m_selected.empty()) {
            if (*m_selected.rbegin() + 1 < n - 1)
                r = *m_selected.rbegin() + 1;
            clear();
        }
        break;
    default:
        return false;
    }
    select(r, true);
    set_highlight(0, -1);
    ensure_row_visible(r);
    return true;
}

// HorizontalSelection ---------------------------------------------------------------------------

void HorizontalSelection::set(int32_t column)
{
    if (column == m_current)
        return;
    m_current = column;
    on_selection_changed();
}

void HorizontalSelection::select(int32_t column, int32_t)
{
    // Unlike set(), a tap cannot store a column outside the list.
    if (column >= 0 && column < column_count() && column != m_current) {
        m_current = column;
        on_selection_changed();
    }
}

bool HorizontalSelection::on_key(int32_t key)
{
    const int32_t n = column_count();
    if (n == 0)
        return false;
    int32_t next;
    switch (key) {
    case KEY_LEFT:
        // At either end the column stays and the key still counts as handled, unlike Up and Down
        // in SingleSelection.
        next = m_current == -1 ? 0 : std::max(m_current - 1, 0);
        break;
    case KEY_RIGHT:
        next = m_current == -1 ? 0 : std::min(m_current + 1, n - 1);
        break;
    case KEY_HOME:
        next = 0;
        break;
    case KEY_END:
        next = n - 1;
        break;
    default:
        return false;
    }
    set(next);
    set_highlight(0, -1);
    ensure_column_visible(m_current);
    return true;
}
