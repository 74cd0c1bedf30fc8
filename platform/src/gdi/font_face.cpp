// Fonts through FreeType and fontconfig: face matching, sizing by the device's height rules,
// metrics, glyph rendering, and the font calls of GDI.
#include "gdi/font_face.h"
#include "core/host_text.h"
#include "core/kernel_object.h"

#include "host/font_library.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <unistd.h>

namespace platform {

namespace {

// Finds host fonts, sizes them to GDI height rules, caches their glyphs, and measures and draws
// text with them. A LOGFONTW is turned into a shared FontFace by font_face_for, which looks in the
// cache below before matching and opening a file. Glyphs are rendered on first use and kept by the
// face; measuring and drawing walk the same code points and add up the same advances, so their
// widths agree. The mutex here guards the FreeType library, the ready flag and the face cache,
// while each face has its own mutex for its glyphs.
struct Fonts {
    std::mutex mutex;
    FT_Library library = nullptr;
    bool ready = false;
    // Keyed by folded name, height, bold, italic and underline. The weak pointers do not keep a
    // face alive; an expired entry stays and is refilled by the next request for the same key.
    std::map<std::tuple<std::u16string, LONG, bool, bool, bool>, std::weak_ptr<FontFace>> faces;
};

// Releases fontconfig's state when the process ends; no face is matched after that.
void end_fontconfig();

// Built once and never freed, so a face destroyed late in process exit can still lock the mutex.
// If either library fails to start, ready stays false and font_face_for returns null.
Fonts& fonts()
{
    static Fonts* f = [] {
        auto* made = new Fonts;
        if (FT_Init_FreeType(&made->library) == 0 && FcInit()) {
            made->ready = true;
            std::atexit(end_fontconfig);
        }
        return made;
    }();
    return *f;
}

void end_fontconfig()
{
    Fonts& f = fonts();
    std::lock_guard lock(f.mutex);
    if (f.ready) {
        // Cleared under the lock before FcFini, so a later font_face_for call returns null instead
        // of entering fontconfig.
        f.ready = false;
        FcFini();
    }
}

// The free face drawn to Tahoma's metrics, where the host has it (outside fontconfig's folders).
bool tahoma_stand_in(const std::string& family, bool bold, std::string& file)
{
    std::string lower;
    for (char c : family)
        lower.push_back(char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    if (lower != "tahoma")
        return false;
    file = bold ? "/usr/share/wine/fonts/tahomabd.ttf" : "/usr/share/wine/fonts/tahoma.ttf";
    // The path is filled in even when the file cannot be read; a successful match_font then
    // overwrites it.
    return access(file.c_str(), R_OK) == 0;
}

// Fontconfig answers with the closest font it has, which may lack the requested style. The real
// weight and slant therefore go back to the caller, which imitates what is missing.
bool match_font(const std::string& family, bool bold, bool italic, std::string& file, int& index,
    bool& is_bold, bool& is_italic)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before FcFontMatch, which expects a pattern completed with the
    // configuration's rules and defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* path = nullptr;
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    if (found) {
        // The path belongs to the match pattern, so it is copied before that pattern is destroyed.
        file = reinterpret_cast<const char*>(path);
        // The index picks a face inside a collection file; without one the first face is used.
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        is_bold = weight >= FC_WEIGHT_DEMIBOLD;
        is_italic = slant != FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return found;
}

// Rounds to nearest for a non-negative a: 7 / 2 becomes (7 + 1) / 2 = 4. A zero divisor gives 0.
int round_div(int64_t a, int64_t b)
{
    return b == 0 ? 0 : int((a + b / 2) / b);
}

} // namespace

// Requires i < text.size(). D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 with units 2.
// An unpaired surrogate comes back as itself with units 1, so loops that step by units still move
// forward.
char32_t next_code_point(std::u16string_view text, size_t i, size_t& units)
{
    char16_t unit = text[i];
    units = 1;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00
        && text[i + 1] < 0xE000) {
        units = 2;
        return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
    }
    return unit;
}

// Takes the library mutex because closing a face changes FreeType's shared library state. The
// mutex is not recursive, so the last reference to a face must not be dropped while it is held.
FontFace::~FontFace()
{
    if (m_face) {
        std::lock_guard lock(fonts().mutex);
        FT_Done_Face(static_cast<FT_Face>(m_face));
    }
}

// The library mutex is held from the cache lookup to the end, so two threads asking for the same
// description get one face. Null means that the libraries are not ready or that no usable face
// could be opened and sized.
std::shared_ptr<FontFace> font_face_for(const LOGFONTW& log)
{
    Fonts& f = fonts();
    std::u16string name(log.lfFaceName,
        text_length(log.lfFaceName) < LF_FACESIZE ? text_length(log.lfFaceName) : LF_FACESIZE - 1);
    // Folding lets names that differ only in case share one cache entry.
    std::u16string folded;
    for (char16_t c : name)
        folded.push_back(fold_case(c));
    // Weights collapse to two: 600 is treated as regular, 700 and above as bold.
    const bool bold = log.lfWeight >= FW_BOLD;
    auto key = std::make_tuple(folded, log.lfHeight, bold, log.lfItalic != 0, log.lfUnderline != 0);
    std::lock_guard lock(f.mutex);
    if (!f.ready)
        return nullptr;
    if (auto cached = f.faces[key].lock())
        return cached;

    std::string file;
    int index = 0;
    bool is_bold = false, is_italic = false;
    const std::string family = name.empty() ? "Tahoma" : to_utf8(name);
    // Tried in order: the Tahoma file, the named family, then DejaVu Sans. The first path leaves
    // is_italic false, so an italic Tahoma is slanted below.
    if (tahoma_stand_in(family, bold, file)) {
        is_bold = bold;
    } else if (!match_font(family, bold, log.lfItalic != 0, file, index, is_bold, is_italic)
        && !match_font("DejaVu Sans", bold, log.lfItalic != 0, file, index, is_bold, is_italic))
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(f.library, file.c_str(), index, &face) != 0)
        return nullptr;

    // Negative heights are the character (em) height, positive ones the cell height.
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const int64_t units = face->units_per_EM ? face->units_per_EM : 2048;
    // The cell is the OS/2 Windows ascent plus descent where present. Otherwise it comes from the
    // face's own values, whose descender is negative and so is subtracted.
    const int64_t cell_units = os2 && os2->usWinAscent + os2->usWinDescent > 0
        ? int64_t(os2->usWinAscent) + os2->usWinDescent
        : int64_t(face->ascender) - face->descender;
    int64_t em64; // em height in 1/64 pixels
    // A cell height is scaled down to its em: lfHeight 20 with 2048 units per em and a 2472-unit
    // cell gives 20 * 64 * 2048 / 2472 = 1060, about 16.6 pixels. lfHeight -20 would give 1280,
    // exactly 20 pixels. Zero selects a 16-pixel em.
    if (log.lfHeight < 0)
        em64 = int64_t(-int64_t(log.lfHeight)) * 64;
    else if (log.lfHeight > 0)
        em64 = cell_units > 0 ? int64_t(log.lfHeight) * 64 * units / cell_units : int64_t(log.lfHeight) * 64;
    else
        em64 = 16 * 64;
    // The em is kept between 1 and 1024 pixels.
    if (em64 < 64)
        em64 = 64;
    if (em64 > 64 * 1024)
        em64 = 64 * 1024;
    // At 72 dpi a point equals a pixel, so em64 acts directly as a pixel size.
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(em64), 72, 72) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    // The constructor is private, so make_shared cannot be used. Once m_face is set the destructor
    // closes the face; until then each failure path has to close it itself.
    std::shared_ptr<FontFace> made(new FontFace);
    made->m_face = face;
    made->m_file = file;
    made->m_weight = bold ? FW_BOLD : FW_NORMAL;
    made->m_italic = log.lfItalic != 0;
    made->m_underline = log.lfUnderline != 0;
    made->m_embolden = bold && !is_bold;
    // The transform stays on the face and is applied to each glyph loaded later, so it must be set
    // before the first glyph() call.
    if (log.lfItalic && !is_italic) {
        FT_Matrix shear { 0x10000, 0x0366A, 0, 0x10000 }; // about 12 degrees
        FT_Set_Transform(face, &shear, nullptr);
    }
    if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        made->m_ascent = round_div(int64_t(os2->usWinAscent) * em64, units * 64);
        made->m_descent = round_div(int64_t(os2->usWinDescent) * em64, units * 64);
    } else {
        // These metrics are in 1/64 pixels and are rounded up to whole pixels.
        made->m_ascent = int((face->size->metrics.ascender + 63) >> 6);
        made->m_descent = int((-face->size->metrics.descender + 63) >> 6);
    }
    // The part of the cell beyond the em: a 20-pixel cell with an em of 1060 / 64, rounded to 17,
    // leaves 3.
    made->m_internal_leading = made->height() - int((em64 + 32) >> 6);
    if (made->m_internal_leading < 0)
        made->m_internal_leading = 0;
    made->m_max_width = int((face->size->metrics.max_advance + 63) >> 6);
    // FreeType counts positions below the baseline as negative, while the offset here grows
    // downwards, hence the sign change.
    made->m_underline_offset
        = face->underline_position ? round_div(-int64_t(face->underline_position) * em64, units * 64) : 1;
    if (made->m_underline_offset < 1)
        made->m_underline_offset = 1;
    made->m_underline_thickness = round_div(int64_t(face->underline_thickness) * em64, units * 64);
    if (made->m_underline_thickness < 1)
        made->m_underline_thickness = 1;
    // The glyph call that follows takes the face's own mutex while the library mutex is held.
    // glyph() must therefore never take the library mutex itself.
    f.faces[key] = made;
    // The average width of the lower-case letters weighted as the device reports it is close to 'x'.
    made->m_average_width = made->glyph(U'x').advance;
    return made;
}

// The lock covers both the map and the face's single glyph slot, which each load overwrites. The
// returned reference outlives the lock because unordered_map elements do not move on rehash and
// entries are neither erased nor changed once filled.
const Glyph& FontFace::glyph(char32_t code_point)
{
    std::lock_guard lock(m_mutex);
    auto found = m_glyphs.find(code_point);
    if (found != m_glyphs.end())
        return found->second;
    // Inserted before loading, so a failed load is remembered as an empty glyph of zero width and
    // not tried again.
    Glyph& g = m_glyphs[code_point];
    if (code_point == '\r' || code_point == '\n')
        return g; // line breaks have no shape and no width
    FT_Face face = static_cast<FT_Face>(m_face);
    if (FT_Load_Char(face, code_point, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0)
        return g;
    FT_GlyphSlot slot = face->glyph;
    // Thickens the outline before it is rendered: at 16 pixels per em the strength is 1024 / 24 +
    // 16 = 58, about 0.9 pixel. The advance grows by one pixel to match.
    if (m_embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_Embolden(&slot->outline, face->size->metrics.x_ppem * 64 / 24 + 16);
    g.advance = int((slot->advance.x + 32) >> 6) + (m_embolden ? 1 : 0);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return g;
    const FT_Bitmap& bitmap = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = int(bitmap.width);
    g.rows = int(bitmap.rows);
    g.coverage.resize(size_t(g.width) * size_t(g.rows));
    for (int y = 0; y < g.rows; ++y) {
        // FreeType's rows are pitch bytes apart, which can exceed the width, while coverage is
        // packed, so rows are copied one by one.
        const unsigned char* in = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            std::memcpy(g.coverage.data() + size_t(y) * g.width, in, size_t(g.width));
        } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            // One bit per pixel, highest bit leftmost, widened to coverage 0 or 255.
            for (int x = 0; x < g.width; ++x)
                g.coverage[size_t(y) * g.width + x] = (in[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
        }
    }
    return g;
}

int FontFace::text_width(std::u16string_view text)
{
    int width = 0;
    for (size_t i = 0, units; i < text.size(); i += units)
        width += advance(next_code_point(text, i, units));
    return width;
}

void FontFace::draw(DcObject& dc, int x, int top, std::u16string_view text, uint32_t colour, const RECT& clip)
{
    if (!dc.surface || !dc.surface->pixels)
        return;
    // Clipping is done in DC coordinates; dc.origin is added only when a surface row is addressed.
    const RECT visible = intersect(dc.visible(), clip);
    if (rect_empty(visible))
        return;
    const uint32_t cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
    const int baseline = top + m_ascent;
    int pen = x;
    for (size_t i = 0, units; i < text.size(); i += units) {
        const Glyph& g = glyph(next_code_point(text, i, units));
        const int gx = pen + g.left, gy = baseline - g.top;
        // The glyph box is cut to the visible area here, so the pixel loops need no bounds tests.
        const int y0 = std::max<int>(gy, visible.top), y1 = std::min<int>(gy + g.rows, visible.bottom);
        const int x0 = std::max<int>(gx, visible.left), x1 = std::min<int>(gx + g.width, visible.right);
        for (int y = y0; y < y1; ++y) {
            uint32_t* out = dc.surface->row(y + dc.origin.y) + dc.origin.x;
            // Shifted back by gx so that the same px indexes both the coverage and the output row.
            const uint8_t* in = g.coverage.data() + size_t(y - gy) * g.width - gx;
            for (int px = x0; px < x1; ++px) {
                uint32_t a = in[px];
                if (a == 0)
                    continue;
                uint32_t d = out[px];
                if (a == 255) {
                    out[px] = colour & 0xFFFFFF;
                    continue;
                }
                uint32_t dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
                // Weighted average rounded to nearest: black at coverage 64 over 255 gives (255 *
                // 191 + 127) / 255 = 191.
                dr = (dr * (255 - a) + cr * a + 127) / 255;
                dg = (dg * (255 - a) + cg * a + 127) / 255;
                db = (db * (255 - a) + cb * a + 127) / 255;
                out[px] = (dr << 16) | (dg << 8) | db;
            }
        }
        pen += g.advance;
    }
    // The underline spans the advances from x to pen, not the glyph shapes, so it also runs
    // beneath spaces.
    if (m_underline && pen > x) {
        RECT line = intersect(visible,
            RECT { x, baseline + m_underline_offset, pen,
                baseline + m_underline_offset + m_underline_thickness });
        for (int y = line.top; y < line.bottom; ++y) {
            uint32_t* out = dc.surface->row(y + dc.origin.y) + dc.origin.x;
            for (int px = line.left; px < line.right; ++px)
                out[px] = colour & 0xFFFFFF;
        }
    }
}

// The pointer is not owning: the font object or the static fallback holds the face, so it must not
// outlive the DC's selection. It is null when even the fallback could not be made.
FontFace* dc_font_face(DcObject& dc)
{
    // Font objects (the stock font among them) may be shared by DCs of several threads.
    static std::mutex lazy;
    if (dc.font_object) {
        std::lock_guard lock(lazy);
        // A font object may arrive without a face, as the stock font does; a failed attempt is
        // repeated on the next call.
        if (!dc.font_object->face)
            dc.font_object->face = font_face_for(dc.font_object->log);
        if (dc.font_object->face)
            return dc.font_object->face.get();
    }
    static std::shared_ptr<FontFace> fallback = [] {
        LOGFONTW log {};
        log.lfHeight = -16;
        return font_face_for(log);
    }();
    return fallback.get();
}

} // namespace platform

using namespace platform;

HFONT CreateFontIndirectW(const LOGFONTW* log)
{
    if (!log) {
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto font = std::make_shared<FontObject>();
    font->log = *log;
    // The face name is at most 31 units and always terminated.
    size_t length = 0;
    while (length < LF_FACESIZE - 1 && font->log.lfFaceName[length])
        ++length;
    // Clearing the tail terminates the name and keeps leftover characters out of what GetObjectW
    // later copies.
    std::fill(font->log.lfFaceName + length, font->log.lfFaceName + LF_FACESIZE, u'\0');
    if (font->log.lfHeight == INT32_MIN) {
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Made now, not at first use, so that a failure reaches the caller of this function.
    font->face = font_face_for(font->log);
    if (!font->face) {
        set_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return gdi_insert(font);
}

BOOL GetTextMetricsW(HDC handle, TEXTMETRICW* metrics)
{
    auto dc = dc_get(handle);
    if (!dc || !metrics)
        return FALSE;
    FontFace* face = dc_font_face(*dc);
    if (!face)
        return FALSE;
    TEXTMETRICW m {};
    m.tmHeight = face->height();
    m.tmAscent = face->ascent();
    m.tmDescent = face->descent();
    m.tmInternalLeading = face->internal_leading();
    m.tmExternalLeading = 0;
    m.tmAveCharWidth = face->average_width();
    m.tmMaxCharWidth = face->max_width();
    m.tmWeight = face->weight();
    m.tmDigitizedAspectX = 96;
    m.tmDigitizedAspectY = 96;
    m.tmFirstChar = 0x20;
    m.tmLastChar = 0xFFFC;
    m.tmDefaultChar = 0x1F;
    m.tmBreakChar = 0x20;
    m.tmItalic = face->italic() ? 1 : 0;
    m.tmUnderlined = face->underline() ? 1 : 0;
    m.tmPitchAndFamily = 0x06; // variable pitch, TrueType
    m.tmCharSet = DEFAULT_CHARSET;
    *metrics = m;
    return TRUE;
}

// Extents are running totals, and both units of a surrogate pair receive the same one. With
// advances 7, 7 and 4 and a maximum of 15, the extents are 7, 14 and 18 and fit is 2. The reported
// size still covers the whole text, and a negative maximum means no limit.
BOOL GetTextExtentExPointW(
    HDC handle, LPCWSTR text, int length, int max_extent, int* fit, int* extents, LPSIZE size)
{
    auto dc = dc_get(handle);
    if (!dc || length < 0 || (length > 0 && !text) || !size) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FontFace* face = dc_font_face(*dc);
    if (!face)
        return FALSE;
    std::u16string_view view(text ? text : u"", size_t(length));
    int width = 0, fitted = 0;
    bool fitting = true;
    for (size_t i = 0, units; i < view.size(); i += units) {
        width += face->advance(next_code_point(view, i, units));
        for (size_t k = 0; k < units; ++k) {
            if (extents)
                extents[i + k] = width;
        }
        if (fitting && (max_extent < 0 || width <= max_extent))
            fitted = int(i + units);
        else
            fitting = false;
    }
    if (fit)
        *fit = fitted;
    size->cx = width;
    size->cy = face->height();
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, LPSIZE size)
{
    return GetTextExtentExPointW(dc, text, length, -1, nullptr, nullptr, size);
}
