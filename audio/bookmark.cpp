// The bookmark list's insertions, play order, merging, and the bookmark file's loading and saving.
#include "audio/bookmark.h"
#include "foundation/fatal_error.h"
#include "foundation/safe_save.h"
#include "foundation/xml_node.h"

#include <algorithm>
#include <climits>

// Keeps bookmarks in ascending position and, beside them, a play order made of indices into that
// sorted vector. Because the order stores indices, each insertion has to renumber the entries at
// or behind the insertion point. The play_place in each bookmark marks membership and, during
// loading, carries the order through the sort. Lookups by index or by place stop with a fatal
// error when out of range.
const Bookmark& BookmarkList::bookmark(int32_t index) const
{
    if (index < 0 || index >= count())
        fatal_error(u"BookmarkList::bookmark", u"index out of range");
    return m_bookmarks[size_t(index)];
}

const Bookmark& BookmarkList::play_item(int32_t place) const
{
    if (place < 0 || place >= play_count())
        fatal_error(u"BookmarkList::play_item", u"place out of range");
    return bookmark(m_play_order[size_t(place)]);
}

int32_t BookmarkList::length(int32_t index, int32_t total) const
{
    const Bookmark& b = bookmark(index);
    // The difference is taken in 64 bits, then clamped. With bookmarks at 100 and 250 and a total
    // of 400, both lengths are 150; a total below the last position gives a negative length.
    int64_t end = index + 1 < count() ? m_bookmarks[size_t(index) + 1].position : total;
    return int32_t(std::clamp<int64_t>(end - b.position, INT32_MIN, INT32_MAX));
}

int32_t BookmarkList::play_length(int32_t place, int32_t total) const
{
    if (place < 0 || place >= play_count())
        fatal_error(u"BookmarkList::play_length", u"place out of range");
    return length(m_play_order[size_t(place)], total);
}

void BookmarkList::add_to_play_order(int32_t index)
{
    // Called only for its range check, before the vector is indexed directly.
    bookmark(index);
    Bookmark& b = m_bookmarks[size_t(index)];
    // An index enters the order at most once, so a repeated call changes nothing.
    if (std::find(m_play_order.begin(), m_play_order.end(), index) != m_play_order.end())
        return;
    b.play_place = play_count();
    m_play_order.push_back(index);
}

int32_t BookmarkList::insert(int32_t position, const std::u16string& name, bool add_to_play)
{
    auto it = std::lower_bound(m_bookmarks.begin(), m_bookmarks.end(), position,
        [](const Bookmark& b, int32_t p) { return b.position < p; });
    // One bookmark per position here: the existing one is returned with its old name, and
    // add_to_play has no effect.
    if (it != m_bookmarks.end() && it->position == position)
        return int32_t(it - m_bookmarks.begin());
    int32_t r = int32_t(it - m_bookmarks.begin());
    m_bookmarks.insert(it, Bookmark(name, position, -1));
    // Bookmarks from r on have moved up one, so their entries follow: inserting at 1 turns the
    // order {2, 0} into {3, 0}. This has to come before r itself is added, or r would be shifted
    // too.
    for (int32_t& entry : m_play_order)
        if (entry >= r)
            ++entry;
    if (add_to_play)
        add_to_play_order(r);
    return r;
}

int32_t BookmarkList::add_bookmark(int32_t position, const std::u16string& name)
{
    int32_t r = insert(position, name, false);
    if (std::find(m_play_order.begin(), m_play_order.end(), r) != m_play_order.end())
        return r;
    // Looks for the played bookmark whose stretch was split by the new one, so that the new one
    // can play directly after it.
    for (int32_t i = 0; i < play_count(); ++i) {
        int32_t index = m_play_order[size_t(i)];
        const Bookmark& b = m_bookmarks[size_t(index)];
        if (index == r || b.position >= position)
            continue;
        bool last = index + 1 >= count();
        // The insertion has already shortened that stretch to end exactly at position, hence the
        // strict comparison. With bookmarks at 0 and 100 and a new one at 40, the first now has
        // length 40, and 0 + 40 < 40 is false, so it matches. The total of 0 is never used, as the
        // last bookmark is ruled out first.
        if (!last && int64_t(b.position) + length(index, 0) < position)
            continue;
        if (b.play_place == -1)
            return r;
        m_play_order.insert(m_play_order.begin() + i + 1, r);
        m_bookmarks[size_t(r)].play_place = i;
        return r;
    }
    return r;
}

void BookmarkList::insert_list(int32_t position, int32_t inserted_length, const BookmarkList& other)
{
    // upper_bound leaves a bookmark exactly at position in front of the inserted ones, and
    // unmoved.
    auto it = std::upper_bound(m_bookmarks.begin(), m_bookmarks.end(), position,
        [](int32_t p, const Bookmark& b) { return p < b.position; });
    int32_t i = int32_t(it - m_bookmarks.begin());
    int32_t n = other.count();
    // Positions saturate instead of wrapping, so that the order survives any values.
    auto moved = [](int32_t p, int32_t by) {
        return int32_t(std::clamp<int64_t>(int64_t(p) + by, INT32_MIN, INT32_MAX));
    };
    // Inserting at 100 with a length of 50 moves a bookmark at 120 to 170, while the other list's
    // bookmark at 30 arrives at 130.
    for (size_t k = size_t(i); k < m_bookmarks.size(); ++k)
        m_bookmarks[k].position = moved(m_bookmarks[k].position, inserted_length);
    // The copies do not join this list's play order, so they are marked as outside it (a file
    // saved afterwards would otherwise leave them out).
    std::vector<Bookmark> copies = other.m_bookmarks;
    for (Bookmark& b : copies) {
        b.position = moved(b.position, position);
        b.play_place = -1;
    }
    m_bookmarks.insert(m_bookmarks.begin() + i, copies.begin(), copies.end());
    // Entries behind the gap now refer to bookmarks n places further on.
    for (int32_t& entry : m_play_order)
        if (entry >= i)
            entry += n;
}

int32_t BookmarkList::next_played(int32_t place) const
{
    // The max makes any negative place start the search at 0.
    for (int32_t p = std::max(place + 1, 0); p < play_count(); ++p)
        if (m_bookmarks[size_t(m_play_order[size_t(p)])].play_place != -1)
            return p;
    return play_count();
}

void BookmarkList::load(const std::u16string& path)
{
    m_bookmarks.clear();
    m_play_order.clear();
    recover_saved_file(path); // what a killed save left beside the file
    XmlNode document = xml_load_file(path);
    XmlNode root = xml_find_child(document, u"Bookmarks");
    if (!root)
        return;
    int32_t played = 0;
    int children = xml_child_count(root);
    for (int c = 0; c < children; ++c) {
        XmlNode child = xml_child_at(root, c);
        std::u16string name;
        int32_t position = 0;
        bool play = false;
        get_attribute_text(child, u"Name", name);
        get_attribute_int(child, u"Position", position);
        get_attribute_bool(child, u"Play", play);
        // Places are numbered in file order among the played elements only.
        m_bookmarks.emplace_back(name, position, play ? played++ : -1);
    }
    std::sort(m_bookmarks.begin(), m_bookmarks.end(),
        [](const Bookmark& a, const Bookmark& b) { return a.position < b.position; });
    // Indices are final only after the sort, so the order is collected here and then arranged by
    // place. Played elements at 300 and then 100 get places 0 and 1, sort to indices 1 and 0, and
    // give the order {1, 0}.
    for (int32_t i = 0; i < count(); ++i)
        if (m_bookmarks[size_t(i)].play_place != -1)
            m_play_order.push_back(i);
    std::sort(m_play_order.begin(), m_play_order.end(), [this](int32_t a, int32_t b) {
        return m_bookmarks[size_t(a)].play_place < m_bookmarks[size_t(b)].play_place;
    });
}

bool BookmarkList::save(const std::u16string& path) const
{
    XmlNode document = xml_new_document();
    XmlNode root = xml_append_element(document, u"Bookmarks");
    auto append = [&](const Bookmark& b, bool play) {
        XmlNode element = xml_append_element(root, u"Bookmark");
        set_attribute_text(element, u"Name", b.name);
        set_attribute_int(element, u"Position", b.position);
        set_attribute_bool(element, u"Play", play);
    };
    // Played bookmarks are written first, in play order, because load derives their places from
    // the sequence of elements.
    for (int32_t index : m_play_order)
        append(m_bookmarks[size_t(index)], true);
    for (const Bookmark& b : m_bookmarks)
        if (b.play_place == -1)
            append(b, false);
    return xml_save_file(document, path);
}
