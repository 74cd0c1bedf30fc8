// Screenshots: a composed screen written as a PNG with libpng.
#include "host/png_library.h"
#include "presenter/presenter.h"

#include <cstdio>
#include <vector>

namespace platform {

// Packs 0x00RRGGBB pixels into 8-bit RGB and writes them through libpng row by row. The pixels
// must hold width times height values without padding between rows. On failure a partly written
// file stays on disk.
bool write_png(const std::string& path, const uint32_t* pixels, int width, int height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    std::vector<png_byte> row(size_t(width) * 3);
    // libpng errors in the calls below jump back here, so this branch frees everything; the row
    // buffer already exists by then.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[size_t(y) * width + x];
            // The top byte is dropped: 0x00123456 becomes 0x12, 0x34, 0x56.
            row[size_t(x) * 3] = png_byte(p >> 16);
            row[size_t(x) * 3 + 1] = png_byte(p >> 8);
            row[size_t(x) * 3 + 2] = png_byte(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered data, so a write error may show only here.
    return std::fclose(file) == 0;
}

} // namespace platform
