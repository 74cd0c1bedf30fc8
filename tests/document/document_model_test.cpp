// Tests of the Document's model: notification, settings, speed, equalizer chain, idle queries.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "document/document.h"
#include "document_test_support.h"
#include "foundation/file_info.h"
#include "foundation/path.h"
#include "foundation/registry.h"
#include "win/kernel.h"

using namespace document_test;

namespace {

// Keeps a copy of each change, so a test can look at it after notify has returned. There is no
// explicit register call in these tests: constructing a listener while a Document exists is enough
// to be told.
class RecordingListener : public DocumentListener {
public:
    void on_document_changed(const DocumentChange& change) override { changes.push_back(change); }
    std::vector<DocumentChange> changes;
};

// A view that, when told, removes another view and adds a new one.
class MeddlingListener : public DocumentListener {
public:
    // Changes the set of listeners in the middle of a notify. The first call deletes the victim
    // and adds a listener; on later calls victim is null, so the delete does nothing.
    void on_document_changed(const DocumentChange&) override
    {
        ++calls;
        delete victim;
        victim = nullptr;
        // Without this check a second notify would overwrite the pointer, and the test could no
        // longer delete the first added listener.
        if (!added)
            added = new RecordingListener;
    }
    DocumentListener* victim { nullptr };
    RecordingListener* added { nullptr };
    int calls { 0 };
};

void make_program_folder()
{
    FileInfo(u"\\Temp").exists();
    // The quotes keep a path with spaces in one piece, and -p makes it harmless to run this again
    // in each test.
    system(("mkdir -p '" + host_path(path_folder(expand_macros(u"%app_full_name%"))) + "'").c_str());
}

} // namespace

TEST(DocumentModel, NotificationMergesMarksAndKeepsItsOwnPath)
{
    make_program_folder();
    Document document;
    EXPECT_EQ(Document::instance(), &document);
    // Declared after the document, so they are destroyed before it.
    RecordingListener first, second;
    DocumentChange caller;
    caller.recorded_path = u"not delivered";
    document.notify(caller);
    // The caller set no marks, yet all four arrive below: a new document starts with everything
    // marked as changed.
    ASSERT_EQ(first.changes.size(), 1u);
    // This refers into the vector, and the next notify may move its elements. Check it before
    // notifying again; the same holds for the references taken further down.
    const DocumentChange& all = first.changes[0];
    EXPECT_TRUE(all.items_changed && all.position_changed && all.state_changed && all.volume_changed);
    EXPECT_EQ(all.recorded_path, u"");
    ASSERT_EQ(second.changes.size(), 1u);

    // set_volume only leaves a mark, which the next notify merges into what it delivers. That
    // delivery clears the mark, so the notify after it carries none.
    document.set_volume(0.5);
    document.notify(DocumentChange());
    const DocumentChange& volume = first.changes.back();
    EXPECT_TRUE(volume.volume_changed);
    EXPECT_FALSE(volume.items_changed || volume.position_changed || volume.state_changed);
    document.notify(DocumentChange());
    const DocumentChange& none = first.changes.back();
    EXPECT_FALSE(none.items_changed || none.position_changed || none.state_changed || none.volume_changed);
    document.notify(DocumentChange { .position_changed = true });
    EXPECT_TRUE(first.changes.back().position_changed);
    EXPECT_DOUBLE_EQ(document.volume(), 0.5);
}

TEST(DocumentModel, ListenersMayComeAndGoWhileTold)
{
    make_program_folder();
    Document document;
    auto* meddler = new MeddlingListener;
    // The order of creation matters: the victim stands between the meddler and the last listener,
    // so its removal happens while others still wait to be told. The last one must not be skipped.
    meddler->victim = new RecordingListener;
    auto* last = new RecordingListener;
    document.notify(DocumentChange());
    EXPECT_EQ(meddler->calls, 1);
    EXPECT_EQ(last->changes.size(), 1u);
    ASSERT_NE(meddler->added, nullptr);
    // A listener added during a notify is first told by the next one.
    EXPECT_EQ(meddler->added->changes.size(), 0u);
    document.notify(DocumentChange());
    EXPECT_EQ(meddler->added->changes.size(), 1u);
    delete meddler->added;
    delete meddler;
    delete last;
}

TEST(DocumentModel, SpeedAndPitchKeeping)
{
    make_program_folder();
    Document document;
    struct {
        double asked;
        bool pitch;
        double stored, filter;
        // With pitch kept, the filter stays at 1.0 and slowing down is left to the stretch factor:
        // 0.6 is stored as 0.5 with factor 2, and 0.9 as 1.0. Without it the filter takes the
        // asked speed itself, so 0.5 needs no stretch. All rows run on one document, so the factor
        // must also return from 2 to 1.
        int factor;
    } cases[] = {
        { 0.6, true, 0.5, 1.0, 2 },
        { 0.9, true, 1.0, 1.0, 1 },
        { 0.75, true, 0.75, 1.0, 1 },
        { 1.5, false, 1.5, 1.5, 1 },
        { 0.5, false, 0.5, 0.5, 1 },
    };
    for (auto& c : cases) {
        document.set_speed(c.asked, c.pitch);
        EXPECT_DOUBLE_EQ(document.speed(), c.stored) << c.asked;
        EXPECT_DOUBLE_EQ(document.speed_filter().speed(), c.filter) << c.asked;
        EXPECT_EQ(document.stretch().factor(), c.factor) << c.asked;
        EXPECT_EQ(document.settings().pitch_lock, c.pitch);
    }
}

TEST(DocumentModel, EqualizerChain)
{
    make_program_folder();
    Document document;
    // With no band active, the chain goes straight to the speed filter.
    EXPECT_EQ(document.pass_through().linked_consumer(), &document.speed_filter());
    Settings s = document.settings();
    s.equalizer[1].active = true;
    document.set_settings(s);
    document.apply_equalizer();
    EXPECT_EQ(document.pass_through().linked_consumer(), &document.band(1));
    EXPECT_EQ(document.band(1).linked_consumer(), &document.speed_filter());
    // Bands 0 and 2 replace band 1, so the chain must skip over the middle band.
    s.equalizer[0].active = true;
    s.equalizer[2].active = true;
    s.equalizer[1].active = false;
    document.set_settings(s);
    document.apply_equalizer();
    EXPECT_EQ(document.pass_through().linked_consumer(), &document.band(0));
    EXPECT_EQ(document.band(0).linked_consumer(), &document.band(2));
    EXPECT_EQ(document.band(2).linked_consumer(), &document.speed_filter());
    // A band taken out must also lose its own link, or it would still point at the speed filter
    // from the earlier chain.
    EXPECT_EQ(document.band(1).linked_consumer(), nullptr);
}

TEST(DocumentModel, SettingsAreSavedWhenCommittedAndAtTheEnd)
{
    make_program_folder();
    std::string file = host_path(expand_macros(settings_file_path()));
    // The constructor loads saved settings, so an old file could hold another noise index and turn
    // the first set_noise below into a real change.
    std::remove(file.c_str());
    {
        // The inner scope ends this document before the file is read back. It is also needed
        // because a second Document may not exist beside the first.
        Document document;
        document.set_noise(0);
        EXPECT_FALSE(FileInfo(settings_file_path()).exists()) << "an unchanged index writes nothing";
        document.set_noise(2);
        EXPECT_TRUE(FileInfo(settings_file_path()).exists());
        document.set_volume(0.25);
        document.set_play_mode(play_playlist_repeat);
    }
    Settings back;
    // Reading the file without a Document shows that the values were really written; the new
    // Document below then shows that they are taken over at the start.
    back.load(settings_file_path());
    EXPECT_EQ(back.noise, 2);
    EXPECT_DOUBLE_EQ(back.volume, 0.25);
    EXPECT_EQ(back.mode, play_playlist_repeat);
    Document again;
    EXPECT_EQ(again.play_mode(), play_playlist_repeat);
    EXPECT_DOUBLE_EQ(again.volume(), 0.25);
}

TEST(DocumentModel, IdleQueries)
{
    make_program_folder();
    Document document;
    EXPECT_FALSE(document.is_playing());
    EXPECT_FALSE(document.is_recording());
    // Having nothing loaded does not count as an error.
    EXPECT_TRUE(document.is_ok());
    EXPECT_EQ(document.format_id(), document.settings().codec);
    EXPECT_EQ(document.sample_rate_text(), u"");
    EXPECT_EQ(document.bits_text(), u"");
    EXPECT_EQ(document.bitrate_text(), u"");
    EXPECT_EQ(document.title(), u"");
    EXPECT_EQ(document.current_path(), u"");
    EXPECT_EQ(document.position(), 0.0);
    EXPECT_EQ(document.remaining_seconds(), 0.0);
    // With nothing playing, each of these calls reports false instead of acting.
    EXPECT_FALSE(document.pause());
    EXPECT_FALSE(document.resume());
    EXPECT_FALSE(document.seek_by(5));
    EXPECT_FALSE(document.seek_fraction(0.5));
    EXPECT_FALSE(document.reload_bookmarks());
    EXPECT_FALSE(document.stop());
    EXPECT_TRUE(document.is_input_active());
    document.set_input_on(false);
    EXPECT_FALSE(document.is_input_active());
    document.set_can_play(true);
    document.set_can_record(true);
    EXPECT_TRUE(document.can_play());
    EXPECT_TRUE(document.can_record());
    document.set_playlist(u"empty", {}, 0, false);
    // An empty playlist leaves nothing to play, even when the index -1 leaves the choice to the
    // play order.
    EXPECT_FALSE(document.play_item(-1, 0));
    EXPECT_EQ(document.play_order().order_size, 0);
    EXPECT_EQ(document.start_scheduled_recording(), u"");
}

// The second document ends the process with the fatal report's code and message. The child is
// started afresh (not forked from a process with threads, which sanitizers refuse).
TEST(DocumentModel, ASecondDocumentIsABrokenInvariant)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::u16string log_switch = u"HKEY_CURRENT_USER\\Software\\Tesmar";
    // Set before the death test, because the child process runs this test again from the top and
    // must find logging switched on.
    ASSERT_TRUE(reg_set_dword(log_switch, u"Log", 1));
    char16_t module[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::string log_file = host_path(u"\\Temp\\" + path_file_name(std::u16string(module, length)) + u".txt");
    std::remove(log_file.c_str());
    make_program_folder();
    Document document;
    // The empty pattern accepts whatever the child prints; the message itself is checked in the
    // log file.
    EXPECT_EXIT({ Document second; }, testing::ExitedWithCode(3), "");
    reg_set_dword(log_switch, u"Log", 0);
    std::string bytes = read_host_file(log_file);
    std::u16string text;
    // The log is UTF-16 with the low byte first: the bytes 47 00 give 0x0047, the letter G.
    // Testing i + 1 skips an odd last byte and copes with an empty file.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
    EXPECT_NE(
        text.find(u"Gluck: Document is already instantiated @ Document::Document()"), std::u16string::npos)
        << to_narrow(text);
}
