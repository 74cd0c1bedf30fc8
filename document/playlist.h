// Playlists: the entry record, the header, the Playlist base of every file format, the M3U
// format and the opener that recognises a playlist file by its content.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/date_time.h"

struct PlaylistItem {
    std::u16string path;
    double length { -1.0 }; // seconds; -1 when not given
    double start_offset { 0.0 }; // seconds after the end of the previous item (negative: overlap)
    int32_t track { -1 };
    double clip_begin { 0.0 };
    double fade_in { 0.0 };
    double clip_end { 0.0 };
    double fade_out { 0.0 };
    std::map<std::u16string, std::u16string> tags;
};

struct PlaylistHeader {
    DateTime StartTime { DateTime::now() };
    std::u16string Name { u"new playlist" };
    std::u16string HeaderID { u"-1" };
};

class Playlist {
public:
    Playlist() = default;
    explicit Playlist(const std::u16string& kind)
        : m_kind(kind)
    {
    }
    virtual ~Playlist() = default;

    virtual bool is_valid() const { return true; }
    virtual std::vector<PlaylistItem>& items() { return m_items; }
    // Writes the playlist in its format; the plain playlist writes nothing.
    virtual bool save(const std::u16string& path);

    const std::vector<PlaylistItem>& items() const { return m_items; }
    PlaylistHeader& header() { return m_header; }
    const PlaylistHeader& header() const { return m_header; }
    const std::u16string& kind() const { return m_kind; }

protected:
    PlaylistHeader m_header;
    std::vector<PlaylistItem> m_items;
    std::u16string m_kind;
};

// The base of the four file formats: a playlist read from a file, valid once wholly read.
class PlaylistFile : public Playlist {
public:
    using Playlist::Playlist;
    bool is_valid() const override { return m_valid; }

protected:
    bool m_valid { false };
};

class PlaylistFileM3U : public PlaylistFile {
public:
    // An empty playlist to write.
    PlaylistFileM3U() = default;
    // Reads the file: "#EXTM3U", then pairs of an "#EXTINF:" line and a path line. A path line
    // that is not absolute is taken relative to the playlist's folder.
    explicit PlaylistFileM3U(const std::u16string& path);
    // "#EXTM3U" and the items, UTF-16LE with its signature, lines ending in LF.
    bool save(const std::u16string& path) override;
};

// Tries M3U, ASX, multitracker and Log in this order; the first that reads the file, or null.
Playlist* load_playlist(const std::u16string& path);
void delete_playlist(Playlist* playlist);

// A length or time in seconds times a factor, truncated toward zero, held within 32 bits.
int32_t saturated_int(double value);
// A path as read from a playlist: a relative one is joined to the playlist's folder.
std::u16string resolve_playlist_path(const std::u16string& playlist_path, const std::u16string& entry);
