// Bookmark lists: insertion, the play order, merging, stretch lengths and the bookmark file.
#include "audio/bookmark.h"

#include "audio_test_support.h"

#include <gtest/gtest.h>

using namespace audio_test;

namespace {

// Checks a list that keeps two orders at once: bookmarks sorted by position, and a separate play
// order that names some of them. The two helpers turn each order into plain positions, so a test
// can change the list and compare both. The file tests save a list, inspect the XML from outside
// and load it again, expecting both orders back.
std::vector<int32_t> positions(const BookmarkList& list)
{
    std::vector<int32_t> p;
    for (const Bookmark& b : list.bookmarks())
        p.push_back(b.position);
    return p;
}

std::vector<int32_t> played_positions(const BookmarkList& list)
{
    std::vector<int32_t> p;
    for (int32_t i = 0; i < list.play_count(); ++i)
        p.push_back(list.play_item(i).position);
    return p;
}

TEST(BookmarkList, InsertKeepsPositionOrderAndThePlayOrderTargets)
{
    BookmarkList list;
    EXPECT_EQ(list.insert(100, u"A", true), 0);
    EXPECT_EQ(list.insert(300, u"C", true), 1);
    EXPECT_EQ(list.insert(200, u"B", false), 1); // in front of C: the play order moves with C
    EXPECT_EQ(positions(list), (std::vector<int32_t> { 100, 200, 300 }));
    // C moved from index 1 to 2 when B was inserted, so a play order that kept the old index would
    // now name B.
    EXPECT_EQ(played_positions(list), (std::vector<int32_t> { 100, 300 }));
    EXPECT_EQ(list.insert(50, u"Z", false), 0);
    EXPECT_EQ(played_positions(list), (std::vector<int32_t> { 100, 300 }));
    // A taken position returns that bookmark unchanged, also with the flag set.
    EXPECT_EQ(list.insert(200, u"Other", true), 2);
    EXPECT_EQ(list.bookmark(2).name, u"B");
    EXPECT_EQ(list.bookmark(2).play_place, -1);
    EXPECT_EQ(list.play_count(), 2);
    list.add_to_play_order(2);
    // The repeated call changes nothing: a bookmark has one place in the play order, here 2,
    // counted from 0.
    list.add_to_play_order(2);
    EXPECT_EQ(played_positions(list), (std::vector<int32_t> { 100, 300, 200 }));
    EXPECT_EQ(list.bookmark(2).play_place, 2);
}

TEST(BookmarkList, StretchLengthsRunToTheNextBookmarkOrTheTotal)
{
    BookmarkList list;
    list.insert(100, u"A", true);
    list.insert(400, u"B", true);
    EXPECT_EQ(list.length(0, 1000), 300);
    EXPECT_EQ(list.length(1, 1000), 600);
    // The total is not checked against the position: the last stretch is total minus position, so
    // 0 - 400 gives -400.
    EXPECT_EQ(list.length(1, 0), -400);
    EXPECT_EQ(list.play_length(1, 1000), 600);
}

TEST(BookmarkList, AddBookmarkJoinsThePlayOrderOnlyInsideAPlayedStretch)
{
    struct Case {
        const char* what;
        int32_t position;
        std::vector<int32_t> played; // positions in play order afterwards
    };
    // Bookmarks at 100 (played second), 200 (not played), 300 (played first).
    const Case cases[] = {
        { "inside the played stretch of 100", 150, { 300, 100, 150 } },
        { "inside the last, played stretch", 900, { 300, 900, 100 } },
        { "inside the unplayed stretch of 200", 250, { 300, 100 } },
        { "before the first bookmark", 50, { 300, 100 } },
        { "at a played bookmark", 100, { 300, 100 } },
    };
    for (const Case& c : cases) {
        BookmarkList list;
        list.insert(100, u"A", false);
        list.insert(200, u"B", false);
        list.insert(300, u"C", true);
        list.add_to_play_order(0);
        list.add_bookmark(c.position, u"New");
        EXPECT_EQ(played_positions(list), c.played) << c.what;
    }
    BookmarkList empty_order;
    empty_order.insert(100, u"A", false);
    empty_order.add_bookmark(150, u"New");
    EXPECT_EQ(empty_order.play_count(), 0);
}

TEST(BookmarkList, NextPlayedSkipsNonMembers)
{
    BookmarkList list;
    // The argument is the index to start after, -1 for the beginning. When no played bookmark
    // follows, the result equals the count: 0 for an empty list, 2 after the last of two.
    EXPECT_EQ(list.next_played(-1), 0);
    list.insert(100, u"A", true);
    list.insert(200, u"B", true);
    EXPECT_EQ(list.next_played(-1), 0);
    EXPECT_EQ(list.next_played(0), 1);
    EXPECT_EQ(list.next_played(1), 2);
}

TEST(BookmarkList, InsertListMergesARecordingAtAPosition)
{
    BookmarkList list;
    list.insert(100, u"A", false);
    list.insert(200, u"B", true);
    list.insert(300, u"C", true);
    BookmarkList recording;
    recording.insert(0, u"R0", false);
    recording.insert(50, u"R1", false);
    list.insert_list(200, 1000, recording);
    // The merged bookmarks are offset by 200, giving 200 and 250, and those beyond the position
    // move by the inserted length of 1000, so 300 becomes 1300. Unlike insert(), the merge keeps
    // two bookmarks at 200.
    EXPECT_EQ(positions(list), (std::vector<int32_t> { 100, 200, 200, 250, 1300 }));
    EXPECT_EQ(list.bookmark(1).name, u"B"); // the bookmark at the position keeps it and stays first
    EXPECT_EQ(list.bookmark(2).name, u"R0");
    EXPECT_EQ(list.bookmark(2).play_place, -1);
    EXPECT_EQ(played_positions(list), (std::vector<int32_t> { 200, 1300 }));
    EXPECT_EQ(list.play_item(0).name, u"B");
    EXPECT_EQ(list.play_item(1).name, u"C");
}

TEST(BookmarkFile, SavesAndLoadsTheSameListAndPassesXmllint)
{
    BookmarkList list;
    list.insert(500, u"Five <&> \u00e9", false);
    list.insert(300, u"Three", true);
    list.insert(100, u"One", false);
    list.insert(900, u"Nine", true);
    // Index 0 is One by now, the lowest position, so the play order is 300, 900, 100 and Five
    // alone stays out of it.
    list.add_to_play_order(0);
    ASSERT_TRUE(list.save(device_path("s.wav.bm")));
    std::string host = host_path("s.wav.bm");
    // Comparing the whole output demands silence from xmllint as well as exit code 0, so a mere
    // warning fails the test too.
    EXPECT_EQ(run("xmllint --noout '" + host + "' 2>&1; echo rc=$?"), "rc=0\n");
    std::string text = run("xmllint --encode UTF-8 --format '" + host + "'");
    // Played bookmarks first in play order, then the others by position.
    size_t three = text.find("Three"), nine = text.find("Nine"), one = text.find("One"),
           five = text.find("Five");
    // npos is the largest value, so a missing Three, Nine or One breaks the comparisons below, but
    // a missing Five would pass one < five.
    ASSERT_NE(five, std::string::npos) << text;
    EXPECT_LT(three, nine);
    EXPECT_LT(nine, one);
    EXPECT_LT(one, five);
    EXPECT_NE(text.find("Position=\"300\""), std::string::npos) << text;
    EXPECT_NE(text.find("Play=\"true\""), std::string::npos) << text;

    BookmarkList back;
    back.load(device_path("s.wav.bm"));
    EXPECT_EQ(positions(back), positions(list));
    EXPECT_EQ(played_positions(back), played_positions(list));
    for (int32_t i = 0; i < list.count(); ++i)
        EXPECT_EQ(back.bookmark(i).name, list.bookmark(i).name);
}

TEST(BookmarkFile, MissingBrokenAndBareFilesLoadAsWhatTheyHold)
{
    struct Case {
        const char* what;
        std::string xml;
        int count;
        int played;
    };
    const Case cases[] = {
        { "not XML", "<<<", 0, 0 },
        { "another root", "<Other><Bookmark Position=\"5\"/></Other>", 0, 0 },
        { "no bookmarks", "<Bookmarks/>", 0, 0 },
        { "bare child", "<Bookmarks><X/></Bookmarks>", 1, 0 },
        { "play order from the file",
            "<Bookmarks><Bookmark Name=\"b\" Position=\"20\" Play=\"true\"/>"
            "<Bookmark Name=\"a\" Position=\"10\" Play=\"true\"/><Bookmark Name=\"c\" "
            "Position=\"5\"/></Bookmarks>",
            3, 2 },
    };
    for (const Case& c : cases) {
        write_host(host_path("b.bm"), c.xml);
        BookmarkList list;
        // Loading replaces the contents: the old bookmark must be gone even when the file can't be
        // parsed as XML.
        list.insert(1, u"old", true);
        list.load(device_path("b.bm"));
        EXPECT_EQ(list.count(), c.count) << c.what;
        EXPECT_EQ(list.play_count(), c.played) << c.what;
    }
    BookmarkList ordered;
    // Reads the file left by the loop's last case, so that row has to stay last. The order in the
    // file becomes the play order, while the bookmarks themselves are sorted by position.
    ordered.load(device_path("b.bm"));
    EXPECT_EQ(played_positions(ordered), (std::vector<int32_t> { 20, 10 }));
    EXPECT_EQ(positions(ordered), (std::vector<int32_t> { 5, 10, 20 }));
    write_host(host_path("b.bm"), "<Bookmarks><X/></Bookmarks>");
    BookmarkList bare;
    bare.load(device_path("b.bm"));
    ASSERT_EQ(bare.count(), 1);
    // Missing attributes fall back to an empty name and position 0, and the child counts although
    // its element is called X.
    EXPECT_EQ(bare.bookmark(0).name, u"");
    EXPECT_EQ(bare.bookmark(0).position, 0);
    BookmarkList missing;
    missing.load(device_path("none.bm"));
    EXPECT_EQ(missing.count(), 0);
}

} // namespace
