// Tests of the playlists: M3U reading and writing, the XML formats, the opener, other readers.
#include <gtest/gtest.h>

#include <memory>

#include "document/playlist.h"
#include "document/playlist_xml.h"
#include "document_test_support.h"
#include "foundation/file_info.h"

using namespace document_test;

namespace {

// Shared by the tests here, so files stay in it from one test to the next. It is also the base
// that a relative entry of a list is expected to resolve against.
const std::u16string folder = u"\\My Documents\\lists";

// Makes the folder on the host but not the file, and returns the device path. mkdir -p accepts a
// folder that exists already, so every test may call this again.
std::u16string list_path(const char16_t* name)
{
    FileInfo(u"\\My Documents").exists();
    system(("mkdir -p '" + host_path(folder) + "'").c_str());
    return folder + u"\\" + name;
}

// The bytes go to disk untouched, so a case decides its own encoding, signature and line breaks.
// Loops pass one name again and again, so each case relies on its write replacing the content
// before it.
std::u16string write_list(const char16_t* name, const std::string& bytes)
{
    std::u16string path = list_path(name);
    write_host_file(host_path(path), bytes);
    return path;
}

// Puts the byte order mark FF FE first, then a zero high byte after every char, so 'A' becomes 41
// 00. This is right for ASCII only: a UTF-8 sequence of two bytes would turn into two wrong
// characters.
std::string utf16le(const std::string& text)
{
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

// Length and offset are in seconds. The clip, fade, track and tag fields keep their defaults,
// which several expectations below rely on.
PlaylistItem item(const std::u16string& path, double length, double offset = 0.0)
{
    PlaylistItem i;
    i.path = path;
    i.length = length;
    i.start_offset = offset;
    return i;
}

// The command ends its output with a line break that the expected values leave out. Empty text
// comes back empty.
std::string strip_newline(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The expression stands between single quotes in the shell, so it must hold none itself. The error
// output is merged in, so a missing file or node shows up in the failed comparison.
std::string xpath(const std::u16string& path, const std::string& expression)
{
    return strip_newline(run_command("xmllint --xpath '" + expression + "' '" + host_path(path) + "' 2>&1"));
}

} // namespace

TEST(PlaylistM3U, Reading)
{
    // The strict grammar the reader keeps: the header stands alone on the first line, at most one
    // line break may end the file, and each path needs an #EXTINF line with a comma before it. The
    // length before the comma may be empty.
    struct {
        const char* bytes;
        bool valid;
        int items;
        const char* why;
    } cases[] = {
        { "#EXTM3U", true, 0, "header only" },
        { "#EXTM3U\r\n", true, 0, "header with CR LF" },
        { "#EXTM3U\r\n\r\n", false, 0, "one more empty line" },
        { "#EXTM3U\n#EXTINF:123,Title\n\\a.mp3\n", true, 1, "one entry" },
        { "#EXTM3U\n#EXTINF:,x\n\\a.mp3\n#EXTINF:5,y\n\\b.mp3", true, 2, "no length, no final break" },
        { "#EXTM3U\n\\a.mp3\n", false, 0, "path without info line" },
        { "#EXTM3U\n#EXTINF:1\n\\a.mp3\n", false, 0, "info line without comma" },
        { "#EXTM3U\n#EXTINFO:1,x\n\\a.mp3\n", false, 0, "wrong info tag" },
        { "#EXTM3U \n", false, 0, "blank after the header" },
        { "\xEF\xBB\xBF#EXTM3U\n", false, 0, "UTF-8 signature" },
        { "", false, 0, "empty file" },
        { "#EXTINF:1,x\n\\a.mp3\n", false, 0, "no header" },
    };
    for (auto& c : cases) {
        PlaylistFileM3U list(write_list(u"read.m3u", c.bytes));
        EXPECT_EQ(list.is_valid(), c.valid) << c.why;
        // The entries are counted for valid lists only; what a refused file leaves in items() is
        // left open.
        if (c.valid) {
            EXPECT_EQ(int(list.items().size()), c.items) << c.why;
        }
        // The kind belongs to the class, not the content, so a refused file reports it too.
        EXPECT_EQ(list.kind(), u"m3u");
    }
    PlaylistFileM3U list(
        write_list(u"values.m3u", "#EXTM3U\n#EXTINF:123,Title\n\\a.mp3\n#EXTINF:,x\n\\b.mp3\n"));
    ASSERT_EQ(list.items().size(), 2u);
    EXPECT_EQ(list.items()[0].path, u"\\a.mp3");
    EXPECT_EQ(list.items()[0].length, 123.0);
    // The text after the comma is read past: "Title" does not become a title tag.
    EXPECT_TRUE(list.items()[0].tags.empty());
    // An empty length is told apart from a length of zero by the value -1.
    EXPECT_EQ(list.items()[1].length, -1.0);
    // A file that does not exist gives an invalid list, just as bad content does.
    EXPECT_FALSE(PlaylistFileM3U(u"\\My Documents\\lists\\none.m3u").is_valid());
}

TEST(PlaylistM3U, WideAndNarrowFilesAgreeAndRelativePathsResolve)
{
    // The same text is stored once with one byte a character and once as UTF-16 with a byte order
    // mark. CR LF breaks must not leave a CR at the end of a path in either form.
    std::string text = "#EXTM3U\r\n#EXTINF:7,a\r\nsongs\\a.mp3\r\n#EXTINF:8,b\r\n\\Abs\\b.mp3\r\n";
    PlaylistFileM3U narrow(write_list(u"narrow.m3u", text));
    PlaylistFileM3U wide_list(write_list(u"wide.m3u", utf16le(text)));
    ASSERT_TRUE(narrow.is_valid());
    ASSERT_TRUE(wide_list.is_valid());
    ASSERT_EQ(narrow.items().size(), 2u);
    ASSERT_EQ(wide_list.items().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(narrow.items()[i].path, wide_list.items()[i].path);
        EXPECT_EQ(narrow.items()[i].length, wide_list.items()[i].length);
    }
    // A path without a leading backslash is joined to the folder of the list file, not to the
    // current folder; one that starts with a backslash stays as it is.
    EXPECT_EQ(narrow.items()[0].path, folder + u"\\songs\\a.mp3");
    EXPECT_EQ(narrow.items()[1].path, u"\\Abs\\b.mp3");
}

TEST(PlaylistM3U, Writing)
{
    // A list without entries still saves as the header and a line break, in UTF-16 with the byte
    // order mark.
    PlaylistFileM3U empty;
    std::u16string path = list_path(u"new.m3u");
    ASSERT_TRUE(empty.save(path));
    EXPECT_EQ(read_host_file(host_path(path)), utf16le("#EXTM3U\n"));

    PlaylistFileM3U list;
    // One length for each way a double becomes a whole number: 59.9 is cut to 59 and not rounded
    // to 60, -1 passes through, and plus and minus 1e12 lie outside 32 bits and stop at 2147483647
    // and -2147483648.
    list.items()
        = { item(u"\\a.mp3", 59.9), item(u"\\b.wav", -1.0), item(u"\\c.wav", 1e12), item(u"\\d.wav", -1e12) };
    // M3U output carries no tags: the expected info line ends right after the comma, although this
    // entry has a title.
    list.items()[0].tags[u"title"] = u"dropped";
    ASSERT_TRUE(list.save(path));
    EXPECT_EQ(read_host_file(host_path(path)),
        utf16le("#EXTM3U\n#EXTINF:59,\n\\a.mp3\n#EXTINF:-1,\n\\b.wav\n#EXTINF:2147483647,\n\\c.wav\n"
                "#EXTINF:-2147483648,\n\\d.wav\n"));
    PlaylistFileM3U back(path);
    ASSERT_TRUE(back.is_valid());
    ASSERT_EQ(back.items().size(), 4u);
    // The fraction was lost in writing, so 59.9 returns as 59.
    EXPECT_EQ(back.items()[0].length, 59.0);
    EXPECT_FALSE(list.save(u"\\No Such Folder\\x.m3u"));
    // Counts the names that contain new.m3u. A temporary or backup file such as new.m3u.tmp left
    // beside the list would make it 2.
    EXPECT_EQ(run_command("ls '" + host_path(folder) + "' | grep -c new.m3u"), "1\n");
}

TEST(PlaylistM3U, ReadByMpg123)
{
    // mpg123 runs on the host, so this list holds host paths instead of device paths.
    std::string host_folder = test_support::make_temp_folder("m3u-mpg123");
    std::string a = host_folder + "/a.mp3", b = host_folder + "/b.mp3";
    // sox makes a tone of 0.3 seconds, lame encodes it, and a copy serves as the second entry. The
    // && chain makes a failure of any step end the test here instead of looking like a playlist
    // error.
    ASSERT_EQ(system(("sox -n -r 22050 -c 1 -b 16 '" + host_folder
                  + "/t.wav' synth 0.3 sine 440 2>/dev/null && "
                    "lame --quiet '"
                  + host_folder + "/t.wav' '" + a + "' && cp '" + a + "' '" + b + "'")
                         .c_str()),
        0);
    PlaylistFileM3U list;
    list.items() = { item(wide(a), 0.3), item(wide(b), 0.3) };
    std::u16string path = list_path(u"mpg.m3u");
    ASSERT_TRUE(list.save(path));
    std::string converted = host_folder + "/list8.m3u";
    // The list is saved as UTF-16 and mpg123 is given UTF-8. With the name UTF-16, iconv takes the
    // byte order from the mark and drops the mark, so the output starts directly with the header.
    ASSERT_EQ(
        system(("iconv -f UTF-16 -t UTF-8 '" + host_path(path) + "' > '" + converted + "'").c_str()), 0);
    // -t decodes without playing, so no sound device is needed, and -@ names the list to read.
    std::string output = run_command("mpg123 -t -v -@ '" + converted + "' 2>&1");
    EXPECT_NE(output.find("a.mp3"), std::string::npos) << output;
    EXPECT_NE(output.find("b.mp3"), std::string::npos) << output;
    // Leaving out the first letter catches both "Failed" and "failed".
    EXPECT_EQ(output.find("ailed"), std::string::npos) << output;
}

TEST(PlaylistOpener, TriesFormatsByContent)
{
    // Every case is stored under the name any.m3u, so the extension cannot be what picks the
    // reader. For a Log root the version attribute decides: "multitracker" gives mtr, another
    // value or none gives log. A null kind means that no reader takes the content.
    struct {
        const char* bytes;
        const char16_t* kind;
    } cases[] = {
        { "#EXTM3U\n", u"m3u" },
        { "<ASX version=\"3.0\"><ENTRY><REF HREF=\"\\a.mp3\"/></ENTRY></ASX>", u"asx" },
        { "<Log version=\"multitracker\"/>", u"mtr" },
        { "<Log version=\"other\"/>", u"log" },
        { "<Log/>", u"log" },
        { "<Other/>", nullptr },
        { "plain text", nullptr },
    };
    for (auto& c : cases) {
        std::unique_ptr<Playlist> list(load_playlist(write_list(u"any.m3u", c.bytes)));
        if (!c.kind) {
            EXPECT_EQ(list, nullptr) << c.bytes;
            continue;
        }
        ASSERT_NE(list, nullptr) << c.bytes;
        EXPECT_EQ(list->kind(), c.kind) << c.bytes;
    }
    // The version attribute of ASX is optional, and the object behind the base pointer has to be
    // the ASX class itself, not just report its kind.
    std::unique_ptr<Playlist> asx(
        load_playlist(write_list(u"named.m3u", "<ASX><ENTRY><REF HREF=\"x\"/></ENTRY></ASX>")));
    EXPECT_NE(dynamic_cast<PlaylistFileASX*>(asx.get()), nullptr);
    // A null list is allowed here; the test passes if the call returns.
    delete_playlist(nullptr);
}

TEST(PlaylistASX, ReadingAndWriting)
{
    // Four ENTRY elements, of which two count: the one with only a title and the one whose REF has
    // no HREF are skipped, as is the unknown element, without making the file invalid. Of the
    // PARAM names, artist is kept and album is not.
    PlaylistFileASX read(write_list(u"in.asx",
        "<ASX version=\"3.0\"><ENTRY><TITLE>One</TITLE><REF HREF=\"\\a.mp3\"/><PARAM name=\"artist\" "
        "value=\"X\"/>"
        "<PARAM name=\"album\" value=\"ignored\"/></ENTRY><ENTRY><TITLE>no ref</TITLE></ENTRY>"
        "<ENTRY><REF/></ENTRY><Other/><ENTRY><REF HREF=\"\\b.mp3\"/></ENTRY></ASX>"));
    ASSERT_TRUE(read.is_valid());
    ASSERT_EQ(read.items().size(), 2u);
    EXPECT_EQ(read.items()[0].tags.at(u"title"), u"One");
    EXPECT_EQ(read.items()[0].tags.at(u"artist"), u"X");
    EXPECT_EQ(read.items()[0].tags.count(u"album"), 0u);
    EXPECT_EQ(read.items()[1].path, u"\\b.mp3");
    // A root without entries is a valid empty list, while a root that is never closed is not valid
    // XML.
    EXPECT_TRUE(PlaylistFileASX(write_list(u"empty.asx", "<ASX/>")).is_valid());
    EXPECT_FALSE(PlaylistFileASX(write_list(u"bad.asx", "<ASX>")).is_valid());

    PlaylistFileASX list;
    // The ampersand, the angle brackets and the accented letter need escaping or encoding on the
    // way out, and have to come back unchanged.
    PlaylistItem first = item(u"\\My Documents\\a & b.mp3", 3.0);
    first.tags[u"title"] = u"Caf\u00e9 <1>";
    first.tags[u"artist"] = u"Someone";
    list.items() = { first, item(u"\\b.wav", 1.0) };
    std::u16string path = list_path(u"out.asx");
    ASSERT_TRUE(list.save(path));
    PlaylistFileASX back(path);
    ASSERT_TRUE(back.is_valid());
    ASSERT_EQ(back.items().size(), 2u);
    EXPECT_EQ(back.items()[0].path, first.path);
    EXPECT_EQ(back.items()[0].tags, first.tags);
    EXPECT_TRUE(back.items()[1].tags.empty());

    // Other readers: xmllint checks the document, Python's ElementTree reads the entries.
    EXPECT_EQ(run_command("xmllint --noout '" + host_path(path) + "' 2>&1; echo $?"), "0\n");
    EXPECT_EQ(xpath(path, "string(/ASX/@version)"), "3.0");
    // Takes the list as its first argument and prints one line an entry, with a dash where TITLE
    // is absent. The second entry has no title, so its line shows that no empty TITLE element is
    // written.
    std::string script = "import sys, xml.etree.ElementTree as E\n"
                         "r = E.parse(sys.argv[1]).getroot()\n"
                         "for e in r.findall('ENTRY'):\n"
                         "    t = e.find('TITLE')\n"
                         "    print(e.find('REF').get('HREF'), '|', t.text if t is not None else '-')\n";
    std::string script_path = test_support::make_temp_folder("asx-python") + "/read.py";
    write_host_file(script_path, script);
    std::string output = run_command("/usr/bin/python3 '" + script_path + "' '" + host_path(path) + "' 2>&1");
    EXPECT_EQ(output, "\\My Documents\\a & b.mp3 | Caf\u00e9 <1>\n\\b.wav | -\n");
    EXPECT_FALSE(list.save(u"\\No Such Folder\\x.asx"));
}

TEST(PlaylistMultitracker, TimesRoundTrip)
{
    PlaylistFileMultitracker list;
    list.header().Name = u"Show";
    list.header().HeaderID = u"42";
    // An offset moves an entry against the end of the one before it: positive leaves a gap,
    // negative overlaps.
    list.items()
        = { item(u"\\a.wav", 0.25, 0.0), item(u"\\b.wav", 0.5, 0.125), item(u"\\c.wav", 0.75, -0.25) };
    list.items()[1].tags[u"title"] = u"B";
    list.items()[1].tags[u"MediaID"] = u"id-b";
    list.items()[1].track = 7;
    list.items()[2].clip_begin = 0.1;
    list.items()[2].fade_out = 0.2;
    std::u16string path = list_path(u"out.mtr");
    ASSERT_TRUE(list.save(path));
    // In milliseconds. The second event starts at 250 + 125 = 375 and ends at 875, so the third
    // starts at 875 - 250 = 625. StartNext is the event's own offset with its sign turned: 0.125
    // seconds gives -125.
    const char* start_times[] = { "0", "375", "625" };
    const char* start_next[] = { "0", "-125", "250" };
    for (int i = 0; i < 3; ++i) {
        // XPath counts from 1, the loop from 0.
        std::string event = "/Log/LogEvent[" + std::to_string(i + 1) + "]";
        EXPECT_EQ(xpath(path, "string(" + event + "/StartTime)"), start_times[i]);
        EXPECT_EQ(xpath(path, "string(" + event + "/StartNext)"), start_next[i]);
    }
    EXPECT_EQ(xpath(path, "string(/Log/@version)"), "multitracker");
    // The first entry has neither tags nor clips or fades, so the 19 elements are written even
    // when there is nothing to put in them.
    EXPECT_EQ(xpath(path, "count(/Log/LogEvent[1]/*)"), "19");

    PlaylistFileMultitracker back(path);
    ASSERT_TRUE(back.is_valid());
    EXPECT_EQ(back.header().Name, u"Show");
    EXPECT_EQ(back.header().HeaderID, u"42");
    // The text form keeps whole microseconds.
    EXPECT_NEAR(double(back.header().StartTime.value()), double(list.header().StartTime.value()), 10.0);
    ASSERT_EQ(back.items().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The times chosen are whole milliseconds, so they survive the text form exactly.
        EXPECT_DOUBLE_EQ(back.items()[i].start_offset, list.items()[i].start_offset) << i;
        EXPECT_DOUBLE_EQ(back.items()[i].length, list.items()[i].length) << i;
    }
    EXPECT_EQ(back.items()[1].tags.at(u"title"), u"B");
    EXPECT_EQ(back.items()[1].tags.at(u"MediaID"), u"id-b");
    EXPECT_EQ(back.items()[1].track, 7);
    EXPECT_DOUBLE_EQ(back.items()[2].clip_begin, 0.1);
    EXPECT_DOUBLE_EQ(back.items()[2].fade_out, 0.2);
    // The version is compared with regard to case: a capital M is enough to refuse the file.
    EXPECT_FALSE(
        PlaylistFileMultitracker(write_list(u"v.mtr", "<Log version=\"Multitracker\"/>")).is_valid());
}

TEST(PlaylistLog, ReadingAndWriting)
{
    PlaylistFileLog list;
    PlaylistItem a = item(u"\\a.wav", 10.0, 3.0);
    a.clip_end = 1.0;
    a.fade_out = 0.5;
    a.tags[u"EntryType"] = u"Song";
    a.tags[u"title"] = u"A";
    PlaylistItem b = item(u"\\b.wav", 5.0, -2.0);
    b.clip_begin = 0.25;
    b.fade_in = 0.5;
    list.items() = { a, b, item(u"\\c.wav", 300.0, 0.0), item(u"\\d.wav", 1.0, 0.0) };
    std::u16string path = list_path(u"out.log");
    ASSERT_TRUE(list.save(path));
    // The first event starts at zero although its entry has an offset of 3 seconds.
    EXPECT_EQ(xpath(path, "string(/Log/LogEvent[1]/StartTime)"), "0");
    // StartTime counts 10 million units a second here. The second event starts at 10 - 2 = 8
    // seconds, the third at 8 + 5 = 13, and the fourth at 13 + 300 = 313, which gives 3130000000
    // and no longer fits into 32 bits.
    EXPECT_EQ(xpath(path, "string(/Log/LogEvent[2]/StartTime)"), "80000000");
    EXPECT_EQ(xpath(path, "string(/Log/LogEvent[4]/StartTime)"), "3130000000");
    EXPECT_EQ(xpath(path, "string(/Log/LogEvent[1]/CrossFade)"), "3000");
    EXPECT_EQ(xpath(path, "string(/Log/LogEvent[4]/CrossFade)"), "0");
    // In milliseconds from the start of the file: 10 seconds less the clipped 1 and the fade of
    // 0.5 leave 8.5.
    EXPECT_EQ(xpath(path, "string(/Log/LogEvent[1]/EndFadeDown)"), "8500");
    // An entry without the EntryType tag gets no element at all, not an empty one.
    EXPECT_EQ(xpath(path, "count(/Log/LogEvent[2]/EntryType)"), "0");
    EXPECT_EQ(xpath(path, "count(/Log/LogEvent[2]/AudioInfo/*)"), "4");
    // Without a version attribute the opener takes the file for a log and not for a multitracker
    // list.
    EXPECT_EQ(xpath(path, "count(/Log/@*)"), "0");

    PlaylistFileLog back(path);
    ASSERT_TRUE(back.is_valid());
    ASSERT_EQ(back.items().size(), 4u);
    EXPECT_DOUBLE_EQ(back.items()[0].clip_end, 1.0);
    EXPECT_DOUBLE_EQ(back.items()[0].fade_out, 0.5);
    EXPECT_DOUBLE_EQ(back.items()[1].clip_begin, 0.25);
    EXPECT_DOUBLE_EQ(back.items()[1].fade_in, 0.5);
    EXPECT_EQ(back.items()[0].tags.at(u"EntryType"), u"Song");
    EXPECT_EQ(back.items()[0].tags.at(u"title"), u"A");
    // The offset a "CrossFade" defines goes to the next event that has one.
    EXPECT_DOUBLE_EQ(back.items()[0].start_offset, 0.0);
    EXPECT_DOUBLE_EQ(back.items()[1].start_offset, -2.0);

    // Negative fade points are read as no clipping: both ends come out as 0, and the length of
    // 1000 milliseconds stays 1.0. The unknown element beside the event is skipped.
    PlaylistFileLog negative(write_list(u"neg.log",
        "<Log><LogEvent><FileName>\\x.wav</FileName><AudioLength>1000</AudioLength><StartFadeUp>-5</"
        "StartFadeUp>"
        "<EndFadeDown>-1</EndFadeDown></LogEvent><Other/></Log>"));
    ASSERT_TRUE(negative.is_valid());
    ASSERT_EQ(negative.items().size(), 1u);
    EXPECT_EQ(negative.items()[0].clip_begin, 0.0);
    EXPECT_EQ(negative.items()[0].clip_end, 0.0);
    EXPECT_EQ(negative.items()[0].length, 1.0);
    EXPECT_FALSE(list.save(u"\\No Such Folder\\x.log"));
}

TEST(PlaylistXml, LengthsThatHoldNoNumberAreZero)
{
    // Empty, blank or non-numeric text must give zero and still keep the entry; 1500 milliseconds
    // show that a real number gets through.
    struct {
        const char* text;
        double expected;
    } cases[] = {
        { "", 0.0 },
        { "abc", 0.0 },
        { " ", 0.0 },
        { "1500", 1.5 },
    };
    // Each text goes through both formats, since they name the element differently: MediaLength
    // and AudioLength.
    for (auto& c : cases) {
        PlaylistFileMultitracker multitracker(write_list(u"len.mtr",
            std::string("<Log version=\"multitracker\"><LogEvent><MediaLocation>\\a.wav</MediaLocation>"
                        "<MediaLength>")
                + c.text + "</MediaLength></LogEvent></Log>"));
        ASSERT_EQ(multitracker.items().size(), 1u) << c.text;
        EXPECT_EQ(multitracker.items()[0].length, c.expected) << "MediaLength " << c.text;
        PlaylistFileLog log(write_list(u"len.log",
            std::string("<Log><LogEvent><FileName>\\a.wav</FileName><AudioLength>") + c.text
                + "</AudioLength></LogEvent></Log>"));
        ASSERT_EQ(log.items().size(), 1u) << c.text;
        EXPECT_EQ(log.items()[0].length, c.expected) << "AudioLength " << c.text;
    }
}
