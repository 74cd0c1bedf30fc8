// Saves one file the way the program does, so that a test can kill the save at a chosen step:
// saver settings|playlist|bookmarks <device path> <text>, the text going into the saved file.
#include <string>

#include "audio/bookmark.h"
#include "document/playlist.h"
#include "document/settings.h"
#include "foundation/text.h"

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    std::string kind = argv[1];
    std::u16string path, text;
    append_narrow_text(path, argv[2]);
    append_narrow_text(text, argv[3]);
    bool ok = false;
    if (kind == "settings") {
        Settings settings;
        settings.prefix = text;
        ok = settings.save(path);
    } else if (kind == "playlist") {
        PlaylistFileM3U playlist;
        PlaylistItem item;
        item.path = u"\\My Documents\\" + text + u".wav";
        playlist.items().push_back(item);
        ok = playlist.save(path);
    } else if (kind == "bookmarks") {
        BookmarkList marks;
        marks.add_bookmark(100, text);
        ok = marks.save(path);
    }
    return ok ? 0 : 1;
}
