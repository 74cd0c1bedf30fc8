// Skin bitmaps: one decoded image with its mask at one scale, the process-wide bitmap cache,
// the bitmap decoder entry, 32-bit DIB sections and the scope that selects a bitmap into a DC.
#pragma once

#include "win/gdi.h"

#include <cstdint>
#include <string>
#include <vector>

class Bitmap {
public:
    Bitmap(const std::u16string& name, int32_t scale);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    bool is_loaded() const { return m_scaled_image != nullptr; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    HBITMAP scaled_image() const { return m_scaled_image; }
    HBITMAP scaled_mask() const { return m_scaled_mask; }
    bool alpha_mask() const { return m_alpha_mask; }
    int32_t scale() const { return m_scale; }
    const std::u16string& name() const { return m_name; }
    // The size of the scaled image as drawn, (0, 0) when not loaded.
    std::pair<int32_t, int32_t> scaled_size() const;

    bool load(const std::u16string& base);
    void scale(HDC dc, int32_t factor);

private:
    void drop_raw();

    int32_t m_width = 0;
    int32_t m_height = 0;
    HBITMAP m_scaled_image = nullptr;
    HBITMAP m_raw_image = nullptr;
    HBITMAP m_scaled_mask = nullptr;
    HBITMAP m_raw_mask = nullptr;
    bool m_alpha_mask = false;
    int32_t m_scale = 1;
    std::u16string m_name;
};

struct BitmapCacheEntry {
    Bitmap* bitmap = nullptr; // owned
    int32_t uses = 0;
};

// The entry of (name, scale), created and loaded on a miss; its use count goes up by one. The
// cache map must exist (it does while a Picture exists).
BitmapCacheEntry* bitmap_cache_get(const std::u16string& name, int32_t scale);
// One use less; at none the Bitmap is deleted and the entry removed.
void bitmap_cache_release(BitmapCacheEntry* entry);
// The cache map's life: created by the first Picture, deleted with the last.
void bitmap_cache_picture_created();
void bitmap_cache_picture_destroyed();
// Entries in the cache (0 while it does not exist).
size_t bitmap_cache_size();

// Decodes a ".bmp" file into a device bitmap at the screen's depth; null when it cannot.
HBITMAP decode_image_file(const std::u16string& path);

// Selects a bitmap into a new memory DC compatible with the given DC (the screen when null) for
// the life of the object; a null bitmap gives no DC.
class HDCSelector {
public:
    HDCSelector(HDC dc, HBITMAP bitmap);
    ~HDCSelector();
    HDCSelector(const HDCSelector&) = delete;
    HDCSelector& operator=(const HDCSelector&) = delete;
    HDC dc() const { return m_dc; }

private:
    HDC m_dc = nullptr;
    HGDIOBJ m_previous = nullptr;
};

// A 32-bit top-down DIB section; pixels are 0xAARRGGBB.
class Dib32 {
public:
    Dib32(int32_t width, int32_t height);
    ~Dib32();
    Dib32(const Dib32&) = delete;
    Dib32& operator=(const Dib32&) = delete;

    HBITMAP bitmap() const { return m_bitmap; }
    uint32_t* pixels() const { return m_pixels; }
    uint32_t* row(int32_t y) const { return m_rows[size_t(y)]; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    bool is_valid() const { return m_pixels != nullptr; }

private:
    HBITMAP m_bitmap = nullptr;
    uint32_t* m_pixels = nullptr;
    std::vector<uint32_t*> m_rows;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
