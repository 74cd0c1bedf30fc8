// End-to-end tests of playback through the Document: a playlist played in every play mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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
