// The conversion form on real files: sox fixtures of every stored format give MP3s that other
// tools accept at the length of the source, bookmarks move to the MP3's byte positions, and a
// cancel, a full volume, a target naming the source or a source that is no sound file leave no
// MP3 behind and the source as it was.
#include "dialog_test_support.h"
#include "dialogs/form_convert.h"
#include "foundation/application.h"
#include "foundation/thread.h"
#include "skin/skin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace dialog_test;

namespace {

namespace fs = std::filesystem;

std::u16string wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The form as the user runs it: the timer closes it at the source's end; a cancel closes it
// while the worker waits after its first step, so the cancel always comes mid-file.
class TestConvert : public FormConvert {
public:
    using FormConvert::FormConvert;
    bool cancel = false;
    int errors = 0;
    int32_t encoder_rate = 0;

protected:
    void show_error() override { ++errors; }
    void after_step() override
    {
        if (!cancel)
            return;
        if (!m_posted.exchange(true))
            PostMessageW(hwnd(), WM_CLOSE, 0, 0);
        while (!stop_requested())
            sleep_seconds(0.001);
    }

private:
    std::atomic<bool> m_posted { false };
};

class ConvertTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_dialog_skin(); }
    void SetUp() override
    {
        fs::remove_all(host("conv"));
        fs::create_directories(host("conv"));
        application = std::make_unique<Application>(nullptr, u"ConvertTest");
        skin = std::make_unique<Skin>(
            u"\\skins\\settings\\settings.skin", SkinPair { 240, 320 }, SkinPair { 240, 268 });
        ASSERT_TRUE(skin->is_valid());
    }
    void TearDown() override
    {
        skin.reset();
        application.reset();
        fs::remove_all(host("conv"));
    }

    static void sox(const std::string& options, const std::string& name, double seconds)
    {
        const auto [out, status] = run("sox -n " + options + " '" + host("conv/" + name) + "' synth "
            + std::to_string(seconds) + " sine 300-2000 2>&1");
        ASSERT_EQ(status, 0) << out;
    }

    // Runs the form from source to target (names in \conv); answers whether it finished.
    bool convert(
        const std::string& source, const std::string& target, bool cancel = false, int* errors = nullptr)
    {
        TestConvert form(nullptr, *skin, wide("\\conv\\" + source), wide("\\conv\\" + target));
        form.cancel = cancel;
        EXPECT_TRUE(form.has_enough_space());
        form.run_form();
        if (errors)
            *errors = form.errors;
        return form.is_finished();
    }

    // The folder's files with their sizes.
    static std::string listing()
    {
        std::string out;
        for (const auto& entry : fs::directory_iterator(host("conv")))
            out += entry.path().filename().string() + " ";
        return out;
    }

    std::unique_ptr<Application> application;
    std::unique_ptr<Skin> skin;
};

double number(const std::string& command)
{
    const auto [out, status] = run(command);
    EXPECT_EQ(status, 0) << command;
    return std::atof(out.c_str());
}

TEST_F(ConvertTest, EveryStoredFormatGivesAnMp3OfTheSourcesLength)
{
    struct Case {
        const char* what;
        const char* sox_options;
    } cases[] = {
        { "PCM 16-bit mono 8 kHz", "-r 8000 -c 1 -b 16" },
        { "PCM 8-bit stereo 22.05 kHz", "-r 22050 -c 2 -b 8 -e unsigned" },
        { "PCM 16-bit stereo 44.1 kHz", "-r 44100 -c 2 -b 16" },
        { "MS ADPCM mono 11.025 kHz", "-r 11025 -c 1 -e ms-adpcm" },
        { "MS ADPCM stereo 22.05 kHz", "-r 22050 -c 2 -e ms-adpcm" },
        { "GSM mono 8 kHz", "-r 8000 -c 1 -e gsm-full-rate" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sox(std::string(c.sox_options) + " -t wav", "source.wav", 2.5);
        ASSERT_TRUE(convert("source.wav", "target.mp3"));
        EXPECT_FALSE(fs::exists(host("conv/target.mp3.bm")));
        const std::string target = host("conv/target.mp3");
        const auto [checked, status] = run("mp3val '" + target + "' 2>&1");
        EXPECT_EQ(status, 0);
        // A file without tags is all mp3val notes about ours.
        EXPECT_EQ(checked.find("WARNING", checked.find("No supported tags") + 1), std::string::npos)
            << checked;
        const std::string probe = "ffprobe -v error -select_streams a:0 -of csv=p=0 ";
        EXPECT_EQ(run(probe + "-show_entries format=format_name '" + target + "'").first, "mp3\n");
        const double rate = number(probe + "-show_entries stream=sample_rate '" + target + "'");
        EXPECT_EQ(number(probe + "-show_entries stream=bit_rate '" + target + "'"), 64000);
        // A frame holds 1152 samples, 576 below 32 kHz (MPEG-2 and 2.5). Without a tag that names
        // them, the length another tool gives counts the encoder's delay (1105 samples) and the
        // padding of the last frame.
        const double frame = (rate >= 32000 ? 1152 : 576) / rate;
        const double delay = 1105 / rate;
        const double length = number(probe + "-show_entries format=duration '" + target + "'");
        const double source_length = number("soxi -D '" + host("conv/source.wav") + "'");
        EXPECT_GE(length, source_length);
        EXPECT_LE(length - source_length, delay + frame + 1e-3) << length << " against " << source_length;
        fs::remove(target);
    }
}

TEST_F(ConvertTest, BookmarksMoveToTheMp3sBytePositionsInTheirPlayOrder)
{
    // 16-bit mono 8 kHz: 16000 bytes a second; at 64 kbit/s the MP3 holds 8000 bytes a second.
    sox("-r 8000 -c 1 -b 16", "marked.wav", 4.0);
    // Played: C (3 s) first, then A (start), then B (1.5 s); X (2 s) is not played.
    write_host(host("conv/marked.wav.bm"),
        "<Bookmarks><Bookmark Name=\"C\" Position=\"48000\" Play=\"1\"/>"
        "<Bookmark Name=\"A\" Position=\"0\" Play=\"1\"/>"
        "<Bookmark Name=\"B\" Position=\"24000\" Play=\"1\"/>"
        "<Bookmark Name=\"X\" Position=\"32000\" Play=\"0\"/></Bookmarks>");
    const std::string source_marks = read_host(host("conv/marked.wav.bm"));
    ASSERT_TRUE(convert("marked.wav", "marked.mp3"));
    EXPECT_EQ(read_host(host("conv/marked.wav.bm")), source_marks);
    const std::string saved = host("conv/marked.mp3.bm");
    const auto names = run("xmllint --xpath '/Bookmarks/Bookmark/@Name' '" + saved + "'");
    ASSERT_EQ(names.second, 0);
    // X falls inside B's span (1.5 s to 3 s) and is played after it.
    EXPECT_EQ(names.first, " Name=\"C\"\n Name=\"A\"\n Name=\"B\"\n Name=\"X\"\n");
    EXPECT_EQ(run("xmllint --xpath 'string(/Bookmarks/Bookmark[4]/@Play)' '" + saved + "'").first, "true\n");
    const struct {
        const char* name;
        double seconds;
    } expected[] = { { "A", 0 }, { "B", 1.5 }, { "X", 2 }, { "C", 3 } };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const double position = number("xmllint --xpath 'string(/Bookmarks/Bookmark[@Name=\""
            + std::string(e.name) + "\"]/@Position)' '" + saved + "'");
        EXPECT_NEAR(position, e.seconds * 8000, 8000 * 0.01);
    }
}

TEST_F(ConvertTest, ACancelledConversionLeavesNoMp3AndTheSourceAsItWas)
{
    sox("-r 44100 -c 2 -b 16", "long.wav", 20);
    write_host(host("conv/long.wav.bm"),
        "<Bookmarks><Bookmark Name=\"A\" Position=\"400\" Play=\"1\"/></Bookmarks>");
    const std::string wav = read_host(host("conv/long.wav"));
    const std::string marks = read_host(host("conv/long.wav.bm"));
    int errors = -1;
    EXPECT_FALSE(convert("long.wav", "long.mp3", true, &errors));
    EXPECT_EQ(errors, 0);
    EXPECT_FALSE(fs::exists(host("conv/long.mp3")));
    EXPECT_FALSE(fs::exists(host("conv/long.mp3.bm")));
    EXPECT_TRUE(read_host(host("conv/long.wav")) == wav);
    EXPECT_EQ(read_host(host("conv/long.wav.bm")), marks);

    // A bookmark file that lay under the target's name before is not the conversion's to remove.
    write_host(host("conv/long.mp3.bm"), "<Bookmarks/>");
    EXPECT_FALSE(convert("long.wav", "long.mp3", true, &errors));
    EXPECT_FALSE(fs::exists(host("conv/long.mp3")));
    EXPECT_EQ(read_host(host("conv/long.mp3.bm")), "<Bookmarks/>");
}

TEST_F(ConvertTest, ARefusedConversionTouchesNothingAndShowsTheError)
{
    sox("-r 8000 -c 1 -b 16", "song.wav", 1);
    const auto [out, status]
        = run("lame --quiet -b 32 '" + host("conv/song.wav") + "' '" + host("conv/song.mp3") + "'");
    ASSERT_EQ(status, 0) << out;
    write_host(
        host("conv/song.mp3.bm"), "<Bookmarks><Bookmark Name=\"A\" Position=\"40\" Play=\"1\"/></Bookmarks>");
    write_host(host("conv/notes.txt"), "not a sound file\n");
    struct Case {
        const char* what;
        const char* source;
        const char* target;
    } cases[] = {
        { "an MP3 onto itself", "song.mp3", "song.mp3" },
        { "onto itself in other letters", "song.mp3", "SONG.MP3" },
        { "a file that is no sound", "notes.txt", "notes.mp3" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = listing();
        const std::string mp3 = read_host(host("conv/song.mp3"));
        const std::string marks = read_host(host("conv/song.mp3.bm"));
        int errors = 0;
        EXPECT_FALSE(convert(c.source, c.target, false, &errors));
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(listing(), before);
        EXPECT_TRUE(read_host(host("conv/song.mp3")) == mp3);
        EXPECT_EQ(read_host(host("conv/song.mp3.bm")), marks);
    }
}

TEST_F(ConvertTest, AFullVolumeEndsInTheErrorWithNoPartialMp3)
{
    sox("-r 22050 -c 2 -b 16", "big.wav", 6);
    write_host(
        host("conv/big.wav.bm"), "<Bookmarks><Bookmark Name=\"A\" Position=\"400\" Play=\"1\"/></Bookmarks>");
    const std::string wav = read_host(host("conv/big.wav"));
    const std::string marks = read_host(host("conv/big.wav.bm"));
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -qq -f -o /dev/null -e inject=write,pwrite64:error=ENOSPC -P '"
        + host("conv/big.mp3")
        + "' " WAVORIUM_TEST_PEERS "/dialogs_convert '\\conv\\big.wav' '\\conv\\big.mp3'";
    const auto [out, status] = run(command);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "convert_error\n");
    EXPECT_FALSE(fs::exists(host("conv/big.mp3")));
    EXPECT_FALSE(fs::exists(host("conv/big.mp3.bm")));
    EXPECT_TRUE(read_host(host("conv/big.wav")) == wav);
    EXPECT_EQ(read_host(host("conv/big.wav.bm")), marks);
    // Without the fault the same peer converts.
    const auto plain = run(WAVORIUM_TEST_PEERS "/dialogs_convert '\\conv\\big.wav' '\\conv\\big.mp3'");
    EXPECT_EQ(plain.second, 0) << plain.first;
    EXPECT_TRUE(fs::exists(host("conv/big.mp3")));
}

} // namespace
