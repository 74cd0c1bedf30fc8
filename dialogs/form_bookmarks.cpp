/*
 * Lets the user edit a BookmarkList through a copy held in the grid's rows. edit() fills the rows
 * from the list, runs the form modally, then empties the list and rebuilds it from the rows, so
 * the click, cell and edit handlers change rows and not the list. The selection holds indices into
 * that vector, so code that moves or removes rows must bring the selection into line as well. The
 * start picked with btnGo waits in m_chosen_start until edit() returns it.
 */
#include "dialogs/form_bookmarks.h"

#include "skin/canvas.h"

#include <algorithm>

// The grid -----------------------------------------------------------------------------------------

ControlGridBookmarks::ControlGridBookmarks(
    ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlListBookmarks(container, name, kind)
{
    const std::u16string edit_kind = kind == KIND_NONE ? std::u16string() : text_property(u"EditKind", u"");
    m_editor = std::make_unique<ControlEdit>(get_panel_container(), edit_kind, KIND_GLOBAL);
    m_editor->set_visible(false);
    // A virtual call from the base constructor cannot reach this class's reload(), so the grid's
    // own pictures and widths are loaded here.
    load_bookmarks_grid();
    refresh();
}

ControlGridBookmarks::~ControlGridBookmarks()
{
    // An open edit is dropped while m_editor still exists, since members are destroyed after this
    // body.
    if (is_editing())
        end_inplace_edit(false);
}

void ControlGridBookmarks::load_bookmarks_grid()
{
    if (kind() == KIND_NONE)
        return;
    m_check_enabled = picture_property(u"CheckEnabled", Picture());
    m_check_disabled = picture_property(u"CheckDisabled", Picture());
    m_start_width = scaled_int_property(u"StartWidth", 0);
    m_duration_width = scaled_int_property(u"DurationWidth", 0);
    m_check_box_width = scaled_int_property(u"CheckBoxWidth", 0);
}

void ControlGridBookmarks::reload()
{
    ControlListBookmarks::reload();
    // The new widths must be in place before refresh(), because column_width() answers from them.
    load_bookmarks_grid();
    refresh();
}

int32_t ControlGridBookmarks::column_width(int32_t column)
{
    switch (column) {
    case 0:
        return m_check_box_width;
    case 2:
        return m_start_width;
    case 3:
        return m_duration_width;
    default:
        return -1; // the name takes the rest
    }
}

void ControlGridBookmarks::draw_cell(int32_t column, int32_t row, Canvas& canvas, SkinPair at,
    SkinPair extent, bool selected, bool highlighted)
{
    const Style& look = cell_style(selected, highlighted);
    // The background is painted before the row check, so a cell without a row still gets its
    // picture.
    look.picture.draw(canvas, at, extent);
    if (row < 0 || row >= int32_t(rows.size()))
        return;
    const BookmarkRow& r = rows[size_t(row)];
    if (column == 0) {
        const Picture& check = r.play ? m_check_enabled : m_check_disabled;
        const SkinPair size = check.size();
        // Centres the picture in a square as wide as the check column, whatever the row's height:
        // a 12 by 12 picture in a width of 20 is shifted by 4 both ways.
        check.draw(canvas,
            { at.first + (m_check_box_width - size.first) / 2,
                at.second + (m_check_box_width - size.second) / 2 },
            size);
        return;
    }
    const std::u16string& text = column == 1 ? r.name : column == 2 ? r.start_text : r.end_text;
    look.font.draw_text(canvas, look.colour, text, at, extent, 0, 1);
}

// The form -----------------------------------------------------------------------------------------

FormBookmarks::FormBookmarks(Form* parent, Skin& skin, const std::u16string& form_name, FileReader& reader,
    const std::u16string& display_name)
    : Form(parent, skin, form_name, nullptr)
    , m_grid(this, u"grdBookmarks", KIND_FORM_TEMPLATE)
    , m_ok(this, u"btnOk", KIND_FORM_TEMPLATE)
    , m_up(this, u"btnUp", KIND_FORM_TEMPLATE)
    , m_down(this, u"btnDown", KIND_FORM_TEMPLATE)
    , m_delete(this, u"btnDelete", KIND_FORM_TEMPLATE)
    , m_edit(this, u"btnEdit", KIND_FORM_TEMPLATE)
    , m_go(this, u"btnGo", KIND_FORM_TEMPLATE)
    , m_name(this, u"frmName", KIND_FORM_TEMPLATE)
    , m_range(this, u"Range", KIND_FORM_TEMPLATE, &m_grid, reader.size())
    , m_reader(reader)
{
    m_name.set_text(display_name);
    // Nothing is selected yet, so the buttons that need a row start disabled;
    // on_selection_changed() enables them.
    for (ControlButton* b : { &m_up, &m_down, &m_delete, &m_edit, &m_go })
        b->set_enabled(false);
}

ControlButton& FormBookmarks::button(const std::u16string& name)
{
    for (ControlButton* b : { &m_ok, &m_up, &m_down, &m_delete, &m_edit, &m_go })
        if (b->name() == name)
            return *b;
    // An unknown name yields the OK button, as a reference has to name some control.
    return m_ok;
}

int32_t FormBookmarks::edit(BookmarkList& list)
{
    list.add_bookmark(0, u"Start");
    const int32_t total = m_reader.size();
    std::vector<BookmarkRow>& rows = m_grid.rows;
    rows.clear();
    rows.reserve(size_t(list.count()));
    // Two passes take in the whole list: played bookmarks with the length play_length() gives for
    // their place, then those whose play_place is -1 with the length for their index.
    for (int32_t place = 0; place < list.play_count(); ++place) {
        const Bookmark& b = list.play_item(place);
        rows.emplace_back(b.position, list.play_length(place, total), b.name, true, m_reader);
    }
    for (int32_t index = 0; index < list.count(); ++index) {
        const Bookmark& b = list.bookmark(index);
        if (b.play_place == -1)
            rows.emplace_back(b.position, list.length(index, total), b.name, false, m_reader);
    }
    std::sort(rows.begin(), rows.end(),
        [](const BookmarkRow& a, const BookmarkRow& b) { return a.start < b.start; });
    m_grid.refresh();
    m_grid.clear();

    run_modal();

    // on_edit_end() is what moves the editor's text into a row, so an edit still open has to be
    // accepted before the rows are copied out.
    if (m_grid.is_editing())
        m_grid.end_inplace_edit(true);
    list = BookmarkList();
    // The rows' current order becomes the order of the insert calls, which is how a swap by
    // move_selected() reaches the list.
    for (const BookmarkRow& row : rows)
        list.insert(row.start, row.name, row.play);
    return m_chosen_start;
}

int32_t FormBookmarks::first_selected()
{
    // A std::set iterates in ascending order, so begin() is the topmost selected row.
    const std::set<int32_t>& selected = m_grid.selection();
    return selected.empty() ? -1 : *selected.begin();
}

void FormBookmarks::move_selected(int32_t by)
{
    const int32_t from = first_selected();
    const int32_t to = from + by;
    std::vector<BookmarkRow>& rows = m_grid.rows;
    // Covers an empty selection (from is -1) and a step past either end: with 3 rows, moving row 2
    // down gives 3 and does nothing.
    if (from < 0 || to < 0 || to >= int32_t(rows.size()))
        return;
    std::swap(rows[size_t(from)], rows[size_t(to)]);
    // The selection follows the moved row, so repeated clicks carry the same bookmark along.
    m_grid.select_single(to);
    m_grid.invalidate();
}

BookmarkRow FormBookmarks::rebuilt(const BookmarkRow& row)
{
    // The distance to the next bookmark by position among the rows left, or to the end.
    int32_t next = m_reader.size();
    // The flag lets the first later start replace the file size whatever its value; after that the
    // smallest wins. With starts 100, 400 and 700, the row at 100 gets a length of 300.
    bool found = false;
    for (const BookmarkRow& other : m_grid.rows)
        if (other.start > row.start && (!found || other.start < next)) {
            next = other.start;
            found = true;
        }
    return BookmarkRow(row.start, next - row.start, row.name, row.play, m_reader);
}

void FormBookmarks::delete_selected()
{
    std::vector<BookmarkRow>& rows = m_grid.rows;
    const std::set<int32_t> selected = m_grid.selection();
    int32_t deleted = 0;
    for (int32_t index : selected) {
        // Indices come in ascending order and each erase shifts the later rows down by one. With 1
        // and 3 selected, old row 3 is found at 2 once row 1 is gone.
        const int32_t at = index - deleted;
        if (at < 0 || at >= int32_t(rows.size()))
            continue;
        const int32_t start = rows[size_t(at)].start;
        // Finds the bookmark that lies just before the deleted one by start, not by row, since
        // rows can be moved out of position order. Its length must be worked out again.
        int32_t previous = -1;
        for (int32_t i = 0; i < int32_t(rows.size()); ++i)
            if (rows[size_t(i)].start < start
                && (previous < 0 || rows[size_t(i)].start > rows[size_t(previous)].start))
                previous = i;
        rows.erase(rows.begin() + at);
        // The erase has moved this row down if it stood below the deleted one.
        if (previous > at)
            --previous;
        // Has to follow the erase, because rebuilt() looks for the next start among the remaining
        // rows.
        if (previous >= 0)
            rows[size_t(previous)] = rebuilt(rows[size_t(previous)]);
        ++deleted;
    }
    // The old indices no longer match the rows.
    m_grid.clear();
    m_grid.refresh();
    m_grid.invalidate();
}

void FormBookmarks::on_click(Control* sender, const ClickEvent&)
{
    const int32_t row = first_selected();
    if (sender == &m_ok) {
        close();
    } else if (sender == &m_up) {
        move_selected(-1);
    } else if (sender == &m_down) {
        move_selected(1);
    } else if (sender == &m_delete) {
        delete_selected();
    } else if (sender == &m_edit && row >= 0) {
        ControlEdit& editor = m_grid.editor();
        const std::u16string& name = m_grid.rows[size_t(row)].name;
        editor.set_text(name);
        // The whole name is selected, so typing replaces it.
        editor.set_selection(0, int32_t(name.size()));
        m_grid.start_inplace_edit(&editor, 1, row);
    } else if (sender == &m_go && row >= 0) {
        m_chosen_start = m_grid.rows[size_t(row)].start;
        close();
    }
}

void FormBookmarks::on_cell_down(Control* sender, const GridCellEvent& cell)
{
    if (sender != &m_grid || cell.column != 0 || cell.row < 0 || cell.row >= int32_t(m_grid.rows.size()))
        return;
    BookmarkRow& row = m_grid.rows[size_t(cell.row)];
    row.play = !row.play;
    m_grid.invalidate();
}

void FormBookmarks::on_edit_end(Control* sender, const GridEditEnd& end)
{
    if (sender != &m_grid || end.row < 0 || end.row >= int32_t(m_grid.rows.size()))
        return;
    // Escape leaves the name as it was.
    if (end.accepted)
        m_grid.rows[size_t(end.row)].name = m_grid.editor().text();
}

void FormBookmarks::on_selection_changed(Control* sender)
{
    if (sender != &m_grid)
        return;
    const int32_t n = int32_t(m_grid.selection().size());
    const int32_t i = first_selected();
    const int32_t count = int32_t(m_grid.rows.size());
    // With 3 rows, row 0 can only go down and row 2 only up; several selected rows can be deleted
    // but not moved.
    m_up.set_enabled(n == 1 && i >= 1);
    m_down.set_enabled(n == 1 && i <= count - 2);
    m_delete.set_enabled(n >= 1);
    m_edit.set_enabled(n == 1);
    m_go.set_enabled(n == 1);
    m_range.invalidate();
}
