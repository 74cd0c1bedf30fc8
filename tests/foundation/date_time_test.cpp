// Tests of DateTime fields, text form and comparison, and of the Stopwatch.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "foundation/date_time.h"
#include "foundation/stopwatch.h"
#include "win/kernel.h"

namespace {

// Checks the conversions of a date and time held as one 64-bit count of 100 ns units: to and from
// fields, text, system time and file time. Most tests build a value with at, pass it through a
// conversion, and compare the fields, the text or the raw count. Refused input gives a date part
// of zero or leaves the old value, depending on the call. The Stopwatch tests measure a short
// sleep, then run a separate program whose tick count wraps while it works.
DateTime at(int year, int month, int day, int hour, int minute, double second)
{
    return DateTime::from_fields({ year, month, day, hour, minute, second });
}

TEST(DateTime, FieldsRoundTripWithTheFractionOfTheSecond)
{
    // The fraction is 9,999,999 units of 100 ns, the last step before the next second, so any
    // rounding up would show as minute 8.
    DateTime value = at(2008, 3, 5, 14, 7, 59.9999999);
    DateTimeFields fields = value.to_fields();
    EXPECT_EQ(fields.year, 2008);
    EXPECT_EQ(fields.month, 3);
    EXPECT_EQ(fields.day, 5);
    EXPECT_EQ(fields.hour, 14);
    EXPECT_EQ(fields.minute, 7);
    EXPECT_NEAR(fields.second, 59.9999999, 1e-9);
}

TEST(DateTime, SixtySecondsIsTheNextMinute)
{
    // The seconds are added to the finished date, so 60 carries through minute, hour, day and
    // month into the next year.
    DateTimeFields fields = at(2008, 12, 31, 23, 59, 60.0).to_fields();
    EXPECT_EQ(fields.year, 2009);
    EXPECT_EQ(fields.month, 1);
    EXPECT_EQ(fields.day, 1);
    EXPECT_EQ(fields.hour, 0);
    EXPECT_EQ(fields.minute, 0);
    EXPECT_EQ(fields.second, 0.0);
}

TEST(DateTime, RefusedFieldsGiveZeroPlusTheSeconds)
{
    EXPECT_EQ(at(2008, 13, 1, 0, 0, 0.0).value(), 0u);
    // Month 13 makes the date part 0, but the seconds are still added: 1.5 s is 15,000,000 units.
    EXPECT_EQ(at(2008, 13, 1, 0, 0, 1.5).value(), 15000000u);
    // A SYSTEMTIME year has 16 bits. Cut to that size, 70000 would become 4464 and pass as a real
    // year, so the range has to be checked before.
    EXPECT_EQ(at(70000, 1, 1, 0, 0, 0.0).value(), 0u);
    EXPECT_EQ(at(-1, 1, 1, 0, 0, 0.0).value(), 0u);
}

TEST(DateTime, FormatsWithSingleBlanksAndSixDecimals)
{
    const std::pair<DateTime, const char*> cases[] = {
        { at(2008, 3, 5, 14, 7, 9.5), "2008 03 05 14 07 09.500000" },
        { at(2010, 11, 30, 0, 0, 3.25), "2010 11 30 00 00 03.250000" },
        { at(2010, 1, 2, 23, 59, 12.0), "2010 01 02 23 59 12.000000" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(value.format(), text);
}

TEST(DateTime, ParsesItsTextFormBack)
{
    DateTime original = at(2008, 3, 5, 14, 7, 9.123456);
    std::string narrow = original.format();
    std::u16string text(narrow.begin(), narrow.end());
    text += u" tail";
    DateTime parsed;
    // The result points just past the last number, so the caller can go on reading from there;
    // null means failure.
    const char16_t* end = parsed.parse(text.data(), text.data() + text.size());
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(text.substr(static_cast<std::size_t>(end - text.data())), u" tail");
    // Equal within the six decimals of the text: a microsecond is 10 units.
    int64_t difference = static_cast<int64_t>(parsed.value() - original.value());
    EXPECT_LE(std::abs(difference), 10);

    // Tabs, line ends and runs of blanks all separate numbers, and leading zeros are not needed.
    std::u16string spaced = u"\t2011\n1  2 3 4   5.5";
    ASSERT_NE(parsed.parse(spaced.data(), spaced.data() + spaced.size()), nullptr);
    EXPECT_EQ(parsed.format(), "2011 01 02 03 04 05.500000");
}

TEST(DateTime, ParseWithAMissingNumberLeavesTheValue)
{
    DateTime value = at(2000, 1, 1, 0, 0, 0.0);
    // These are one number short, broken in the middle, empty, and broken at the last number. The
    // value may therefore be stored only after all six numbers are read.
    const std::u16string texts[] = { u"2008 03 05 14 07", u"2008 03 x 14 07 09", u"", u"2008 03 05 14 07 x" };
    for (const auto& text : texts) {
        EXPECT_EQ(value.parse(text.data(), text.data() + text.size()), nullptr);
        EXPECT_EQ(value.compare_to(at(2000, 1, 1, 0, 0, 0.0)), 0);
    }
}

TEST(DateTime, ComparesAllSixtyFourBits)
{
    // The low half comes first. This value has the larger low half but is the smaller number, so
    // comparing low halves alone would give the wrong order.
    DateTime low = DateTime::from_halves(0xFFFFFFFFu, 1);
    DateTime high = DateTime::from_halves(0, 3);
    EXPECT_EQ(low.compare_to(high), -1);
    EXPECT_EQ(high.compare_to(low), 1);
    EXPECT_EQ(high.compare_to(DateTime::from_halves(0, 3)), 0);
    // Values that differ only in the low half, more than 2^31 apart.
    EXPECT_EQ(DateTime::from_halves(0x10, 5).compare_to(DateTime::from_halves(0xF0000000u, 5)), -1);
}

TEST(DateTime, SystemTimeConversions)
{
    SYSTEMTIME st {};
    st.wYear = 2012;
    st.wMonth = 2;
    st.wDay = 29;
    st.wHour = 8;
    st.wMinute = 30;
    st.wSecond = 15;
    st.wMilliseconds = 250;
    DateTime value = DateTime::from_systemtime(st);
    EXPECT_NE(value.value(), 0u);
    SYSTEMTIME back = value.to_systemtime();
    EXPECT_EQ(back.wYear, 2012);
    EXPECT_EQ(back.wDay, 29);
    EXPECT_EQ(back.wMilliseconds, 250);
    EXPECT_NEAR(value.to_fields().second, 15.25, 1e-9);

    // 2012 is a leap year, so the 29th was accepted above, but 30 February does not exist and
    // gives 0.
    st.wDay = 30;
    EXPECT_EQ(DateTime::from_systemtime(st).value(), 0u);
    // The platform refuses a file time with the top bit set, and the result is then all zeros.
    SYSTEMTIME refused = DateTime(0x8000000000000000ull).to_systemtime();
    EXPECT_EQ(refused.wYear, 0);
    EXPECT_EQ(refused.wMonth, 0);

    FILETIME ft { 0x89ABCDEFu, 0x01234567u };
    EXPECT_EQ(DateTime::from_filetime(ft).value(), 0x0123456789ABCDEFull);
}

TEST(DateTime, SetTimeOfDayKeepsTheDate)
{
    DateTime value = at(2009, 6, 7, 1, 2, 3.0);
    value.set_time_of_day(22, 45, 30.5);
    EXPECT_EQ(value.format(), "2009 06 07 22 45 30.500000");
}

TEST(DateTime, NowIsAPlausibleLocalTime)
{
    DateTimeFields now = DateTime::now().to_fields();
    EXPECT_GE(now.year, 2020);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
}

TEST(Stopwatch, MeasuresElapsedSeconds)
{
    Stopwatch watch;
    // The lower bound is under 30 ms to allow for a coarse tick, and the upper one is wide for a
    // loaded machine.
    Sleep(30);
    double elapsed = watch.elapsed();
    EXPECT_GE(elapsed, 0.025);
    EXPECT_LT(elapsed, 10.0);
    watch.restart();
    EXPECT_LT(watch.elapsed(), elapsed);
    EXPECT_GT(seconds_since_start(), 0.0);
}

TEST(Stopwatch, ElapsedIsRightAcrossTheTickWrap)
{
    // The peer runs with the tick count set to wrap a second after it starts; a start slower
    // than that (a loaded machine) answers 2 and is tried again with a later wrap.
    int status = -1;
    for (long long lead_ms = 1000; lead_ms <= 16000; lead_ms *= 2) {
        auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
                          .count();
        // The tick count wraps at 2^32 = 4294967296 ms. With the clock at 10,000,000 and a lead of
        // 1000 the offset is 4,284,966,296; their sum is 1000 ms short of the wrap.
        long long offset = 4294967296LL - now_ms - lead_ms;
        // The assignment in front of the command sets the variable for that one process.
        std::string command = "WAVORIUM_TICK_OFFSET=" + std::to_string(offset)
            + " " WAVORIUM_TEST_PEERS "/foundation_core_stopwatch";
        status = std::system(command.c_str());
        // Any answer but 2 is final, including an abnormal end, which then fails the check below.
        // The tries use leads of 1, 2, 4, 8 and 16 seconds.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 2)
            break;
    }
    EXPECT_EQ(status, 0);
}

} // namespace
