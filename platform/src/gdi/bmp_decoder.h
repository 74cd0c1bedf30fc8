// A strict BMP decoder: every size, offset and count is checked against the data before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, rows top-down
};

// Decodes a whole ".bmp" file (1, 4 and 8 bits with palettes; 16 bits as 5-5-5 or with bit
// masks; 24 bits; 32 bits plain or with bit masks; bottom-up or top-down). Compressed (RLE)
// images, images larger than the limits and any inconsistent file are refused (false).
bool decode_bmp(const uint8_t* data, size_t size, int max_width, int max_height, DecodedImage& image);

} // namespace platform
