// A drawable part of a cached skin bitmap: a nine-grid whose borders stay fixed while its edges
// and centre are tiled or stretched, transparent through the bitmap's mask.
#pragma once

#include "skin/bitmap.h"
#include "skin/canvas.h"
#include "skin/skin_file.h"

#include <string>

class Picture {
public:
    Picture();
    Picture(const std::u16string& name, bool stretch, int32_t scale);
    Picture(const Picture& other);
    Picture& operator=(const Picture& other);
    ~Picture();

    Bitmap* bitmap() const { return m_entry ? m_entry->bitmap : nullptr; }

    // Outer top-left, inner top-left, inner bottom-right and outer bottom-right, in pixels of the
    // scaled image.
    SkinPair a() const { return m_a; }
    SkinPair b() const { return m_b; }
    SkinPair c() const { return m_c; }
    SkinPair d() const { return m_d; }
    bool stretch() const { return m_stretch; }
    void set_a(SkinPair point) { m_a = point; }
    void set_b(SkinPair point) { m_b = point; }
    void set_c(SkinPair point) { m_c = point; }
    void set_d(SkinPair point) { m_d = point; }
    void set_stretch(bool stretch) { m_stretch = stretch; }

    // D - A.
    SkinPair size() const;
    // The sum of the borders in each direction.
    SkinPair min_size() const;

    void draw(Canvas& canvas, SkinPair position, SkinPair size) const;
    // True where the picture drawn into (position, size) is transparent at the point.
    bool hit_test(SkinPair point, SkinPair position, SkinPair size) const;

private:
    BitmapCacheEntry* m_entry = nullptr;
    SkinPair m_a { 0, 0 };
    SkinPair m_b { 0, 0 };
    SkinPair m_c { 0, 0 };
    SkinPair m_d { 0, 0 };
    bool m_stretch = false;
};

// The state of one drawing pass: where to, the image and its mask selected into DCs, and the
// raster operation of blits without a mask.
struct MaskedBlit {
    HDC dest = nullptr;
    HDC image = nullptr;
    HDC mask = nullptr;
    DWORD rop = SRCCOPY;

    void natural(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) const;
    void tile(
        int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t tw, int32_t th) const;
    void stretch(
        int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw, int32_t sh) const;
};

// Draws the nine-grid of the picture's points into (x0, y0)-(x1, y1); k is the bitmap's scale.
void draw_nine_grid(const MaskedBlit& blit, const Picture& picture, int32_t x0, int32_t y0, int32_t x1,
    int32_t y1, int32_t k);

// Blends the rendered pixels over the destination pixels: each channel, the fourth byte too,
// becomes d + a * (s - d) / 256 with a the rendered pixel's fourth byte.
void blend_pixels(uint32_t* dest, const uint32_t* rendered, size_t count);
