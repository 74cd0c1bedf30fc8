// The bookmarks form on the built main skin over a real WAV file: rows by position whatever the
// play order, taps on the check column, moves, deletes, renames in place and "btnGo", the play
// order written back in grid order (checked in the saved file by xmllint), and times past an hour.
#include "audio/media_file.h"
#include "dialog_test_support.h"
#include "dialogs/form_bookmarks.h"
#include "foundation/application.h"
#include "skin/skin.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>

using namespace dialog_test;

namespace {

namespace fs = std::filesystem;

std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// The form with the user's part played by the test: each step runs on a tick of a form timer,
// after what the previous step posted has been handled; the last step's taps close the form.
class ScriptedBookmarks : public FormBookmarks {
public:
    using FormBookmarks::FormBookmarks;
    using Step = std::function<void(ScriptedBookmarks&)>;
    std::deque<Step> steps;
    std::vector<std::string> seen; // what steps recorded

    void post(UINT message, WPARAM w, SkinPair at)
    {
        PostMessageW(hwnd(), message, w, MAKELPARAM(at.first, at.second));
    }
    void tap(SkinPair at)
    {
        post(WM_LBUTTONDOWN, MK_LBUTTON, at);
        post(WM_LBUTTONUP, 0, at);
    }
    void tap(Control& control)
    {
        tap({ control.position().first + control.size().first / 2,
            control.position().second + control.size().second / 2 });
    }
    // The middle of a cell, in form coordinates.
    SkinPair cell(int32_t column, int32_t row)
    {
        const SkinPair origin = grid().painter().position();
        const std::vector<int32_t>& columns = grid().columns();
        const int32_t height = grid().item_height();
        return { origin.first + (columns[size_t(column)] + columns[size_t(column) + 1]) / 2,
            origin.second + (row - grid().first_visible_row()) * height + height / 2 };
    }
    // A stroke down one row and over to another selects both and those between.
    void drag(int32_t from, int32_t to)
    {
        post(WM_LBUTTONDOWN, MK_LBUTTON, cell(1, from));
        post(WM_MOUSEMOVE, MK_LBUTTON, cell(1, to));
        post(WM_LBUTTONUP, 0, cell(1, to));
    }
    void type(const std::string& text)
    {
        for (char c : text)
            PostMessageW(hwnd(), WM_CHAR, WPARAM(c), 0);
    }
    std::string rows_text()
    {
        std::string out;
        for (const BookmarkRow& r : grid().rows)
            out += (r.play ? "+" : "-") + narrow(r.name) + " " + narrow(r.start_text) + "-"
                + narrow(r.end_text) + "; ";
        return out;
    }
    std::string enabled()
    {
        std::string out;
        for (const char16_t* name : { u"btnUp", u"btnDown", u"btnDelete", u"btnEdit", u"btnGo" })
            if (button(name).is_enabled())
                out += narrow(name) + " ";
        return out;
    }

    void on_timer(uint32_t id) override
    {
        if (id != m_timer || steps.empty()) {
            FormBookmarks::on_timer(id);
            return;
        }
        Step step = steps.front();
        steps.pop_front();
        step(*this);
    }

protected:
    void run_modal() override
    {
        show(true);
        m_timer = set_timer(0.02);
        FormBookmarks::run_modal();
        kill_timer(m_timer);
    }

private:
    uint32_t m_timer = 0;
};

class BookmarksTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const fs::path built = fs::path(WAVORIUM_BINARY_DIR) / "data/skins/Default";
        fs::create_directories(host("skins/Default"));
        for (const char* file :
            { "Default.skin", "main.bmp", "main_x2.bmp", "bookmarks.bmp", "bookmarks_x2.bmp" })
            fs::copy_file(built / file, host(std::string("skins/Default/") + file),
                fs::copy_options::overwrite_existing);
        fs::create_directories(host("bm"));
        // 8 kHz mono 16-bit: 16000 bytes a second, 10 s.
        const auto [out, status]
            = run("sox -n -r 8000 -c 1 -b 16 '" + host("bm/song.wav") + "' synth 10 sine 440 2>&1");
        ASSERT_EQ(status, 0) << out;
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(host("bm"));
        fs::remove_all(host("skins/Default"));
    }
    void SetUp() override
    {
        application = std::make_unique<Application>(nullptr, u"BookmarksTest");
        skin = std::make_unique<Skin>(
            u"\\skins\\Default\\Default.skin", SkinPair { 240, 320 }, SkinPair { 240, 268 });
        ASSERT_TRUE(skin->is_valid());
        media = open_media_file(u"\\bm\\song.wav", nullptr);
        ASSERT_TRUE(media);
    }
    void TearDown() override
    {
        media.reset();
        skin.reset();
        application.reset();
        fs::remove(host("bm/song.wav.bm"));
    }

    // What the file explorer does: load the list, edit it in the form, save it.
    int32_t edit(
        const std::string& saved, std::deque<ScriptedBookmarks::Step> steps, std::string* seen_rows = nullptr)
    {
        if (!saved.empty())
            write_host(host("bm/song.wav.bm"), saved);
        BookmarkList list;
        list.load(u"\\bm\\song.wav.bm");
        ScriptedBookmarks form(nullptr, *skin, u"Bookmarks", *media->reader(), u"\\bm\\song.wav");
        form.steps = std::move(steps);
        const int32_t chosen = form.edit(list);
        if (seen_rows)
            *seen_rows = form.rows_text();
        EXPECT_TRUE(list.save(u"\\bm\\song.wav.bm"));
        return chosen;
    }

    // The saved bookmarks in file order: "+name@position" when played, "-name@position" otherwise.
    static std::string saved_list()
    {
        const std::string file = host("bm/song.wav.bm");
        const auto [count, status] = run("xmllint --xpath 'count(/Bookmarks/Bookmark)' '" + file + "'");
        EXPECT_EQ(status, 0);
        std::string out;
        for (int i = 1; i <= std::atoi(count.c_str()); ++i) {
            const std::string at = "/Bookmarks/Bookmark[" + std::to_string(i) + "]";
            const auto field = [&](const char* name) {
                std::string v
                    = run("xmllint --xpath 'string(" + at + "/@" + name + ")' '" + file + "'").first;
                return v.substr(0, v.find('\n'));
            };
            out += (field("Play") == "true" ? "+" : "-") + field("Name") + "@" + field("Position") + " ";
        }
        return out;
    }

    std::unique_ptr<Application> application;
    std::unique_ptr<Skin> skin;
    std::unique_ptr<MediaFile> media;
};

const std::string b_then_a = "<Bookmarks><Bookmark Name=\"B\" Position=\"64000\" Play=\"1\"/>"
                             "<Bookmark Name=\"A\" Position=\"32000\" Play=\"1\"/></Bookmarks>";

ScriptedBookmarks::Step tap_ok()
{
    return [](ScriptedBookmarks& f) { f.tap(f.button(u"btnOk")); };
}

TEST_F(BookmarksTest, RowsShowByPositionAndTheGridOrderBecomesThePlayOrder)
{
    std::string shown;
    std::deque<ScriptedBookmarks::Step> steps = {
        [&](ScriptedBookmarks& f) {
            shown = f.rows_text();
            f.seen.push_back(f.enabled());
            f.tap(f.button(u"btnOk"));
        },
    };
    EXPECT_EQ(edit(b_then_a, steps), -1);
    // A gains B's start as its end only through the play order's own spans; "Start" is new.
    EXPECT_EQ(shown.substr(0, shown.find(';')), "-Start 00:00:00-00:02:00");
    EXPECT_NE(shown.find("+A 00:02:00-"), std::string::npos) << shown;
    EXPECT_NE(shown.find("+B 00:04:00-00:10:00"), std::string::npos) << shown;
    EXPECT_LT(shown.find("+A"), shown.find("+B"));
    EXPECT_EQ(saved_list(), "+A@32000 +B@64000 -Start@0 ");
}

TEST_F(BookmarksTest, AFileWithoutBookmarksGetsStart)
{
    std::string shown;
    EXPECT_EQ(edit("", { tap_ok() }, &shown), -1);
    EXPECT_EQ(shown, "-Start 00:00:00-00:10:00; ");
    EXPECT_EQ(saved_list(), "-Start@0 ");
}

TEST_F(BookmarksTest, TapsToggleTheCheckColumnOnlyAndMoveRowsWithinThePlayOrder)
{
    std::vector<std::string> enabled;
    std::deque<ScriptedBookmarks::Step> steps = {
        // Column 0 of "Start" toggles it into the play order; the name column of A does not.
        [](ScriptedBookmarks& f) {
            f.tap(f.cell(0, 0));
            f.tap(f.cell(1, 1));
        },
        // A is selected: up and down both possible; move it up, above Start.
        [&](ScriptedBookmarks& f) {
            enabled.push_back(f.enabled());
            f.tap(f.button(u"btnUp"));
        },
        // A is on top now and selected: up is not possible.
        [&](ScriptedBookmarks& f) {
            enabled.push_back(f.enabled());
            f.tap(f.cell(1, 2));
        },
        // The last row: down is not possible.
        [&](ScriptedBookmarks& f) {
            enabled.push_back(f.enabled());
            f.drag(0, 1);
        },
        // Two rows: only delete.
        [&](ScriptedBookmarks& f) {
            enabled.push_back(f.enabled());
            f.tap(f.button(u"btnOk"));
        },
    };
    edit(b_then_a, steps);
    EXPECT_EQ(enabled,
        (std::vector<std::string> { "btnUp btnDown btnDelete btnEdit btnGo ",
            "btnDown btnDelete btnEdit btnGo ", "btnUp btnDelete btnEdit btnGo ", "btnDelete " }));
    EXPECT_EQ(saved_list(), "+A@32000 +Start@0 +B@64000 ");
}

TEST_F(BookmarksTest, DeletingRowsGivesTheirSpanToThePreviousBookmark)
{
    const std::string three = "<Bookmarks><Bookmark Name=\"A\" Position=\"32000\" Play=\"0\"/>"
                              "<Bookmark Name=\"B\" Position=\"64000\" Play=\"0\"/>"
                              "<Bookmark Name=\"C\" Position=\"96000\" Play=\"0\"/></Bookmarks>";
    struct Case {
        const char* what;
        std::deque<ScriptedBookmarks::Step> steps;
        const char* rows;
    } cases[] = {
        { "the second of three",
            { [](ScriptedBookmarks& f) { f.tap(f.cell(1, 2)); },
                [](ScriptedBookmarks& f) { f.tap(f.button(u"btnDelete")); }, tap_ok() },
            "-Start 00:00:00-00:02:00; -A 00:02:00-00:06:00; -C 00:06:00-00:10:00; " },
        { "several at once",
            { [](ScriptedBookmarks& f) { f.drag(1, 2); },
                [](ScriptedBookmarks& f) { f.tap(f.button(u"btnDelete")); }, tap_ok() },
            "-Start 00:00:00-00:06:00; -C 00:06:00-00:10:00; " },
        { "the last one moved to the top",
            { [](ScriptedBookmarks& f) { f.tap(f.cell(1, 3)); },
                [](ScriptedBookmarks& f) { f.tap(f.button(u"btnUp")); },
                [](ScriptedBookmarks& f) { f.tap(f.button(u"btnUp")); },
                [](ScriptedBookmarks& f) { f.tap(f.button(u"btnUp")); },
                [](ScriptedBookmarks& f) { f.tap(f.button(u"btnDelete")); }, tap_ok() },
            "-Start 00:00:00-00:02:00; -A 00:02:00-00:04:00; -B 00:04:00-00:10:00; " },
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string shown;
        edit(three, c.steps, &shown);
        EXPECT_EQ(shown, c.rows);
    }
}

TEST_F(BookmarksTest, RenamingInPlaceAndGoingToABookmark)
{
    std::deque<ScriptedBookmarks::Step> steps = {
        [](ScriptedBookmarks& f) { f.tap(f.cell(1, 2)); },
        [](ScriptedBookmarks& f) { f.tap(f.button(u"btnEdit")); },
        // The whole name is selected: typing replaces it.
        [](ScriptedBookmarks& f) { f.type("Chorus"); },
        [](ScriptedBookmarks& f) { f.tap(f.button(u"btnGo")); },
    };
    EXPECT_EQ(edit(b_then_a, steps), 64000);
    EXPECT_EQ(saved_list(), "+A@32000 +Chorus@64000 -Start@0 ");
}

TEST(PositionText, ShowsMinutesSecondsAndHundredthsAndHoursFromOneHourOn)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = { { 0, "00:00:00" }, { 75.5, "01:15:50" }, { 127.5, "02:07:50" }, { 3599.99, "59:59:99" },
        { 3600, "1:00:00:00" }, { 3725.25, "1:02:05:25" }, { 36000, "10:00:00:00" } };
    for (const auto& c : cases)
        EXPECT_EQ(narrow(position_text(c.seconds)), c.text) << c.seconds;
}

} // namespace
