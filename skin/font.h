// Skin fonts: the font description, the process-wide font cache of GDI fonts, measuring and
// single-line drawing with alignment and ellipses.
#pragma once

#include "skin/canvas.h"
#include "skin/skin_file.h"
#include "win/gdi.h"

#include <string>

struct FontSpec {
    explicit FontSpec(int32_t scale);

    // Reads "size bold italic underline face"; false when a number is missing (the fields read
    // so far keep their new values).
    bool parse(const std::u16string& text);

    bool operator==(const FontSpec&) const = default;
    bool operator<(const FontSpec& other) const;

    int32_t size = 12;
    int32_t scale = 1;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::u16string face = u"Tahoma";
};

// One GDI font of a spec, owned by the font cache.
class FontRep {
public:
    explicit FontRep(const FontSpec& spec);
    ~FontRep();
    FontRep(const FontRep&) = delete;
    FontRep& operator=(const FontRep&) = delete;
    HFONT handle() const { return m_font; }

    // The LOGFONT height of a spec: the points at the scale in pixels at 96 per inch, negative.
    static LONG height_of(const FontSpec& spec);

private:
    HFONT m_font = nullptr;
};

struct FontCacheEntry;

class Font {
public:
    Font();
    explicit Font(const FontSpec& spec);
    Font(const Font& other);
    Font& operator=(const Font& other);
    ~Font();

    // The entry's GDI font, or null.
    HFONT handle() const;
    bool is_empty() const { return m_entry == nullptr; }

    // (width, height) of the text drawn in this font; (0, 0) without a font.
    SkinPair text_size(const std::u16string& text) const;

    // Alignment: horizontal 0 left, 1 centre, 2 right; vertical 0 top, 1 centre, 2 bottom.
    void draw_text(Canvas& canvas, SkinColor colour, const std::u16string& text, SkinPair position,
        SkinPair size, int32_t horizontal, int32_t vertical) const;
    void draw_text_end_ellipsis(Canvas& canvas, SkinColor colour, const std::u16string& text,
        SkinPair position, SkinPair size, int32_t horizontal, int32_t vertical) const;
    void draw_text_start_ellipsis(Canvas& canvas, SkinColor colour, const std::u16string& text,
        SkinPair position, SkinPair size, int32_t horizontal, int32_t vertical) const;

private:
    FontCacheEntry* m_entry = nullptr;
};

// Entries in the font cache (0 while it does not exist).
size_t font_cache_size();
