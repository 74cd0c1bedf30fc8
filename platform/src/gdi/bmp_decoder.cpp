// The strict BMP decoder and the device's image decompression entry built on it.
#include "gdi/bmp_decoder.h"
#include "core/kernel_object.h"
#include "gdi/gdi_object.h"

#include <cstring>

namespace platform {

namespace {

// Turns the bytes of a BMP file into 32-bit pixels and builds a bitmap handle from data pulled
// through a caller's callback. Decoding runs front to back through the headers, optional bit
// masks, optional palette and pixel rows, while a cursor marks the end of what has been parsed.
// Sizes are checked before the reads that depend on them, so the pixel loop needs only a palette
// index check. The decompression entry collects the whole stream first, decodes it, then copies
// the result into a top-down 32-bit DIB section with the same memory layout.
constexpr uint32_t bi_rgb = 0;
constexpr uint32_t bi_bitfields = 3;
// 67,108,864 pixels, which at four bytes each is 256 MiB of output; 8192 x 8192 just fits.
constexpr int64_t max_decoded_pixels = int64_t(1) << 26;

uint16_t u16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t u32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int32_t i32(const uint8_t* p)
{
    return int32_t(u32(p));
}

// One colour channel described by a bit mask: its shift, width and the scale to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    // Accepts one unbroken run of bits. 0x07E0 gives shift 5 and value 0x3F, and 0x3F & 0x40 is 0,
    // so max becomes 63. 0x0500 gives value 5, and 5 & 6 is 4, so it is refused.
    bool set(uint32_t m)
    {
        mask = m;
        if (m == 0)
            return false;
        shift = 0;
        // The loop ends because a zero mask has already been refused.
        while (!((m >> shift) & 1))
            ++shift;
        uint64_t value = uint64_t(m) >> shift;
        if ((value & (value + 1)) != 0)
            return false; // the bits of a channel must be contiguous
        max = uint32_t(value);
        return true;
    }
    // Scales with rounding: 16 in a 5-bit channel gives (16 * 255 + 15) / 31 = 132, and 31 gives
    // 255. It divides by max, so set() must have succeeded first. The product is 64-bit because a
    // mask may be up to 32 bits wide.
    uint32_t eight_bits(uint32_t pixel) const
    {
        uint32_t v = (pixel & mask) >> shift;
        return uint32_t((uint64_t(v) * 255 + max / 2) / max);
    }
};

} // namespace

bool decode_bmp(const uint8_t* data, size_t size, int max_width, int max_height, DecodedImage& image)
{
    // Clearing first means that a refused file leaves an empty image, not the caller's earlier
    // one.
    image = DecodedImage {};
    if (!data || size < 14 + 12 || data[0] != 'B' || data[1] != 'M')
        return false;
    const uint32_t pixel_offset = u32(data + 10);
    const uint8_t* info = data + 14;
    const uint32_t header_size = u32(info);
    if (header_size != 12 && header_size != 40 && header_size != 52 && header_size != 56 && header_size != 108
        && header_size != 124)
        return false;
    // Written as a subtraction so nothing can overflow; size is at least 26 here.
    if (size - 14 < header_size)
        return false;

    // 64-bit values let the most negative 32-bit height be negated and width * height be formed
    // without overflow.
    int64_t width, height;
    uint32_t planes, bits, compression = bi_rgb, colours_used = 0;
    size_t palette_entry = 4;
    if (header_size == 12) {
        width = u16(info + 4);
        height = int16_t(u16(info + 6));
        planes = u16(info + 8);
        bits = u16(info + 10);
        palette_entry = 3;
    } else {
        width = i32(info + 4);
        height = i32(info + 8);
        planes = u16(info + 12);
        bits = u16(info + 14);
        compression = u32(info + 16);
        colours_used = u32(info + 32);
    }
    const bool top_down = height < 0;
    if (top_down)
        height = -height;
    if (planes != 1 || width <= 0 || height <= 0 || width > max_width || height > max_height
        || width * height > max_decoded_pixels)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    if (compression != bi_rgb && !(compression == bi_bitfields && (bits == 16 || bits == 32)))
        return false;

    // Where the data after the header begins: bit masks of a 40-byte header, then the palette.
    size_t cursor = 14 + size_t(header_size);
    Channel red, green, blue;
    if (compression == bi_bitfields) {
        const uint8_t* masks;
        // A 40-byte header is followed by its masks, so they move the cursor; longer headers hold
        // them inside, at offset 40. The 12-byte header never gets here, as its compression stays
        // bi_rgb.
        if (header_size == 40) {
            if (size < cursor + 12)
                return false;
            masks = data + cursor;
            cursor += 12;
        } else {
            masks = info + 40;
        }
        if (!red.set(u32(masks)) || !green.set(u32(masks + 4)) || !blue.set(u32(masks + 8)))
            return false;
        if ((red.mask & green.mask) || (red.mask & blue.mask) || (green.mask & blue.mask))
            return false;
        if (bits == 16 && ((red.mask | green.mask | blue.mask) >> 16))
            return false;
    } else if (bits == 16) {
        red.set(0x7C00);
        green.set(0x03E0);
        blue.set(0x001F);
    } else if (bits == 32) {
        red.set(0x00FF0000);
        green.set(0x0000FF00);
        blue.set(0x000000FF);
    }

    std::vector<uint32_t> palette;
    if (bits <= 8) {
        const uint32_t most = 1u << bits;
        const uint32_t count = colours_used == 0 ? most : colours_used;
        if (count > most)
            return false;
        // Dividing the remaining bytes, instead of multiplying the count, keeps the test free of
        // overflow.
        if (size < cursor || (size - cursor) / palette_entry < count)
            return false;
        palette.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = data + cursor + size_t(i) * palette_entry;
            palette[i] = (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
        }
        cursor += size_t(count) * palette_entry;
    }
    // Pixel data may start after a gap but not inside the headers, masks or palette.
    if (pixel_offset < cursor || pixel_offset > size)
        return false;

    // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes.
    const uint64_t stride = ((uint64_t(width) * bits + 31) / 32) * 4;
    if ((size - pixel_offset) / stride < uint64_t(height))
        return false;

    image.width = int(width);
    image.height = int(height);
    image.pixels.assign(size_t(width) * size_t(height), 0);
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = data + pixel_offset + size_t(stride) * size_t(top_down ? y : height - 1 - y);
        uint32_t* out = image.pixels.data() + size_t(y) * size_t(width);
        for (int64_t x = 0; x < width; ++x) {
            uint32_t pixel;
            switch (bits) {
            case 1:
            case 4:
            case 8: {
                uint32_t bit = uint32_t(x) * bits;
                // The leftmost pixel sits in the high bits. With 4 bits, x = 2 gives bit 8, so
                // byte 1 shifted by 4; x = 3 gives bit 12, so byte 1 shifted by 0.
                uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // A palette may hold fewer entries than the bit depth can index, and one index
                // past its end refuses the whole image.
                if (index >= palette.size()) {
                    image = DecodedImage {};
                    return false;
                }
                pixel = palette[index];
                break;
            }
            case 16: {
                uint32_t v = u16(row + x * 2);
                pixel = (red.eight_bits(v) << 16) | (green.eight_bits(v) << 8) | blue.eight_bits(v);
                break;
            }
            case 24:
                pixel = (uint32_t(row[x * 3 + 2]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3];
                break;
            default: {
                uint32_t v = u32(row + x * 4);
                pixel = (red.eight_bits(v) << 16) | (green.eight_bits(v) << 8) | blue.eight_bits(v);
                break;
            }
            }
            out[x] = pixel;
        }
    }
    return true;
}

} // namespace platform

using namespace platform;

HRESULT DecompressImageIndirect(DecompressImageInfo* info)
{
    if (!info || info->dwSize < sizeof(DecompressImageInfo) || !info->phBM || !info->pfnGetData) {
        set_error(ERROR_INVALID_PARAMETER);
        return E_INVALIDARG;
    }
    *info->phBM = nullptr;
    // The whole file arrives through the read callback, in pieces of at most 4096 bytes.
    constexpr size_t max_file = size_t(64) << 20;
    std::vector<uint8_t> data;
    char piece[4096];
    for (;;) {
        DWORD got = info->pfnGetData(piece, sizeof piece, info->lParam);
        if (got == 0)
            break;
        if (got > sizeof piece || data.size() + got > max_file)
            return E_FAIL;
        data.insert(data.end(), piece, piece + got);
    }
    // A limit of zero or less selects 10000.
    int max_width = info->iMaxWidth > 0 ? info->iMaxWidth : 10000;
    int max_height = info->iMaxHeight > 0 ? info->iMaxHeight : 10000;
    DecodedImage image;
    if (!decode_bmp(data.data(), data.size(), max_width, max_height, image)) {
        set_error(ERROR_INVALID_DATA);
        return E_FAIL;
    }
    BITMAPINFO header {};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = image.width;
    // The negative height makes the section top-down like the decoded rows. At 32 bits there is no
    // row padding either, so one memcpy moves the whole image.
    header.bmiHeader.biHeight = -image.height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return E_OUTOFMEMORY;
    std::memcpy(bits, image.pixels.data(), image.pixels.size() * 4);
    if (info->pfnImageProgress)
        info->pfnImageProgress(nullptr, TRUE, info->lParam);
    *info->phBM = bitmap;
    return S_OK;
}
