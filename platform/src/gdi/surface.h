// A 32-bit pixel surface (0xAARRGGBB, rows top-down) that bitmaps, windows and the screen draw into.
#pragma once

#include "win/types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

struct Surface {
    int width = 0;
    int height = 0;
    uint32_t* pixels = nullptr; // width * height values, row after row
    std::vector<uint32_t> storage; // the pixels, unless memory of another owner holds them
    // Memory shared with the device's shell that holds the pixels instead of storage, and its
    // drawing sequence (odd while drawing); null for a surface of this process alone.
    std::shared_ptr<void> shared;
    std::atomic<uint64_t>* sequence = nullptr;
    int drawing = 0; // nesting of the drawings under way (the screen's lock guards it)

    Surface() = default;
    Surface(int w, int h) { resize(w, h); }
    void resize(int w, int h)
    {
        width = w > 0 ? w : 0;
        height = h > 0 ? h : 0;
        storage.assign(size_t(width) * size_t(height), 0);
        pixels = storage.empty() ? nullptr : storage.data();
    }
    uint32_t* row(int y) const { return pixels + size_t(y) * size_t(width); }
};

// COLORREF (0x00BBGGRR) to a surface pixel (0x00RRGGBB) and back.
inline uint32_t pixel_of(COLORREF colour)
{
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}
inline COLORREF colour_of(uint32_t pixel)
{
    return ((pixel & 0xFF) << 16) | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
}

inline bool rect_empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}
inline RECT intersect(const RECT& a, const RECT& b)
{
    RECT r { a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
        a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom };
    if (rect_empty(r))
        r = RECT { 0, 0, 0, 0 };
    return r;
}

} // namespace platform
