// ID3v1 tags: reading tags written by id3v2, writing tags that id3v2 reads back, and where a tag is written.
#include "audio/id3v1_tag.h"

#include "codec_test_support.h"

#include <gtest/gtest.h>

using namespace audio_test;
using namespace codec_test;

namespace {

// Builds the 128 bytes by hand: 3 + 30 + 30 + 30 + 4 + 30 + 1. The comment argument fills the
// whole 30-byte field, so a caller sets a track by putting a zero and the number in its last two
// bytes.
std::string tag_block(const std::string& title, const std::string& comment30, int genre = 12)
{
    std::string t = "TAG";
    // Adding n zeros before cutting to n handles both short text, which gets padded, and long
    // text, which gets cut.
    auto put = [&](const std::string& s, size_t n) { t += (s + std::string(n, '\0')).substr(0, n); };
    put(title, 30);
    put("Artist", 30);
    put("Album", 30);
    put("1999", 4);
    put(comment30, 30);
    t += char(genre);
    return t;
}

TEST(Id3v1Tag, ReadsTagsWrittenById3v2)
{
    Id3v1Tag tag = Id3v1Tag::read(device_path(fixture("tagged.mp3")));
    ASSERT_TRUE(tag.present);
    EXPECT_EQ(tag.title, u"Title Word");
    EXPECT_EQ(tag.artist, u"Some Artist");
    EXPECT_EQ(tag.album, u"An Album");
    EXPECT_EQ(tag.year, u"2021");
    EXPECT_EQ(tag.comment, u"A comment");
    EXPECT_EQ(tag.track, 7);
    EXPECT_EQ(tag.genre, 17);
    // A file without a tag and a file that does not exist give the same answer, a tag that is not
    // present.
    EXPECT_FALSE(Id3v1Tag::read(device_path(fixture("cbr44.mp3"))).present);
    EXPECT_FALSE(Id3v1Tag::read(device_path("nothing.mp3")).present);
}

TEST(Id3v1Tag, FieldsLoseTheirPaddingAndTheTrackNeedsAZeroBefore)
{
    struct Case {
        std::string title;
        std::string comment;
        std::u16string want_title;
        std::u16string want_comment;
        int track;
    };
    // Trailing spaces and zeros are dropped. A zero at byte 29 of the comment makes byte 30 the
    // track: 28 letters, a zero and 7 give track 7. With 30 letters there is no zero, so the
    // comment keeps them all and the track is 0. Byte E9 is read as Latin-1.
    const Case cases[] = {
        { "Word      ", "", u"Word", u"", 0 },
        { "Two\0Parts", std::string(28, 'c') + std::string("\0\7", 2), u"Two", std::u16string(28, u'c'), 7 },
        { std::string(30, 'x'), std::string(30, 'y'), std::u16string(30, u'x'), std::u16string(30, u'y'), 0 },
        { "Caf\xE9", "\0\0", u"Caf\u00E9", u"", 0 },
    };
    for (const Case& c : cases) {
        // The filler in front means the tag has to be found from the end of the file.
        write_host(host_path("t.mp3"), std::string(500, 'a') + tag_block(c.title, c.comment));
        Id3v1Tag tag = Id3v1Tag::read(device_path("t.mp3"));
        ASSERT_TRUE(tag.present);
        EXPECT_EQ(tag.title, c.want_title);
        EXPECT_EQ(tag.comment, c.want_comment);
        EXPECT_EQ(tag.track, c.track);
        EXPECT_EQ(tag.genre, 12);
    }
    // A tag shorter than 125 bytes after "TAG" is no tag.
    write_host(host_path("short.mp3"), std::string(500, 'a') + tag_block("x", "").substr(0, 100));
    // The 100 bytes kept leave 97 after "TAG".
    EXPECT_FALSE(Id3v1Tag::read(device_path("short.mp3")).present);
}

TEST(Id3v1Tag, WritingAppendsOnceThenReplacesInPlace)
{
    std::string audio = read_host(host_path(fixture("cbr44.mp3")));
    write_host(host_path("w.mp3"), audio);
    Id3v1Tag tag;
    tag.title = u"First";
    tag.artist = u"Band";
    // Longer than the field on purpose. With a track set, two of the 30 bytes go to the zero and
    // the number, so 28 letters are read back.
    tag.comment = std::u16string(40, u'k');
    tag.year = u"2020";
    tag.track = 3;
    tag.genre = 8;
    ASSERT_TRUE(tag.write(device_path("w.mp3")));
    EXPECT_EQ(read_host(host_path("w.mp3")).size(), audio.size() + 128);
    tag.title = u"Second";
    // The file now ends in a tag, so this write replaces those 128 bytes: the size stays the same
    // and the audio before them is untouched.
    ASSERT_TRUE(tag.write(device_path("w.mp3")));
    std::string bytes = read_host(host_path("w.mp3"));
    ASSERT_EQ(bytes.size(), audio.size() + 128);
    EXPECT_EQ(bytes.substr(0, audio.size()), audio);
    Id3v1Tag back = Id3v1Tag::read(device_path("w.mp3"));
    EXPECT_EQ(back.title, u"Second");
    EXPECT_EQ(back.comment, std::u16string(28, u'k'));
    EXPECT_EQ(back.track, 3);
    // A reader that shares no code with the writer, so a mistake made alike in read and write
    // would still show.
    std::string listing = run("id3v2 -l '" + host_path("w.mp3") + "' 2>&1");
    EXPECT_NE(listing.find("Second"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Band"), std::string::npos) << listing;
    EXPECT_NE(listing.find("2020"), std::string::npos) << listing;
    EXPECT_NE(listing.find("3"), std::string::npos) << listing;
}

TEST(Id3v1Tag, ATagInsideTheDataIsNeverOverwritten)
{
    // "TAG" 300 bytes before the end (inside audio, or an APE tag) is left alone: a new tag goes at the end.
    std::string body = std::string(700, 'a') + "TAG" + std::string(297, 'b');
    // 700 + 3 + 297 bytes: the file is 1000 long, and its last 128 bytes do not start with "TAG".
    write_host(host_path("in.mp3"), body);
    Id3v1Tag tag;
    tag.title = u"New";
    ASSERT_TRUE(tag.write(device_path("in.mp3")));
    std::string bytes = read_host(host_path("in.mp3"));
    ASSERT_EQ(bytes.size(), body.size() + 128);
    EXPECT_EQ(bytes.substr(0, body.size()), body);
    EXPECT_EQ(Id3v1Tag::read(device_path("in.mp3")).title, u"New");
    // A missing file is created with the tag alone.
    ASSERT_TRUE(tag.write(device_path("new.mp3")));
    EXPECT_EQ(read_host(host_path("new.mp3")).size(), 128u);
}

} // namespace
