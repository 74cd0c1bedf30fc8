// The text edit: its key table, stylus and double-tap selection, scrolling of a wide text,
// clipboard exchange, the context menu, the caret and its events.
#include "controls/control_edit.h"
#include "event_form.h"
#include "foundation/clipboard.h"
#include "skin/key_codes.h"

#include <cstdio>
#include <cstring>

using namespace controls_test;

namespace {

// Drives a text edit with key codes, typed text, pen points and timer ticks, then compares its
// text, anchor, caret, pixels and events. TestEdit supplies the Shift and Ctrl state and the
// menu's answer, so no real keyboard or open menu is needed. Most tests begin with prepare(),
// which sets the text and selection, paints and empties the journal. Scrolling is checked after a
// paint, and boundary_x() uses the current scroll offset, so paint before relying on either.
// Clipboard contents are encoded by iconv, independently of the code under test.
const char* const g_source = R"(skin "Test"
workarea 240 268
bitmap field
bitmap caret
font small "9 0 0 0 Tahoma"
form Edits
  point Size 240 200
  control name Edit
    point Position 10 10
    point Size 100 20
    point BorderMin 2 2
    point BorderMax 2 2
    picture Normal field
    picture Selection caret
    font Normal small
    string Text "start"
  end
end
)";

// These match the two bitmaps that SetUpTestSuite writes, as 0xRRGGBB; a pixel check tells the
// field from the caret by them.
constexpr uint32_t FIELD = 0xF0F0F0, CARET = 0x0000FF;

// An edit whose Shift and Ctrl state and pop-up menu answers the test sets.
class TestEdit : public ControlEdit {
public:
    using ControlEdit::ControlEdit;
    bool ctrl = false;
    bool shift = false;
    std::u16string menu_answer;
    std::vector<std::pair<std::u16string, bool>> shown; // entries of the last menu and their states
    SkinPair menu_point { -1, -1 };

protected:
    // Code 2 asks for Ctrl; any other code is answered with the Shift state.
    bool modifier_down(int32_t modifier) const override { return modifier == 2 ? ctrl : shift; }
    // Records the entries and the place, then returns the prepared answer at once, as if the user
    // had already chosen. Only the top level of the menu is recorded.
    std::u16string popup_menu(const MenuItem& menu, SkinPair point) override
    {
        shown.clear();
        for (const MenuItem& item : menu.children.items())
            shown.emplace_back(item.id, item.enabled);
        menu_point = point;
        return menu_answer;
    }
};

// UTF-16LE bytes of a UTF-8 text, made by iconv.
std::vector<uint8_t> utf16_bytes(const std::string& utf8_with_escapes)
{
    // The text goes through a file and not the command line, so that zero bytes and line feeds
    // reach iconv unchanged.
    const std::string path = host("iconv_input.txt");
    {
        // The file is closed before iconv starts; otherwise buffered bytes might not be on disk
        // yet.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(utf8_with_escapes.data(), 1, utf8_with_escapes.size(), f);
        std::fclose(f);
    }
    std::vector<uint8_t> out;
    std::FILE* pipe = ::popen(("iconv -f UTF-8 -t UTF-16LE " + path).c_str(), "r");
    if (!pipe)
        return out;
    uint8_t buffer[256];
    size_t n;
    // A pipe may deliver its data in pieces, so reading goes on until nothing more comes. Naming
    // UTF-16LE outright keeps iconv from writing a byte order mark.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    ::pclose(pipe);
    std::remove(path.c_str());
    return out;
}

// Stores the bytes exactly as given, with no terminator added, so that tests can offer odd lengths
// and single bytes.
void put_clipboard(const std::vector<uint8_t>& bytes)
{
    ClipboardWriter writer = open_clipboard_writer(clipboard_unicode_text, uint32_t(bytes.size()), true);
    if (writer.has_memory())
        std::memcpy(writer.data(), bytes.data(), bytes.size());
    close_clipboard_writer(writer);
}

std::u16string clipboard_text()
{
    std::u16string text;
    paste_text_from_clipboard(text);
    return text;
}

class EditTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(host("skins"));
        // The bitmaps must exist before compile(), because the skin source names them.
        skinc_test::write_bmp(host("skins/field.bmp"), 4, 4, 0xF0, 0xF0, 0xF0);
        skinc_test::write_bmp(host("skins/caret.bmp"), 4, 4, 0, 0, 0xFF);
        compile("edits", g_source);
    }
    void SetUp() override
    {
        skin = std::make_unique<Skin>(device_skin("edits"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        ASSERT_TRUE(skin->is_valid());
        form = std::make_unique<EventForm>(*skin, u"Edits");
        edit = std::make_unique<TestEdit>(form.get(), u"name", KIND_FORM_TEMPLATE);
        // The form gets the focus before the edit does; the caret test needs an edit that is
        // focused.
        form->set_has_focus(true);
        edit->set_focus();
        // The same font property that the skin sets for the edit, so that the tests can measure
        // where its characters stand.
        font = edit->font_property(u"Normal", Font());
    }
    void TearDown() override
    {
        edit.reset();
        form.reset();
        skin.reset();
    }
    void paint()
    {
        // Cleared first, so that a caret or text from an earlier paint cannot be mistaken for a
        // new one.
        painted.surface.clear(0xFFFFFF);
        edit->paint(painted.canvas, { 0, 0 }, { 240, 200 });
    }
    // Replaces the text and selection without events.
    void prepare(const std::u16string& text, int32_t anchor, int32_t caret)
    {
        // The selection comes after the text because its indexes refer to the new text. Painting
        // follows so that the scroll offset fits both, and the journal is emptied last.
        edit->set_text(text);
        edit->set_selection(anchor, caret);
        paint();
        form->take();
    }
    // The form x of the boundary before character i.
    int32_t boundary_x(int32_t i)
    {
        // The edit's left edge 10, its border 2, the scroll offset, which is zero or negative, and
        // the width of the first i characters.
        return 10 + 2 + edit->scroll_offset() + font.text_size(edit->text().substr(0, size_t(i))).first;
    }

    std::unique_ptr<Skin> skin;
    std::unique_ptr<EventForm> form;
    std::unique_ptr<TestEdit> edit;
    Font font;
    Painted painted { 240, 200 };
};

TEST_F(EditTest, KeyTable)
{
    struct Case {
        const char* what;
        const char16_t* text;
        int32_t anchor, caret;
        int32_t key;
        bool ctrl, shift;
        const char16_t* result;
        int32_t result_anchor, result_caret;
        bool handled;
    };
    // Relies on the letter keys having consecutive codes from KEY_A on.
    const int32_t X = KEY_A + ('X' - 'A');
    // Each row gives the state before the key and the state expected after it. Left with a
    // selection of 1 to 4 steps from the caret and gives 3, not the selection's start. Backspace
    // depends on the caret's side: right of the selection it removes just that, "abcd" to "ad";
    // left of it the character before goes too, which leaves "d" and caret 0. A row that expects
    // false is a key that the edit leaves to the form.
    const Case cases[] = {
        { "left", u"ab cd", 3, 3, KEY_LEFT, false, false, u"ab cd", 2, 2, true },
        { "left at 0", u"ab cd", 0, 0, KEY_LEFT, false, false, u"ab cd", 0, 0, true },
        { "shift left extends", u"ab cd", 3, 3, KEY_LEFT, false, true, u"ab cd", 3, 2, true },
        { "left drops a selection", u"ab cd", 1, 4, KEY_LEFT, false, false, u"ab cd", 3, 3, true },
        { "ctrl left to the word start", u"ab  cd ef", 7, 7, KEY_LEFT, true, false, u"ab  cd ef", 4, 4,
            true },
        { "ctrl left inside a word", u"ab cd", 5, 5, KEY_LEFT, true, false, u"ab cd", 3, 3, true },
        { "ctrl left over blanks", u"ab  cd", 4, 4, KEY_LEFT, true, false, u"ab  cd", 0, 0, true },
        { "right", u"ab", 0, 0, KEY_RIGHT, false, false, u"ab", 1, 1, true },
        { "right at the end", u"ab", 2, 2, KEY_RIGHT, false, false, u"ab", 2, 2, true },
        { "ctrl right past the blanks", u"ab  cd", 0, 0, KEY_RIGHT, true, false, u"ab  cd", 4, 4, true },
        { "ctrl shift right", u"ab cd", 0, 0, KEY_RIGHT, true, true, u"ab cd", 0, 3, true },
        { "ctrl right in the last word", u"ab cd", 4, 4, KEY_RIGHT, true, false, u"ab cd", 5, 5, true },
        { "shift home", u"abc", 2, 2, KEY_HOME, false, true, u"abc", 2, 0, true },
        { "end", u"abc", 1, 1, KEY_END, false, false, u"abc", 3, 3, true },
        { "backspace", u"abc", 2, 2, KEY_BACKSPACE, false, false, u"ac", 1, 1, true },
        { "backspace at 0", u"abc", 0, 0, KEY_BACKSPACE, false, false, u"abc", 0, 0, true },
        { "backspace, caret right of the selection", u"abcd", 1, 3, KEY_BACKSPACE, false, false, u"ad", 1, 1,
            true },
        { "backspace, caret left of the selection", u"abcd", 3, 1, KEY_BACKSPACE, false, false, u"d", 0, 0,
            true },
        { "del", u"abc", 1, 1, KEY_DEL, false, false, u"ac", 1, 1, true },
        { "del at the end", u"abc", 3, 3, KEY_DEL, false, false, u"abc", 3, 3, true },
        { "del a selection", u"abcd", 3, 1, KEY_DEL, false, false, u"ad", 1, 1, true },
        { "shift del cuts", u"abcd", 1, 3, KEY_DEL, false, true, u"ad", 1, 1, true },
        { "ctrl x cuts", u"abcd", 0, 2, X, true, false, u"cd", 0, 0, true },
        { "insert alone", u"abc", 1, 1, KEY_INSERT, false, false, u"abc", 1, 1, false },
        { "enter reaches the form", u"abc", 1, 1, KEY_ENTER, false, false, u"abc", 1, 1, false },
        { "up reaches the form", u"abc", 1, 1, KEY_UP, false, false, u"abc", 1, 1, false },
    };
    for (const Case& c : cases) {
        prepare(c.text, c.anchor, c.caret);
        // Both states are set for each row, so that none is left over from the row before.
        edit->ctrl = c.ctrl;
        edit->shift = c.shift;
        EXPECT_EQ(edit->on_key_down(c.key), c.handled) << c.what;
        EXPECT_EQ(edit->text(), c.result) << c.what;
        EXPECT_EQ(edit->anchor(), c.result_anchor) << c.what;
        EXPECT_EQ(edit->caret(), c.result_caret) << c.what;
    }
}

TEST_F(EditTest, TextChangedOnlyWhenTheTextChanges)
{
    prepare(u"abc", 3, 3);
    edit->set_text(u"abc");
    edit->on_key_down(KEY_BACKSPACE); // one change
    edit->set_selection(0, 0);
    edit->on_key_down(KEY_BACKSPACE); // nothing before the caret
    // Selects the "a" of "ab" and puts another "a" in its place: the caret moves behind it to 1,
    // but the text stays equal.
    edit->set_selection(0, 1);
    edit->replace_selection(u"a"); // the same text: no event, the caret still moves
    EXPECT_EQ(edit->caret(), 1);
    EXPECT_EQ(form->take(), std::vector<std::string> { "text_changed name" });
}

TEST_F(EditTest, SetTextKeepsACaretAtTheEndAtTheEnd)
{
    prepare(u"abc", 1, 3);
    // The caret stood at 3, the end of the old text, so it follows to 6; the anchor at 1 was not
    // at the end and stays.
    edit->set_text(u"abcdef");
    EXPECT_EQ(edit->anchor(), 1);
    EXPECT_EQ(edit->caret(), 6);
    edit->set_selection(5, 5);
    edit->set_text(u"ab"); // both indices lie past the new end
    EXPECT_EQ(edit->anchor(), 2);
    EXPECT_EQ(edit->caret(), 2);
    // One event for each set_text call; moving the selection reports nothing.
    EXPECT_EQ(form->take().size(), 2u);
}

TEST_F(EditTest, TypedTextReplacesTheSelectionAndAnEmptyTextClearsTheField)
{
    prepare(u"hello", 1, 4);
    // Characters 1 to 3, "ell", give way to two new ones, so the caret lands at 1 + 2 = 3.
    EXPECT_TRUE(edit->on_text(u"XY"));
    EXPECT_EQ(edit->text(), u"hXYo");
    EXPECT_EQ(edit->caret(), 3);
    // Clears the whole field although nothing is selected, unlike a replacement of the empty
    // selection.
    EXPECT_TRUE(edit->on_text(u""));
    EXPECT_EQ(edit->text(), u"");
}

TEST_F(EditTest, PenSelectsBetweenPressAndRelease)
{
    prepare(u"hello world", 0, 0);
    // The press fixes the anchor at 2 and the release sets the caret at 8; y 20 is the middle of
    // the edit, which spans 10 to 30.
    edit->on_button_down({ boundary_x(2), 20 }, 0);
    edit->on_mouse_move({ boundary_x(7), 20 });
    EXPECT_TRUE(edit->on_text(u"z")) << "typing while selecting is swallowed";
    // Keys are treated differently from typed text during a drag: the edit reports the key as not
    // handled, so it can go on to the form.
    EXPECT_FALSE(edit->on_key_down(KEY_LEFT));
    edit->on_button_up({ boundary_x(8), 20 }, 0);
    EXPECT_EQ(edit->anchor(), 2);
    EXPECT_EQ(edit->caret(), 8);
    EXPECT_EQ(edit->text(), u"hello world");
    EXPECT_EQ(form->take(), std::vector<std::string> { "click name" });
    // Points left of the text give 0, points right of it the length.
    EXPECT_EQ(edit->index_at({ 0, 20 }), 0);
    // The edit ends at x 110, so 200 lies beyond it and gives the length of "hello world".
    EXPECT_EQ(edit->index_at({ 200, 20 }), 11);
}

TEST_F(EditTest, DoubleTapSelectsAWord)
{
    struct Case {
        const char16_t* text;
        int32_t inside; // a character boundary inside the word
        int32_t anchor, caret;
    };
    // A word takes one following blank with it: in "ab  cd ef" a tap at 5 selects 4 to 7, which is
    // "cd" and the blank before "ef".
    const Case cases[] = {
        { u"ab cd", 1, 0, 3 }, // the first word and the blank after it
        { u"ab cd", 4, 3, 5 }, // the last word alone
        { u"ab  cd ef", 5, 4, 7 }, { u"word", 4, 0, 4 }, // at the end of the text
    };
    for (const Case& c : cases) {
        prepare(c.text, 0, 0);
        edit->on_button_down({ boundary_x(c.inside), 20 }, 0);
        edit->on_button_up({ boundary_x(c.inside), 20 }, 0);
        // The second argument is 1 for the second tap of a pair; a single tap passes 0. The first
        // tap is played in full before it, as a pen would do.
        edit->on_button_down({ boundary_x(c.inside), 20 }, 1);
        edit->on_button_up({ boundary_x(c.inside), 20 }, 1);
        EXPECT_EQ(edit->anchor(), c.anchor) << narrow(c.text) << " at " << c.inside;
        EXPECT_EQ(edit->caret(), c.caret) << narrow(c.text) << " at " << c.inside;
    }
}

TEST_F(EditTest, AWideTextScrollsToKeepTheCaretInView)
{
    // The width of 100 less a border of 2 on either side.
    const int32_t w = edit->text_size().first; // 96
    std::u16string text;
    // Measured in widths of the field and not in characters, so the text is too wide whatever the
    // font's metrics are.
    while (font.text_size(text).first < 3 * w)
        text += u"abcdefgh ";
    prepare(text, int32_t(text.size()), int32_t(text.size()));
    const int32_t total = font.text_size(text).first;
    // One pixel is kept free for the caret: a text 300 wide in a field of 96 would give 96 - 1 -
    // 300 = -205.
    EXPECT_EQ(edit->scroll_offset(), w - 1 - total) << "the end stands at the right border";

    edit->on_key_down(KEY_HOME);
    paint();
    EXPECT_EQ(edit->scroll_offset(), 0);

    // Back to the end, then delete most of the text: no empty room stays at the right.
    edit->on_key_down(KEY_END);
    paint();
    // Leaves three characters, which fit, so the old negative offset would show empty room.
    edit->set_selection(3, int32_t(text.size()));
    edit->on_key_down(KEY_DEL);
    paint();
    EXPECT_EQ(edit->scroll_offset(), 0);

    // A caret moved left of the visible part scrolls to the left border.
    prepare(text, int32_t(text.size()), int32_t(text.size()));
    edit->set_selection(10, 10);
    paint();
    // Shifting by the width of the first ten characters brings the caret exactly to the left
    // border.
    EXPECT_EQ(edit->scroll_offset(), -font.text_size(text.substr(0, 10)).first);
}

TEST_F(EditTest, PasteTakesUnicodeTextUpToTheFirstControlCharacter)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> clipboard;
        const char16_t* result;
    };
    // The zero is appended separately because a string built from a literal stops before its
    // terminator. Six characters make the 12 bytes checked below, which also shows that iconv ran.
    std::vector<uint8_t> line_feed = utf16_bytes(std::string("ab\ncd") + '\0');
    std::vector<uint8_t> plain = utf16_bytes(std::string("x\xC3\xA9z") + '\0'); // xéz
    std::vector<uint8_t> odd = plain;
    odd.push_back('q');
    ASSERT_EQ(line_feed.size(), 12u);
    // The paste stops at the line feed, so "cd" is lost. A byte count that is not a whole number
    // of characters is refused and leaves the selected text alone.
    const Case cases[] = {
        { "line feed", line_feed, u"[ab]" }, { "plain", plain, u"[x\u00e9z]" },
        { "odd byte count", odd, u"[SEL]" }, { "one byte", { 'a' }, u"[SEL]" },
        { "terminator only", { 0, 0 }, u"[]" }, // an empty rest deletes the selection
    };
    for (const Case& c : cases) {
        prepare(u"[SEL]", 1, 4);
        put_clipboard(c.clipboard);
        // Shift with Insert is the paste key here.
        edit->shift = true;
        EXPECT_TRUE(edit->on_key_down(KEY_INSERT)) << c.what;
        EXPECT_EQ(edit->text(), c.result) << c.what;
    }
}

TEST_F(EditTest, CopyPutsTheSelectionOnTheClipboardAndNothingWithoutOne)
{
    const int32_t C = KEY_A + ('C' - 'A');
    const int32_t V = KEY_A + ('V' - 'A');
    // Known contents, so that a copy without a selection can be seen to change nothing.
    copy_text_to_clipboard(u"before");
    prepare(u"hello world", 0, 0);
    // Ctrl stays down for the rest of the test, so the keys are Ctrl+C, Ctrl+Insert and Ctrl+V.
    edit->ctrl = true;
    EXPECT_TRUE(edit->on_key_down(C));
    EXPECT_EQ(clipboard_text(), u"before") << "copying no selection keeps the clipboard";
    edit->set_selection(6, 11);
    EXPECT_TRUE(edit->on_key_down(KEY_INSERT));
    EXPECT_EQ(clipboard_text(), u"world");
    // With the caret at the start and no selection, the paste goes in front of the text.
    edit->set_selection(0, 0);
    EXPECT_TRUE(edit->on_key_down(V));
    EXPECT_EQ(edit->text(), u"worldhello world");
}

TEST_F(EditTest, ContextMenuEntriesFollowTheSelection)
{
    using Entries = std::vector<std::pair<std::u16string, bool>>;
    struct Case {
        const char16_t* text;
        int32_t anchor, caret;
        Entries entries;
    };
    // Cut, copy and delete need a selection, while select all needs some text that is not yet
    // selected as a whole. Paste is enabled in all three cases.
    const Case cases[] = {
        { u"abc", 1, 1,
            { { u"menuCut", false }, { u"menuCopy", false }, { u"menuPaste", true }, { u"menuDelete", false },
                { u"menuSelectAll", true } } },
        { u"abc", 0, 3,
            { { u"menuCut", true }, { u"menuCopy", true }, { u"menuPaste", true }, { u"menuDelete", true },
                { u"menuSelectAll", false } } },
        { u"", 0, 0,
            { { u"menuCut", false }, { u"menuCopy", false }, { u"menuPaste", true }, { u"menuDelete", false },
                { u"menuSelectAll", false } } },
    };
    for (const Case& c : cases) {
        prepare(c.text, c.anchor, c.caret);
        edit->on_key_down(KEY_CONTEXT_MENU);
        EXPECT_EQ(edit->shown, c.entries) << narrow(c.text);
    }
    // Entry 3 is menuDelete, so the separator sets select all apart from the editing entries.
    EXPECT_TRUE(edit->context_menu().children.at(3).separator_after);
    // The menu of the key stands at the caret; the chosen entry runs.
    prepare(u"abc def", 2, 2);
    edit->menu_answer = u"menuSelectAll";
    edit->on_key_down(KEY_CONTEXT_MENU);
    // The y is the edit's top 10, its border 2 and half of the 16 rows inside the borders.
    EXPECT_EQ(edit->menu_point, SkinPair(boundary_x(2), 10 + 2 + 8));
    EXPECT_EQ(edit->anchor(), 0);
    EXPECT_EQ(edit->caret(), 7);
    edit->menu_answer = u"menuCut";
    // Holding the pen opens the same menu. The whole text is still selected from the step before,
    // so the cut empties the field.
    edit->on_hold_up({ 30, 20 }, 0);
    EXPECT_EQ(edit->text(), u"");
    EXPECT_EQ(clipboard_text(), u"abc def");
}

TEST_F(EditTest, AnEmptyFocusedEditBlinksACaretStrip)
{
    prepare(u"", 0, 0);
    // The inside of the edit starts at x 12. The next pixel already shows the field, so the strip
    // is one pixel wide.
    EXPECT_EQ(painted.at(12, 20), CARET);
    EXPECT_EQ(painted.at(13, 20), FIELD);
    // Five ticks of 0.05 seconds hide it, five more show it again.
    for (int i = 0; i < 5; ++i)
        edit->on_timer();
    EXPECT_FALSE(edit->is_caret_visible());
    // The ticks change the caret's state, but the test surface keeps its old pixels until it is
    // painted again.
    paint();
    EXPECT_EQ(painted.at(12, 20), FIELD);
    for (int i = 0; i < 5; ++i)
        edit->on_timer();
    EXPECT_TRUE(edit->is_caret_visible());
}

} // namespace
