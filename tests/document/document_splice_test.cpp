// Tests of splicing a recorded piece into its target file, against sox's reading of the files.
#include <gtest/gtest.h>

#include "audio/bookmark.h"
#include "document/recording_names.h"
#include "document/recording_splice.h"
#include "document_test_support.h"
#include "foundation/file_info.h"

using namespace document_test;

namespace {

// Makes two real wave files with sox, joins them with splice_recording and compares the outcome
// with sox's own decoding of the target. SetUp builds the folder afresh for each test and keeps
// the samples of both files, from which the tests work out the expected bytes. Positions and
// bookmarks count bytes of sample data, not frames.
const std::u16string folder = u"\\My Documents\\splice";

// A target of 1 s and a piece of 0.1 s, 11025 Hz mono 16-bit PCM (2 bytes a frame), and a bookmark
// file for the target.
class Splice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is emptied first because the tests compare its whole listing, where a
        // leftover temporary file would show up.
        system(("rm -rf '" + host_path(folder) + "' && mkdir -p '" + host_path(folder) + "'").c_str());
        make(target, "synth 1 brownnoise");
        make(piece, "synth 0.1 sine 1000");
        BookmarkList marks;
        marks.add_bookmark(500, u"Early");
        marks.add_bookmark(15000, u"Late");
        marks.save(bookmark_file_name(target));
        target_before = raw_samples(target);
        piece_samples = raw_samples(piece);
        // 11025 frames of 2 bytes make 22050. The piece would have 1102.5 frames; sox gives 1103,
        // hence 2206 bytes below.
        ASSERT_EQ(target_before.size(), 22050u);
        ASSERT_EQ(piece_samples.size(), 2206u);
    }

    // ASSERT_EQ needs a void function, and its failure leaves only this helper, not SetUp. The
    // explicit "-t wav" is needed because the piece is named .tmp, which tells sox no format.
    static void make(const std::u16string& path, const std::string& synth)
    {
        ASSERT_EQ(
            system(("sox -n -r 11025 -c 1 -b 16 -t wav '" + host_path(path) + "' " + synth + " 2>/dev/null")
                       .c_str()),
            0);
    }

    // The sample bytes as sox decodes them.
    static std::string raw_samples(const std::u16string& path)
    {
        // The raw copy lies in the tested folder, so it is removed before returning to keep it out
        // of listing().
        std::string raw = host_path(path) + ".raw";
        system(("sox -t wav '" + host_path(path) + "' -t raw '" + raw + "' 2>/dev/null").c_str());
        std::string bytes = read_host_file(raw);
        std::remove(raw.c_str());
        return bytes;
    }

    // Keeps the order of the loaded list, so comparing two results checks the order of the
    // bookmarks too.
    static std::vector<std::pair<int32_t, std::u16string>> marks_of(const std::u16string& path)
    {
        BookmarkList marks;
        marks.load(bookmark_file_name(path));
        std::vector<std::pair<int32_t, std::u16string>> result;
        for (const Bookmark& b : marks.bookmarks())
            result.emplace_back(b.position, b.name);
        return result;
    }

    static std::string listing() { return run_command("ls '" + host_path(folder) + "'"); }

    const std::u16string target = folder + u"\\target.wav";
    const std::u16string piece = folder + u"\\insert1.tmp";
    std::string target_before;
    std::string piece_samples;
};

using Marks = std::vector<std::pair<int32_t, std::u16string>>;

} // namespace

TEST_F(Splice, ThePieceGoesInAtThePositionWithItsBookmarks)
{
    BookmarkList own;
    own.add_bookmark(100, u"Mine");
    // Saved as well as passed in, so that the listing at the end shows the piece's bookmark file
    // being removed.
    own.save(bookmark_file_name(piece));
    ASSERT_TRUE(splice_recording(target, piece, 10000, own));
    EXPECT_EQ(
        raw_samples(target), target_before.substr(0, 10000) + piece_samples + target_before.substr(10000));
    // With 2206 bytes inserted at 10000, "Early" stays at 500, "Mine" moves from 100 to 10100, the
    // closing mark falls at 12206 and "Late" moves from 15000 to 17206.
    const int32_t length = int32_t(piece_samples.size());
    EXPECT_EQ(marks_of(target),
        (Marks { { 500, u"Early" }, { 10000, u"Bookmark" }, { 10100, u"Mine" },
            { 10000 + length, u"Bookmark" }, { 15000 + length, u"Late" } }));
    // The target keeps its path; the piece, its bookmarks and the second temporary file are gone.
    EXPECT_EQ(listing(), "target.wav\ntarget.wav.bm\n");
}

TEST_F(Splice, APositionPastTheEndAppends)
{
    ASSERT_TRUE(splice_recording(target, piece, 1 << 30, BookmarkList()));
    EXPECT_EQ(raw_samples(target), target_before + piece_samples);
}

TEST_F(Splice, AFileThatCannotBeOpenedChangesNothing)
{
    struct {
        const char* what;
        std::u16string target, piece;
    } cases[] = {
        { "no piece", target, folder + u"\\insert9.tmp" },
        { "no target", folder + u"\\missing.wav", piece },
    };
    for (auto& c : cases) {
        std::string before = listing();
        // The fixture's target is checked in both cases, even where the call names a missing one.
        Marks marks = marks_of(target);
        EXPECT_FALSE(splice_recording(c.target, c.piece, 100, BookmarkList())) << c.what;
        EXPECT_EQ(raw_samples(target), target_before) << c.what;
        EXPECT_EQ(marks_of(target), marks) << c.what;
        // After a failed splice the recorded piece must survive, since it may be the only copy of
        // the recording.
        EXPECT_EQ(raw_samples(piece), piece_samples) << c.what;
        EXPECT_EQ(listing(), before) << c.what;
    }
}
