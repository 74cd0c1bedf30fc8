// End-to-end tests of playback through the Document: a playlist played in every play mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "document/document.h"
#include "document_test_support.h"
#include "foundation/file_info.h"
#include "foundation/path.h"

using namespace document_test;

namespace {

const std::u16string folder = u"\\My Documents\\play";

// Tells which item plays each time the timer moves on to another (or the same) item.
class StartListener : public DocumentListener {
public:
    explicit StartListener(Document& document)
        : m_document(document)
    {
    }
    void on_document_changed(const DocumentChange& change) override
    {
        if (change.state_changed && change.position_changed)
            starts.push_back(m_document.is_playing() ? path_file_name(m_document.current_path()) : u"-");
    }
    std::vector<std::u16string> starts;

private:
    Document& m_document;
};

std::vector<PlaylistItem> make_items()
{
    setenv("WAVORIUM_AUDIO", "file:pace=immediate", 1);
    FileInfo(u"\\Temp").exists();
    system(("mkdir -p '" + host_path(folder) + "' '"
        + host_path(path_folder(expand_macros(u"%app_full_name%"))) + "'")
               .c_str());
    std::vector<PlaylistItem> items;
    const char16_t* names[] = { u"a.wav", u"b.wav", u"c.wav" };
    int tone = 300;
    for (const char16_t* name : names) {
        PlaylistItem item;
        item.path = folder + u"\\" + name;
        system(("sox -n -r 8000 -c 1 -b 16 '" + host_path(item.path) + "' synth 0.2 sine "
            + std::to_string(tone += 100) + " 2>/dev/null")
                   .c_str());
        items.push_back(item);
    }
    return items;
}

// Runs the timer until count items have started after the first, or playback ended.
void run_until(Document& document, StartListener& listener, std::size_t count)
{
    // What the start itself marked is delivered first.
    document.notify(DocumentChange());
    listener.starts.clear();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end && listener.starts.size() < count) {
        document.on_timer();
        if (!listener.starts.empty() && listener.starts.back() == u"-")
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

TEST(DocumentPlayback, EveryPlayMode)
{
    std::vector<PlaylistItem> items = make_items();
    struct {
        PlayMode mode;
        std::vector<std::u16string> starts;
    } cases[] = {
        { play_single_once, { u"-" } },
        { play_single_repeat, { u"a.wav", u"a.wav", u"a.wav" } },
        { play_playlist_once, { u"b.wav", u"c.wav", u"-" } },
        { play_playlist_repeat, { u"b.wav", u"c.wav", u"a.wav", u"b.wav" } },
    };
    Document document;
    for (auto& c : cases) {
        StartListener listener(document);
        document.set_play_mode(c.mode);
        document.set_playlist(u"list", items, 0, false);
        ASSERT_TRUE(document.play_item(0, 0)) << c.mode;
        EXPECT_TRUE(document.is_playing());
        EXPECT_EQ(path_file_name(document.current_path()), u"a.wav");
        EXPECT_EQ(document.sample_rate_text(), u"8kHz");
        EXPECT_EQ(document.bits_text(), u"16bit");
        run_until(document, listener, c.starts.size());
        EXPECT_EQ(listener.starts, c.starts) << c.mode;
        document.stop();
    }
}

TEST(DocumentPlayback, ShuffleAndBookmarkOrder)
{
    std::vector<PlaylistItem> items = make_items();
    Document document;
    {
        StartListener listener(document);
        document.set_play_mode(play_playlist_shuffle);
        document.set_playlist(u"list", items, 1, false);
        // -1 in shuffle moves one place on and plays that item.
        ASSERT_TRUE(document.play_item(-1, 0));
        EXPECT_EQ(document.play_order().place, 1);
        run_until(document, listener, 5);
        ASSERT_EQ(listener.starts.size(), 5u);
        // The starts are places 2 to 6; places 3 to 5 form one block, which holds every item once.
        std::set<std::u16string> second(listener.starts.begin() + 1, listener.starts.begin() + 4);
        EXPECT_EQ(second.size(), 3u);
        document.stop();
    }
    {
        StartListener listener(document);
        document.set_play_mode(play_playlist_once);
        document.set_playlist(u"list", items, 0, true);
        // Without a bookmark file the play order is empty: the item ends at once and playback stops.
        document.play_item(0, 0);
        run_until(document, listener, 1);
        EXPECT_EQ(listener.starts, (std::vector<std::u16string> { u"-" }));
        EXPECT_FALSE(document.is_playing());
    }
}

TEST(DocumentPlayback, SeeksAndUnreadableItems)
{
    std::vector<PlaylistItem> items = make_items();
    PlaylistItem broken;
    broken.path = folder + u"\\broken.wav";
    write_host_file(host_path(broken.path), "not a sound");
    items.insert(items.begin(), broken);
    items[1].tags[u"title"] = u"Shown title";
    setenv("WAVORIUM_AUDIO", "file:pace=x0.1", 1);
    Document document;
    document.set_play_mode(play_playlist_once);
    document.set_playlist(u"list", items, 0, false);
    EXPECT_FALSE(document.play_item(0, 0));
    EXPECT_FALSE(document.is_ok());
    EXPECT_EQ(document.current_path(), broken.path);
    // The next timer step passes over it.
    document.on_timer();
    EXPECT_TRUE(document.is_playing());
    EXPECT_EQ(document.title(), u"Shown title");
    EXPECT_TRUE(document.seek_by(-5));
    EXPECT_EQ(document.position(), 0.0);
    EXPECT_TRUE(document.seek_by(50));
    EXPECT_DOUBLE_EQ(document.position(), 0.2);
    EXPECT_TRUE(document.seek_fraction(0.5));
    EXPECT_EQ(document.position_bytes(), 1600);
    EXPECT_TRUE(document.pause());
    EXPECT_TRUE(document.is_paused());
    EXPECT_TRUE(document.resume());
    document.add_bookmark(u"Bookmark");
    EXPECT_EQ(document.bookmarks().count(), 1);
    EXPECT_TRUE(FileInfo(items[1].path + u".bm").exists());
    EXPECT_TRUE(document.stop());
    EXPECT_FALSE(document.is_playing());
    EXPECT_EQ(document.current_path(), u"");
}

namespace {

// Tones of the given lengths (8 kHz mono 16-bit) in the play folder, and the file device writing
// everything the player plays to one WAV file at twice real time.
struct PlayedOutput {
    std::vector<PlaylistItem> items;
    std::string out;

    explicit PlayedOutput(std::initializer_list<double> seconds)
    {
        make_items();
        out = test_support::temp_device_root() + "/played_tail.wav";
        std::remove(out.c_str());
        setenv("WAVORIUM_AUDIO", ("file:out=" + out + ",pace=x2").c_str(), 1);
        int n = 0;
        for (double s : seconds) {
            PlaylistItem item;
            item.path = folder + u"\\tone" + wide(std::to_string(++n)) + u".wav";
            system(("sox -n -r 8000 -c 1 -b 16 '" + host_path(item.path) + "' synth " + std::to_string(s)
                + " sine 440 2>/dev/null")
                       .c_str());
            items.push_back(item);
        }
    }
    ~PlayedOutput() { std::remove(out.c_str()); }

    // Sample frames written to the output so far.
    int64_t frames() const
    {
        std::string file = read_host_file(out);
        return file.size() < 44 ? 0 : int64_t(file.size() - 44) / 2;
    }
};

constexpr int64_t buffer_frames = 1600; // one player buffer of 200 ms at 8 kHz

} // namespace

TEST(DocumentPlayback, TheEndOfEachItemIsHeard)
{
    struct {
        PlayMode mode;
        std::initializer_list<double> seconds;
        std::vector<std::u16string> starts;
    } cases[] = {
        // Shorter than what the player holds (1.2 s) and longer than one pull (16384 frames).
        { play_single_once, { 0.9 }, { u"-" } },
        { play_single_once, { 2.5 }, { u"-" } },
        { play_playlist_once, { 0.5, 0.3, 0.7 }, { u"tone2.wav", u"tone3.wav", u"-" } },
    };
    for (auto& c : cases) {
        PlayedOutput output(c.seconds);
        int64_t expected = 0;
        for (double s : c.seconds)
            expected += int64_t(s * 8000 + 0.5);
        Document document;
        StartListener listener(document);
        document.set_play_mode(c.mode);
        document.set_playlist(u"list", output.items, 0, false);
        ASSERT_TRUE(document.play_item(0, 0)) << c.mode;
        run_until(document, listener, c.starts.size());
        EXPECT_EQ(listener.starts, c.starts) << c.mode;
        EXPECT_FALSE(document.is_playing());
        EXPECT_NEAR(double(output.frames()), double(expected), double(buffer_frames)) << c.mode;
    }
}

TEST(DocumentPlayback, APausedItemDoesNotEndWhilePaused)
{
    PlayedOutput output({ 0.6 });
    Document document;
    StartListener listener(document);
    document.set_play_mode(play_single_once);
    document.set_playlist(u"list", output.items, 0, false);
    ASSERT_TRUE(document.play_item(0, 0));
    // The whole file is read at the first pull; pause while the player still holds most of it.
    ASSERT_TRUE(document.pause());
    document.notify(DocumentChange());
    listener.starts.clear();
    for (int i = 0; i < 10; ++i) {
        document.on_timer();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(listener.starts.empty());
    EXPECT_TRUE(document.is_playing());
    ASSERT_TRUE(document.resume());
    run_until(document, listener, 1);
    EXPECT_EQ(listener.starts, (std::vector<std::u16string> { u"-" }));
    EXPECT_NEAR(double(output.frames()), 4800.0, double(buffer_frames));
}

TEST(DocumentPlayback, ASeekBackAfterTheEndPlaysOn)
{
    PlayedOutput output({ 0.4 });
    Document document;
    StartListener listener(document);
    document.set_play_mode(play_single_once);
    document.set_playlist(u"list", output.items, 0, false);
    ASSERT_TRUE(document.play_item(0, 0));
    // Wait until the player has played out the file, without the timer ending the item.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (output.frames() < 3200 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(output.frames(), 3200);
    ASSERT_TRUE(document.seek_fraction(0.5));
    run_until(document, listener, 1);
    EXPECT_EQ(listener.starts, (std::vector<std::u16string> { u"-" }));
    EXPECT_NEAR(double(output.frames()), 4800.0, double(buffer_frames));
}
