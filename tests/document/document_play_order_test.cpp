// Tests of the play order in the five play modes.
#include <gtest/gtest.h>

#include <algorithm>

#include "document/play_order.h"

TEST(PlayOrder, InOrderModes)
{
    struct {
        int mode;
        bool repeat;
        // Items reached by advancing one place at a time from the start, and has_next at the end.
        int after_three_steps;
        bool next_at_last;
    } cases[] = {
        { play_single_once, false, 2, false },
        { play_single_repeat, false, 2, false },
        { play_playlist_once, false, 2, false },
        { play_playlist_repeat, true, 0, true },
    };
    for (auto& c : cases) {
        PlayOrder o;
        o.reset(3, 0, c.mode);
        EXPECT_EQ(o.order_size, 3) << c.mode;
        EXPECT_EQ(o.order, (std::vector<int> { 0, 1, 2 })) << c.mode;
        EXPECT_EQ(o.repeat, c.repeat) << c.mode;
        EXPECT_FALSE(o.shuffle);
        EXPECT_EQ(o.advance(1), 1);
        EXPECT_EQ(o.advance(1), 2);
        EXPECT_EQ(o.has_next(), c.next_at_last) << c.mode;
        EXPECT_EQ(o.advance(1), c.after_three_steps) << c.mode;
        // Back past the start stays at the first place.
        o.advance(-10);
        // Going back stops at the first place even in the repeating mode; only forward steps wrap.
        EXPECT_EQ(o.place, 0);
        EXPECT_EQ(o.advance(-1), 0);
        EXPECT_EQ(o.advance(0), 0);
    }
    PlayOrder start;
    start.reset(4, 2, play_playlist_once);
    EXPECT_EQ(start.place, 2);
    EXPECT_EQ(start.advance(0), 2);
}

TEST(PlayOrder, ShuffleBlocksHoldEveryItemOnce)
{
    // With -1 there is no current item, so any item may come first.
    for (int current : { -1, 0, 1, 2 }) {
        PlayOrder o;
        o.reset(3, current, play_playlist_shuffle);
        // Shuffle lays out five blocks, each a full permutation: 5 * 3 = 15 places.
        ASSERT_EQ(o.order_size, 15);
        ASSERT_EQ(o.order.size(), 15u);
        EXPECT_TRUE(o.shuffle);
        EXPECT_TRUE(o.repeat);
        EXPECT_EQ(o.place, 0);
        for (int block = 0; block < 5; ++block) {
            std::vector<int> items(o.order.begin() + block * 3, o.order.begin() + block * 3 + 3);
            std::sort(items.begin(), items.end());
            EXPECT_EQ(items, (std::vector<int> { 0, 1, 2 })) << block;
        }
        if (current >= 0) {
            EXPECT_EQ(o.order[0], current);
        }
        // Past the last place it wraps and goes on.
        for (int i = 0; i < 40; ++i) {
            int item = o.advance(1);
            EXPECT_GE(item, 0);
            EXPECT_LT(item, 3);
            EXPECT_TRUE(o.has_next());
        }
    }
}

TEST(PlayOrder, SetModeKeepsTheCurrentItemAndEmptyListsStayEmpty)
{
    PlayOrder o;
    o.reset(5, 0, play_playlist_once);
    o.advance(3);
    // Item 3 is current here. Shuffling moves it to place 0 of the 5 * 5 places, and going back to
    // list order finds it at place 3 again, so a change of mode does not jump to another item.
    o.set_mode(play_playlist_shuffle);
    EXPECT_EQ(o.order_size, 25);
    EXPECT_EQ(o.order[0], 3);
    EXPECT_EQ(o.place, 0);
    o.set_mode(play_playlist_repeat);
    EXPECT_EQ(o.place, 3);
    EXPECT_EQ(o.order_size, 5);

    PlayOrder empty;
    // The start item 2 lies outside the empty list and is ignored, and shuffle stays off.
    empty.reset(0, 2, play_playlist_shuffle);
    EXPECT_EQ(empty.order_size, 0);
    EXPECT_TRUE(empty.order.empty());
    EXPECT_FALSE(empty.shuffle);
    EXPECT_FALSE(empty.has_next());
    // This 0 is not a valid item, so order_size has to be checked first.
    EXPECT_EQ(empty.advance(1), 0);
    empty.set_mode(play_playlist_repeat);
    EXPECT_EQ(empty.order_size, 0);
}
