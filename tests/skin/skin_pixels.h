// Helpers of the skin drawing tests: BMP files written into the test device and a 32-bit
// memory surface to draw on.
#pragma once

#include "temp_device.h"
#include "win/gdi.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace skin_test {

// Writes a 24-bit bottom-up BMP of the pixels (0xRRGGBB, rows top-down) as the device file
// "\" + name; returns the device path without ".bmp" cut off (the caller adds nothing).
inline void write_bmp(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels)
{
    const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t size = 54 + stride * uint32_t(height);
    std::vector<uint8_t> d(size, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + i] = uint8_t(v >> (8 * i));
    };
    d[0] = 'B';
    d[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    d[26] = 1;
    d[28] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[size_t(y) * width + x];
            uint8_t* out = &d[54 + size_t(height - 1 - y) * stride + size_t(x) * 3];
            out[0] = uint8_t(p);
            out[1] = uint8_t(p >> 8);
            out[2] = uint8_t(p >> 16);
        }
    std::ofstream(test_support::temp_device_root() + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
}

// A memory DC with a 32-bit DIB section selected, filled with one colour.
struct Surface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    uint32_t* bits = nullptr;
    int width, height;

    Surface(int w, int h, uint32_t fill)
        : width(w)
        , height(h)
    {
        BITMAPINFO info {};
        info.bmiHeader = BITMAPINFOHEADER { sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
        clear(fill);
    }
    ~Surface()
    {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    void clear(uint32_t fill)
    {
        for (int i = 0; i < width * height; ++i)
            bits[i] = fill;
    }
    uint32_t at(int x, int y) const { return bits[size_t(y) * width + x] & 0xFFFFFF; }
    std::vector<uint32_t> row(int y) const
    {
        std::vector<uint32_t> r;
        for (int x = 0; x < width; ++x)
            r.push_back(at(x, y));
        return r;
    }
    std::vector<uint32_t> all() const
    {
        std::vector<uint32_t> r;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                r.push_back(at(x, y));
        return r;
    }
};

} // namespace skin_test
