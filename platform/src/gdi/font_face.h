// A sized font face of the host (FreeType, found through fontconfig) with its glyph cache, as a
// GDI font draws and measures it.
#pragma once

#include "gdi/gdi_object.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

struct Glyph {
    int advance = 0; // pixels to the next glyph's origin
    int left = 0; // bitmap position relative to the origin on the baseline
    int top = 0; // rows above the baseline
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage; // width * rows, 0..255
};

class FontFace {
public:
    ~FontFace();

    int ascent() const { return m_ascent; }
    int descent() const { return m_descent; }
    int height() const { return m_ascent + m_descent; }
    int internal_leading() const { return m_internal_leading; }
    int average_width() const { return m_average_width; }
    int max_width() const { return m_max_width; }
    int weight() const { return m_weight; }
    bool italic() const { return m_italic; }
    bool underline() const { return m_underline; }
    int underline_offset() const { return m_underline_offset; } // rows below the baseline
    int underline_thickness() const { return m_underline_thickness; }
    const std::string& file() const { return m_file; }

    // The glyph of a code point (the face's missing-glyph shape when it has none).
    const Glyph& glyph(char32_t code_point);
    int advance(char32_t code_point) { return glyph(code_point).advance; }

    // The width of a text on one line (surrogate pairs as one glyph).
    int text_width(std::u16string_view text);

    // Draws one line with its cell's top-left corner at (x, top), in DC coordinates, blending
    // the glyphs' coverage in the colour; only pixels inside the clip are touched.
    void draw(DcObject& dc, int x, int top, std::u16string_view text, uint32_t colour, const RECT& clip);

private:
    friend std::shared_ptr<FontFace> font_face_for(const LOGFONTW& log);
    FontFace() = default;

    std::mutex m_mutex;
    void* m_face = nullptr; // FT_Face
    std::string m_file;
    int m_ascent = 0;
    int m_descent = 0;
    int m_internal_leading = 0;
    int m_average_width = 0;
    int m_max_width = 0;
    int m_weight = FW_NORMAL;
    bool m_italic = false;
    bool m_underline = false;
    bool m_embolden = false;
    int m_underline_offset = 1;
    int m_underline_thickness = 1;
    std::unordered_map<char32_t, Glyph> m_glyphs;
};

// The face a LOGFONTW names, shared between fonts of the same description.
std::shared_ptr<FontFace> font_face_for(const LOGFONTW& log);

// The face of the font selected into the DC (the stock font when none could be made).
FontFace* dc_font_face(DcObject& dc);

// Walks a UTF-16 text by code points: the code point at i and the units it takes.
char32_t next_code_point(std::u16string_view text, size_t i, size_t& units);

} // namespace platform
