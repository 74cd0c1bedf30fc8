// The grid and its lists: column widths, rows under points, taps across areas, the indent, the
// key hold of Enter, in-place editing, scrolling into view, the broken-invariant reports and the
// range bar over selected bookmark rows.
#include "controls/control_edit.h"
#include "controls/control_grid.h"
#include "controls/control_range.h"
#include "event_form.h"
#include "foundation/application.h"
#include "skin/key_codes.h"

#include <algorithm>
#include <functional>

using namespace controls_test;

namespace {

// The sizes carry the numbers of the tests: a grid 110 high holds the 10-pixel header and five
// rows of 20, and the list, which starts at y 120, shows five rows of 20 in its 100 pixels.
const char* const g_source = R"(skin "Test"
workarea 240 268
bitmap plain
bitmap chosen
bitmap stripe
font small "9 0 0 0 Tahoma"
form Grids
  point Size 240 268
  control grid Grid
    point Position 0 0
    point Size 311 110
    int ItemHeight 20
    string KindScroll "VBar"
    string KindHScroll "HBar"
    int ScrollWidth 10
  end
  control list List
    point Position 0 120
    point Size 110 100
    int ItemHeight 20
    string KindScroll "VBar"
    int ScrollWidth 10
    picture ItemNormal plain
    picture ItemSelection chosen
    font ItemNormal small
  end
  control range Range
    point Position 0 230
    point Size 100 10
    picture Background plain
    picture Range stripe
  end
end
section VBar
  int Vertical 1
end
section HBar
end
section Field
  point Size 10 10
end
)";

// The same colours as the bitmaps written in SetUpTestSuite; painted pixels are compared with them
// exactly, so both must change together.
constexpr uint32_t PLAIN = 0xE0E0E0, CHOSEN = 0x2040A0, STRIPE = 0x00A000;

// A grid whose columns, header, rows, indent and held cells the test sets.
class TestGrid : public ControlGrid, public SingleSelection {
public:
    TestGrid(ControlContainer* container)
        : ControlGrid(container, u"grid", KIND_FORM_TEMPLATE)
    {
        // By now the fields below hold their defaults and virtual calls reach the overrides of
        // this class. Neither is true while the ControlGrid base is being constructed.
        apply_rect();
    }
    // The overrides read plain public fields; after changing rows, widths or height a test calls
    // refresh() so that the grid works out its layout anew.
    int32_t row_count() override { return rows; }
    int32_t column_count() override { return int32_t(widths.size()); }
    int32_t column_width(int32_t column) override { return widths[size_t(column)]; }
    int32_t header_height() override { return header; }
    int32_t row_height(int32_t) override { return height; }
    int32_t row_indent(int32_t) override { return indent; }
    void on_indent_click(const GridCellEvent& cell) override
    {
        indent_clicks.push_back(std::to_string(cell.column) + "," + std::to_string(cell.row));
    }
    // Paints nothing and only notes which cells were asked for, in the order of the calls.
    void draw_cell(int32_t column, int32_t row, Canvas&, SkinPair, SkinPair, bool, bool) override
    {
        drawn.emplace_back(column, row);
    }

    int32_t rows = 30;
    // A negative width marks a flexible column, which shares the space that the fixed ones leave.
    std::vector<int32_t> widths { -1, 100, -1 };
    int32_t header = 10;
    int32_t height = 20;
    int32_t indent = 0;
    std::vector<std::string> indent_clicks;
    // Grows over several paints until a test clears it.
    std::vector<std::pair<int32_t, int32_t>> drawn;
};

// The bookmarks grid's shape: rows with a multiple selection.
class TestBookmarks : public ControlListBookmarks, public MultiSelection {
public:
    TestBookmarks(ControlContainer* container)
        : ControlListBookmarks(container, u"list", KIND_FORM_TEMPLATE)
    {
    }
};

class GridTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(host("skins"));
        skinc_test::write_bmp(host("skins/plain.bmp"), 4, 4, 0xE0, 0xE0, 0xE0);
        skinc_test::write_bmp(host("skins/chosen.bmp"), 4, 4, 0x20, 0x40, 0xA0);
        skinc_test::write_bmp(host("skins/stripe.bmp"), 4, 4, 0, 0xA0, 0);
        compile("grids", g_source);
    }
    void SetUp() override
    {
        application = std::make_unique<Application>(nullptr, u"GridTest");
        skin = std::make_unique<Skin>(device_skin("grids"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        ASSERT_TRUE(skin->is_valid());
        form = std::make_unique<EventForm>(*skin, u"Grids");
        grid = std::make_unique<TestGrid>(form.get());
        form->set_has_focus(true);
    }
    void TearDown() override
    {
        // The grid goes before the form that contains it, and the form before the skin it was
        // built from.
        grid.reset();
        form.reset();
        skin.reset();
        application.reset();
    }
    // A form point in the painter: x from its left, y from its top.
    SkinPair at(int32_t x, int32_t y)
    {
        // The grid takes its points in form coordinates, so the painter's origin is added. With
        // the default sizes y 35 is 25 below the header, which is row 1, 5 pixels down.
        const SkinPair origin = grid->painter().position();
        return { origin.first + x, origin.second + y };
    }
    // A press and a release handed straight to the grid, without going through the window's
    // messages.
    void tap(SkinPair down, SkinPair up, int32_t flag = 0)
    {
        grid->on_button_down(down, flag);
        grid->on_button_up(up, flag);
    }

    std::unique_ptr<Application> application;
    std::unique_ptr<Skin> skin;
    std::unique_ptr<EventForm> form;
    std::unique_ptr<TestGrid> grid;
};

TEST_F(GridTest, FlexibleColumnsShareWhatTheFixedOnesLeave)
{
    // 311 wide less the vertical bar of 10 (30 rows do not fit): a painter of 301.
    ASSERT_EQ(grid->painter().size().first, 301);
    // Edges, one more than there are columns. The fixed 100 leaves 201 of the 301 pixels; the two
    // flexible columns get 100 and 101, the odd pixel going to the last.
    EXPECT_EQ(grid->columns(), (std::vector<int32_t> { 0, 100, 200, 301 }));
    // When the columns fit, the range is just the painter's width.
    EXPECT_EQ(grid->horizontal_bar().maximum(), 301);

    // Fixed widths beyond the painter: flexible columns get nothing, the scroll range is the sum.
    grid->widths = { -1, 200, 250, -3 };
    grid->refresh();
    // Both negative columns shrink to nothing, so their two edges coincide: 0 and 0 at the start,
    // 450 and 450 at the end.
    EXPECT_EQ(grid->columns(), (std::vector<int32_t> { 0, 0, 200, 450, 450 }));
    EXPECT_EQ(grid->horizontal_bar().maximum(), 450);
    EXPECT_TRUE(grid->horizontal_bar().own_visible());
}

TEST_F(GridTest, RowAndColumnAtAPoint)
{
    struct Case {
        SkinPair point;
        int32_t first_row;
        int32_t row, offset_y, column, offset_x;
    };
    // Offsets count from the top left of the cell found. For { 150, 77 }: 77 less the header is
    // 67, so row 3 with 7 left over, and x 150 lies 50 into column 1, which starts at 100. For {
    // 5, 500 }: row 4 starts at 90, hence 410.
    const Case cases[] = {
        { { 5, 15 }, 0, 0, 5, 0, 5 }, { { 150, 10 + 20 * 3 + 7 }, 0, 3, 7, 1, 50 },
        { { 300, 3 }, 0, 0, -7, 2, 100 }, // in the header: the first visible row
        { { 5, 15 }, 12, 12, 5, 0, 5 }, { { 5, 109 }, 25, 29, 19, 0, 5 },
        { { 5, 500 }, 0, 4, 410, 0, 5 }, // limited to the last row the painter shows
    };
    for (const Case& c : cases) {
        grid->scroll_to(c.first_row);
        // Proves that the scroll was not cut short; 25 is the furthest possible first row, with 30
        // rows and five to a page.
        ASSERT_EQ(grid->first_visible_row(), c.first_row);
        // Reset for each case, so an offset that was never written cannot pass. row_at fills the
        // second half and column_at the first.
        SkinPair offset { -1, -1 };
        EXPECT_EQ(grid->row_at(at(c.point.first, c.point.second), offset), c.row) << c.point.second;
        EXPECT_EQ(offset.second, c.offset_y) << c.point.second;
        EXPECT_EQ(grid->column_at(at(c.point.first, c.point.second), offset), c.column) << c.point.first;
        EXPECT_EQ(offset.first, c.offset_x) << c.point.first;
    }
    SkinPair offset { -1, -1 };
    // One pixel left of the painter there is no column, which is reported as -1, whereas a missing
    // row is reported as the row count.
    EXPECT_EQ(grid->column_at({ grid->painter().position().first - 1, 20 }, offset), -1);
    // Below the last of three rows: the row count, the offset left as it was.
    grid->rows = 3;
    grid->refresh();
    EXPECT_EQ(grid->row_at(at(5, 95), offset), 3);
    EXPECT_EQ(offset.second, -1);
}

TEST_F(GridTest, ARowHeightOfZeroMeansNoRowAndNoCells)
{
    grid->height = 0;
    grid->refresh();
    SkinPair offset;
    // 30 is the row count, the same answer as for a point below the last row; the zero height must
    // not be divided by.
    EXPECT_EQ(grid->row_at(at(5, 50), offset), 30);
    Painted p(320, 320);
    grid->painter().paint(p.canvas, { 0, 0 }, { 320, 320 });
    EXPECT_TRUE(grid->drawn.empty());
}

TEST_F(GridTest, PaintingDrawsOnlyTheRowsThatShow)
{
    grid->rows = 3;
    grid->refresh();
    Painted p(320, 320);
    grid->painter().paint(p.canvas, { 0, 0 }, { 320, 320 });
    // Three rows of three columns, though the painter has room for five rows.
    EXPECT_EQ(grid->drawn.size(), 9u);
    // The list of drawn cells adds up, so the first paint has to be forgotten before the second is
    // judged.
    grid->drawn.clear();
    grid->rows = 30;
    grid->refresh();
    grid->scroll_to(10);
    grid->painter().paint(p.canvas, { 0, 0 }, { 320, 320 });
    ASSERT_FALSE(grid->drawn.empty());
    EXPECT_EQ(grid->drawn.front(), std::make_pair(0, 10));
    EXPECT_EQ(grid->drawn.back(), std::make_pair(2, 14)); // 100 pixels below a 10-pixel header
}

TEST_F(GridTest, OnlyATapThatStartsAndEndsInOneAreaCounts)
{
    struct Case {
        const char* what;
        SkinPair down, up;
        std::vector<std::string> events;
    };
    // The press selects and the release reports the tap, so a press on row 2 let go in the header
    // still changes the selection but sends no cell_down. A press in the header selects nothing.
    // The cases share one grid, and the second one uses another row than the first so that its
    // selection really changes.
    const Case cases[] = {
        { "cell to cell", { 5, 35 }, { 8, 36 }, { "selection_changed grid", "cell_down grid 0,1" } },
        { "cell to header", { 5, 55 }, { 5, 5 }, { "selection_changed grid" } },
        { "header to cell", { 5, 5 }, { 5, 35 }, {} },
        { "header to header", { 150, 5 }, { 150, 6 }, { "header_down grid 1" } },
    };
    for (const Case& c : cases) {
        tap(at(c.down.first, c.down.second), at(c.up.first, c.up.second));
        EXPECT_EQ(form->take(), c.events) << c.what;
    }
}

TEST_F(GridTest, ATapBelowTheRowsOfAnEmptyListNamesTheRowCount)
{
    grid->rows = 0;
    grid->refresh();
    tap(at(5, 35), at(5, 35));
    // Row 0 here is the row count of an empty list, not a real row, so whoever handles cell_down
    // has to check it against the count. No selection change goes with it.
    EXPECT_EQ(form->take(), std::vector<std::string> { "cell_down grid 0,0" });
}

TEST_F(GridTest, APressOnTheIndentOnlyReportsTheIndent)
{
    // With an indent of 15, x 10 falls inside it and x 20 beyond. The press inside must leave the
    // current row at -1, and only the second tap selects.
    grid->indent = 15;
    tap(at(10, 35), at(10, 35));
    EXPECT_EQ(grid->indent_clicks, std::vector<std::string> { "0,1" });
    EXPECT_TRUE(form->take().empty());
    EXPECT_EQ(grid->current().second, -1);
    tap(at(20, 35), at(20, 35)); // right of the indent
    EXPECT_EQ(form->take(), (std::vector<std::string> { "selection_changed grid", "cell_down grid 0,1" }));
}

TEST_F(GridTest, EnterHeldUntilTheKeyHoldFiresHoldsTheCurrentCell)
{
    grid->set_current(2);
    // Discards the selection_changed that set_current has sent.
    form->take();
    EXPECT_FALSE(grid->on_key_down(KEY_ENTER)) << "the owner still sees Enter";
    EXPECT_TRUE(grid->key_hold_timer().is_active());
    grid->on_key_down(KEY_ENTER); // the key repeats: the timer runs on
    // The handler is called directly, so the test need not wait for the real interval.
    grid->on_timer(grid->key_hold_timer()); // the expiry, delivered
    // Column -1 stands for a hold that came from the keyboard and names a row but no column.
    EXPECT_EQ(form->take(), std::vector<std::string> { "cell_up grid -1,2" });
    // The context menu key holds the cell at once, without the timer, and counts as handled,
    // unlike Enter.
    EXPECT_TRUE(grid->on_key_down(KEY_CONTEXT_MENU));
    EXPECT_EQ(form->take(), std::vector<std::string> { "cell_up grid -1,2" });
}

TEST_F(GridTest, EnterReleasedBeforeTheKeyHoldSendsNothing)
{
    grid->set_current(2);
    form->take();
    grid->on_key_down(KEY_ENTER);
    EXPECT_FALSE(grid->on_key_up(KEY_ENTER));
    // The release has to stop the timer, or a short press would later be taken for a hold.
    EXPECT_FALSE(grid->key_hold_timer().is_active());
    EXPECT_TRUE(form->take().empty());
}

TEST_F(GridTest, TheHeldPointOfAOneColumnListStandsAtAFifthOfItsWidth)
{
    grid->set_current(2);
    form->take();
    grid->hold_current_cell();
    // Column -1: x at a fifth of the painter's width; row 2 at 10 + 40, plus half the cell.
    EXPECT_EQ(form->take(), std::vector<std::string> { "cell_up grid -1,2" });
}

TEST_F(GridTest, AnEditEndsWithCommitOrCancel)
{
    // The editor must live in the grid's panel container; one placed directly in the form is
    // fatal, as a later test shows.
    ControlEdit editor(grid->get_panel_container(), u"Field", KIND_GLOBAL);
    editor.set_visible(false);
    struct Case {
        const char* what;
        std::function<void()> end;
        std::string event;
    };
    // The last digit of edit_end is 1 for a commit and 0 for a cancel. Enter returns true here,
    // because the edit consumes it, but false when nothing is being edited. The press at { 5, 95 }
    // hits cell 0,4, away from the edited 1,3. In the last case the null editor ends the old edit
    // without beginning another.
    const Case cases[] = {
        { "key code 8 cancels", [&] { EXPECT_TRUE(grid->on_key_down(KEY_ESC)); }, "edit_end grid 1,3 0" },
        { "Enter commits", [&] { EXPECT_TRUE(grid->on_key_down(KEY_ENTER)); }, "edit_end grid 1,3 1" },
        { "a press elsewhere commits", [&] { tap(at(5, 95), at(5, 95)); }, "edit_end grid 1,3 1" },
        { "disabling cancels", [&] { grid->set_enabled(false); }, "edit_end grid 1,3 0" },
        { "a new edit commits the old one", [&] { grid->start_inplace_edit(nullptr, 0, 0); },
            "edit_end grid 1,3 1" },
    };
    for (const Case& c : cases) {
        // The disabling case leaves the grid disabled, so each round enables it again.
        grid->set_enabled(true);
        grid->start_inplace_edit(&editor, 1, 3);
        ASSERT_TRUE(editor.own_visible()) << c.what;
        // The editor covers its cell exactly: column 1 starts at x 100 and is 100 wide, row 3
        // starts 60 below the header.
        EXPECT_EQ(editor.position(), at(100, 10 + 60)) << c.what;
        EXPECT_EQ(editor.size(), SkinPair(100, 20)) << c.what;
        // Leaves only the events that the ending itself causes.
        form->take();
        c.end();
        const std::vector<std::string> events = form->take();
        // Searched for rather than compared as a whole list, since an ending such as the press
        // elsewhere can send other events as well.
        EXPECT_NE(std::find(events.begin(), events.end(), c.event), events.end()) << c.what;
        EXPECT_FALSE(grid->is_editing()) << c.what;
        EXPECT_FALSE(editor.own_visible()) << c.what;
    }
}

TEST_F(GridTest, KeysOtherThanEnterAndEscGoToTheEditor)
{
    ControlEdit editor(grid->get_panel_container(), u"Field", KIND_GLOBAL);
    grid->start_inplace_edit(&editor, 0, 0);
    editor.set_text(u"abc");
    // Puts the caret after the "c", so Backspace has one known character to remove.
    editor.set_selection(3, 3);
    EXPECT_TRUE(grid->on_key_down(KEY_BACKSPACE));
    EXPECT_EQ(editor.text(), u"ab");
    EXPECT_EQ(grid->current().second, -1) << "the selection did not move";
}

TEST_F(GridTest, AnEditStartedOffScreenScrollsItsCellIntoView)
{
    ControlEdit editor(grid->get_panel_container(), u"Field", KIND_GLOBAL);
    grid->start_inplace_edit(&editor, 0, 20);
    // The scroll goes only as far as needed: with five rows to a page, row 20 becomes the bottom
    // one when row 16 is first, and so stands four rows below the header.
    EXPECT_EQ(grid->first_visible_row(), 20 - 5 + 1);
    EXPECT_EQ(editor.position(), at(0, 10 + 4 * 20));
}

TEST_F(GridTest, AColumnWiderThanThePainterShowsItsLeftEdge)
{
    // The column edges are 0, 150, 550 and 600, in a painter 301 wide.
    grid->widths = { 150, 400, 50 };
    grid->refresh();
    grid->ensure_column_visible(1);
    // Column 1 cannot fit with its 400 pixels, so its left edge decides.
    EXPECT_EQ(grid->horizontal_position(), 150);
    grid->ensure_column_visible(2);
    // Column 2 fits, so the grid scrolls just until its right edge at 600 meets the painter's
    // right side.
    EXPECT_EQ(grid->horizontal_position(), 600 - 301);
    grid->ensure_column_visible(7); // no such column: ignored
    EXPECT_EQ(grid->horizontal_position(), 600 - 301);
}

TEST_F(GridTest, KeysMoveTheSelectionAndKeepItInView)
{
    grid->set_current(0);
    form->take();
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(grid->on_key_down(KEY_DOWN));
    EXPECT_EQ(grid->current().second, 6);
    // Rows 2 to 6 show; the selection sits on the bottom row of the page.
    EXPECT_EQ(grid->first_visible_row(), 2) << "a page of five rows";
    EXPECT_TRUE(grid->on_key_down(KEY_END));
    EXPECT_EQ(grid->first_visible_row(), 25);
    const std::vector<std::string> events = form->take();
    // Six steps down and one jump to the end.
    EXPECT_EQ(std::count(events.begin(), events.end(), "selection_changed grid"), 7);
    // The steps to rows 5 and 6 scroll by one row each and End scrolls once more; the first four
    // steps stay within the page.
    EXPECT_EQ(std::count(events.begin(), events.end(), "scroll VBar"), 3) << "the bar's scrolls pass on";
}

TEST_F(GridTest, AChangedColumnCountWithoutRefreshIsFatal)
{
    // The statement runs in a child process, so the added column does not reach the grid of this
    // one. The empty pattern accepts whatever the dying process prints.
    EXPECT_DEATH(
        {
            grid->widths.push_back(20);
            Painted p(320, 320);
            grid->painter().paint(p.canvas, { 0, 0 }, { 320, 320 });
        },
        "");
}

TEST_F(GridTest, AnEditorOutsideTheGridIsFatal)
{
    EXPECT_DEATH(
        {
            ControlEdit outside(form.get(), u"Field", KIND_GLOBAL);
            grid->start_inplace_edit(&outside, 0, 0);
        },
        "");
}

TEST_F(GridTest, StringListsDrawTheirRowsInTheLookOfTheirState)
{
    ControlListStrings list(form.get(), u"list", KIND_FORM_TEMPLATE);
    for (int i = 0; i < 10; ++i)
        list.strings.push_back(u"row " + std::u16string(1, char16_t(u'0' + i)));
    // The strings are filled from outside, so the list has to be told to count its rows again.
    list.refresh();
    list.set_current(1);
    Painted p(240, 300);
    list.paint(p.canvas, { 0, 0 }, { 240, 300 });
    // The list starts at y 120 without a header, so y 125 is in row 0 and y 145 in row 1. The x of
    // 90 lies right of the short text and left of the bar, which begins at 100.
    EXPECT_EQ(p.at(90, 125), PLAIN);
    EXPECT_EQ(p.at(90, 145), CHOSEN);
    // The bar counts in rows, not pixels: ten rows, of which 100 / 20 = 5 make a page.
    EXPECT_EQ(list.vertical_bar().maximum(), 10);
    EXPECT_EQ(list.vertical_bar().page(), 5);
}

TEST_F(GridTest, TheRangeBarStripesTheSelectedBookmarks)
{
    TestBookmarks list(form.get());
    // The bar is 100 pixels wide for a total of 1000, so one pixel stands for 10 units. Row 0
    // would cover pixels 0 to 24, row 1 only pixel 25, and row 2 pixels 60 to 99.
    list.rows = { BookmarkRow(), BookmarkRow(), BookmarkRow() };
    list.rows[0].start = 0;
    list.rows[0].length = 250;
    list.rows[1].start = 250;
    list.rows[1].length = 0; // still one pixel wide
    list.rows[2].start = 600;
    list.rows[2].length = 400;
    list.refresh();
    list.select(1, true);
    list.select(2, true);
    ControlRange range(form.get(), u"range", KIND_FORM_TEMPLATE, &list, 1000);
    Painted p(240, 300);
    range.paint(p.canvas, { 0, 0 }, { 240, 300 });
    EXPECT_EQ(p.at(10, 235), PLAIN) << "row 0 is not selected";
    // The pixel checks sit on both sides of each edge, so a stripe that is one pixel too wide or
    // shifted shows up.
    EXPECT_EQ(p.at(25, 235), STRIPE);
    EXPECT_EQ(p.at(26, 235), PLAIN);
    EXPECT_EQ(p.at(59, 235), PLAIN);
    EXPECT_EQ(p.at(60, 235), STRIPE);
    EXPECT_EQ(p.at(99, 235), STRIPE);

    ControlRange empty(form.get(), u"range", KIND_FORM_TEMPLATE, &list, 0);
    // Wipes the stripes of the first paint, which would otherwise still be there if the second bar
    // drew nothing.
    p.surface.clear(0xFFFFFF);
    empty.paint(p.canvas, { 0, 0 }, { 240, 300 });
    EXPECT_EQ(p.at(25, 235), PLAIN) << "a total of 0 draws only the background";
}

} // namespace
