// Media files opened by content, bookmark play order against sox, sinks from create_sink and splicing.
#include "audio/file_reader_mp3.h"
#include "audio/file_reader_wav.h"
#include "audio/media_file.h"
#include "foundation/text.h"

#include "codec_test_support.h"

#include <gtest/gtest.h>

using namespace audio_test;
using namespace codec_test;

namespace {

// Copies the bytes and returns the new name, so that the call can stand where a file name is
// wanted.
std::string copy_as(const std::string& from, const std::string& to)
{
    write_host(host_path(to), read_host(host_path(from)));
    return to;
}

// Pulls decoded audio until the first empty buffer, which is the sign of the end. It leaves the
// reader at its end, so anything that depends on the position has to be read before.
std::string pull_all(MediaFile& file)
{
    std::string all;
    for (;;) {
        AudioBuffer b = file.output()->get_data(16384);
        if (b.empty())
            return all;
        all += bytes_of(b.bytes);
    }
}

// Makes the two files once per process. Each test that uses them calls this first, so it also
// works when run alone. The output of sox is not checked here; if a conversion fails, the test
// fails later when it opens the file.
void make_wav_codecs()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    std::string src = host_path(fixture("src8m.wav"));
    run("sox '" + src + "' -e ms-adpcm '" + host_path("adpcm.wav") + "' 2>&1");
    run("sox '" + src + "' -e gsm-full-rate '" + host_path("gsm.wav") + "' 2>&1");
}

TEST(MediaFile, OpensEveryFormatByContentWhateverItIsCalled)
{
    make_wav_codecs();
    struct Case {
        std::string file;
        const char16_t* id;
    };
    // Layer II and layer III files share the id "mp3".
    const Case cases[] = { { fixture("src44s.wav"), u"PCM" }, { "adpcm.wav", u"ADPCM" },
        { "gsm.wav", u"GSM" }, { fixture("vorbis44.ogg"), u"Vorbis" }, { fixture("mpc44.mpc"), u"MPC" },
        { fixture("cbr44.mp3"), u"mp3" }, { fixture("layer2_48.mp2"), u"mp3" },
        { fixture("junk_cbr44.mp3"), u"mp3" } };
    int n = 0;
    for (const Case& c : cases) {
        // The number keeps the copies apart, and the ending .wav is wrong for half of them, so a
        // choice made by name would fail.
        std::string renamed = copy_as(c.file, "renamed" + std::to_string(n++) + ".wav");
        std::unique_ptr<MediaFile> file = open_media_file(device_path(renamed), nullptr);
        ASSERT_TRUE(file) << c.file;
        EXPECT_EQ(file->format_id(), c.id) << c.file;
        EXPECT_TRUE(file->uses_player());
        // These files are played through a player, so the file itself refuses to pause and its
        // state does not change.
        EXPECT_FALSE(file->set_paused(true));
        EXPECT_FALSE(file->is_paused());
        ASSERT_TRUE(file->reader());
        EXPECT_TRUE(file->reader()->is_open());
        std::string pcm = pull_all(*file);
        EXPECT_GT(pcm.size(), 8000u) << c.file;
        EXPECT_TRUE(file->reader()->is_eof()) << c.file;
    }
}

TEST(MediaFile, RandomBytesAndMissingFilesOpenAsNothing)
{
    // A fixed seed gives the same noise on every run, so a failure can be repeated. x carries on
    // from one size to the next.
    uint32_t x = 99;
    for (size_t size : { size_t(0), size_t(3), size_t(100), size_t(70000) }) {
        std::string noise;
        for (size_t i = 0; i < size; ++i) {
            x = x * 1664525u + 1013904223u;
            // Takes the top byte, because the low bits of such a generator repeat after short
            // periods.
            noise += char(x >> 24);
        }
        write_host(host_path("noise.bin"), noise);
        std::unique_ptr<MediaFile> file = open_media_file(device_path("noise.bin"), nullptr);
        // An empty file is an MP3 reader at its end at once; anything else is refused.
        if (size == 0) {
            ASSERT_TRUE(file);
            EXPECT_TRUE(file->reader()->is_eof());
            EXPECT_TRUE(pull_all(*file).empty());
        } else {
            // In 70000 random bytes the eleven set bits that start an MPEG frame turn up by chance
            // about 34 times (70000 / 2048), so one such match must not be enough to open a file
            // as MP3.
            EXPECT_FALSE(file) << size;
        }
        // The same noise must also be refused on the way that plays bookmarks.
        BookmarkList list;
        list.insert(0, u"A", true);
        if (size != 0) {
            EXPECT_FALSE(open_media_file(device_path("noise.bin"), &list)) << size;
        }
    }
    EXPECT_FALSE(open_media_file(device_path("never-made.wav"), nullptr)); // a name no other test makes
}

TEST(MediaFile, AnMp3IsNamedByItsTagTitle)
{
    std::unique_ptr<MediaFile> tagged = open_media_file(device_path(fixture("tagged.mp3")), nullptr);
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->name(), u"Title Word");
    std::unique_ptr<MediaFile> plain = open_media_file(device_path(fixture("cbr44.mp3")), nullptr);
    ASSERT_TRUE(plain);
    // Without a tag the file name is used.
    EXPECT_EQ(plain->name(), u"cbr44.mp3");
}

// Builds the reference: each pair is a start and a length in frames (the "s" suffix), cut by its
// own sox run, and the raw pieces are joined in the order given. An empty list gives an empty
// string.
std::string sox_trim(const std::string& wav, const std::vector<std::pair<int, int>>& frames)
{
    std::string all;
    for (auto [start, count] : frames)
        all += run("sox '" + host_path(wav) + "' -t raw - trim " + std::to_string(start) + "s "
            + std::to_string(count) + "s");
    return all;
}

TEST(MediaFile, ASeekRestartsTheOutput)
{
    make_wav_codecs();
    // After a seek back to the start, the output is what it was the first time: no audio from
    // before the seek, for every kind; the first buffer after opening or a seek is a restart.
    for (std::string name : { std::string("gsm.wav"), std::string("adpcm.wav"), fixture("src22m.wav") }) {
        std::unique_ptr<MediaFile> file = open_media_file(device_path(name), nullptr);
        ASSERT_TRUE(file) << name;
        Source<AudioBuffer>* out = file->output();
        AudioBuffer first = out->get_data(3000);
        EXPECT_TRUE(first.restart) << name;
        // A second pull moves the chain on into the stream, so the block decoders may be holding
        // samples when the seek comes.
        AudioBuffer second = out->get_data(3000);
        EXPECT_FALSE(second.restart) << name;
        ASSERT_FALSE(second.empty()) << name;
        // The seek goes to the reader while the test keeps pulling from the same output, so the
        // restart has to travel down the chain with the next buffer.
        file->reader()->seek(0);
        EXPECT_EQ(file->reader()->position(), 0) << name;
        AudioBuffer again = out->get_data(3000);
        EXPECT_TRUE(again.restart) << name;
        EXPECT_EQ(again.frames(), first.frames()) << name;
        // Compared inside EXPECT_TRUE so that a failure does not print thousands of bytes.
        EXPECT_TRUE(bytes_of(again.bytes) == bytes_of(first.bytes)) << name;
    }
}

TEST(BookmarkReader, PlaysThePlayOrderLikeSoxTrim)
{
    std::string wav = fixture("src22m.wav"); // 16-bit mono: 2 bytes a frame
    // Opened for its size alone: stretches that run to the end of the file need the total.
    FileReaderPCM probe(device_path(wav));
    int32_t total = probe.size() / 2;
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, bool>> bookmarks; // frame, played (in this play order)
        std::vector<std::pair<int, int>> expect; // sox trim pieces in frames
    };
    // A stretch runs from a played bookmark to the next one by position, or to the end of the
    // file, whatever the play order. So B at 10000 plays to the end, and then A plays from 2000 to
    // the unplayed bookmark at 4000. Two bookmarks at 500 make one stretch of no length and one of
    // 400 frames; the empty one must be skipped, not taken for the end.
    const Case cases[] = {
        { "B then A", { { 10000, true }, { 2000, true }, { 4000, false } },
            { { 10000, total - 10000 }, { 2000, 2000 } } },
        { "consecutive", { { 1000, true }, { 3000, true }, { 5000, false } }, { { 1000, 4000 } } },
        { "none played", { { 1000, false } }, {} },
        { "two empty stretches before data",
            { { 500, true }, { 500, true }, { 900, true }, { 900, true }, { 7000, true } },
            { { 500, 400 }, { 900, 6100 }, { 7000, total - 7000 } } },
    };
    for (const Case& c : cases) {
        BookmarkList list;
        for (auto [frame, played] : c.bookmarks) {
            // Positions are in bytes, so frame 2000 becomes 4000. The bookmark goes in unplayed
            // and is added to the play order separately, with the index used at once, before
            // another insert.
            int32_t index = list.insert(frame * 2, u"m", false);
            if (played)
                list.add_to_play_order(index);
        }
        std::unique_ptr<MediaFile> file = open_media_file(device_path(wav), &list);
        ASSERT_TRUE(file) << c.what;
        EXPECT_EQ(file->format_id(), u"PCM");
        // With nothing to play the reader is at its end as soon as it is open, yet the file still
        // opens.
        EXPECT_EQ(file->reader()->is_eof(), c.expect.empty()) << c.what;
        std::string ours = pull_all(*file);
        std::string ref = sox_trim(wav, c.expect);
        EXPECT_EQ(ours.size(), ref.size()) << c.what;
        EXPECT_TRUE(ours == ref) << c.what;
        EXPECT_TRUE(file->reader()->is_eof());
    }
}

TEST(BookmarkReader, StretchesStartAndEndAtWholeFrames)
{
    std::string wav = fixture("src44s.wav"); // 4 bytes a frame
    struct Case {
        const char* what;
        int32_t a, b; // byte positions of the played bookmark and the next
    };
    // Both ends are rounded down to a multiple of four. 4000 to 8001 becomes 4000 to 8000, 4002 to
    // 8002 becomes the same, and so does 4003 to 8000. Without this the channels or the bytes of a
    // sample would be swapped.
    const Case cases[] = {
        { "ends one byte into a frame", 4000, 4000 + 4001 },
        { "starts inside a frame", 4002, 8002 },
        { "starts on a frame's last byte", 4003, 8000 },
    };
    for (const Case& c : cases) {
        BookmarkList list;
        list.insert(c.a, u"A", true);
        // Not played itself, but it marks where the stretch from A ends.
        list.insert(c.b, u"B", false);
        std::unique_ptr<MediaFile> file = open_media_file(device_path(wav), &list);
        ASSERT_TRUE(file) << c.what;
        std::string ours = pull_all(*file);
        EXPECT_EQ(ours.size(), 4000u) << c.what;
        // Frames 1000 to 1999, which are bytes 4000 to 7999.
        EXPECT_TRUE(ours == sox_trim(wav, { { 1000, 1000 } })) << c.what;
    }
}

TEST(BookmarkReader, OtherFormatsPlayTheirStretchesInTheirOwnUnits)
{
    make_wav_codecs();
    struct Case {
        std::string file;
        const char16_t* id;
    };
    const Case cases[] = { { "adpcm.wav", u"ADPCM" }, { "gsm.wav", u"GSM" },
        { fixture("vorbis44.ogg"), u"Vorbis" }, { fixture("cbr44.mp3"), u"mp3" } };
    for (const Case& c : cases) {
        std::unique_ptr<MediaFile> whole = open_media_file(device_path(c.file), nullptr);
        ASSERT_TRUE(whole) << c.file;
        // In the reader's own units, which need not be bytes of decoded audio; bookmark positions
        // use the same units.
        int32_t size = whole->reader()->size();
        std::string all = pull_all(*whole);
        // The second half, then the first: as long as the whole, in another order.
        BookmarkList list;
        // Inserted first and therefore played first, although it lies later in the file.
        list.insert(size / 2, u"B", true);
        list.insert(0, u"A", true);
        std::unique_ptr<MediaFile> file = open_media_file(device_path(c.file), &list);
        ASSERT_TRUE(file) << c.file;
        EXPECT_EQ(file->format_id(), c.id);
        std::string ours = pull_all(*file);
        // Half the size can fall inside a coded block, so the two parts need not add up to exactly
        // the whole.
        EXPECT_NEAR(double(ours.size()), double(all.size()), all.size() * 0.02 + 4608) << c.file;
        // Guards against a reader that ignores the play order: it would pass the length check.
        EXPECT_FALSE(ours == all) << c.file;
    }
    BookmarkList list;
    list.insert(0, u"A", true);
    EXPECT_FALSE(open_media_file(device_path(fixture("mpc44.mpc")), &list)); // no bookmark reader
}

TEST(Sink, CreateSinkKnowsFourExactIds)
{
    // The ids are compared with case: "pcm" and "MP3" are refused, while "PCM" and "mp3" below are
    // accepted.
    const char16_t* none[] = { u"Vorbis", u"MPC", u"WMA", u"pcm", u"MP3", u"" };
    for (const char16_t* id : none)
        EXPECT_FALSE(create_sink(device_path("x.out"), id, 1, 16, 8000, 64000, false)) << to_narrow(id);
    struct Case {
        const char16_t* id;
        const char16_t* reopened;
    };
    for (Case c : { Case { u"PCM", u"PCM" }, Case { u"ADPCM", u"ADPCM" }, Case { u"GSM", u"GSM" },
             Case { u"mp3", u"mp3" } }) {
        // No ending at all, so opening the file again depends on its content.
        std::string name = "rec_" + to_narrow(c.id);
        {
            // The inner block destroys the sink before the file is opened again, so what is read
            // back is a finished recording.
            std::unique_ptr<Sink> sink = create_sink(device_path(name), c.id, 2, 16, 44100, 64000, false);
            ASSERT_TRUE(sink);
            EXPECT_EQ(sink->format_id(), c.id);
            std::unique_ptr<MediaFile> source = open_media_file(device_path(fixture("src8m.wav")), nullptr);
            connect<AudioBuffer>(source->output(), sink->entry());
            // Here the reader pushes the whole file through in one call, where the other tests
            // pull from the output.
            EXPECT_TRUE(source->reader()->pump(source->reader()->size()));
            connect<AudioBuffer>(source->output(), nullptr);
            EXPECT_TRUE(sink->status()->is_ok());
            EXPECT_GT(sink->status()->bytes_written(), 0);
            EXPECT_GT(sink->bit_rate_info()->bit_rate(), 0) << to_narrow(c.id);
        }
        std::unique_ptr<MediaFile> back = open_media_file(device_path(name), nullptr);
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(back->format_id(), c.reopened);
        // MP3 adds the encoder delay and padding: up to two frames at 8000 samples per second.
        EXPECT_NEAR(back->reader()->length_seconds(), 1.0, 0.25) << name;
    }
}

TEST(Sink, AcceptConnectsOnlyTheSameFormat)
{
    std::unique_ptr<MediaFile> mp3 = open_media_file(device_path(fixture("cbr44.mp3")), nullptr);
    ASSERT_TRUE(mp3);
    std::unique_ptr<Sink> pcm = create_sink(device_path("a.wav"), u"PCM", 0, 0, 0, 0, false);
    // Unlike formats are refused, since accept links a file to a sink without converting.
    EXPECT_FALSE(mp3->accept(*pcm));
    {
        std::unique_ptr<Sink> sink = create_sink(device_path("copy.mp3"), u"mp3", 0, 0, 0, 128000, false);
        EXPECT_TRUE(mp3->accept(*sink));
        EXPECT_TRUE(mp3->reader()->pump(mp3->reader()->size()) || mp3->reader()->is_eof());
        // The coded frames are passed on as they are, so the count equals the size of the source
        // and the bit rate asked for above has no effect.
        EXPECT_EQ(sink->status()->bytes_written(), mp3->reader()->size());
    }
    // Read after the block has closed the sink. Decoding and encoding again could not give an
    // identical file.
    EXPECT_TRUE(read_host(host_path("copy.mp3")) == read_host(host_path(fixture("cbr44.mp3"))));

    std::unique_ptr<MediaFile> wav = open_media_file(device_path(fixture("src22m.wav")), nullptr);
    {
        std::unique_ptr<Sink> mp3sink = create_sink(device_path("b.mp3"), u"mp3", 0, 0, 0, 64000, false);
        EXPECT_FALSE(wav->accept(*mp3sink));
        // Channels, bits and rate are zero, so the sink has to learn them from the file it
        // accepts. The refused MP3 sink above must not have left the source connected in a way
        // that stops this.
        std::unique_ptr<Sink> sink = create_sink(device_path("splice.wav"), u"PCM", 0, 0, 0, 0, false);
        EXPECT_TRUE(wav->accept(*sink));
        EXPECT_TRUE(wav->reader()->pump(wav->reader()->size()));
    }
    FileReaderPCM a(device_path(fixture("src22m.wav")));
    FileReaderPCM b(device_path("splice.wav"));
    ASSERT_TRUE(b.is_open());
    // Compares the audio through two readers and not the files themselves, whose headers may
    // differ.
    EXPECT_EQ(drain(a), drain(b));
}

} // namespace
