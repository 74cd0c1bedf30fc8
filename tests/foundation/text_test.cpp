// Tests of text conversions, number formatting and parsing, lines and the small text helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/text.h"

namespace {

// The flag is separate from the result because a failed parse may still write its output.
struct IntCase {
    std::u16string input;
    const char16_t* result; // text left after the parse; null for a failed parse
    bool written;
    int32_t value;
};

TEST(ScanInt, ParsesAndReportsWhereItStopped)
{
    // Two kinds of failure are told apart. If the range ends before a digit could come (empty,
    // blanks, a lone sign), the output is untouched; if another character stands there, as in "x"
    // or "- 5", 0 is written. The twenty nines leave 1661992959 after division by 2 to the 32nd.
    const IntCase cases[] = {
        { u" 42abc", u"abc", true, 42 },
        { u"-7", u"", true, -7 },
        { u"+13 ", u" ", true, 13 },
        { u"", nullptr, false, 0 },
        { u"   ", nullptr, false, 0 },
        { u" +", nullptr, false, 0 },
        { u"-", nullptr, false, 0 },
        { u"x", nullptr, true, 0 },
        { u"- 5", nullptr, true, 0 },
        { u"\t\r\n 8", u"", true, 8 },
        { u"\u00A09", u"", true, 9 },
        { u"2147483647", u"", true, 2147483647 },
        { u"-2147483648", u"", true, std::numeric_limits<int32_t>::min() },
        // No overflow detection: the value wraps in 32 bits.
        { u"4294967297", u"", true, 1 },
        { u"99999999999999999999", u"", true, static_cast<int32_t>(1661992959u) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input.begin(), c.input.end()));
        // No case expects 12345, so finding it afterwards proves that nothing was written.
        int32_t out = 12345;
        const char16_t* first = c.input.data();
        const char16_t* last = first + c.input.size();
        const char16_t* end = scan_int(first, last, out);
        if (c.result) {
            ASSERT_NE(end, nullptr);
            // The rest of the range, from the returned pointer on, must be exactly the unread
            // text.
            EXPECT_EQ(std::u16string(end, last), c.result);
        } else {
            EXPECT_EQ(end, nullptr);
        }
        EXPECT_EQ(out, c.written ? c.value : 12345);
        // The same input goes through read_int, which takes the output first and must agree on
        // both end and value.
        int32_t again = 12345;
        EXPECT_EQ(read_int(again, first, last), end);
        EXPECT_EQ(again, out);
    }
}

TEST(ScanInt, TakesOnlyAsciiDigits)
{
    // Other scripts' digits are not decimal digits here, so they never yield a garbage value.
    std::u16string text = u"\u0663\uFF11";
    // Starts away from 0 so that the 0 written on failure can be seen.
    int32_t out = 5;
    EXPECT_EQ(scan_int(text.data(), text.data() + text.size(), out), nullptr);
    EXPECT_EQ(out, 0);
}

struct DoubleCase {
    std::u16string input;
    const char16_t* result;
    bool written;
    double value;
};

TEST(ScanDouble, ParsesFractionsAndExponents)
{
    // A digit on either side of the point is enough, but "." alone fails with 0.0 written. An
    // exponent mark with nothing after it fails without writing, so "1e" does not fall back to 1.
    // Blanks may stand before the exponent's digits: "7e 2" is 700.
    const DoubleCase cases[] = {
        { u"-0.5e1", u"", true, -5.0 },
        { u".25", u"", true, 0.25 },
        { u"3.", u"", true, 3.0 },
        { u"5.e2", u"", true, 500.0 },
        { u"1e", nullptr, false, 0 },
        { u"2e+3", u"", true, 2000.0 },
        { u"2E-2x", u"x", true, 0.02 },
        { u"7e 2", u"", true, 700.0 },
        { u" 12.5 rest", u" rest", true, 12.5 },
        { u"1.5e", nullptr, false, 0 },
        { u"", nullptr, false, 0 },
        { u"  ", nullptr, false, 0 },
        { u"-", nullptr, false, 0 },
        { u"abc", nullptr, true, 0.0 },
        { u".", nullptr, true, 0.0 },
        { u"42", u"", true, 42.0 },
        // A fraction that runs to the end of the range ends the parse: no exponent follows.
        { u"1.5", u"", true, 1.5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input.begin(), c.input.end()));
        double out = 99.0;
        const char16_t* first = c.input.data();
        const char16_t* last = first + c.input.size();
        const char16_t* end = scan_double(first, last, out);
        if (c.result) {
            ASSERT_NE(end, nullptr);
            EXPECT_EQ(std::u16string(end, last), c.result);
        } else {
            EXPECT_EQ(end, nullptr);
        }
        // Parsed values get a tolerance because fractions such as 0.02 have no exact binary form.
        // An untouched output must still be exactly 99.0.
        if (c.written)
            EXPECT_NEAR(out, c.value, 1e-9);
        else
            EXPECT_EQ(out, 99.0);
        double again = 99.0;
        EXPECT_EQ(read_double(again, first, last), end);
    }
}

// Out-of-range exponents are not parse failures: the end pointer is non-null and the value goes to
// the limit.
TEST(ScanDouble, HugeExponentsGiveInfinityOrZero)
{
    std::u16string big = u"1e999999";
    double out = 0;
    ASSERT_NE(scan_double(big.data(), big.data() + big.size(), out), nullptr);
    EXPECT_TRUE(std::isinf(out));
    std::u16string tiny = u"1e-999999";
    // The output still holds infinity from the first parse, so the 0.0 checked next must have been
    // written here.
    ASSERT_NE(scan_double(tiny.data(), tiny.data() + tiny.size(), out), nullptr);
    EXPECT_EQ(out, 0.0);
}

TEST(FormatNumbers, MatchesPrintfUnderCRules)
{
    IntText i;
    EXPECT_TRUE(format_int(std::numeric_limits<int32_t>::min(), i));
    EXPECT_STREQ(i.c_str(), "-2147483648");
    // Ten digits and the sign make 11; the length leaves out the terminator.
    EXPECT_EQ(i.length, 11u);
    LongText l;
    EXPECT_TRUE(format_long(-17, l));
    EXPECT_EQ(l.str(), "-17");

    // Six decimals are printed whatever the size, rounded at the last one, and large values are
    // written out in full with no exponent.
    const std::pair<double, const char*> doubles[] = {
        { 0.0, "0.000000" },
        { 9.5, "9.500000" },
        { -0.25, "-0.250000" },
        { 1.0 / 3.0, "0.333333" },
        { 2.0000005, "2.000001" },
        { 1e20, "100000000000000000000.000000" },
    };
    for (const auto& [value, text] : doubles) {
        DoubleText d;
        EXPECT_TRUE(format_double(value, d));
        EXPECT_EQ(d.str(), text);
    }
}

TEST(FormatNumbers, AnyDoubleFitsItsBuffer)
{
    const double values[] = { std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::denorm_min() };
    for (double value : values) {
        DoubleText d;
        EXPECT_TRUE(format_double(value, d));
        EXPECT_GT(d.length, 0u);
        // The length must point at the terminator, for infinity and NaN too.
        EXPECT_EQ(d.text[d.length], 0);
    }
    DoubleText max;
    format_double(-std::numeric_limits<double>::max(), max);
    // The longest case: a sign, 309 digits before the point, the point and six decimals add up to
    // 317.
    EXPECT_EQ(max.length, 317u);
    EXPECT_EQ(max.str().substr(max.length - 7), ".000000");
}

TEST(NarrowText, BytesAbove127WidenThroughTheCodePageAndBack)
{
    // Euro sign, e acute, y diaeresis, a byte the code page leaves unassigned, and a plain letter.
    const char bytes[] = { '\x80', '\xE9', '\xFF', '\x81', 'A' };
    std::u16string wide;
    EXPECT_TRUE(narrow_to_wide(bytes, 5, wide));
    // 80 maps to the euro sign at U+20AC, so this is more than copying the byte value. The
    // unassigned 81 becomes U+0081, which lets it find its way back.
    EXPECT_EQ(wide, (std::u16string { 0x20AC, 0x00E9, 0x00FF, 0x0081, u'A' }));

    std::string narrow;
    EXPECT_TRUE(wide_to_narrow(wide.data(), wide.size(), narrow));
    EXPECT_EQ(narrow, std::string(bytes, 5));

    // Every byte survives the round trip, as ID3v1 fields that are read and written back must.
    std::string all;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    std::u16string all_wide;
    ASSERT_TRUE(convert_to_wide(all, all_wide));
    // One UTF-16 unit per byte, so no byte was dropped or merged on the way.
    ASSERT_EQ(all_wide.size(), 256u);
    std::string back;
    ASSERT_TRUE(convert_to_narrow(all_wide, back));
    EXPECT_EQ(back, all);
}

// Conversion is all or nothing, and each helper reports failure in its own way: false, a null end
// pointer, an empty string, or an unchanged target.
TEST(NarrowText, CharactersWithoutAByteFailAndLeaveTheTarget)
{
    std::string target = "kept";
    std::u16string cjk = u"\u65E5\u672C";
    EXPECT_FALSE(wide_to_narrow(cjk.data(), cjk.size(), target));
    EXPECT_EQ(target, "kept");
    EXPECT_EQ(narrow_from_wide_range(target, cjk.data(), cjk.data() + cjk.size()), nullptr);
    // One character without a byte loses the whole result, including the "ok" before it.
    EXPECT_EQ(to_narrow(u"ok\u0101"), "");
    std::string appended = "x";
    // The 'y' could be converted but is not appended either, since the character before it fails.
    EXPECT_EQ(append_text_to_string(appended, u"\u4E00y"), "x");

    std::u16string empty;
    // An empty input is a success and not a failure, so it does replace "kept" with an empty
    // string.
    EXPECT_TRUE(wide_to_narrow(empty.data(), 0, target));
    EXPECT_EQ(target, "");
}

TEST(NarrowText, ComposedCharactersTakeOneByteAndLeaveZeros)
{
    std::u16string decomposed = u"e\u0301!";
    std::string narrow;
    ASSERT_TRUE(wide_to_narrow(decomposed.data(), decomposed.size(), narrow));
    // The three units e, U+0301 and '!' need only two bytes once e and the accent combine into E9.
    // The result keeps the input's length of 3, so a zero byte fills the end.
    EXPECT_EQ(narrow, std::string("\xE9!\0", 3));
    // A mark that composes with nothing has no byte of its own.
    std::u16string lone = u"x\u0301";
    EXPECT_FALSE(wide_to_narrow(lone.data(), lone.size(), narrow));
}

TEST(AppendOperators, BuildTextsInChains)
{
    std::u16string text = u"n=";
    // Each call returns the string it appended to, so the innermost runs first: "-3", then ", ",
    // then "w".
    append_wstring(append_text(append_int(text, -3), u", "), u"w");
    append_narrow_text(text, " \xA9");
    EXPECT_EQ(text, u"n=-3, w \u00A9");

    std::string narrow;
    // The pair is written as its two numbers with one space between them.
    append_pair_to_string(append_narrow_text_to_string(append_int_to_string(narrow, 5), " "), { 1, -2 });
    // Wide text passes through the code page here, so U+00E9 arrives as the single byte E9. The
    // double follows in its six-decimal form.
    append_double_to_string(append_text_to_string(narrow, u" \u00E9"), 0.5);
    EXPECT_EQ(narrow,
        "5 1 -2 \xE9"
        "0.500000");
}

TEST(Ranges, CountUpToTheTerminator)
{
    auto wide = wide_range(u"abc");
    EXPECT_EQ(wide.length, 3u);
    EXPECT_EQ(wide.last() - wide.first(), 3);
    EXPECT_EQ(narrow_range("").length, 0u);
    std::string narrow;
    const char* source = "xyz";
    // On success the returned pointer is the end of the source range; the 'z' beyond it is not
    // read into the target.
    EXPECT_EQ(assign_narrow_range(narrow, source, source + 2), source + 2);
    EXPECT_EQ(narrow, "xy");
    std::u16string w;
    const char* bytes = "\x9C";
    EXPECT_EQ(wide_from_narrow_range(w, bytes, bytes + 1), bytes + 1);
    // 9C is one of the bytes whose character has a different number, so plain widening would give
    // U+009C instead.
    EXPECT_EQ(w, u"\u0153");
}

TEST(Lines, BreakPairsCountOnceAndDoublesTwice)
{
    std::u16string text = u"a\r\nb\n\rc\r\rd\n\ne";
    const char16_t* p = text.data();
    const char16_t* end = p + text.size();
    std::u16string line;
    // CR LF and LF CR each end one line. CR CR and LF LF are two breaks each, which puts an empty
    // line after "c" and after "d".
    const char16_t* expected[] = { u"a", u"b", u"c", u"", u"d", u"", u"e" };
    for (const char16_t* want : expected) {
        // Checked before each read, so a reader that swallowed a line would be noticed here.
        ASSERT_NE(p, end);
        p = read_line(line, p, end);
        EXPECT_EQ(line, want);
    }
    EXPECT_EQ(p, end);

    // The line reader appends without clearing; read_line clears.
    std::u16string target = u"x";
    std::u16string rest = u"yz;w";
    // With ';' passed for both break characters, "yz" is added to the "x" already there. The
    // returned pointer is past the separator, at 'w'.
    const char16_t* after = read_until_line_break(target, rest.data(), rest.data() + rest.size(), u';', u';');
    EXPECT_EQ(target, u"xyz");
    EXPECT_EQ(*after, u'w');
}

TEST(TextHelpers, PadClampLowerAndPrefix)
{
    EXPECT_EQ(pad_two_digits(u"7"), u"07");
    // Longer text is cut to its last two characters, which turns a year into its short form. Empty
    // text is not padded.
    EXPECT_EQ(pad_two_digits(u"2011"), u"11");
    EXPECT_EQ(pad_two_digits(u""), u"");
    EXPECT_EQ(pad_two_digits(u"12"), u"12");

    EXPECT_EQ(clamp(5.0, 0.0, 1.0), 1.0);
    EXPECT_EQ(clamp(-5.0, 0.0, 1.0), 0.0);
    EXPECT_EQ(clamp(0.5, 0.0, 1.0), 0.5);
    // NaN compares false with both limits and must come out unchanged, not as one of them.
    EXPECT_TRUE(std::isnan(clamp(std::nan(""), 0.0, 1.0)));

    // Lowering goes beyond ASCII to accented Latin, Cyrillic and Greek. U+0178 becomes U+00FF, so
    // a fixed offset between cases would not do.
    EXPECT_EQ(to_lower(u"ABC \u00C9\u0178\u0100\u0410\u0391 x"), u"abc \u00E9\u00FF\u0101\u0430\u03B1 x");
    EXPECT_TRUE(starts_with(u"HKEY_USERS\\x", u"HKEY_USERS"));
    EXPECT_FALSE(starts_with(u"HKEY", u"HKEY_USERS"));
    // The prefix must match in case as well, and a text shorter than the prefix does not match.
    EXPECT_FALSE(starts_with(u"hkey_users", u"HKEY_USERS"));
    EXPECT_TRUE(starts_with(u"abc", u""));
}

TEST(Numbers, ScaleByPowerOfTen)
{
    EXPECT_DOUBLE_EQ(scale_by_power_of_ten(1.5, 3), 1500.0);
    // A negative power divides: 2.0 with -1 gives 0.2.
    EXPECT_DOUBLE_EQ(scale_by_power_of_ten(2.0, -1), 0.2);
}

} // namespace
