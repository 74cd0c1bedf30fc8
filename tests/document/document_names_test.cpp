// Tests of the file-name and text functions for recordings.
#include <gtest/gtest.h>

#include "document/recording_names.h"
#include "document_test_support.h"

using namespace document_test;

TEST(RecordingTexts, TwoDigitsDurationAndSize)
{
    struct {
        // Only the last two digits are kept, so a year such as 2008 gives 08 and 100 gives 00.
        int value;
        const char16_t* text;
    } digits[] = { { 7, u"07" }, { 2008, u"08" }, { 0, u"00" }, { 12, u"12" }, { 100, u"00" } };
    for (auto& c : digits)
        EXPECT_EQ(two_digits(c.value), c.text) << c.value;

    // Fractions are cut, not rounded: 3725.9 is 1 hour, 2 minutes and 5 seconds. The hours also
    // keep two digits, so 360000 seconds, or 100 hours, shows as 00.
    struct {
        double seconds;
        const char16_t* text;
    } durations[] = { { 3725.9, u"01:02:05" }, { 0.0, u"00:00:00" }, { 360000.0, u"00:00:00" },
        { 59.99, u"00:00:59" } };
    for (auto& c : durations)
        EXPECT_EQ(duration_text(c.seconds), c.text) << c.seconds;

    // Zero gives an empty text, not 0B. Larger sizes are cut down to the unit: 1048575 / 1024 is
    // just under 1024 and shows as 1023K, and 10485759 stays at 9,9M. The decimal sign is a comma.
    struct {
        int32_t bytes;
        const char16_t* text;
    } sizes[] = { { 0, u"" }, { 512, u"512B" }, { 1023, u"1023B" }, { 1024, u"1K" }, { 1048575, u"1023K" },
        { 1048576, u"1,0M" }, { 1572864, u"1,5M" }, { 10485759, u"9,9M" } };
    for (auto& c : sizes)
        EXPECT_EQ(size_to_text(c.bytes), c.text) << c.bytes;
}

TEST(RecordingTexts, DateTimeText)
{
    DateTimeFields f;
    f.year = 2008;
    f.month = 3;
    f.day = 5;
    f.hour = 14;
    f.minute = 7;
    f.second = 9.5;
    // The month comes before the day, and the seconds are left out.
    EXPECT_EQ(datetime_text(DateTime::from_fields(f)), u"14:07,  03/05/08");
}

TEST(RecordingTexts, ExtensionsAndReplace)
{
    EXPECT_TRUE(is_sound_file(u"\\x\\A.WAV"));
    EXPECT_TRUE(is_sound_file(u"b.Ogg"));
    EXPECT_FALSE(is_sound_file(u"c.mpc"));
    EXPECT_FALSE(is_sound_file(u"c.m3u"));
    // A bare name without a dot has no extension, even if it spells one.
    EXPECT_FALSE(is_sound_file(u"wav"));
    // The dot in the folder name is not taken for the extension, which comes back in lower case.
    EXPECT_EQ(get_extension(u"\\a.b\\c.MP3"), u"mp3");
    EXPECT_EQ(bookmark_file_name(u"a.wav"), u"a.wav.bm");
    // Inserted text is not searched again. If it were, a replacement that contains the searched
    // text, as here and in the next check, would never come to an end.
    EXPECT_EQ(replace_all(u"copy %src% to %src%", u"%src%", u"a%src%b"), u"copy a%src%b to a%src%b");
    EXPECT_EQ(replace_all(u"aaa", u"a", u"aa"), u"aaaaaa");
    EXPECT_EQ(replace_all(u"none", u"%dst%", u"x"), u"none");
}

TEST(RecordingNames, CounterNames)
{
    const std::u16string folder = u"\\My Documents\\names";
    ASSERT_EQ(system(("mkdir -p '" + host_path(folder) + "'").c_str()), 0);
    write_host_file(host_path(folder + u"\\Rec1.wav"), "x");
    write_host_file(host_path(folder + u"\\Rec2.wav"), "x");
    write_host_file(host_path(folder + u"\\Rec3.mp3"), "x");
    // The first free counter is taken for each extension by itself: Rec1 and Rec2 exist as wav,
    // while Rec3.mp3 blocks nothing. This function returns the bare name; unique_file_name returns
    // the whole path.
    EXPECT_EQ(unique_name(folder, u"Rec", u"wav"), u"Rec3");
    EXPECT_EQ(unique_name(folder, u"Rec", u"mp3"), u"Rec1");
    EXPECT_EQ(unique_file_name(folder, u"a.b", u"wav"), folder + u"\\a.b1.wav");
    EXPECT_EQ(unique_file_name(folder, u"insert", u"tmp"), folder + u"\\insert1.tmp");
}

TEST(RecordingNames, DateNamesNeverReuseAFile)
{
    const std::u16string folder = u"\\My Documents\\dated";
    ASSERT_EQ(system(("mkdir -p '" + host_path(folder) + "'").c_str()), 0);
    DateTimeFields f;
    f.year = 2008;
    f.month = 3;
    f.day = 5;
    f.hour = 14;
    f.minute = 7;
    f.second = 9.9;
    DateTime when = DateTime::from_fields(f);
    std::u16string first = recording_file_name_at(folder, u"Rec", u"wav", when);
    // The seconds are cut, so 9.9 becomes 09. The name is joined with a forward slash.
    EXPECT_EQ(first, folder + u"/Rec 05 mar 08 14-07-09.wav");
    // A backslash at the end of the folder is not doubled, and an empty prefix leaves no leading
    // space.
    EXPECT_EQ(recording_file_name_at(folder + u"\\", u"", u"mp3", when), folder + u"/05 mar 08 14-07-09.mp3");
    // The first name is free until a file with it exists; asking for a name does not reserve it.
    write_host_file(host_path(first), "old");
    std::u16string second = recording_file_name_at(folder, u"Rec", u"wav", when);
    EXPECT_EQ(second, folder + u"/Rec 05 mar 08 14-07-09_1.wav");
    EXPECT_EQ(read_host_file(host_path(first)), "old");
}

// A link in the folder, dangling or not, is a taken name: recording goes on under the next one.
TEST(RecordingNames, LinksAreTakenNames)
{
    const std::u16string folder = u"\\My Documents\\linked";
    std::string host = host_path(folder);
    // Two of the links are dangling. A check that follows links would call those names free, and
    // writing there would create the file gone.wav instead. The dated name and its _1 form are
    // both taken, so _2 is expected.
    ASSERT_EQ(
        system(("mkdir -p '" + host + "' && touch '" + host + "/target.wav' && ln -s '" + host
            + "/gone.wav' '" + host + "/Rec 05 mar 08 14-07-09.wav' && ln -s '" + host + "/target.wav' '"
            + host + "/Rec 05 mar 08 14-07-09_1.wav' && ln -s '" + host + "/gone.wav' '" + host + "/R1.wav'")
                   .c_str()),
        0);
    DateTimeFields f;
    f.year = 2008;
    f.month = 3;
    f.day = 5;
    f.hour = 14;
    f.minute = 7;
    f.second = 9.0;
    EXPECT_EQ(recording_file_name_at(folder, u"Rec", u"wav", DateTime::from_fields(f)),
        folder + u"/Rec 05 mar 08 14-07-09_2.wav");
    EXPECT_EQ(unique_name(folder, u"R", u"wav"), u"R2");
}

TEST(RecordingNames, NoNameWhenEveryCounterIsTaken)
{
    const std::u16string folder = u"\\My Documents\\full";
    std::string host = host_path(folder);
    // Fills counters 1 to 9999 in both naming forms, and the dated name without a counter. The
    // dated names contain spaces, so they are passed to xargs separated by null characters.
    ASSERT_EQ(
        system(("mkdir -p '" + host + "' && cd '" + host
            + "' && seq 1 9999 | sed 's/^/R/;s/$/.wav/' | xargs touch && touch 'R 05 mar 08 14-07-09.wav'"
            + " && seq 1 9999 | sed 's/^/R 05 mar 08 14-07-09_/;s/$/.wav/' | tr '\\n' '\\0' | xargs -0 touch")
                   .c_str()),
        0);
    // An empty result means that no name is left, so a caller must check for it before opening a
    // file.
    EXPECT_EQ(unique_name(folder, u"R", u"wav"), u"");
    EXPECT_EQ(unique_file_name(folder, u"R", u"wav"), u"");
    // The limit counts per extension, so mp3 still starts at 1.
    EXPECT_EQ(unique_name(folder, u"R", u"mp3"), u"R1");
    DateTimeFields f;
    f.year = 2008;
    f.month = 3;
    f.day = 5;
    f.hour = 14;
    f.minute = 7;
    f.second = 9.0;
    EXPECT_EQ(recording_file_name_at(folder, u"R", u"wav", DateTime::from_fields(f)), u"");
}
