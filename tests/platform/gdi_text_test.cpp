// Fonts and text: the height rules of LOGFONTW, face matching, metrics, extents, and DrawTextW's
// measuring, alignment, line and word breaks, prefixes, clipping and anti-aliased colour.
#include "win/gdi.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// The sign of height is passed on and chooses between character height (negative) and cell height
// (positive). The caller owns the font; most tests hand it straight to a TextSurface, which
// deletes it.
HFONT make_font(
    LONG height, const std::u16string& face = u"Tahoma", bool bold = false, bool underline = false)
{
    LOGFONTW log {};
    log.lfHeight = height;
    log.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    log.lfUnderline = underline;
    // Stops one short of the array's end, so the zero from the initialisation stays as the
    // terminator even for a long name.
    for (size_t i = 0; i < face.size() && i < LF_FACESIZE - 1; ++i)
        log.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&log);
}

// A white 32-bit memory surface with a font selected.
struct TextSurface {
    HDC dc;
    HBITMAP bitmap;
    uint32_t* bits = nullptr;
    int width, height;
    // Owned from the constructor on: the destructor deletes it, so a test must not delete it or
    // give it to a second surface.
    HFONT font;

    TextSurface(int w, int h, HFONT f)
        : width(w)
        , height(h)
        , font(f)
    {
        BITMAPINFO info {};
        info.bmiHeader = BITMAPINFOHEADER { sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
        void* p;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        // White is what inked() takes for empty, so any other colour counts as ink.
        for (int i = 0; i < w * h; ++i)
            bits[i] = 0xFFFFFF;
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
        SelectObject(dc, font);
        // Text then changes only the pixels its glyphs cover. The test that wants the cell filled
        // switches to OPAQUE itself.
        SetBkMode(dc, TRANSPARENT);
    }
    ~TextSurface()
    {
        // The DC goes first, which lets go of the bitmap and font still selected in it; only then
        // can the two be deleted.
        DeleteDC(dc);
        DeleteObject(bitmap);
        DeleteObject(font);
    }
    uint32_t at(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
    // The box around every pixel that is not white (left, top, right, bottom exclusive).
    RECT inked() const
    {
        // Starts inside out, so the first inked pixel sets all four edges. A blank surface returns
        // it unchanged, with right and bottom 0, and that is how a test sees that nothing was
        // drawn.
        RECT r { width, height, 0, 0 };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) != 0xFFFFFF) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    // One more than the pixel, as the edge is exclusive: a single inked pixel at
                    // column 5 gives left 5 and right 6.
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
};

SIZE extent(HDC dc, const std::u16string& text)
{
    SIZE size {};
    EXPECT_TRUE(GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size));
    return size;
}

TEST(GdiFonts, NegativeHeightIsTheCharacterHeightPositiveTheCell)
{
    for (LONG pixels : { 12, 16, 32 }) {
        // The surfaces can be tiny, because only metrics are read and nothing is drawn.
        TextSurface a(8, 8, make_font(-pixels)), b(8, 8, make_font(pixels));
        TEXTMETRICW m {};
        ASSERT_TRUE(GetTextMetricsW(a.dc, &m));
        // The cell less its internal leading is the character height, which must match exactly for
        // a negative lfHeight.
        EXPECT_EQ(m.tmHeight - m.tmInternalLeading, pixels);
        EXPECT_EQ(m.tmHeight, m.tmAscent + m.tmDescent);
        ASSERT_TRUE(GetTextMetricsW(b.dc, &m));
        // For a positive height the whole cell is compared, with one pixel of tolerance.
        EXPECT_NEAR(m.tmHeight, pixels, 1);
    }
}

TEST(GdiFonts, TahomaIsMatchedByTheMetricCompatibleFace)
{
    // The exact numbers below hold only for this face, so without it the test is skipped instead
    // of measuring some substitute.
    if (access("/usr/share/wine/fonts/tahoma.ttf", R_OK) != 0)
        GTEST_SKIP() << "the metric-compatible face is not installed";
    TextSurface s(8, 8, make_font(-16));
    TEXTMETRICW m {};
    ASSERT_TRUE(GetTextMetricsW(s.dc, &m));
    // Tahoma's cell: ascent 2049/2048 and descent 423/2048 of the em.
    EXPECT_EQ(m.tmAscent, 16);
    // For 16 pixels, 16 * 2049 / 2048 is 16.008 and 16 * 423 / 2048 is 3.3, giving 16 and 3.
    EXPECT_EQ(m.tmDescent, 3);
}

TEST(GdiFonts, BoldIsHeavierAndWiderAndUnknownFacesFallBack)
{
    TextSurface normal(8, 8, make_font(-16)), bold(8, 8, make_font(-16, u"Tahoma", true)),
        unknown(8, 8, make_font(-16, u"No Such Face At All"));
    TEXTMETRICW m {};
    GetTextMetricsW(bold.dc, &m);
    EXPECT_EQ(m.tmWeight, FW_BOLD);
    EXPECT_GT(extent(bold.dc, u"Wavorium").cx, extent(normal.dc, u"Wavorium").cx);
    // Asks only for text with some width. Which face stands in for the unknown one is left open.
    EXPECT_GT(extent(unknown.dc, u"Wavorium").cx, 0);
}

TEST(GdiFonts, FaceNamesKeepThirtyOneUnits)
{
    LOGFONTW log {};
    log.lfHeight = -12;
    // Fills all 32 units, leaving no room for a terminator, so the call has to cut the name
    // itself.
    for (int i = 0; i < LF_FACESIZE; ++i)
        log.lfFaceName[i] = u'A' + i % 26; // not terminated
    HFONT font = CreateFontIndirectW(&log);
    ASSERT_NE(font, nullptr);
    LOGFONTW back {};
    ASSERT_EQ(GetObject(font, sizeof back, &back), int(sizeof back));
    // The string is read up to its terminator, so a length of 31 shows that the last unit was
    // replaced by zero.
    EXPECT_EQ(std::u16string(back.lfFaceName).size(), 31u);
    EXPECT_EQ(back.lfHeight, -12);
    DeleteObject(font);
}

TEST(GdiText, ExtentsAddUpAndFitCountsWholeCharacters)
{
    TextSurface s(8, 8, make_font(-16));
    SIZE ab = extent(s.dc, u"ab"), a = extent(s.dc, u"a"), b = extent(s.dc, u"b");
    EXPECT_EQ(ab.cx, a.cx + b.cx) << "no kerning between characters";
    TEXTMETRICW m {};
    GetTextMetricsW(s.dc, &m);
    EXPECT_EQ(ab.cy, m.tmHeight);
    EXPECT_EQ(extent(s.dc, u"").cx, 0);
    // Starts at -1, a count no successful call would give.
    int fit = -1, extents[3] = {};
    SIZE size {};
    // The limit is exactly the width of "ab", so two characters fit and the third does not:
    // reaching the limit still counts as fitting.
    ASSERT_TRUE(GetTextExtentExPointW(s.dc, u"abc", 3, a.cx + b.cx, &fit, extents, &size));
    EXPECT_EQ(fit, 2);
    EXPECT_EQ(extents[0], a.cx);
    EXPECT_EQ(extents[1], ab.cx);
    // The extents are running totals from the start of the text. The third is filled in although
    // its character does not fit, and size covers the whole text regardless of the limit.
    EXPECT_EQ(extents[2], size.cx);
}

TEST(GdiText, CalcRectMeasuresLinesAndWordBreaks)
{
    TextSurface s(8, 8, make_font(-16));
    TEXTMETRICW m {};
    GetTextMetricsW(s.dc, &m);
    const int line = m.tmHeight;
    // width is the room the rectangle offers, while lines and right are the expected results: the
    // number of lines, and the width of the widest one.
    struct Case {
        std::u16string text;
        UINT format;
        LONG width;
        int lines;
        LONG right;
    };
    // Measured with the selected font, so the table holds for whichever face was matched.
    const LONG word = extent(s.dc, u"word").cx, two = extent(s.dc, u"word word").cx;
    // The pair two and two - 1 marks the edge of breaking: an exact fit stays on one line, one
    // pixel less makes two. The space at a break does not count, so the width falls back to word.
    // With DT_SINGLELINE a line feed breaks nothing and is measured like any character. Empty text
    // has no lines at all.
    const Case cases[] = {
        { u"word", DT_SINGLELINE, 1, 1, word },
        { u"word\nword", DT_SINGLELINE, 1, 1, extent(s.dc, u"word\nword").cx },
        { u"word\nword", 0, 1, 2, word },
        { u"word\r\nword", 0, 1, 2, word },
        { u"word word", DT_WORDBREAK, two, 1, two },
        { u"word word", DT_WORDBREAK, two - 1, 2, word },
        { u"word word word", DT_WORDBREAK, word + 1, 3, word },
        { u"wordword", DT_WORDBREAK, word, 1, extent(s.dc, u"wordword").cx }, // a long word is not split
        { u"", 0, 1, 0, 0 },
    };
    for (const Case& c : cases) {
        // The corner is away from 0, 0 to show that right and bottom are set relative to left and
        // top. The height of 1 is wrong for every case, so it must be replaced.
        RECT r { 10, 20, 10 + c.width, 21 };
        int height = DrawTextW(s.dc, c.text.c_str(), -1, &r, c.format | DT_CALCRECT | DT_NOPREFIX);
        EXPECT_EQ(height, c.lines * line) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(r.bottom, 20 + c.lines * line);
        EXPECT_EQ(r.right, 10 + c.right) << std::string(c.text.begin(), c.text.end());
    }
    EXPECT_EQ(s.inked().right, 0) << "measuring draws nothing";
}

TEST(GdiText, PrefixesAreHiddenUnlessTurnedOff)
{
    TextSurface s(8, 8, make_font(-16));
    // One rectangle for each call, because DT_CALCRECT overwrites the one it is given.
    RECT with { 0, 0, 1, 1 }, without { 0, 0, 1, 1 }, plain { 0, 0, 1, 1 };
    DrawTextW(s.dc, u"&ab", -1, &with, DT_CALCRECT | DT_SINGLELINE);
    DrawTextW(s.dc, u"&ab", -1, &without, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    DrawTextW(s.dc, u"ab", -1, &plain, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(with.right, plain.right);
    EXPECT_GT(without.right, plain.right);
}

struct AlignCase {
    UINT format;
    const char* what;
};

TEST(GdiText, AlignmentPlacesTheInkAndClipsToTheRectangle)
{
    HFONT font = make_font(-16);
    TextSurface s(200, 60, font);
    SetTextColor(s.dc, RGB(0, 0, 0));
    const std::u16string text = u"Hi";
    const LONG width = extent(s.dc, text).cx;
    TEXTMETRICW m {};
    GetTextMetricsW(s.dc, &m);
    RECT box { 20, 5, 180, 55 };
    struct Case {
        // Positions follow from the box, 160 wide and 50 high. With a text width of 14, for
        // instance, centring gives 20 + 146 / 2 = 93.
        UINT format;
        LONG left, top; // where the text's cell starts
    } cases[] = {
        { DT_LEFT | DT_TOP, 20, 5 },
        { DT_RIGHT | DT_TOP, 180 - width, 5 },
        { DT_CENTER | DT_VCENTER | DT_SINGLELINE, 20 + (160 - width) / 2, 5 + (50 - m.tmHeight) / 2 },
        { DT_LEFT | DT_BOTTOM | DT_SINGLELINE, 20, 55 - m.tmHeight },
    };
    for (const Case& c : cases) {
        // Wipes the previous case's text, which inked() would otherwise include.
        for (int i = 0; i < s.width * s.height; ++i)
            s.bits[i] = 0xFFFFFF;
        RECT r = box;
        int result = DrawTextW(s.dc, text.c_str(), -1, &r, c.format | DT_NOPREFIX);
        RECT ink = s.inked();
        // Glyphs do not fill their cell, so the ink is only bounded by it, with one spare pixel on
        // the right. The later check, that ink begins within 4 pixels of the cell's left, catches
        // text placed too far right.
        EXPECT_GE(ink.left, c.left) << c.format;
        EXPECT_LE(ink.right, c.left + width + 1) << c.format;
        EXPECT_GE(ink.top, c.top) << c.format;
        EXPECT_LE(ink.bottom, c.top + m.tmHeight) << c.format;
        EXPECT_LT(ink.left, c.left + 4) << c.format;
        // With these two flags the result is measured from the box's top: for DT_BOTTOM it is 55 -
        // 5 = 50, whatever the font. Otherwise it is just the text's height.
        if (c.format & (DT_VCENTER | DT_BOTTOM))
            EXPECT_EQ(result, c.top + m.tmHeight - box.top) << "the offset of the text's bottom";
        else
            EXPECT_EQ(result, m.tmHeight);
    }
    // A rectangle narrower than the text cuts it.
    for (int i = 0; i < s.width * s.height; ++i)
        s.bits[i] = 0xFFFFFF;
    // Half as wide as "Hi", so "HHHH" surely runs past the edge.
    RECT narrow { 20, 5, 20 + width / 2, 55 };
    DrawTextW(s.dc, u"HHHH", -1, &narrow, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_LE(s.inked().right, narrow.right);
    // Ink must come close to the edge, so that text left out entirely does not pass for clipped
    // text.
    EXPECT_GT(s.inked().right, narrow.right - 4);
}

TEST(GdiText, GlyphsAreAntiAliasedInTheTextColourAndOpaqueModeFillsTheCell)
{
    TextSurface s(80, 30, make_font(-16));
    SetTextColor(s.dc, RGB(255, 0, 0));
    RECT r { 0, 0, 80, 30 };
    DrawTextW(s.dc, u"Oo", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    bool full = false, partial = false;
    for (int i = 0; i < s.width * s.height; ++i) {
        // Blending red over white leaves the red byte at 0xFF and lowers the other two alike: half
        // coverage gives about 0xFF8080. A swapped channel or uneven blending breaks one of the
        // two checks.
        uint32_t p = s.bits[i] & 0xFFFFFF;
        EXPECT_EQ((p >> 16) & 0xFF, 0xFFu) << "only towards red";
        EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF) << "green and blue fall together";
        full |= p == 0xFF0000;
        partial |= p != 0xFF0000 && p != 0xFFFFFF;
    }
    EXPECT_TRUE(full);
    EXPECT_TRUE(partial) << "edges are blended";

    // The second drawing goes over the first. It fills just the text's cell with blue, not the
    // whole rectangle, which is why the far corner stays white.
    SetBkMode(s.dc, OPAQUE);
    SetBkColor(s.dc, RGB(0, 0, 255));
    DrawTextW(s.dc, u"Oo", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(s.at(0, 0), 0x0000FFu) << "the cell's corner";
    EXPECT_EQ(s.at(79, 29), 0xFFFFFFu) << "outside the text";
}

TEST(GdiText, UnderlineDrawsALineBelowTheBaseline)
{
    TextSurface plain(60, 30, make_font(-16)), lined(60, 30, make_font(-16, u"Tahoma", false, true));
    RECT r { 0, 0, 60, 30 };
    // Neither letter goes below the baseline, so the lower edge of the ink can only move down
    // through the underline.
    DrawTextW(plain.dc, u"ac", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    DrawTextW(lined.dc, u"ac", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_GT(lined.inked().bottom, plain.inked().bottom);
}

} // namespace
