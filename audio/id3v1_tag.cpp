// Reading and writing ID3v1 tags: the tag search, the field layout and the text conversions.
#include "audio/id3v1_tag.h"
#include "foundation/file.h"
#include "foundation/text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

std::u16string field(const uint8_t* bytes, int count)
{
    // Padding is trimmed from the end first, then the text is cut at the first zero left inside
    // it, so "Abc", a zero and "xyz" give "Abc". A field of padding alone gives an empty string.
    int end = count;
    while (end > 0 && (bytes[end - 1] == 0 || bytes[end - 1] == ' '))
        --end;
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(bytes, 0, size_t(end)));
    if (zero)
        end = int(zero - bytes);
    std::u16string text;
    narrow_to_wide(reinterpret_cast<const char*>(bytes), size_t(end), text);
    return text;
}

// The text in the 8-bit code page, a character at a time so that one without a one-byte form
// becomes "?" instead of emptying the field; at most count bytes.
void put_field(uint8_t* out, const std::u16string& text, size_t count)
{
    std::string narrow;
    if (!wide_to_narrow(text.data(), text.size(), narrow)) {
        narrow.clear();
        for (char16_t unit : text) {
            std::string one;
            narrow += wide_to_narrow(&unit, 1, one) && one.size() == 1 ? one[0] : '?';
        }
    }
    std::memcpy(out, narrow.data(), std::min(count, narrow.size()));
}

} // namespace

int32_t Id3v1Tag::find_tag(const uint8_t* tail, int32_t count)
{
    // The first start tried leaves exactly 125 bytes after "TAG": with 1000 bytes and a tag at the
    // very end, i is 872 and the result 875. Under 128 bytes the loop does not run.
    for (int32_t i = count - 128; i >= 0; --i)
        if (tail[i] == 'T' && tail[i + 1] == 'A' && tail[i + 2] == 'G')
            return i + 3;
    return -1;
}

Id3v1Tag Id3v1Tag::from_bytes(const uint8_t* b)
{
    Id3v1Tag tag;
    // A zero at 122 followed by a nonzero byte marks a track number in the last two bytes of the
    // comment field.
    if (b[122] == 0 && b[123] != 0)
        tag.track = b[123];
    tag.title = field(b, 30);
    tag.artist = field(b + 30, 30);
    tag.album = field(b + 60, 30);
    tag.year = field(b + 90, 4);
    // Reading 30 bytes is right with a track number too, because the zero at 122 ends the text
    // before it.
    tag.comment = field(b + 94, 30);
    tag.genre = b[124];
    tag.present = true;
    return tag;
}

Id3v1Tag Id3v1Tag::read(const std::u16string& path)
{
    File file(path, File::mode_read);
    if (!file.is_open())
        return Id3v1Tag();
    uint32_t size = file.size();
    uint32_t count = std::min<uint32_t>(size, 1000);
    std::vector<uint8_t> tail(count);
    if (!file.seek(size - count) || file.read(tail.data(), count) != count)
        return Id3v1Tag();
    int32_t at = find_tag(tail.data(), int32_t(count));
    if (at < 0)
        return Id3v1Tag();
    return from_bytes(tail.data() + at);
}

bool Id3v1Tag::write(const std::u16string& path) const
{
    File file(path, File::mode_read_write);
    if (!file.is_open())
        return false;
    uint32_t size = file.size();
    uint8_t head[3] = { 0, 0, 0 };
    // Here the tag must start exactly 128 bytes before the end, while read also finds one with
    // bytes after it. In that case a new tag is appended, and find_tag then meets it first.
    bool replace = size >= 128 && file.seek(size - 128) && file.read(head, 3) == 3 && head[0] == 'T'
        && head[1] == 'A' && head[2] == 'G';
    if (replace) {
        file.seek(size - 125);
    } else {
        file.seek(size);
        if (file.write("TAG", 3) != 3)
            return false;
    }
    // The zero fill pads short fields and leaves byte 122 at zero, which from_bytes needs to
    // recognise the track in byte 123.
    uint8_t b[125] = {};
    put_field(b, title, 30);
    put_field(b + 30, artist, 30);
    put_field(b + 60, album, 30);
    put_field(b + 90, year, 4);
    put_field(b + 94, comment, 28);
    // One byte is kept, so track 300 is stored as 44; track 0 reads back as none.
    b[123] = uint8_t(track & 0xFF);
    b[124] = uint8_t(genre & 0xFF);
    return file.write(b, 125) == 125;
}
