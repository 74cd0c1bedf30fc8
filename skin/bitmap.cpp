// Loading and scaling skin bitmaps, the bitmap cache, the decoder entry, DIB sections and the
// bitmap selector.
#include "skin/bitmap.h"
#include "foundation/fatal_error.h"
#include "foundation/file.h"
#include "foundation/log.h"
#include "foundation/screen_info.h"

#include <map>
#include <memory>
#include <utility>

namespace {

using CacheKey = std::pair<std::u16string, int32_t>;
using CacheMap = std::map<CacheKey, BitmapCacheEntry>;

// Null until the first picture is counted. Being a std::map, it keeps each entry at a fixed
// address until erased, which is why callers can hold BitmapCacheEntry pointers.
CacheMap* g_cache = nullptr;
// Pictures now alive; the map exists exactly while this is above zero.
size_t g_pictures = 0;

// Returns 1 on success and 0 on failure. The outputs are written only on success, so callers
// preset them to the values they want to keep for a null or unreadable handle.
int32_t bitmap_size(HBITMAP bitmap, int32_t& width, int32_t& height)
{
    BITMAP record {};
    if (!bitmap || GetObject(bitmap, sizeof record, &record) != int(sizeof record))
        return 0;
    width = record.bmWidth;
    height = record.bmHeight;
    return 1;
}

// The decoder pulls its input through this; param carries the File pointer that decode_image_file
// put in lParam.
DWORD CALLBACK read_from_file(LPSTR buffer, DWORD size, LPARAM param)
{
    return reinterpret_cast<File*>(param)->read(buffer, size);
}

void CALLBACK no_progress(void*, BOOL, LPARAM) { }

} // namespace

// The file and the work buffer live on this stack frame and serve the decoder only during the
// call. The caller owns the returned handle and must delete it.
HBITMAP decode_image_file(const std::u16string& path)
{
    File file(path, File::mode_read);
    if (!file.is_open())
        return nullptr;
    ScreenDC screen;
    uint8_t work[4096];
    HBITMAP result = nullptr;
    DecompressImageInfo info {};
    info.dwSize = sizeof info;
    info.pbBuffer = work;
    info.dwBufferMax = sizeof work;
    info.dwBufferCurrent = 0;
    info.phBM = &result;
    info.ppImageRender = nullptr;
    info.iBitDepth = GetDeviceCaps(screen.dc(), BITSPIXEL);
    info.lParam = reinterpret_cast<LPARAM>(&file);
    info.hdc = screen.dc();
    info.iScale = 100;
    info.iMaxWidth = 10000;
    info.iMaxHeight = 10000;
    info.pfnGetData = read_from_file;
    info.pfnImageProgress = no_progress;
    info.crTransparentOverride = 0xFFFFFFFF;
    if (FAILED(DecompressImageIndirect(&info)))
        return nullptr;
    return result;
}

// A picture drawn for the scale wins over a stretched one: name "ok" at scale 2 tries "ok_x2.bmp"
// first, then loads "ok.bmp" and doubles it. If neither loads, the object stays without a scaled
// image and is_loaded() is false.
Bitmap::Bitmap(const std::u16string& name, int32_t scale)
    : m_scale(scale)
    , m_name(name)
{
    std::string digits = std::to_string(scale);
    if (scale != 1 && load(name + u"_x" + std::u16string(digits.begin(), digits.end()))) {
        // Already drawn at this scale.
        m_scaled_image = m_raw_image;
        m_scaled_mask = m_raw_mask;
        // The handles have moved to the scaled pair; clearing the raw pair keeps the destructor
        // from deleting the same bitmap twice.
        m_raw_image = m_raw_mask = nullptr;
        return;
    }
    drop_raw();
    if (!load(name))
        return;
    if (scale == 1) {
        m_scaled_image = m_raw_image;
        m_scaled_mask = m_raw_mask;
        m_raw_image = m_raw_mask = nullptr;
        return;
    }
    ScreenDC screen;
    this->scale(screen.dc(), scale);
}

Bitmap::~Bitmap()
{
    for (HBITMAP bitmap : { m_scaled_image, m_raw_image, m_scaled_mask, m_raw_mask })
        if (bitmap)
            DeleteObject(bitmap);
}

std::pair<int32_t, int32_t> Bitmap::scaled_size() const
{
    int32_t w = 0, h = 0;
    bitmap_size(m_scaled_image, w, h);
    return { w, h };
}

// Also resets the alpha flag, so a caller that still needs the flag must save it first.
void Bitmap::drop_raw()
{
    if (m_raw_image)
        DeleteObject(m_raw_image);
    if (m_raw_mask)
        DeleteObject(m_raw_mask);
    m_raw_image = m_raw_mask = nullptr;
    m_alpha_mask = false;
}

// Decodes only into empty raw handles. The image is required, the mask optional: "_1.bmp" is tried
// before "_8.bmp", and only the latter sets the alpha flag. Without an image the raw mask is
// dropped too and the result is false.
bool Bitmap::load(const std::u16string& base)
{
    if (!m_raw_image) {
        m_raw_image = decode_image_file(base + u".bmp");
        if (!m_raw_image) {
            if (m_raw_mask)
                DeleteObject(m_raw_mask);
            m_raw_mask = nullptr;
            m_alpha_mask = false;
            return false;
        }
    }
    if (!m_raw_mask) {
        m_raw_mask = decode_image_file(base + u"_1.bmp");
        if (!m_raw_mask) {
            m_raw_mask = decode_image_file(base + u"_8.bmp");
            if (m_raw_mask)
                m_alpha_mask = true;
        }
    }
    bitmap_size(m_raw_image, m_width, m_height);
    return true;
}

// Turns the raw pair into the scaled pair and then frees the raw one, so the raw image must be
// loaded beforehand.
void Bitmap::scale(HDC dc, int32_t factor)
{
    BITMAP image {};
    GetObject(m_raw_image, sizeof image, &image);
    get_log() << u"bmp: Width=" << int(m_width) << u" Height=" << int(m_height) << u" bmBitsPixel="
              << int(image.bmBitsPixel) << u" bmPlanes=" << int(image.bmPlanes) << u"\n";
    const int32_t width = int32_t(int64_t(m_width) * factor), height = int32_t(int64_t(m_height) * factor);
    // The given DC sets the colour format. A fresh memory DC would not do here, as it holds a
    // monochrome bitmap and the result would be monochrome too.
    m_scaled_image = CreateCompatibleBitmap(dc, width, height);
    int32_t mask_width = 0, mask_height = 0;
    if (m_raw_mask) {
        BITMAP mask {};
        GetObject(m_raw_mask, sizeof mask, &mask);
        get_log() << u"bitmap_info_a: bmBitsPixel=" << int(mask.bmBitsPixel) << u" bmPlanes="
                  << int(mask.bmPlanes) << u"\n";
        mask_width = mask.bmWidth;
        mask_height = mask.bmHeight;
        m_scaled_mask = CreateCompatibleBitmap(
            dc, int32_t(int64_t(mask_width) * factor), int32_t(int64_t(mask_height) * factor));
    }
    // Without an image the mask is of no use, so everything is released and is_loaded() stays
    // false.
    if (!m_scaled_image) {
        if (m_scaled_mask)
            DeleteObject(m_scaled_mask);
        m_scaled_mask = nullptr;
        drop_raw();
        return;
    }
    auto stretch = [&](HBITMAP from, HBITMAP to, int32_t dest_width, int32_t dest_height) {
        // Both selectors end with the lambda, so the bitmaps are out of their DCs before drop_raw
        // deletes the raw ones; GDI does not delete a bitmap that is still selected.
        HDCSelector source(dc, from), dest(dc, to);
        if (factor == 1)
            BitBlt(dest.dc(), 0, 0, m_width, m_height, source.dc(), 0, 0, SRCCOPY);
        else
            StretchBlt(
                dest.dc(), 0, 0, dest_width, dest_height, source.dc(), 0, 0, m_width, m_height, SRCCOPY);
    };
    stretch(m_raw_image, m_scaled_image, width, height);
    if (m_scaled_mask)
        stretch(m_raw_mask, m_scaled_mask, int32_t(int64_t(mask_width) * factor),
            int32_t(int64_t(mask_height) * factor));
    // Saved because drop_raw clears it; it is put back only when a scaled mask was really made.
    const bool alpha = m_alpha_mask;
    drop_raw();
    m_alpha_mask = alpha && m_scaled_mask;
}

// A failed load is cached as well: the entry then holds a Bitmap whose is_loaded() is false, and
// the files are not tried again while it stays. Each call needs its own release.
BitmapCacheEntry* bitmap_cache_get(const std::u16string& name, int32_t scale)
{
    if (!g_cache)
        fatal_error(u"bitmap_cache_get", u"No bitmap cache");
    auto [it, inserted] = g_cache->try_emplace(CacheKey { name, scale });
    if (inserted)
        it->second.bitmap = new Bitmap(name, scale);
    ++it->second.uses;
    return &it->second;
}

void bitmap_cache_release(BitmapCacheEntry* entry)
{
    // The map is tested before the entry is touched, because entries die with the map and a late
    // release would hold a dangling pointer.
    if (!entry || !g_cache || --entry->uses > 0)
        return;
    // An entry does not know its key, so it is found by address.
    for (auto it = g_cache->begin(); it != g_cache->end(); ++it) {
        if (&it->second == entry) {
            delete it->second.bitmap;
            g_cache->erase(it);
            return;
        }
    }
}

void bitmap_cache_picture_created()
{
    if (g_pictures++ == 0)
        g_cache = new CacheMap;
}

// With two pictures the first call only lowers the count to 1; the second deletes the bitmaps and
// the map, whatever use counts remain.
void bitmap_cache_picture_destroyed()
{
    if (g_pictures == 0 || --g_pictures > 0)
        return;
    for (auto& [key, entry] : *g_cache)
        delete entry.bitmap;
    delete g_cache;
    g_cache = nullptr;
}

size_t bitmap_cache_size()
{
    return g_cache ? g_cache->size() : 0;
}

// A null bitmap leaves dc() null, while a failed DC or selection is fatal. A bitmap can be in only
// one DC at a time, so it must not be selected elsewhere.
HDCSelector::HDCSelector(HDC dc, HBITMAP bitmap)
{
    if (!bitmap)
        return;
    HDC screen = dc ? nullptr : GetDC(nullptr);
    m_dc = CreateCompatibleDC(dc ? dc : screen);
    if (screen)
        ReleaseDC(nullptr, screen);
    m_previous = m_dc ? SelectObject(m_dc, bitmap) : nullptr;
    if (!m_previous)
        fatal_error(u"HDCSelector::HDCSelector", u"Failed to select bitmap into context");
}

HDCSelector::~HDCSelector()
{
    if (!m_dc)
        return;
    // Putting the old object back frees the bitmap for deletion or another selection.
    SelectObject(m_dc, m_previous);
    DeleteDC(m_dc);
}

// A size of zero or less, or a failed creation, leaves is_valid() false and the row table empty,
// so row() must not be called then.
Dib32::Dib32(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    BITMAPINFO info {};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    // A negative height makes row 0 the top line.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!m_bitmap)
        return;
    m_pixels = static_cast<uint32_t*>(bits);
    m_width = width;
    m_height = height;
    m_rows.resize(size_t(height));
    // Rows of 32-bit pixels need no padding, so the stride equals the width: at width 10, row 3
    // starts at pixel 30.
    for (int32_t y = 0; y < height; ++y)
        m_rows[size_t(y)] = m_pixels + size_t(y) * size_t(width);
}

Dib32::~Dib32()
{
    if (m_bitmap)
        DeleteObject(m_bitmap);
}
