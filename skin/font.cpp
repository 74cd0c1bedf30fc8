// Skin fonts: parsing descriptions, the font cache, and measuring and drawing single lines.
#include "skin/font.h"
#include "foundation/log.h"
#include "foundation/screen_info.h"

#include <map>
#include <tuple>

// Shares GDI fonts among Font objects with equal descriptions. A Font points to a cache entry; the
// entry owns the FontRep and counts its users, and goes away with the last of them. A second
// count, of Font objects with or without an entry, decides how long the map itself lives.
// Measuring and drawing select the shared font into a device context and put the previous one
// back, so that the font can be deleted later.
struct FontCacheEntry {
    FontRep* rep = nullptr; // owned
    int32_t uses = 0;
};

namespace {

using FontCache = std::map<FontSpec, FontCacheEntry>;

FontCache* g_cache = nullptr;
size_t g_fonts = 0;

void font_created()
{
    // The first Font makes the map, so a constructor has to call this before it touches g_cache.
    if (g_fonts++ == 0)
        g_cache = new FontCache;
}

void font_destroyed()
{
    if (g_fonts == 0 || --g_fonts > 0)
        return;
    for (auto& [spec, entry] : *g_cache)
        delete entry.rep;
    delete g_cache;
    g_cache = nullptr;
}

void release(FontCacheEntry* entry)
{
    if (!entry || !g_cache || --entry->uses > 0)
        return;
    // An entry does not know its key, so it is found by address. A std::map keeps an element's
    // address while others come and go, which is also why a Font can hold a bare pointer.
    for (auto it = g_cache->begin(); it != g_cache->end(); ++it) {
        if (&it->second == entry) {
            delete it->second.rep;
            g_cache->erase(it);
            return;
        }
    }
}

bool is_space(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

// An integer after optional white space with an optional sign; false when there are no digits.
bool read_number(const std::u16string& text, size_t& at, int32_t& value)
{
    while (at < text.size() && is_space(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        negative = text[at++] == u'-';
    if (at >= text.size() || text[at] < u'0' || text[at] > u'9')
        return false;
    int64_t number = 0;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
        // Once the bound is reached, further digits are consumed but not added: the next field
        // still starts in the right place and the 64-bit number cannot overflow.
        if (number < (int64_t(1) << 32))
            number = number * 10 + (text[at] - u'0');
        ++at;
    }
    value = int32_t(negative ? -number : number);
    return true;
}

UINT alignment_flags(int32_t horizontal, int32_t vertical)
{
    UINT flags = horizontal == 1 ? DT_CENTER : horizontal == 2 ? DT_RIGHT : DT_LEFT;
    flags |= vertical == 1 ? DT_VCENTER : vertical == 2 ? DT_BOTTOM : DT_TOP;
    return flags;
}

const std::u16string ellipsis = u"\u2026";

} // namespace

FontSpec::FontSpec(int32_t scale)
    : scale(scale)
{
}

// "10 1 0 0 Times New Roman" gives size 10, bold, and a face that keeps its inner spaces. The
// scale is not in the text and stays as constructed.
bool FontSpec::parse(const std::u16string& text)
{
    size_t at = 0;
    int32_t value = 0;
    if (!read_number(text, at, value))
        return false;
    size = value;
    bool* flags[] = { &bold, &italic, &underline };
    for (bool* flag : flags) {
        if (!read_number(text, at, value))
            return false;
        *flag = value != 0;
    }
    while (at < text.size() && is_space(text[at]))
        ++at;
    face = text.substr(at);
    return true;
}

bool FontSpec::operator<(const FontSpec& other) const
{
    // Compares the same fields as operator==. A field left out here would let two different
    // descriptions share one cached font.
    return std::tie(size, scale, bold, italic, underline, face)
        < std::tie(other.size, other.scale, other.bold, other.italic, other.underline, other.face);
}

LONG FontRep::height_of(const FontSpec& spec)
{
    // Adding 36, half of 72, rounds to the nearest pixel: 11 points at scale 1 give (1056 + 36) /
    // 72 = 15, returned as -15. GDI takes a negative height as the character height, not the cell
    // height.
    return -LONG((int64_t(spec.size) * spec.scale * 96 + 36) / 72);
}

FontRep::FontRep(const FontSpec& spec)
{
    LOGFONTW log {};
    log.lfHeight = height_of(spec);
    log.lfWidth = 0;
    log.lfEscapement = 0;
    log.lfOrientation = 0;
    log.lfWeight = spec.bold ? FW_BOLD : FW_NORMAL;
    log.lfItalic = spec.italic ? 1 : 0;
    log.lfUnderline = spec.underline ? 1 : 0;
    log.lfStrikeOut = 0;
    log.lfCharSet = DEFAULT_CHARSET;
    log.lfOutPrecision = OUT_DEFAULT_PRECIS;
    log.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    log.lfQuality = DEFAULT_QUALITY;
    log.lfPitchAndFamily = DEFAULT_PITCH;
    // Stops one short of the array, so that the zero fill of log still ends a face name that is
    // too long.
    const size_t length = std::min<size_t>(spec.face.size(), LF_FACESIZE - 1);
    std::copy(spec.face.begin(), spec.face.begin() + ptrdiff_t(length), log.lfFaceName);
    {
        ScreenDC screen;
        get_log() << u"dpiy=" << GetDeviceCaps(screen.dc(), LOGPIXELSY) << u" log_font.lfHeight="
                  << int(log.lfHeight) << u"}\n";
    }
    m_font = CreateFontIndirectW(&log);
    if (!m_font)
        get_log() << u"ERROR: FontRep::FontRep() Failed to create font\n";
}

FontRep::~FontRep()
{
    if (m_font)
        DeleteObject(m_font);
}

Font::Font()
{
    font_created();
}

Font::Font(const FontSpec& spec)
{
    font_created();
    auto [it, inserted] = g_cache->try_emplace(spec);
    if (inserted)
        it->second.rep = new FontRep(spec);
    ++it->second.uses;
    m_entry = &it->second;
}

Font::Font(const Font& other)
    : m_entry(other.m_entry)
{
    font_created();
    if (m_entry)
        ++m_entry->uses;
}

Font& Font::operator=(const Font& other)
{
    if (m_entry != other.m_entry) {
        // The number of Font objects stays the same here, so only the use counts of the entries
        // change.
        if (other.m_entry)
            ++other.m_entry->uses;
        release(m_entry);
        m_entry = other.m_entry;
    }
    return *this;
}

Font::~Font()
{
    // Must come first: font_destroyed may delete the map that holds the entry.
    release(m_entry);
    font_destroyed();
}

HFONT Font::handle() const
{
    return m_entry && m_entry->rep ? m_entry->rep->handle() : nullptr;
}

SkinPair Font::text_size(const std::u16string& text) const
{
    if (!m_entry)
        return { 0, 0 };
    ScreenDC screen;
    HGDIOBJ previous = handle() ? SelectObject(screen.dc(), handle()) : nullptr;
    RECT r { 0, 0, 1, 1 };
    int height
        = DrawTextW(screen.dc(), text.c_str(), int(text.size()), &r, DT_NOPREFIX | DT_CALCRECT | DT_VCENTER);
    if (previous)
        SelectObject(screen.dc(), previous);
    return { text.empty() ? 0 : r.right, height };
}

void Font::draw_text(Canvas& canvas, SkinColor colour, const std::u16string& text, SkinPair position,
    SkinPair size, int32_t horizontal, int32_t vertical) const
{
    if (!m_entry)
        return;
    HDC dc = canvas.dc();
    COLORREF previous_colour = SetTextColor(dc, gdi_colour(colour));
    HGDIOBJ previous_font = handle() ? SelectObject(dc, handle()) : nullptr;
    int previous_mode = SetBkMode(dc, TRANSPARENT);
    RECT r { position.first, position.second, position.first + size.first, position.second + size.second };
    // GDI honours DT_VCENTER and DT_BOTTOM only together with DT_SINGLELINE.
    DrawTextW(dc, text.c_str(), int(text.size()), &r,
        alignment_flags(horizontal, vertical) | DT_NOPREFIX | DT_SINGLELINE);
    SetBkMode(dc, previous_mode);
    if (previous_font)
        SelectObject(dc, previous_font);
    SetTextColor(dc, previous_colour);
}

void Font::draw_text_end_ellipsis(Canvas& canvas, SkinColor colour, const std::u16string& text,
    SkinPair position, SkinPair size, int32_t horizontal, int32_t vertical) const
{
    const int32_t W = size.first;
    if (text.empty() || text_size(text).first <= W) {
        draw_text(canvas, colour, text, position, size, horizontal, vertical);
        return;
    }
    const int32_t e = text_size(ellipsis).first;
    size_t lo = 0, hi = text.size();
    // Binary search for the longest prefix that stays narrower than W with the ellipsis. With 10
    // characters of 10 pixels, an ellipsis of 10 and W = 60, hi drops to 5 (50 + 10 reaches 60),
    // lo climbs through 2 and 3 to 4, and 4 characters are drawn.
    for (;;) {
        size_t mid = (lo + hi) / 2;
        if (text_size(text.substr(0, mid)).first + e >= W) {
            if (hi == mid)
                break;
            hi = mid;
        } else {
            if (lo == mid)
                break;
            lo = mid;
        }
    }
    draw_text(canvas, colour, text.substr(0, lo) + ellipsis, position, size, horizontal, vertical);
}

void Font::draw_text_start_ellipsis(Canvas& canvas, SkinColor colour, const std::u16string& text,
    SkinPair position, SkinPair size, int32_t horizontal, int32_t vertical) const
{
    const int32_t W = size.first;
    if (text.empty() || text_size(text).first < W) {
        draw_text(canvas, colour, text, position, size, horizontal, vertical);
        return;
    }
    const int32_t e = text_size(ellipsis).first;
    auto suffix = [&](size_t count) { return text.substr(text.size() - count); };
    size_t lo = 0, hi = text.size();
    // Counts characters from the end and reserves two ellipsis widths, then takes hi, the first
    // count that failed. With characters of 20 pixels, an ellipsis of 10 and W = 65, hi ends at 3;
    // 10 + 60 is too wide, so the loop below goes back to 2.
    for (;;) {
        size_t mid = (lo + hi) / 2;
        if (text_size(suffix(mid)).first + 2 * e >= W) {
            if (hi == mid)
                break;
            hi = mid;
        } else {
            if (lo == mid)
                break;
            lo = mid;
        }
    }
    // Never wider than the rectangle: drop leading characters while the result is too wide.
    size_t kept = hi;
    while (kept > 0 && text_size(ellipsis + suffix(kept)).first > W)
        --kept;
    draw_text(canvas, colour, ellipsis + suffix(kept), position, size, horizontal, vertical);
}

size_t font_cache_size()
{
    return g_cache ? g_cache->size() : 0;
}
