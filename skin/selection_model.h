// Selection models of list-like controls: the interface and the single, multiple and horizontal
// selections with their pen and key handling.
#pragma once

#include <cstdint>
#include <set>
#include <utility>

// The rows, columns, selection and highlight of a list; controls inherit it virtually and supply
// the counts and the four notifications.
class SelectionModel {
public:
    virtual ~SelectionModel() = default;
    virtual int32_t row_count() = 0;
    virtual int32_t column_count() = 0;
    virtual bool is_selected(int32_t index) = 0;
    // The pen went down on a cell, moved to one while held down, was lifted over one.
    virtual void select(int32_t column, int32_t row) = 0;
    virtual void select_range(int32_t column, int32_t row) = 0;
    virtual void on_cell_up(int32_t column, int32_t row) = 0;
    // Tap-and-hold on a cell, and its end.
    virtual void select_held(int32_t column, int32_t row) = 0;
    virtual void on_hold_up(int32_t column, int32_t row) = 0;
    // count rows were inserted before index / rows index to index + count - 1 were removed.
    virtual void on_items_inserted(int32_t, int32_t) { }
    virtual void on_items_removed(int32_t, int32_t) { }
    virtual void set_highlight(int32_t column, int32_t row) = 0;
    virtual bool is_highlighted(int32_t index) = 0;
    virtual int32_t highlight_column() = 0;
    virtual int32_t highlight_row() = 0;
    // (column, row) of the current cell, -1 where none.
    virtual std::pair<int32_t, int32_t> current() = 0;
    virtual bool on_key(int32_t key) = 0;
    virtual void on_selection_changed() = 0;
    virtual void on_highlight_changed() = 0;
    virtual void ensure_column_visible(int32_t column) = 0;
    virtual void ensure_row_visible(int32_t row) = 0;
};

// The highlighted cell, shared by the three models.
class SelectionBase : public virtual SelectionModel {
public:
    void set_highlight(int32_t column, int32_t row) override;
    int32_t highlight_column() override { return m_highlight_column; }
    int32_t highlight_row() override { return m_highlight_row; }
    void on_cell_up(int32_t, int32_t) override { }
    void on_hold_up(int32_t, int32_t) override { }

protected:
    int32_t m_highlight_row = -1;
    int32_t m_highlight_column = -1;
};

// One current row.
class SingleSelection : public SelectionBase {
public:
    void set_current(int32_t row);
    bool is_selected(int32_t index) override { return index == m_current; }
    void select(int32_t column, int32_t row) override;
    void select_range(int32_t column, int32_t row) override;
    void select_held(int32_t column, int32_t row) override;
    void on_items_inserted(int32_t index, int32_t count) override;
    void on_items_removed(int32_t index, int32_t count) override;
    bool is_highlighted(int32_t index) override { return index == m_highlight_row; }
    std::pair<int32_t, int32_t> current() override { return { -1, m_current }; }
    bool on_key(int32_t key) override;

private:
    int32_t m_current = -1;
};

// A set of selected rows.
class MultiSelectionBase : public SelectionBase {
public:
    bool is_selected(int32_t index) override { return m_selected.count(index) != 0; }
    void clear();
    void select_single(int32_t row);
    void select_rows(int32_t low, int32_t high);
    bool is_highlighted(int32_t index) override { return index == m_highlight_row; }
    std::pair<int32_t, int32_t> current() override;
    void on_items_inserted(int32_t index, int32_t count) override;
    void on_items_removed(int32_t index, int32_t count) override;
    const std::set<int32_t>& selection() const { return m_selected; }

protected:
    std::set<int32_t> m_selected;
};

// A set of selected rows with the anchor where the last single selection began (-1: none yet).
class MultiSelection : public MultiSelectionBase {
public:
    using MultiSelectionBase::select_single;
    // Sets one row on or off.
    void select(int32_t row, bool on);
    void select(int32_t column, int32_t row) override;
    void select_range(int32_t column, int32_t row) override;
    void select_held(int32_t column, int32_t row) override;
    bool on_key(int32_t key) override;
    int32_t anchor() const { return m_anchor; }

private:
    int32_t m_anchor = -1;
};

// One current column (the row of tab captions).
class HorizontalSelection : public SelectionBase {
public:
    void set(int32_t column);
    bool is_selected(int32_t index) override { return index == m_current; }
    void select(int32_t column, int32_t row) override;
    void select_range(int32_t column, int32_t row) override { select(column, row); }
    void select_held(int32_t column, int32_t row) override { select(column, row); }
    bool is_highlighted(int32_t index) override { return index == m_highlight_column; }
    std::pair<int32_t, int32_t> current() override { return { m_current, -1 }; }
    bool on_key(int32_t key) override;

private:
    int32_t m_current = -1;
};
