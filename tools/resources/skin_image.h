// A picture of our skins drawn at one scale from a design in scale-1 pixels, and its BMP writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// The palette of our skins: one dark neutral for bars and frames, one light surface, one accent.
constexpr uint32_t frame_dark = 0x263238, bar = 0x37474F, surface = 0xF4F5F2, accent = 0x1A5DAD,
                   disabled = 0xB0BEC5, disabled_edge = 0x78848A, white = 0xFFFFFF, track = 0xD5DADC;

struct Image {
    int width, height, k;
    std::vector<uint32_t> pixels;
    Image(int design_width, int design_height, int scale)
        : width(design_width * scale)
        , height(design_height * scale)
        , k(scale)
        , pixels(size_t(width) * size_t(height), surface)
    {
    }
    // A filled rectangle of design pixels [x0, x1) x [y0, y1).
    void fill(int x0, int y0, int x1, int y1, uint32_t c)
    {
        for (int y = y0 * k; y < y1 * k; ++y)
            for (int x = x0 * k; x < x1 * k; ++x)
                pixels[size_t(y) * size_t(width) + size_t(x)] = c;
    }
    // Every pixel of the design rectangle [x0, x1) x [y0, y1) whose centre, in design pixels relative
    // to (x0, y0), passes inside(u, v) takes the colour: shapes stay sharp at every scale.
    template <typename Inside> void shape(int x0, int y0, int x1, int y1, uint32_t c, Inside inside)
    {
        for (int y = y0 * k; y < y1 * k; ++y)
            for (int x = x0 * k; x < x1 * k; ++x)
                if (inside((x + 0.5) / k - x0, (y + 0.5) / k - y0))
                    pixels[size_t(y) * size_t(width) + size_t(x)] = c;
    }
    // A triangle of arrow pictures in the 24x24 cell at x0 pointing the given way: its base 12 design
    // pixels wide, 6 deep, centred. Each pixel is tested at its own centre, at the image's scale.
    enum Way { DOWN, UP, LEFT, RIGHT };
    void arrow(int x0, Way way, uint32_t c)
    {
        for (int y = 0; y < 24 * k; ++y)
            for (int x = x0 * k; x < (x0 + 24) * k; ++x) {
                const double u = (x + 0.5) / k - x0, v = (y + 0.5) / k;
                const bool across = way == LEFT || way == RIGHT;
                const double along = across ? u : v, side = (across ? v : u) - 12;
                const double depth = way == DOWN || way == RIGHT ? 15 - along : along - 9; // 6 at the base
                if (along >= 9 && along < 15 && (side < 0 ? -side : side) <= depth)
                    pixels[size_t(y) * size_t(width) + size_t(x)] = c;
            }
    }
    // A cell with a one-design-pixel edge and a flat inside.
    void cell(int x0, int y0, int x1, int y1, uint32_t edge, uint32_t inside)
    {
        fill(x0, y0, x1, y1, edge);
        fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, inside);
    }
};

// Writes a 24-bit BMP through a temporary file, so that a failed write leaves no half picture.
inline bool write_bmp(const std::string& path, const Image& image)
{
    const int row = (image.width * 3 + 3) & ~3;
    std::vector<uint8_t> bytes(54 + size_t(row) * size_t(image.height), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, uint32_t(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(image.width));
    put32(22, uint32_t(image.height));
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, uint32_t(row) * uint32_t(image.height));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint32_t c = image.pixels[size_t(image.height - 1 - y) * size_t(image.width) + size_t(x)];
            uint8_t* p = &bytes[54 + size_t(y) * size_t(row) + 3 * size_t(x)];
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
        }
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush())
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The main skin's bitmaps (main_bitmaps.cpp): its strip at both scales and its preview picture.
bool write_main_bitmaps(const std::string& folder);
// The Today skin's bitmaps (today_bitmaps.cpp): its strip at both scales and its preview picture.
bool write_today_bitmaps(const std::string& folder);
// The main skin's pictures of the bookmarks form (bookmarks_bitmaps.cpp), written with the main skin's.
bool write_bookmarks_bitmaps(const std::string& folder);
