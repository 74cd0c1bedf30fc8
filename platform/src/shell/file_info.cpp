// SHGetFileInfo: the system image-list index of a file and a new icon of it. The image list
// holds the generic document (index 5), for a name that names no file, a plain file (index 6),
// and pictures (index 7): a ".bmp" file's icon is its own picture.
#include "core/kernel_object.h"
#include "gdi/bmp_decoder.h"
#include "win/files.h"
#include "win/gdi.h"
#include "win/kernel.h"
#include "win/shell.h"

#include <cstring>
#include <vector>

using namespace platform;

namespace {

const int generic_icon_index = 5;
const int file_icon_index = 6;
const int picture_icon_index = 7;

HICON icon_of_pixels(int size, const std::vector<uint32_t>& pixels)
{
    std::vector<uint32_t> mask(size_t(size) * size, 0);
    HBITMAP colour_bitmap = CreateBitmap(size, size, 1, 32, pixels.data());
    HBITMAP mask_bitmap = CreateBitmap(size, size, 1, 32, mask.data());
    ICONINFO info { TRUE, 0, 0, mask_bitmap, colour_bitmap };
    HICON icon = colour_bitmap && mask_bitmap ? CreateIconIndirect(&info) : nullptr;
    if (colour_bitmap)
        DeleteObject(colour_bitmap);
    if (mask_bitmap)
        DeleteObject(mask_bitmap);
    return icon;
}

// The picture of a ".bmp" file, or false when the file is none.
bool read_picture(LPCWSTR path, DecodedImage& image)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::vector<uint8_t> data;
    uint8_t buffer[4096];
    DWORD got = 0;
    while (data.size() < (1u << 20) && ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        data.insert(data.end(), buffer, buffer + got);
    CloseHandle(file);
    return decode_bmp(data.data(), data.size(), 1024, 1024, image) && image.width > 0 && image.height > 0;
}

// The picture scaled to a square of the size (nearest pixel).
std::vector<uint32_t> scaled(const DecodedImage& image, int size)
{
    std::vector<uint32_t> out(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            out[size_t(y) * size + x]
                = image.pixels[size_t(y * image.height / size) * image.width + x * image.width / size];
    return out;
}

// A square icon of one colour framed in black, its mask fully opaque.
HICON make_icon(int size, uint32_t colour)
{
    std::vector<uint32_t> pixels(size_t(size) * size, colour);
    for (int i = 0; i < size; ++i) {
        pixels[size_t(i)] = pixels[size_t(size - 1) * size + i] = 0;
        pixels[size_t(i) * size] = pixels[size_t(i) * size + size - 1] = 0;
    }
    return icon_of_pixels(size, pixels);
}

} // namespace

DWORD_PTR SHGetFileInfo(LPCWSTR path, DWORD, SHFILEINFO* info, UINT info_size, UINT flags)
{
    if (!path || !info || info_size < sizeof(SHFILEINFO)) {
        set_error(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::memset(info, 0, sizeof(SHFILEINFO));
    DWORD attributes = GetFileAttributesW(path);
    bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    DecodedImage picture;
    bool is_picture = exists && !(attributes & FILE_ATTRIBUTE_DIRECTORY) && read_picture(path, picture);
    info->iIcon = is_picture ? picture_icon_index : exists ? file_icon_index : generic_icon_index;
    info->dwAttributes = exists ? attributes : 0;
    if (flags & SHGFI_ICON) {
        int size = (flags & SHGFI_SMALLICON) ? 16 : 32;
        info->hIcon = is_picture ? icon_of_pixels(size, scaled(picture, size))
                                 : make_icon(size, exists ? 0xFFE0A0u : 0xFFFFFFu);
        if (!info->hIcon)
            return 0;
    }
    // The answer of an index query is the system image list; any other query answers non-zero.
    return (flags & SHGFI_SYSICONINDEX) ? DWORD_PTR(0x5100) : 1;
}
