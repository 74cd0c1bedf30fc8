// The XML playlist formats: ASX 3.0, the "multitracker" log and the plain "Log".
#pragma once

#include "document/playlist.h"

// Three playlist formats share one pattern: the constructor with a path reads the whole XML file,
// and save writes the items back. The default constructors start an empty list to fill and save;
// is_valid stays false for it, since only reading sets m_valid.
class PlaylistFileASX : public PlaylistFile {
public:
    explicit PlaylistFileASX(const std::u16string& path);
    PlaylistFileASX()
        : PlaylistFile(u"asx")
    {
    }
    bool save(const std::u16string& path) override;
};

class PlaylistFileMultitracker : public PlaylistFile {
public:
    explicit PlaylistFileMultitracker(const std::u16string& path);
    PlaylistFileMultitracker()
        : PlaylistFile(u"mtr")
    {
    }
    bool save(const std::u16string& path) override;
};

class PlaylistFileLog : public PlaylistFile {
public:
    explicit PlaylistFileLog(const std::u16string& path);
    PlaylistFileLog()
        : PlaylistFile(u"log")
    {
    }
    bool save(const std::u16string& path) override;
};
