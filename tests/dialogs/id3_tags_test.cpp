// The tag form and its genre combo: the genre table against a published copy of the list, the
// order of the combo, edits made in the form written to an MP3 and read back by id3v2, and a
// form closed without OK leaving the file as it was.
#include "controls/plain_controls.h"
#include "dialogs/form_id3_tags.h"
#include "foundation/application.h"
#include "skin/skin.h"
#include "temp_device.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Drives the tag form with scripted input and checks what reaches an MP3. The suite makes one
// untagged MP3 with sox and lame; the file tests tag a copy of it, stage changes in the controls,
// then post a tap or a close for the form's own modal loop. The record is written back only when
// edit() returns true, and outside programs judge the outcome: id3v2 lists the fields and cmp
// compares the bytes. Files are named in two ways, as host paths for the tools and as backslash
// device paths for the code under test, and both must lead to the same file.
std::string host(const std::string& relative)
{
    return test_support::temp_device_root() + "/" + relative;
}

// Narrows each code unit to one char, so the result is right only for ASCII text.
std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// Standard output and exit status of a shell command.
std::pair<std::string, int> run(const std::string& command)
{
    std::string out;
    // The command goes through a shell, so callers quote their paths, and add 2>&1 where error
    // text should land in the returned output.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return { out, -1 };
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    // pclose gives the wait status, not the bare exit code: on Linux an exit code of 1 arrives as
    // 256. Callers should therefore compare it with 0 only.
    return { out, pclose(pipe) };
}

std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // A non-blank exists at this point, so the second search cannot fail. For "  9 " both searches
    // give 2 and the length is 2 - 2 + 1 = 1.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The text after a label, up to the next label (or the end of the line), trimmed.
std::string after(const std::string& text, const std::string& label, const std::string& next = "")
{
    const size_t start = text.find(label);
    // A missing label yields a visible marker instead of an empty string, so it cannot pass for an
    // empty field.
    if (start == std::string::npos)
        return "<missing " + label + ">";
    const size_t from = start + label.size();
    size_t end = next.empty() ? std::string::npos : text.find(next, from);
    // npos is the largest size_t, so min picks whichever end was found and stays npos when neither
    // was. From "Title  : Old Title   Artist: X" with next "Artist: " the result is "Old Title".
    end = std::min(end, text.find('\n', from));
    return trim(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
}

// The ID3v1 fields of a file as id3v2 lists them.
std::map<std::string, std::string> listed_tag(const std::string& path)
{
    const auto [out, status] = run("id3v2 -l '" + path + "' 2>&1");
    EXPECT_EQ(status, 0) << out;
    std::map<std::string, std::string> fields;
    fields["title"] = after(out, "Title  : ", "Artist: ");
    fields["artist"] = after(out, "Artist: ");
    fields["album"] = after(out, "Album  : ", "Year: ");
    fields["year"] = after(out, "Year: ", ",");
    fields["genre"] = after(out, "Genre: ");
    fields["comment"] = after(out, "Comment: ", "Track: ");
    // An absent track label counts as an empty track here, where after() would return its missing
    // marker.
    fields["track"] = out.find("Track: ") == std::string::npos ? "" : after(out, "Track: ");
    return fields;
}

// The tag form with the user's part played by the test: a stage changes the controls, then a
// tap on "btnOk" or a close request is posted and the real modal loop runs them.
class ScriptedTagForm : public FormId3Tags {
public:
    using FormId3Tags::FormId3Tags;
    // Runs after edit() has begun and before the closing messages are posted; left empty, it means
    // the user changes nothing.
    std::function<void(ScriptedTagForm&)> stage;
    bool tap_ok = true;
    std::u16string shown_genre; // the combo's text when the form opened

    Control* child(const std::u16string& name)
    {
        for (Control* c : children())
            if (c->name() == name)
                return c;
        return nullptr;
    }

    // Selects by visible text. A name that is not in the list leaves the selection as it was, so a
    // misspelt name shows up only in the later comparison.
    void select_genre(const std::u16string& name)
    {
        for (size_t i = 0; i < genre().items.size(); ++i)
            if (genre().items[i].text == name)
                genre().select(int32_t(i));
    }

protected:
    void run_modal() override
    {
        // Read before the stage runs, because the stage may select another genre.
        shown_genre = genre().text_part().text();
        if (stage)
            stage(*this);
        show(true);
        if (tap_ok) {
            Control* ok = child(u"btnOk");
            // A failed assertion returns from this function, so the modal loop is not entered
            // without a message that would end it.
            ASSERT_NE(ok, nullptr);
            // Aims at the middle of the button: position plus half the size on each axis.
            const int x = ok->position().first + ok->size().first / 2;
            const int y = ok->position().second + ok->size().second / 2;
            // Posted rather than sent: both messages wait in the queue until the base class's loop
            // below picks them up.
            PostMessageW(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
            PostMessageW(hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        } else {
            PostMessageW(hwnd(), WM_CLOSE, 0, 0);
        }
        FormId3Tags::run_modal();
    }
};

class Id3TagsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        register_plain_controls(); // the skin-made labels and "btnOk"
        // The built dialog skin and its bitmaps, in the device's skins folder.
        const fs::path built = fs::path(WAVORIUM_BINARY_DIR) / "data/skins/settings";
        fs::create_directories(host("skins/settings"));
        for (const char* file : { "settings.skin", "dialog.bmp", "dialog_x2.bmp" })
            fs::copy_file(built / file, host(std::string("skins/settings/") + file),
                fs::copy_options::overwrite_existing);
        // A short MP3 without a tag.
        fs::create_directories(host("id3"));
        // The && runs lame only if sox succeeded, so the status covers both steps and the output
        // holds the message of the one that failed.
        const auto [out, status] = run("sox -n -r 8000 -c 1 -b 16 '" + host("id3/tone.wav")
            + "' synth 0.3 sine 440 2>&1 && lame --quiet -b 32 '" + host("id3/tone.wav") + "' '"
            + host("id3/plain.mp3") + "' 2>&1");
        ASSERT_EQ(status, 0) << out;
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        fs::remove_all(host("id3"), ignored);
        fs::remove_all(host("skins/settings"), ignored);
    }
    void SetUp() override
    {
        application = std::make_unique<Application>(nullptr, u"Id3Test");
        skin = std::make_unique<Skin>(
            u"\\skins\\settings\\settings.skin", SkinPair { 240, 320 }, SkinPair { 240, 268 });
        ASSERT_TRUE(skin->is_valid());
    }
    void TearDown() override
    {
        // Released in the reverse order of creation, so the skin does not outlive the application.
        skin.reset();
        application.reset();
        std::error_code ignored;
        fs::remove(host("id3/work.mp3"), ignored);
        fs::remove(host("id3/before.mp3"), ignored);
    }

    // A copy of the plain MP3 carrying the tag.
    static void make_tagged(const Id3v1Tag& tag)
    {
        // Overwriting is needed because the table test calls this once per case while the previous
        // work.mp3 still exists.
        fs::copy_file(host("id3/plain.mp3"), host("id3/work.mp3"), fs::copy_options::overwrite_existing);
        ASSERT_TRUE(tag.write(u"\\id3\\work.mp3"));
    }

    // What the file explorer does: read the tag, edit it in the form, write it back on OK.
    bool edit_file(ScriptedTagForm& form)
    {
        Id3v1Tag tag = Id3v1Tag::read(u"\\id3\\work.mp3");
        EXPECT_TRUE(tag.present);
        const bool accepted = form.edit(tag);
        if (accepted) {
            EXPECT_TRUE(tag.write(u"\\id3\\work.mp3"));
        }
        return accepted;
    }

    std::unique_ptr<Application> application;
    std::unique_ptr<Skin> skin;
};

// The fixed texts are the baseline that the edit test's expected map repeats; change both
// together.
Id3v1Tag sample_tag(int32_t genre, int32_t track)
{
    Id3v1Tag tag;
    tag.title = u"Old Title";
    tag.artist = u"Old Artist";
    tag.album = u"Old Album";
    tag.year = u"1990";
    tag.comment = u"old comment";
    tag.track = track;
    tag.genre = genre;
    return tag;
}

// The genre names as a published copy of the list has them (python3-mutagen).
std::vector<std::string> mutagen_genres()
{
    const auto [out, status] = run("/usr/bin/python3 -c 'from mutagen.id3 import TCON\n"
                                   "for g in TCON.GENRES[:148]: print(g)' 2>&1");
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> names;
    size_t start = 0;
    // Takes only text that ends in a newline, which print adds after each name: "Blues\nClassic
    // Rock\n" gives two names.
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        names.push_back(out.substr(start, end - start));
    return names;
}

TEST(GenreTable, EqualsThePublishedListButItsOwnSpellings)
{
    // Ids where the form's table deliberately differs from the published list; for these the
    // spelling given here is required, and all other ids must match the list.
    const std::map<int, std::string> own = { { 40, "Alt. Rock" }, { 62, "Pop/Funk" }, { 81, "Folk/Rock" },
        { 84, "Fast-Fusion" }, { 85, "Bebob" }, { 123, "A Cappella" } };
    const std::vector<std::string> published = mutagen_genres();
    // The loop indexes this list by genre id, so a short list has to stop the test first.
    ASSERT_EQ(published.size(), 148u);
    for (int i = 0; i < ControlComboGenre::genre_count; ++i) {
        const std::string name = narrow(ControlComboGenre::genre_names[i]);
        const auto fixed = own.find(i);
        EXPECT_EQ(name, fixed == own.end() ? published[size_t(i)] : fixed->second) << "genre " << i;
    }
}

TEST_F(Id3TagsTest, TheComboHoldsEveryGenreAndNoneSortedByCodeUnitsWithNoneSelected)
{
    ScriptedTagForm form(nullptr, *skin);
    const std::vector<ComboItem>& items = form.genre().items;
    ASSERT_EQ(items.size(), 149u);
    const char16_t* const first[]
        = { u"<none>", u"A Cappella", u"Acid", u"Acid Jazz", u"Acid Punk", u"Acoustic" };
    for (size_t i = 0; i < std::size(first); ++i)
        EXPECT_EQ(narrow(items[i].text), narrow(first[i])) << i;
    EXPECT_EQ(items[0].value, 255);
    std::vector<bool> seen(148, false);
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(items[i - 1].text, items[i].text) << narrow(items[i].text);
        }
        if (items[i].value < 148) {
            EXPECT_EQ(items[i].text, ControlComboGenre::genre_names[items[i].value]);
            seen[size_t(items[i].value)] = true;
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 148);
    const auto at = [&](const std::u16string& name) {
        return std::find_if(items.begin(), items.end(), [&](const ComboItem& c) { return c.text == name; })
            - items.begin();
    };
    EXPECT_LT(at(u"Bebob"), at(u"BritPop"));
    EXPECT_EQ(form.genre().selected_index(), 0);
    EXPECT_EQ(narrow(form.genre().text_part().text()), "<none>");
}

TEST_F(Id3TagsTest, EditsAcceptedWithOkAreWrittenAndReadBackByAnotherTool)
{
    struct Case {
        const char* what;
        int32_t genre, track; // in the file before
        const char* shown_genre; // in the combo when the form opens
        std::function<void(ScriptedTagForm&)> stage;
        std::map<std::string, std::string> expected; // fields that differ from the old tag
    };
    const Case cases[] = {
        { "every text field and the genre", 17, 3, "Rock",
            [](ScriptedTagForm& f) {
                f.title().set_text(u"New Title");
                f.artist().set_text(u"New Artist");
                f.album().set_text(u"New Album");
                f.year().set_text(u"2004");
                f.track().set_text(u"9");
                f.comment().set_text(u"a new comment");
                f.select_genre(u"Bebob");
            },
            { { "title", "New Title" }, { "artist", "New Artist" }, { "album", "New Album" },
                { "year", "2004" }, { "track", "9" }, { "comment", "a new comment" },
                { "genre", "Bebob (85)" } } },
        { "a genre changed to none", 17, 3, "Rock", [](ScriptedTagForm& f) { f.select_genre(u"<none>"); },
            { { "genre", "Unknown (255)" } } },
        { "an unknown genre, no change", 200, 3, "<none>", nullptr, { { "genre", "Unknown (255)" } } },
        { "track with a suffix", 0, 3, "Blues", [](ScriptedTagForm& f) { f.track().set_text(u"7th"); },
            { { "track", "7" } } },
        { "track after blanks", 0, 3, "Blues", [](ScriptedTagForm& f) { f.track().set_text(u" 12"); },
            { { "track", "12" } } },
        { "track without digits", 0, 3, "Blues", [](ScriptedTagForm& f) { f.track().set_text(u"abc"); },
            { { "track", "0" } } },
        { "track emptied", 0, 5, "Blues", [](ScriptedTagForm& f) { f.track().set_text(u""); },
            { { "track", "5" } } },
        { "a genre after a long name", 1, 3, "Classic Rock",
            [](ScriptedTagForm& f) {
                // 34 characters, while an ID3v1 title holds 30; the listing must end at "than th"
                // and the genre, stored in a later byte, must still come out right.
                f.title().set_text(u"A title that is longer than thirty");
                f.select_genre(u"Synthpop");
            },
            { { "title", "A title that is longer than th" }, { "genre", "Synthpop (147)" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_tagged(sample_tag(c.genre, c.track));
        ScriptedTagForm form(nullptr, *skin);
        form.stage = c.stage;
        ASSERT_TRUE(edit_file(form));
        EXPECT_EQ(narrow(form.shown_genre), c.shown_genre);
        // Starts from the old tag, so genre 17 expects "Rock (17)". For 200 the index falls back
        // to 0 just to stay inside the table; that row's own genre entry replaces the result.
        std::map<std::string, std::string> expected
            = { { "title", "Old Title" }, { "artist", "Old Artist" }, { "album", "Old Album" },
                  { "year", "1990" }, { "comment", "old comment" }, { "track", std::to_string(c.track) },
                  { "genre",
                      narrow(ControlComboGenre::genre_names[c.genre < 148 ? c.genre : 0]) + " ("
                          + std::to_string(c.genre) + ")" } };
        for (const auto& [field, value] : c.expected)
            expected[field] = value;
        // Comparing the whole map also proves that fields the stage left alone kept their old
        // values.
        EXPECT_EQ(listed_tag(host("id3/work.mp3")), expected);
    }
}

TEST_F(Id3TagsTest, ClosingWithoutOkLeavesTheFileIdenticalEvenAfterEdits)
{
    make_tagged(sample_tag(17, 4));
    // Taken before the form opens. There is no overwrite option, so this relies on TearDown having
    // removed any earlier before.mp3.
    fs::copy_file(host("id3/work.mp3"), host("id3/before.mp3"));
    ScriptedTagForm form(nullptr, *skin);
    form.tap_ok = false;
    form.stage = [](ScriptedTagForm& f) {
        f.title().set_text(u"Changed");
        f.track().set_text(u"11");
        f.select_genre(u"Jazz");
    };
    // Reads the tag here instead of calling edit_file, because the checks below need the record
    // after the form has closed.
    Id3v1Tag tag = Id3v1Tag::read(u"\\id3\\work.mp3");
    EXPECT_FALSE(form.edit(tag));
    // The record still receives the edits; the caller discards it.
    EXPECT_EQ(narrow(tag.title), "Changed");
    EXPECT_EQ(tag.track, 11);
    // 8 is the genre id carried by the "Jazz" item, not its row in the sorted list.
    EXPECT_EQ(tag.genre, 8);
    const auto [out, status]
        = run("cmp '" + host("id3/before.mp3") + "' '" + host("id3/work.mp3") + "' 2>&1");
    EXPECT_EQ(status, 0) << out;
}

} // namespace
