// Bitmaps the benchmarks' skins are made of: one colour, 24 bits, bottom-up.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Builds the whole file in memory, headers first and then the pixel rows, and writes it in one
// call; the buffer starts zeroed, so header fields not set here and the row padding stay 0.
inline void write_bmp(const std::string& path, int width, int height, uint32_t colour)
{
    // Each row takes a multiple of 4 bytes: width 5 gives 15 + 3 = 18, cut down to 16.
    const int row = (width * 3 + 3) & ~3;
    std::vector<uint8_t> bytes(size_t(54 + row * height), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, uint32_t(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    bytes[26] = 1;
    bytes[28] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &bytes[size_t(54 + y * row + x * 3)];
            // Blue goes first, from the low byte of 0xRRGGBB.
            p[0] = uint8_t(colour);
            p[1] = uint8_t(colour >> 8);
            p[2] = uint8_t(colour >> 16);
        }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
