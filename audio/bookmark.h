// Bookmark, BookmarkList with its play order, and the bookmark file (XML with the root "Bookmarks").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Bookmark {
    std::u16string name;
    int32_t position = 0; // in the units of the file reader's position and size
    int32_t play_place = -1; // -1: not in the play order

    Bookmark() = default;
    Bookmark(std::u16string n, int32_t p, int32_t place)
        : name(std::move(n))
        , position(p)
        , play_place(place)
    {
    }
};

// Bookmarks sorted by position, and a play order of their indices. Each bookmark opens a stretch
// that runs to the next bookmark, the last one to a total the caller supplies.
class BookmarkList {
public:
    // Builds the list from a bookmark file; an unreadable or missing file gives an empty list.
    void load(const std::u16string& path);
    bool save(const std::u16string& path) const;

    int32_t count() const { return int32_t(m_bookmarks.size()); }
    const Bookmark& bookmark(int32_t index) const;
    int32_t play_count() const { return int32_t(m_play_order.size()); }
    const Bookmark& play_item(int32_t place) const;
    int32_t length(int32_t index, int32_t total) const;
    int32_t play_length(int32_t place, int32_t total) const;
    void add_to_play_order(int32_t index);
    int32_t insert(int32_t position, const std::u16string& name, bool add_to_play);
    int32_t add_bookmark(int32_t position, const std::u16string& name);
    void insert_list(int32_t position, int32_t inserted_length, const BookmarkList& other);
    // The first place after the given one (may be -1) whose bookmark is played, else the play count.
    int32_t next_played(int32_t place) const;

    const std::vector<Bookmark>& bookmarks() const { return m_bookmarks; }
    const std::vector<int32_t>& play_order() const { return m_play_order; }

private:
    std::vector<Bookmark> m_bookmarks;
    std::vector<int32_t> m_play_order;
};
