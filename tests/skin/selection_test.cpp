// The selection models: pen and key tables, insertions and removals, notifications.
#include "skin/key_codes.h"
#include "skin/selection_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A list of n rows and m columns that records the model's notifications.
template <typename Model> struct List : Model {
    // Valid rows are 0 to 9 by default; a test that needs an empty list writes 0 here before its
    // first call.
    int32_t rows = 10;
    int32_t columns = 1;
    int changes = 0;
    int highlights = 0;
    // Requests are kept in call order. Tests read back() as the latest row asked for, which is
    // only defined once at least one request has been made.
    std::vector<int32_t> shown_rows;
    std::vector<int32_t> shown_columns;

    int32_t row_count() override { return rows; }
    int32_t column_count() override { return columns; }
    void on_selection_changed() override { ++changes; }
    void on_highlight_changed() override { ++highlights; }
    void ensure_column_visible(int32_t column) override { shown_columns.push_back(column); }
    void ensure_row_visible(int32_t row) override { shown_rows.push_back(row); }
};

// Copies the set into a vector so that it compares with a literal list. The expected lists are
// ascending, so these tests also rely on selection() iterating in ascending order.
std::vector<int32_t> rows_of(MultiSelection& model)
{
    return std::vector<int32_t>(model.selection().begin(), model.selection().end());
}

} // namespace

TEST(SingleSelection, RowsRemovedAndInsertedAroundTheCurrentRow)
{
    // Every case starts at row 5; expected is the row that is current afterwards, -1 for none.
    // Removing 2 rows at 3 takes rows 3 and 4, so 5 becomes 3. Removing 3 rows at 4 takes the
    // current row itself. Inserting 2 rows at 5 pushes it to 7, while inserting at 6 leaves it
    // alone.
    struct Case {
        bool insert;
        int32_t index, count, expected;
    } cases[] = {
        { false, 3, 2, 3 },
        { false, 4, 3, -1 },
        { false, 6, 2, 5 },
        { false, 5, 1, -1 },
        { true, 5, 2, 7 },
        { true, 6, 2, 5 },
        { true, 0, 1, 6 },
    };
    for (const Case& c : cases) {
        List<SingleSelection> list;
        list.set_current(5);
        if (c.insert)
            list.on_items_inserted(c.index, c.count);
        else
            list.on_items_removed(c.index, c.count);
        EXPECT_EQ(list.current().second, c.expected) << c.insert << " " << c.index << " " << c.count;
    }
}

TEST(SingleSelection, PenSelectsOnlyRowsInRange)
{
    List<SingleSelection> list;
    list.select(0, 3);
    // current() pairs the column with the row. This model reports -1 for the column although
    // column 0 was passed in.
    EXPECT_EQ(list.current(), std::make_pair(-1, 3));
    EXPECT_EQ(list.changes, 1);
    EXPECT_EQ(list.shown_rows, std::vector<int32_t>({ 3 }));
    list.select_range(0, 10); // the row count itself is out of range
    list.select_held(0, -1);
    EXPECT_EQ(list.current().second, 3);
    list.select_held(0, 4);
    EXPECT_TRUE(list.is_selected(4));
    // The two changes are the moves to rows 3 and 4; the two refused calls in between raise no
    // notification.
    EXPECT_EQ(list.changes, 2);
}

TEST(SingleSelection, KeysMoveByOneRowAndClearTheHighlight)
{
    // used is the value on_key returns. Up at row 0 and down at row 9 cannot move, so they are not
    // used, but with no current row either key goes to row 0. The page keys step like the arrows:
    // from 4 to 3 or to 5.
    struct Case {
        int32_t start;
        int32_t key;
        bool used;
        int32_t expected;
    } cases[] = {
        { 0, KEY_UP, false, 0 },
        { -1, KEY_UP, true, 0 },
        { 4, KEY_PAGE_UP, true, 3 },
        { -1, KEY_DOWN, true, 0 },
        { 9, KEY_DOWN, false, 9 },
        { 4, KEY_PAGE_DOWN, true, 5 },
        { 4, KEY_HOME, true, 0 },
        { 4, KEY_END, true, 9 },
        { 4, KEY_LEFT, false, 4 },
    };
    for (const Case& c : cases) {
        List<SingleSelection> list;
        list.set_current(c.start);
        // The highlight is set first so that the -1 tested below shows that the key cleared it.
        list.set_highlight(0, 2);
        EXPECT_EQ(list.on_key(c.key), c.used) << c.start << " " << c.key;
        EXPECT_EQ(list.current().second, c.expected) << c.start << " " << c.key;
        // A key that is not used may leave shown_rows empty, and back() on an empty vector is
        // undefined.
        if (c.used) {
            EXPECT_EQ(list.highlight_row(), -1);
            EXPECT_EQ(list.shown_rows.back(), c.expected);
        }
    }
}

TEST(SelectionModels, AnyKeyOnAnEmptyListIsNotUsed)
{
    List<SingleSelection> single;
    List<MultiSelection> multi;
    List<HorizontalSelection> horizontal;
    // Each model gets zero in the direction its keys move: rows for the first two, columns for the
    // horizontal one, whose rows stay at 10.
    single.rows = multi.rows = 0;
    horizontal.columns = 0;
    for (int32_t key : { KEY_UP, KEY_DOWN, KEY_HOME, KEY_END, KEY_LEFT, KEY_RIGHT }) {
        EXPECT_FALSE(single.on_key(key));
        EXPECT_FALSE(multi.on_key(key));
        EXPECT_FALSE(horizontal.on_key(key));
    }
}

TEST(MultiSelection, RemovalAndInsertionMoveTheSelectedRows)
{
    List<MultiSelection> list;
    for (int32_t row : { 2, 5, 8 })
        list.select(row, true);
    // Drops the notifications of the set-up, so that the count below covers the removal alone.
    list.changes = 0;
    // Rows 4 and 5 go: 5 leaves the selection, 8 moves down by two to 6, and 2 lies before the gap
    // and stays. Losing one row and moving another still gives a single notification.
    list.on_items_removed(4, 2);
    EXPECT_EQ(rows_of(list), std::vector<int32_t>({ 2, 6 }));
    EXPECT_EQ(list.changes, 1);

    List<MultiSelection> other;
    for (int32_t row : { 2, 5, 8 })
        other.select(row, true);
    other.changes = 0;
    // A selected row at the insertion index moves too: 5 becomes 6 and 8 becomes 9.
    other.on_items_inserted(5, 1);
    EXPECT_EQ(rows_of(other), std::vector<int32_t>({ 2, 6, 9 }));
    other.on_items_inserted(20, 1); // no selected row moves: no notification
    other.on_items_removed(0, 0);
    EXPECT_EQ(other.changes, 1);
}

TEST(MultiSelection, DragFromTheAnchorSelectsTheRange)
{
    List<MultiSelection> list;
    list.select(0, 7);
    // The anchor is row 7 from the select above, so this drag runs upwards and must still give the
    // whole range from 3 to 7.
    list.select_range(0, 3);
    EXPECT_EQ(rows_of(list), std::vector<int32_t>({ 3, 4, 5, 6, 7 }));
    // Each drag position replaces the previous range: rows 3 and 4 drop out again, because the
    // range is measured anew from the unmoved anchor.
    list.select_range(0, 5);
    EXPECT_EQ(rows_of(list), std::vector<int32_t>({ 5, 6, 7 }));
    EXPECT_EQ(list.anchor(), 7);
}

TEST(MultiSelection, RangeWithoutAnAnchorSelectsTheRowAndSetsIt)
{
    List<MultiSelection> list;
    EXPECT_EQ(list.anchor(), -1);
    list.select_range(0, 4);
    EXPECT_EQ(rows_of(list), std::vector<int32_t>({ 4 }));
    EXPECT_EQ(list.anchor(), 4);
    // The range now has a start, the row 4 that the previous call stored as anchor.
    list.select_range(0, 6);
    EXPECT_EQ(rows_of(list), std::vector<int32_t>({ 4, 5, 6 }));
}

TEST(MultiSelection, HoldKeepsASelectedRowsSelection)
{
    List<MultiSelection> list;
    list.select(0, 2);
    list.select_range(0, 4);
    // Row 3 is already in the selection 2 to 4, so all three rows stay; a plain selection of row 3
    // would have lost the other two.
    list.select_held(0, 3);
    EXPECT_EQ(rows_of(list), std::vector<int32_t>({ 2, 3, 4 }));
    // Row 6 is outside the selection and replaces it, yet the anchor remains at row 2.
    list.select_held(0, 6);
    EXPECT_EQ(rows_of(list), std::vector<int32_t>({ 6 }));
    EXPECT_EQ(list.anchor(), 2);
}

TEST(MultiSelection, KeysLeaveExactlyOneRow)
{
    // From rows 3 and 4, up gives 2 and page down gives 5, one step beyond the block. With nothing
    // selected, up gives the first row but down gives the last, unlike the single selection, where
    // both give row 0.
    struct Case {
        std::vector<int32_t> start;
        int32_t key;
        std::vector<int32_t> expected;
    } cases[] = {
        { { 0 }, KEY_UP, { 0 } },
        { { 3, 4 }, KEY_UP, { 2 } },
        { {}, KEY_UP, { 0 } },
        { {}, KEY_DOWN, { 9 } },
        { { 3, 4 }, KEY_PAGE_DOWN, { 5 } },
        { { 8 }, KEY_DOWN, { 9 } },
        { { 9 }, KEY_DOWN, { 9 } },
    };
    for (const Case& c : cases) {
        List<MultiSelection> list;
        for (int32_t row : c.start)
            list.select(row, true);
        // The key counts as used even at the edges, such as up at row 0, where the selection stays
        // the same.
        EXPECT_TRUE(list.on_key(c.key));
        EXPECT_EQ(rows_of(list), c.expected);
        EXPECT_EQ(list.shown_rows.back(), c.expected.front());
    }
    // This list has ten rows, so the refusals come from the keys themselves and not from an empty
    // list.
    List<MultiSelection> list;
    EXPECT_FALSE(list.on_key(KEY_HOME));
    EXPECT_FALSE(list.on_key(KEY_END));
}

TEST(MultiSelection, SelectSingleAndClearNotifyOnlyOnChange)
{
    List<MultiSelection> list;
    list.select_single(3);
    list.select_single(3);
    EXPECT_EQ(list.changes, 1);
    list.select_single(20); // out of range: the set empties
    EXPECT_TRUE(list.selection().empty());
    EXPECT_EQ(list.changes, 2);
    list.clear();
    // The set was already empty, so clear() changes nothing and does not notify.
    EXPECT_EQ(list.changes, 2);
    EXPECT_EQ(list.current(), std::make_pair(-1, -1));
}

TEST(HorizontalSelection, KeysStayInRange)
{
    // The list below has 4 columns, so the valid ones are 0 to 3.
    struct Case {
        int32_t start, key, expected;
    } cases[] = {
        { -1, KEY_LEFT, 0 },
        { -1, KEY_RIGHT, 0 },
        { 0, KEY_LEFT, 0 },
        { 3, KEY_RIGHT, 3 },
        { 1, KEY_RIGHT, 2 },
        { 2, KEY_HOME, 0 },
        { 0, KEY_END, 3 },
    };
    for (const Case& c : cases) {
        List<HorizontalSelection> list;
        list.columns = 4;
        list.set(c.start);
        // Setting the start column may notify as well; the reset leaves only what the key causes.
        list.changes = 0;
        EXPECT_TRUE(list.on_key(c.key));
        EXPECT_EQ(list.current(), std::make_pair(c.expected, -1));
        // A key at the edge is used and still asks for its column to be shown, but it notifies
        // only if the column moved: right at column 3 gives no change.
        EXPECT_EQ(list.changes, c.start == c.expected ? 0 : 1);
        EXPECT_EQ(list.shown_columns.back(), c.expected);
    }
    List<HorizontalSelection> list;
    list.columns = 4;
    // select() does test the range: column 7 of 4 is refused and the current column stays -1.
    list.select(7, 0);
    EXPECT_EQ(list.current().first, -1);
    list.set(7); // stored without a range test
    EXPECT_TRUE(list.is_selected(7));
}
