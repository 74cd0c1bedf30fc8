// SHGetFileInfo: the system image-list index of a file and a new icon of it. The image list
// holds two pictures here: the generic document (index 5), for a name that names no file, and
// the file (index 6) for one that does.
#include "core/kernel_object.h"
#include "win/files.h"
#include "win/gdi.h"
#include "win/shell.h"

#include <cstring>
#include <vector>

using namespace platform;

namespace {

const int generic_icon_index = 5;
const int file_icon_index = 6;

// A square icon of one colour framed in black, its mask fully opaque.
HICON make_icon(int size, uint32_t colour)
{
    std::vector<uint32_t> pixels(size_t(size) * size, colour);
    for (int i = 0; i < size; ++i) {
        pixels[size_t(i)] = pixels[size_t(size - 1) * size + i] = 0;
        pixels[size_t(i) * size] = pixels[size_t(i) * size + size - 1] = 0;
    }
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
    info->iIcon = exists ? file_icon_index : generic_icon_index;
    info->dwAttributes = exists ? attributes : 0;
    if (flags & SHGFI_ICON) {
        int size = (flags & SHGFI_SMALLICON) ? 16 : 32;
        info->hIcon = make_icon(size, exists ? 0xFFE0A0u : 0xFFFFFFu);
        if (!info->hIcon)
            return 0;
    }
    // The answer of an index query is the system image list; any other query answers non-zero.
    return (flags & SHGFI_SYSICONINDEX) ? DWORD_PTR(0x5100) : 1;
}
