// Tab controls: the strip and its scroll buttons, showing one page at a time by tap, keys and
// named commands, the strip along the bottom, and pages that go away.
#include "controls/control_edit.h"
#include "controls/control_tab.h"
#include "event_form.h"
#include "foundation/application.h"
#include "skin/key_codes.h"

#include <algorithm>

using namespace controls_test;

namespace {

// Three Tabs entries share the template TabPages, so they differ only in their own settings. Only
// "tabs" names scroll buttons through KindMin and KindMax, and "below" and "lower" differ in the
// spelling of Orientation alone. The selected font is larger and heavier than the normal one, so a
// tab measured with the wrong font gets a different width.
const char* const g_source = R"(skin "Test"
workarea 240 268
font small "9 0 0 0 Tahoma"
font big "14 1 0 0 Tahoma"
form Tabs
  point Size 240 268
  control tabs Tabs
    point Position 0 0
    point Size 240 200
    string KindGrid "Strip"
    string FormTemplate "TabPages"
    string KindMin "TabLeft"
    string KindMax "TabRight"
    int HeaderHeight 20
    int ButtonWidth 16
    int TextBorder 4
  end
  control below Tabs
    point Position 0 0
    point Size 240 200
    string KindGrid "Strip"
    string FormTemplate "TabPages"
    int HeaderHeight 20
    string Orientation "BOTTOM"
  end
  control lower Tabs
    point Position 0 0
    point Size 240 200
    string KindGrid "Strip"
    string FormTemplate "TabPages"
    int HeaderHeight 20
    string Orientation "Bottom"
  end
end
form TabPages
  point Size 240 200
  control first Page
    string Text "First"
  end
  control second Page
    string Text "Second"
  end
  control third Page
    string Text "Third"
  end
end
section Strip
  font ItemNormal small
  font ItemSelection big
end
section TabLeft
  string Action "NOTHING"
end
section TabRight
  string Action "NOTHING"
end
section Field
  point Size 50 20
end
)";

// Each test gets a new form with one tab control and three pages on it, the first page shown and
// the strip along the top.
class TabTest : public ::testing::Test {
protected:
    // The skin is compiled once for the suite; SetUp only loads the result. It uses fonts and no
    // bitmaps, so no picture files have to be written first.
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(host("skins"));
        compile("tabs", g_source);
    }
    void SetUp() override
    {
        application = std::make_unique<Application>(nullptr, u"TabTest");
        skin = std::make_unique<Skin>(device_skin("tabs"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        ASSERT_TRUE(skin->is_valid());
        form = std::make_unique<EventForm>(*skin, u"Tabs");
        form->set_has_focus(true);
        tabs = std::make_unique<ControlTab>(form.get(), u"tabs", KIND_FORM_TEMPLATE);
        // The order of construction sets the page indexes: first is 0, second 1, third 2. The
        // tests rely on pages[i] matching tab i of the strip.
        for (const char16_t* name : { u"first", u"second", u"third" })
            pages.push_back(std::make_unique<ControlTabPage>(*tabs, name, KIND_FORM_TEMPLATE, nullptr));
        // Building the controls may already have left events in the form's journal. Taking them
        // here lets a test compare the whole list with what it caused itself.
        form->take();
    }
    void TearDown() override
    {
        // Everything goes in the reverse order of SetUp: pages were built on the tab control, the
        // tab control on the form, and the form on the skin.
        pages.clear();
        tabs.reset();
        form.reset();
        skin.reset();
        application.reset();
    }
    // One flag for each page, in index order. Every pointer is dereferenced, so a test that has
    // reset a page must ask the remaining pages directly instead.
    std::vector<bool> shown()
    {
        std::vector<bool> out;
        for (auto& page : pages)
            out.push_back(page->own_visible());
        return out;
    }
    // The expected width of a tab: the wider of the two looks' texts plus 8, which is the skin's
    // TextBorder of 4 on both sides. Taking the maximum keeps a tab's width the same whether or
    // not it is selected.
    int32_t tab_width(const std::u16string& caption)
    {
        const Font big = tabs->header().font_property(u"ItemSelection", Font());
        const Font small = tabs->header().font_property(u"ItemNormal", Font());
        return std::max(big.text_size(caption).first, small.text_size(caption).first) + 8;
    }

    // The declaration order matters too: members are destroyed from the last to the first, so
    // pages would still go before the tab control and the form before the skin.
    std::unique_ptr<Application> application;
    std::unique_ptr<Skin> skin;
    std::unique_ptr<EventForm> form;
    std::unique_ptr<ControlTab> tabs;
    std::vector<std::unique_ptr<ControlTabPage>> pages;
};

TEST_F(TabTest, TheFirstPageShowsAndTheStripSpansTheWidthWhenTheTabsFit)
{
    EXPECT_EQ(shown(), (std::vector<bool> { true, false, false }));
    EXPECT_EQ(tabs->header().current().first, 0);
    EXPECT_EQ(tabs->header().size(), SkinPair(240, 20));
    // A button of zero width takes no room, which is why the strip can have the full 240 pixels.
    EXPECT_EQ(tabs->min_button().size().first, 0);
    EXPECT_EQ(tabs->max_button().size().first, 0);
    // The page gets what the strip leaves: it starts at y 20 and is 200 - 20 = 180 high.
    EXPECT_EQ(pages[1]->position(), SkinPair(0, 20));
    EXPECT_EQ(pages[1]->size(), SkinPair(240, 180));
    // A caption wider in the selected look's font gets a tab wide enough for it.
    EXPECT_EQ(tabs->header().tab_widths(),
        (std::vector<int32_t> { tab_width(u"First"), tab_width(u"Second"), tab_width(u"Third") }));
    // Guards the check above: if both fonts gave the same width, the maximum in tab_width would
    // prove nothing.
    EXPECT_GT(tabs->header().tab_widths()[0],
        tabs->header().font_property(u"ItemNormal", Font()).text_size(u"First").first + 8);
}

TEST_F(TabTest, TabsWiderThanTheControlBringTheScrollButtons)
{
    const int32_t total = tab_width(u"First") + tab_width(u"Second") + tab_width(u"Third");
    // One pixel less than the tabs need is the smallest shortage, so this tests the exact limit at
    // which the buttons appear.
    tabs->set_rect({ 0, 0 }, { total - 1, 200 });
    EXPECT_EQ(tabs->min_button().position(), SkinPair(total - 1 - 32, 0));
    EXPECT_EQ(tabs->min_button().size(), SkinPair(16, 20));
    EXPECT_EQ(tabs->max_button().position(), SkinPair(total - 1 - 16, 0));
    // Two buttons of 16 leave the strip total - 33 wide, so exactly 33 pixels of the tabs lie
    // outside it. That is the 33 in the scroll limit below.
    EXPECT_EQ(tabs->header().size(), SkinPair(total - 1 - 32, 20));
    // The buttons scroll the strip by half its width, within its range.
    tabs->on_click(&tabs->max_button(), ClickEvent {});
    // Half the strip's width, limited to the part of the tabs that does not fit.
    EXPECT_EQ(tabs->header().horizontal_position(), std::min((total - 1 - 32) / 2, 33));
    // The first click already returns to 0, since the way back is no longer than the step. The
    // second shows that the position does not go below 0.
    tabs->on_click(&tabs->min_button(), ClickEvent {});
    tabs->on_click(&tabs->min_button(), ClickEvent {});
    EXPECT_EQ(tabs->header().horizontal_position(), 0);
    const std::vector<std::string> events = form->take();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                  [](const std::string& e) { return e.rfind("click", 0) == 0; }),
        0)
        << "the scroll buttons' clicks stay in the tab control";
}

TEST_F(TabTest, ATapOnATabShowsItsPage)
{
    const SkinPair origin = tabs->header().painter().position();
    // Three pixels past the end of the first tab lies inside the second, as long as the strip is
    // not scrolled.
    const SkinPair point { origin.first + tab_width(u"First") + 3, origin.second + 5 };
    tabs->header().on_button_down(point, 0);
    tabs->header().on_button_up(point, 0);
    EXPECT_EQ(shown(), (std::vector<bool> { false, true, false }));
    // Either answer is accepted: the page itself reports the focus, or the container names it as
    // its focused child.
    EXPECT_TRUE(pages[1]->is_focused() || tabs->container().focused_child() == pages[1].get());
    const std::vector<std::string> events = form->take();
    // The cell is given as column, then row: the second tab is column 1 of the strip's single row
    // 0.
    EXPECT_EQ(std::count(events.begin(), events.end(), "cell_down Strip 1,0"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "selection_changed Strip"), 0)
        << "the strip sends no selection change";
}

TEST_F(TabTest, LeftAndRightOnAPageMoveBetweenPagesWithinTheEnds)
{
    struct Case {
        int32_t key;
        std::vector<bool> shown;
    };
    // The cases form one sequence, each starting from the page the last one left: 0, then 0, 1, 2,
    // 2, 1.
    const Case cases[] = {
        { KEY_LEFT, { true, false, false } }, // nothing before the first
        { KEY_RIGHT, { false, true, false } },
        { KEY_RIGHT, { false, false, true } },
        { KEY_RIGHT, { false, false, true } }, // nothing after the last
        { KEY_LEFT, { false, true, false } },
    };
    for (const Case& c : cases) {
        // The index is read before the key, because the key goes to the page that is visible now
        // and may hide it.
        const int32_t index = tabs->visible_page();
        // The key counts as handled even at either end, where the page stays the same.
        EXPECT_TRUE(pages[size_t(index)]->on_key_down(c.key));
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(tabs->header().current().first, tabs->visible_page());
    }
}

TEST_F(TabTest, AKeyThatThePagesControlUsesDoesNotSwitchPages)
{
    ControlEdit edit(pages[0]->get_panel_container(), u"Field", KIND_GLOBAL);
    edit.set_focus();
    edit.set_text(u"ab");
    // The caret stands between "a" and "b", so Left has a character to move over and the edit has
    // a use for the key.
    edit.set_selection(1, 1);
    EXPECT_TRUE(pages[0]->on_key_down(KEY_LEFT));
    EXPECT_EQ(edit.caret(), 0);
    EXPECT_EQ(shown(), (std::vector<bool> { true, false, false }));
}

TEST_F(TabTest, ANamedCommandShowsThePageOfThatName)
{
    EXPECT_TRUE(tabs->execute_command(u"second"));
    EXPECT_EQ(shown(), (std::vector<bool> { false, true, false }));
    EXPECT_EQ(tabs->header().current().first, 1);
    EXPECT_FALSE(tabs->execute_command(u"fourth"));
    // The list holds nothing about "second": a command that names a page is used up by the tab
    // control.
    EXPECT_EQ(form->take(), std::vector<std::string> { "command fourth" }) << "others go on to the owner";
}

TEST_F(TabTest, RemovingPages)
{
    // A hidden page: nothing visible changes, and the strip follows at once.
    pages[2].reset();
    // Destroying a page object is enough to take it out of the tab control; no separate call is
    // made.
    EXPECT_EQ(tabs->pages().size(), 2u);
    EXPECT_TRUE(pages[0]->own_visible());
    EXPECT_EQ(tabs->header().columns().size(), 3u);
    Painted p(240, 268);
    tabs->paint(p.canvas, { 0, 0 }, { 240, 268 }); // would be fatal with a stale strip
    // The visible page: the first remaining one shows.
    tabs->execute_command(u"second");
    // Page 1 is the shown one and page 2 is already gone, so page 0 takes over until it is
    // destroyed as well. Painting must then still work with no page at all.
    pages[1].reset();
    pages[0].reset();
    EXPECT_TRUE(tabs->pages().empty());
    tabs->paint(p.canvas, { 0, 0 }, { 240, 268 });
}

// The last page is removed while shown. Its neighbour, the second page, must not take its place:
// the choice falls on index 0, and the strip's current tab follows.
TEST_F(TabTest, RemovingTheShownPageShowsTheFirstRemaining)
{
    tabs->execute_command(u"third");
    pages[2].reset();
    EXPECT_TRUE(pages[0]->own_visible());
    EXPECT_FALSE(pages[1]->own_visible());
    EXPECT_EQ(tabs->header().current().first, 0);
}

TEST_F(TabTest, OnlyTheExactWordBottomPutsTheStripBelow)
{
    ControlTab below(form.get(), u"below", KIND_FORM_TEMPLATE);
    // Declared after its tab control, so it is destroyed first, as in TearDown.
    ControlTabPage page(below, u"first", KIND_FORM_TEMPLATE, nullptr);
    // The strip takes the lowest 20 of the 200 pixels, from y 180, and the page keeps the 180
    // above it.
    EXPECT_EQ(below.header().position(), SkinPair(0, 180));
    EXPECT_EQ(page.position(), SkinPair(0, 0));
    EXPECT_EQ(page.size(), SkinPair(240, 180));

    // "Bottom" differs from "BOTTOM" only in case, yet it gives the same layout as no Orientation
    // at all.
    ControlTab lower(form.get(), u"lower", KIND_FORM_TEMPLATE);
    ControlTabPage other(lower, u"first", KIND_FORM_TEMPLATE, nullptr);
    EXPECT_EQ(lower.header().position(), SkinPair(0, 0));
    EXPECT_EQ(other.position(), SkinPair(0, 20));
}

} // namespace
