// Bitmaps: compatible bitmaps, plain bitmaps and 32-bit DIB sections whose pixels the caller sees.
#include "core/kernel_object.h"
#include "gdi/gdi_object.h"

#include <cstring>

using namespace platform;

namespace {

// Surfaces larger than this are refused (the device has a few megabytes of video memory).
constexpr int64_t max_pixels = int64_t(1) << 26;

HBITMAP make_bitmap(int width, int height, bool dib)
{
    if (width <= 0 || height <= 0 || int64_t(width) * height > max_pixels) {
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->surface = std::make_shared<Surface>(width, height);
    bitmap->dib = dib;
    return gdi_insert(bitmap);
}

} // namespace

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    if (!dc_get(dc))
        return nullptr;
    return make_bitmap(width, height, false);
}

// Only 32-bit bitmaps exist on this device; other depths are stored as 32-bit pixels.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, LPCVOID bits)
{
    if (planes != 1 || (bits_per_pixel != 32 && bits_per_pixel != 1)) {
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HBITMAP handle = make_bitmap(width, height, false);
    if (!handle || !bits)
        return handle;
    auto bitmap = gdi_get<BitmapObject>(handle, GdiType::bitmap);
    Surface& surface = *bitmap->surface;
    const auto* bytes = static_cast<const uint8_t*>(bits);
    if (bits_per_pixel == 32) {
        std::memcpy(surface.pixels, bytes, size_t(width) * size_t(height) * 4);
    } else {
        size_t stride = ((size_t(width) + 15) / 16) * 2; // rows of 1-bit bitmaps are word aligned
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                surface.row(y)[x]
                    = (bytes[size_t(y) * stride + size_t(x) / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFF : 0;
    }
    return handle;
}

// A DIB section: 32 bits, BI_RGB, top-down (negative height) or bottom-up. The pixel memory is the
// surface itself, so what the caller writes is what the DC shows. Bottom-up sections are refused:
// the program only makes top-down ones.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD)
{
    if (bits)
        *bits = nullptr;
    if ((dc && !dc_get(dc)) || !info || usage != DIB_RGB_COLORS || section) {
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& header = info->bmiHeader;
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || header.biBitCount != 32
        || header.biCompression != BI_RGB || header.biHeight >= 0 || header.biHeight == INT32_MIN) {
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HBITMAP handle = make_bitmap(header.biWidth, -header.biHeight, true);
    if (handle && bits)
        *bits = gdi_get<BitmapObject>(handle, GdiType::bitmap)->surface->pixels;
    return handle;
}
