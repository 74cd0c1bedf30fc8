// Skin fonts: description parsing, heights, the face limit, the cache, measuring, aligned drawing
// and both ellipsis forms, checked against drawing the expected text directly.
#include "skin/font.h"
#include "skin_pixels.h"

#include <gtest/gtest.h>

namespace {

using skin_test::Surface;

// Checks skin fonts by what they measure and by the pixels they leave on memory surfaces.
// Descriptions are parsed into specs, specs give heights and shared font handles, and those fonts
// then measure and draw. The ellipsis tests do not compare with stored images: Drawn paints the
// call under test on one surface and the expected text on another with the same font. This keeps
// them independent of the exact glyph widths on the machine.
const SkinColor black { 0, 0, 0, 0 };

// The height is points * scale * 96 / 72, rounded and negated; a negative height asks GDI for the
// character height without internal leading. 8 points give 10.67, so -11. The scale goes in before
// rounding: 7 points at 2 give 18.67, so -19, where rounding first would give 9 * 2 = 18.
TEST(FontSpec, HeightsFollowPointsAtTheScale)
{
    struct Case {
        int32_t size, scale;
        LONG height;
    } cases[]
        = { { 12, 1, -16 }, { 12, 2, -32 }, { 9, 1, -12 }, { 8, 1, -11 }, { 7, 2, -19 }, { 10, 1, -13 } };
    for (const Case& c : cases) {
        FontSpec spec(c.scale);
        spec.size = c.size;
        EXPECT_EQ(FontRep::height_of(spec), c.height) << c.size << " pt at " << c.scale;
    }
}

// Fields are stored as they are read, so a text that ends early leaves the earlier ones changed
// and the later ones as they were.
TEST(FontSpec, ParsesTheTextFormAndKeepsWhatItReadOnFailure)
{
    FontSpec spec(1);
    EXPECT_EQ(spec.size, 12);
    EXPECT_EQ(spec.face, u"Tahoma");
    ASSERT_TRUE(spec.parse(u"9 1 0 0 Tahoma"));
    EXPECT_EQ(spec.size, 9);
    EXPECT_TRUE(spec.bold);
    EXPECT_FALSE(spec.italic);
    EXPECT_EQ(spec.face, u"Tahoma");
    // Leading blanks, a plus sign and tabs are accepted, and a flag is set by any value but 0,
    // here -2. The face is the rest of the text with its inner spaces, and the word Bold in it
    // does not set the bold flag.
    ASSERT_TRUE(spec.parse(u" +10\t0 -2 1  Courier New Bold"));
    EXPECT_EQ(spec.size, 10);
    EXPECT_FALSE(spec.bold);
    EXPECT_TRUE(spec.italic);
    EXPECT_TRUE(spec.underline);
    EXPECT_EQ(spec.face, u"Courier New Bold");
    FontSpec partial(2);
    EXPECT_FALSE(partial.parse(u"14 1"));
    EXPECT_EQ(partial.size, 14);
    EXPECT_TRUE(partial.bold);
    EXPECT_EQ(partial.face, u"Tahoma");
    // Fails at the first number, so the 14 from the call before stays.
    EXPECT_FALSE(partial.parse(u"x 1 0 0 Tahoma"));
    EXPECT_EQ(partial.size, 14);
}

// A LOGFONT holds 32 characters of face name including the terminating null, which leaves 31. The
// cache is counted while the fonts live and again after the block, where it must be empty: an
// entry goes when its last Font does.
TEST(Font, FaceNamesAreCutToThirtyOneCharactersAndSpecsShareFonts)
{
    FontSpec spec(1);
    spec.face = u"A face name that is much longer than thirty-one characters";
    {
        Font font(spec), same(spec);
        ASSERT_NE(font.handle(), nullptr);
        EXPECT_EQ(font.handle(), same.handle());
        LOGFONTW log {};
        GetObject(font.handle(), sizeof log, &log);
        EXPECT_EQ(std::u16string(log.lfFaceName), spec.face.substr(0, 31));
        EXPECT_EQ(log.lfHeight, -16);
        FontSpec bold = spec;
        bold.bold = true;
        Font other(bold);
        EXPECT_NE(other.handle(), font.handle());
        // Three Font objects but two different specs, so two entries.
        EXPECT_EQ(font_cache_size(), 2u);
        Font copy;
        EXPECT_TRUE(copy.is_empty());
        copy = other;
        EXPECT_EQ(copy.handle(), other.handle());
    }
    EXPECT_EQ(font_cache_size(), 0u);
}

// The width is that of the widest line and the height adds up by line. A default-made Font has no
// handle: it measures 0,0 and leaves all 20 * 20 = 400 pixels white.
TEST(Font, MeasuringCountsLinesAndGivesNothingForAnEmptyFont)
{
    Font font { FontSpec(1) };
    const SkinPair one = font.text_size(u"Record"), two = font.text_size(u"Record\nRecord");
    EXPECT_GT(one.first, 0);
    EXPECT_EQ(two.first, one.first);
    EXPECT_EQ(two.second, 2 * one.second);
    EXPECT_EQ(font.text_size(u"").first, 0);
    EXPECT_EQ(Font().text_size(u"Record"), SkinPair(0, 0));
    Surface s(20, 20, 0xFFFFFF);
    Canvas canvas(s.dc, { 0, 0 }, { 20, 20 });
    Font().draw_text(canvas, black, u"Record", { 0, 0 }, { 20, 20 }, 0, 0);
    EXPECT_EQ(s.all(), std::vector<uint32_t>(400, 0xFFFFFF));
}

// Draws with one call and with draw_text of the expected text, and compares the pixels.
class Drawn {
public:
    Drawn()
        : m_a(120, 30, 0xFFFFFF)
        , m_b(120, 30, 0xFFFFFF)
    {
    }
    // The call has to draw at 2,2 with the same size and alignment as passed here, or equal text
    // will not give equal pixels. Both surfaces are wiped first, so one Drawn serves many
    // comparisons.
    template <class Call>
    bool same_as(const std::u16string& expected, SkinPair size, Call call, int h = 0, int v = 1)
    {
        m_a.clear(0xFFFFFF);
        m_b.clear(0xFFFFFF);
        Canvas ca(m_a.dc, { 0, 0 }, { 120, 30 }), cb(m_b.dc, { 0, 0 }, { 120, 30 });
        call(ca);
        font.draw_text(cb, black, expected, { 2, 2 }, size, h, v);
        // The second condition rejects two blank surfaces, which would otherwise count as a match
        // when nothing was drawn at all.
        return m_a.all() == m_b.all() && m_a.all() != std::vector<uint32_t>(size_t(120 * 30), 0xFFFFFF);
    }
    // Public so that tests measure with the very font that draws.
    Font font { FontSpec(1) };

private:
    Surface m_a, m_b;
};

TEST(Font, DrawTextAlignsAndRestoresTheDc)
{
    Surface s(100, 40, 0xFFFFFF);
    Canvas canvas(s.dc, { 0, 0 }, { 100, 40 });
    Font font { FontSpec(1) };
    // Sets values that drawing red text has to change, so anything left behind afterwards shows.
    SetTextColor(s.dc, RGB(1, 2, 3));
    SetBkMode(s.dc, OPAQUE);
    HGDIOBJ before = GetCurrentObject(s.dc, OBJ_FONT);
    font.draw_text(canvas, SkinColor { 255, 0, 0, 0 }, u"ll", { 0, 0 }, { 100, 40 }, 2, 2);
    EXPECT_EQ(GetTextColor(s.dc), RGB(1, 2, 3));
    EXPECT_EQ(GetBkMode(s.dc), OPAQUE);
    EXPECT_EQ(GetCurrentObject(s.dc, OBJ_FONT), before);
    int left = 100, top = 40;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            if (s.at(x, y) != 0xFFFFFF) {
                left = std::min(left, x);
                top = std::min(top, y);
                // Smoothed edges blend red with white, which lowers green and blue but leaves the
                // red channel full.
                EXPECT_EQ(s.at(x, y) >> 16, 0xFFu) << "red on white";
            }
    EXPECT_GT(left, 80) << "right aligned";
    EXPECT_GT(top, 20) << "at the bottom";
}

TEST(Font, EndEllipsis)
{
    Drawn d;
    const std::u16string text = u"Recording 2024";
    const int32_t width = d.font.text_size(text).first;
    // w is captured by value because the returned lambda outlives this parameter; the text and the
    // font live on in the test.
    auto end = [&](int32_t w) {
        return [&, w](Canvas& c) {
            d.font.draw_text_end_ellipsis(c, black, text, { 2, 2 }, { w, 20 }, 0, 1);
        };
    };
    EXPECT_TRUE(d.same_as(text, { width, 20 }, end(width))) << "exactly as wide: drawn whole";
    // Narrower: the longest prefix whose width plus the ellipsis stays below the width.
    const int32_t w = width / 2, e = d.font.text_size(u"\u2026").first;
    // Works out the cut by hand. The comparison is strict: with w = 40 and an ellipsis of 8, a
    // prefix of 31 is kept (39) and one of 32 is not (40).
    size_t keep = 0;
    while (keep < text.size() && d.font.text_size(text.substr(0, keep + 1)).first + e < w)
        ++keep;
    EXPECT_TRUE(d.same_as(text.substr(0, keep) + u"\u2026", { w, 20 }, end(w)));
    // The ellipsis is drawn even in 2 pixels. The expected text gets the same narrow size, so both
    // sides are cut alike.
    EXPECT_TRUE(d.same_as(u"\u2026", { 2, 20 }, end(2))) << "not even the ellipsis fits";
}

// Unlike the end form, a text exactly as wide as the space is shortened here; one more pixel is
// needed to draw it whole, as the last check shows.
TEST(Font, StartEllipsisShortensATextOfExactlyTheWidthAndNeverDrawsWider)
{
    Drawn d;
    const std::u16string text = u"\\My Documents\\Recordings\\Memo";
    const int32_t width = d.font.text_size(text).first;
    std::u16string drawn;
    // Find what it drew by trying the candidates: the ellipsis and a suffix.
    for (int32_t w : { width, width - 1, width / 2, width / 3 }) {
        bool found = false;
        // n is the length of the suffix kept. It starts at 0, the ellipsis alone, and the search
        // stops at the first candidate whose pixels match.
        for (size_t n = 0; n <= text.size() && !found; ++n) {
            std::u16string candidate = u"\u2026" + text.substr(text.size() - n);
            if (d.same_as(candidate, { w, 20 }, [&](Canvas& c) {
                    d.font.draw_text_start_ellipsis(c, black, text, { 2, 2 }, { w, 20 }, 0, 1);
                })) {
                found = true;
                EXPECT_LE(d.font.text_size(candidate).first, w) << "width " << w;
                // Even at a third of the width some of the text must survive next to the ellipsis.
                EXPECT_GT(n, 0u);
            }
        }
        EXPECT_TRUE(found) << "width " << w << " draws an ellipsis and a suffix";
    }
    EXPECT_TRUE(d.same_as(text, { width + 1, 20 }, [&](Canvas& c) {
        d.font.draw_text_start_ellipsis(c, black, text, { 2, 2 }, { width + 1, 20 }, 0, 1);
    })) << "wider than the text: whole";
}

} // namespace
