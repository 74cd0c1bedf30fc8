// Playlists: the base class, the M3U format and the opener.
#include "document/playlist.h"

#include "document/playlist_xml.h"
#include "foundation/safe_save.h"
#include "foundation/file.h"
#include "foundation/path.h"
#include "foundation/text.h"
#include "foundation/text_file.h"

// Recognises a playlist file by trying one format reader after another, and reads and writes the
// M3U format itself. A reader fills m_items in its constructor and sets m_valid as its last act,
// so a reader that gave up halfway is dropped by load_playlist together with its items. The path
// and number helpers here also serve the formats.
bool Playlist::save(const std::u16string&)
{
    return true;
}

int32_t saturated_int(double value)
{
    // NaN fails both range tests below, and converting it to an integer is undefined, so it is
    // caught first.
    if (value != value)
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

std::u16string resolve_playlist_path(const std::u16string& playlist_path, const std::u16string& entry)
{
    if (entry.empty() || entry[0] == u'\\' || entry[0] == u'/' || entry[0] == u'%'
        || entry.find(u"://") != std::u16string::npos)
        return entry;
    std::u16string folder = path_folder(expand_path(playlist_path));
    if (folder.empty())
        return entry;
    return combine_path(folder, entry);
}

PlaylistFileM3U::PlaylistFileM3U(const std::u16string& path)
    : PlaylistFile(u"m3u")
{
    File file(path, File::mode_read);
    if (!file.is_open())
        return;
    std::u16string line;
    // A short head is enough to turn away other formats before the whole file is read.
    std::u16string head = read_text(file, 100);
    read_line(line, head.data(), head.data() + head.size());
    if (line != u"#EXTM3U")
        return;
    if (!file.seek(0))
        return;
    std::u16string text = read_text(file, 0x7FFFFFFF);
    const char16_t* at = text.data();
    const char16_t* end = text.data() + text.size();
    at = read_line(line, at, end);
    if (line != u"#EXTM3U")
        return;
    while (at != end) {
        std::u16string info, entry;
        at = read_line(info, at, end);
        // In "#EXTINF:215,Title" the colon is at 7 and the comma at 11, so the length is read from
        // "215"; the text after the comma is dropped.
        std::size_t colon = info.find(u':');
        if (colon == std::u16string::npos)
            return;
        std::size_t comma = info.find(u',', colon + 1);
        if (comma == std::u16string::npos)
            return;
        if (info.compare(0, colon, u"#EXTINF") != 0)
            return;
        double length = -1.0;
        read_double(length, info.data() + colon + 1, info.data() + comma);
        at = read_line(entry, at, end);
        PlaylistItem item;
        item.path = resolve_playlist_path(path, entry);
        item.length = length;
        m_items.push_back(item);
    }
    m_valid = true;
}

bool PlaylistFileM3U::save(const std::u16string& path)
{
    std::u16string text = u"#EXTM3U\n";
    for (const PlaylistItem& item : m_items) {
        text += u"#EXTINF:";
        // Whole seconds only: 215.7 is written as 215.
        append_int(text, saturated_int(item.length));
        text += u",\n";
        text += item.path;
        text += u"\n";
    }
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + text.size() * 2);
    for (char16_t unit : text) {
        // Low byte first, to match the FF FE signature.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return save_bytes_safely(path, bytes);
}

Playlist* load_playlist(const std::u16string& path)
{
    // Must come before the first reader opens the path.
    recover_saved_file(path);
    // The caller owns the playlist returned and gives it back through delete_playlist.
    PlaylistFile* candidate = new PlaylistFileM3U(path);
    if (candidate->is_valid())
        return candidate;
    delete candidate;
    candidate = new PlaylistFileASX(path);
    if (candidate->is_valid())
        return candidate;
    delete candidate;
    // Must be tried before Log: both have a "Log" root, and the Log reader does not look at the
    // version.
    candidate = new PlaylistFileMultitracker(path);
    if (candidate->is_valid())
        return candidate;
    delete candidate;
    candidate = new PlaylistFileLog(path);
    if (candidate->is_valid())
        return candidate;
    delete candidate;
    return nullptr;
}

void delete_playlist(Playlist* playlist)
{
    delete playlist;
}
