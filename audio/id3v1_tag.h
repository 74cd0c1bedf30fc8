// Id3v1Tag: the 128-byte ID3v1 tag at the end of an MP3 file, read and written.
#pragma once

#include <cstdint>
#include <string>

struct Id3v1Tag {
    std::u16string title;
    std::u16string artist;
    std::u16string album;
    std::u16string year;
    std::u16string comment;
    int32_t track = 0; // 0: none
    int32_t genre = 0;
    bool present = false; // a tag was read

    // The file's tag, or an empty record with present false.
    static Id3v1Tag read(const std::u16string& path);
    // Replaces the tag that ends the file, or appends one; false when the file cannot be opened or
    // a write is short.
    bool write(const std::u16string& path) const;

    // The record from the 125 bytes that follow "TAG".
    static Id3v1Tag from_bytes(const uint8_t* bytes);
    // Offset of the tag's data (after "TAG") in the last bytes of a file, or -1: the last "TAG"
    // with at least 125 bytes after it.
    static int32_t find_tag(const uint8_t* tail, int32_t count);
};
