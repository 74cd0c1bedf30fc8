// Writes the seed files that our own writers make (settings, bookmarks, the four playlist formats)
// into the device given by WAVORIUM_DEVICE, for the fuzz corpus script to sort into corpora.
#include "audio/bookmark.h"
#include "document/playlist.h"
#include "document/playlist_xml.h"
#include "document/settings.h"
#include "win/com.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The first and last items set only a few fields, while the middle one also has offsets, clip
// points, fades and a tag, so the seeds show both plain and full entries.
std::vector<PlaylistItem> items()
{
    std::vector<PlaylistItem> list(3);
    list[0].path = u"\\My Documents\\one.wav";
    list[0].length = 12.5;
    list[1].path = u"\\My Documents\\Songs\\two words.mp3";
    list[1].length = 3.25;
    list[1].start_offset = -0.5;
    list[1].track = 2;
    list[1].clip_begin = 0.25;
    list[1].fade_in = 1.0;
    list[1].clip_end = 3.0;
    list[1].fade_out = 0.75;
    // Mixes a non-ASCII letter with characters that XML has to escape.
    list[1].tags[u"Title"] = u"Tw\u00f6 & <three>";
    list[2].path = u"\\Storage Card\\\u4e2d.ogg";
    return list;
}

// Takes the list by value so that a temporary can be passed and filled here. Each format receives
// the same items and header, and the quotes in the name test escaping too.
template <class List> bool write(List list, const char16_t* path)
{
    list.items() = items();
    list.header().Name = u"A \"named\" list";
    return list.save(path);
}

} // namespace

int main()
{
    // Stops before anything is written; exit code 2 tells this apart from a failed save, which
    // gives 1.
    if (!std::getenv("WAVORIUM_DEVICE")) {
        std::fprintf(stderr, "make_seeds: WAVORIUM_DEVICE is not set\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool ok = true;

    Settings settings;
    // Saved before any field is changed, so this seed holds the defaults. The &= still runs each
    // save after an earlier one failed, so one failure does not hold back the other seeds.
    ok &= settings.save(u"\\settings_default.xml");
    settings.speed = 1.25;
    settings.pitch_lock = true;
    settings.booster = 3;
    settings.skin = u"\\Program Files\\Wavorium\\Skins\\Blue.skin";
    settings.explorer_folder = u"\\My Documents";
    ok &= settings.save(u"\\settings_changed.xml");

    BookmarkList bookmarks;
    bookmarks.add_bookmark(0, u"Start");
    bookmarks.insert(4000, u"Second & <more>", true);
    // The one entry inserted with false, placed between entries inserted with true.
    bookmarks.insert(9000, u"Not played", false);
    bookmarks.insert(12000, u"\u00c4nd", true);
    ok &= bookmarks.save(u"\\bookmarks.wav.bm");
    BookmarkList one;
    one.add_bookmark(100, u"Only");
    ok &= one.save(u"\\one.wav.bm");

    ok &= write(PlaylistFileM3U(), u"\\list.m3u");
    ok &= write(PlaylistFileASX(), u"\\list.asx");
    ok &= write(PlaylistFileMultitracker(), u"\\list.mtr");
    ok &= write(PlaylistFileLog(), u"\\list.log");
    if (!ok)
        std::fprintf(stderr, "make_seeds: a seed could not be written\n");
    return ok ? 0 : 1;
}
