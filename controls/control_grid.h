// The grid: a scrollable table of cells with an optional header row, fixed and flexible column
// widths, stylus and key input through its selection model, the key hold of Enter and one
// in-place editor; and the lists built on it.
#pragma once

#include "audio/file_reader.h"
#include "controls/control_button.h"
#include "controls/control_scroll.h"
#include "foundation/active_object.h"
#include "skin/selection_model.h"

#include <memory>
#include <string>
#include <vector>

class ControlGrid : public ControlScrollView, public TimerListener, public virtual SelectionModel {
public:
    // The visible part of the grid's content: it draws the cells and turns the stylus into cell
    // and header events.
    class Painter : public Control {
    public:
        enum Area { HEADER = 0, CELLS = 1, OUTSIDE = 2 };

        explicit Painter(ControlGrid& grid);

        void on_visible_changed(bool) override { }
        void on_enabled_changed(bool) override { }
        void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size) override;
        void on_mouse_enter() override { }
        void on_mouse_move(SkinPair point) override;
        void on_mouse_leave() override;
        void on_button_down(SkinPair point, int32_t flag) override;
        void on_button_up(SkinPair point, int32_t flag) override;
        void on_hold_down(SkinPair point, int32_t flag) override;
        void on_hold_up(SkinPair point, int32_t flag) override;

        int32_t area_at(SkinPair point) const;
        int32_t pressed_area() const { return m_pressed_area; }

    private:
        ControlGrid& m_grid;
        int32_t m_pressed_area = OUTSIDE;
        bool m_held = false;
    };

    ControlGrid(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlGrid() override;

    virtual void draw_cell(int32_t column, int32_t row, Canvas& canvas, SkinPair position, SkinPair size,
        bool selected, bool highlighted);
    virtual void draw_header_cell(int32_t column, Canvas& canvas, SkinPair position, SkinPair size);
    virtual void on_cell_click(const GridCellEvent& cell);
    virtual void on_cell_held(const GridCellEvent& cell);
    virtual void on_header_click(const GridHeaderEvent& header);
    virtual void on_header_held(const GridHeaderEvent& header);
    virtual void on_edit_ended(const GridEditEnd& end);
    virtual void on_indent_click(const GridCellEvent&) { }
    virtual int32_t row_indent(int32_t) { return 0; }
    virtual int32_t row_height(int32_t) { return m_item_height; }
    virtual int32_t header_height() { return 0; }
    // At least 0: fixed pixels; -k: flexible with weight k.
    virtual int32_t column_width(int32_t) { return -1; }
    virtual const Style& cell_style(bool selected, bool highlighted);
    // Whether a cell shows as selected or highlighted; lists ask their model by row.
    virtual bool is_cell_selected(int32_t, int32_t row) { return is_selected(row); }
    virtual bool is_cell_highlighted(int32_t, int32_t row) { return is_highlighted(row); }

    // SelectionModel notifications.
    void on_selection_changed() override;
    void on_highlight_changed() override;
    void ensure_column_visible(int32_t column) override;
    void ensure_row_visible(int32_t row) override;

    // Control
    using ControlScrollView::on_highlight_changed;
    using ControlScrollView::on_selection_changed;
    using ControlScrollView::on_timer;
    void on_scroll(Control* sender) override;
    void on_focus_lost() override;
    void set_gestures(bool gestures) override;
    void on_enabled_changed(bool enabled) override;
    void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size) override;
    bool hit_test(SkinPair point) override;
    void on_button_down(SkinPair point, int32_t flag) override;
    void on_hold_down(SkinPair point, int32_t flag) override;
    bool on_key_down(int32_t key) override;
    bool on_key_up(int32_t key) override;
    void set_rect(SkinPair position, SkinPair size) override;
    void reload() override;

    // TimerListener: the key-hold timer fired.
    void on_timer(ActiveTimer& timer) override;

    // Lays out again with the current rectangle and redraws; call after every change of the data.
    void refresh();
    const Style& header_style() const { return m_looks[HEADER_NORMAL]; }
    void start_inplace_edit(Control* editor, int32_t column, int32_t row);
    void end_inplace_edit(bool commit);
    // The tap-and-hold of the current cell (Enter held, the context-menu key).
    void hold_current_cell();

    bool is_editing() const { return m_editor != nullptr; }
    Control* editor() const { return m_editor; }
    int32_t item_height() const { return m_item_height; }
    const std::vector<int32_t>& columns() const { return m_columns; }
    int32_t first_visible_row() { return vertical_bar().scroll_position(); }
    int32_t horizontal_position() { return horizontal_bar().scroll_position(); }
    Painter& painter() { return *m_painter; }
    SelectionModel& model() { return *this; }
    ActiveTimer& key_hold_timer() { return m_key_hold; }
    SkinPair border_min() const { return m_border_min; }
    SkinPair border_max() const { return m_border_max; }

    // The column under a point (-1: none) with the point's x in it.
    int32_t column_at(SkinPair point, SkinPair& offset);
    // The row under a point with the point's y in it; the row count when there is no row.
    int32_t row_at(SkinPair point, SkinPair& offset);

    static constexpr double key_hold_seconds = 0.375;

private:
    enum Look { ITEM_NORMAL, ITEM_SELECTION, ITEM_HIGHLIGHT, ITEM_SELECTION_HIGHLIGHT, HEADER_NORMAL };

    void load_grid();
    const Picture& background() const;
    bool valid_column(int32_t column)
    {
        return column >= 0 && column < column_count() && column + 1 < int32_t(m_columns.size());
    }
    int32_t page_rows();

    Picture m_normal;
    Picture m_highlighted;
    Picture m_disabled;
    int32_t m_item_height = 40;
    Control* m_editor = nullptr;
    std::vector<int32_t> m_columns;
    int32_t m_edit_row = -1;
    int32_t m_edit_column = -1;
    ActiveTimer m_key_hold;
    Style m_looks[5];
    std::unique_ptr<Painter> m_painter;
    SkinPair m_border_min { 0, 0 };
    SkinPair m_border_max { 0, 0 };
};

// A grid over a vector of texts, one a row, in one column.
class ControlStringGrid : public ControlGrid {
public:
    ControlStringGrid(ControlContainer* container, const std::u16string& name, int32_t kind);

    int32_t row_count() override { return int32_t(strings.size()); }
    int32_t column_count() override { return 1; }

    // Changed directly by the owner, followed by refresh().
    std::vector<std::u16string> strings;
};

// A one-column text list.
class ControlList : public ControlStringGrid {
public:
    ControlList(ControlContainer* container, const std::u16string& name, int32_t kind);

    void draw_cell(int32_t column, int32_t row, Canvas& canvas, SkinPair position, SkinPair size,
        bool selected, bool highlighted) override;
    void reload() override;

    int32_t indent() const { return m_indent; }

private:
    int32_t m_indent = 0;
};

// A text list with one current row.
class ControlListStrings : public ControlList, public SingleSelection {
public:
    ControlListStrings(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlListStrings() override;
};

// One row of the bookmarks grid.
struct BookmarkRow {
    int32_t start = 0; // position in the reader's data units
    int32_t length = 0; // to the next bookmark, or to the end of the file for the last one
    std::u16string end_text; // the time at start + length
    std::u16string start_text; // the time at start
    std::u16string name;
    bool play = false; // in the play order

    BookmarkRow() = default;
    // The texts come from the reader's conversion of its units to seconds.
    BookmarkRow(int32_t start, int32_t length, const std::u16string& name, bool play, FileReader& reader);
};

// "mm:ss:hh" of a time under an hour, "h:mm:ss:hh" from one hour on.
std::u16string position_text(double seconds);

// A grid over bookmark rows; the bookmarks grid supplies its columns, painting and selection.
class ControlListBookmarks : public ControlGrid {
public:
    ControlListBookmarks(ControlContainer* container, const std::u16string& name, int32_t kind);

    int32_t row_count() override { return int32_t(rows.size()); }
    int32_t column_count() override { return 1; }

    std::vector<BookmarkRow> rows;
};
