// The program's resources by number: bitmaps, icons and menu-bar data that the program
// registers, and LoadBitmapW and LoadIconW over them.
#include "shell_ui/shell_ui.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

// Keeps pictures and menu-bar buttons in maps keyed by resource number, behind one mutex.
// Registering copies the caller's data in and replaces an earlier entry of the same number;
// looking up copies it out under the lock, so callers never hold a reference into a map.
// LoadBitmapW builds a new bitmap from such a copy, while LoadIconW only checks that the icon
// exists and returns its number coded as a handle.
struct Resources {
    std::mutex mutex;
    std::map<UINT, ResourcePicture> bitmaps;
    std::map<UINT, ResourcePicture> icons;
    std::map<UINT, std::vector<std::pair<UINT, std::u16string>>> menu_bars;
};

Resources& resources()
{
    // Never deleted, so the maps can still be used while static objects are destroyed at exit.
    static auto* r = new Resources;
    return *r;
}

bool store_picture(std::map<UINT, ResourcePicture>& map, UINT id, int width, int height, const DWORD* pixels)
{
    // The limits also bound the copy below to 4096 * 4096 = 16,777,216 pixels. The caller must
    // supply width * height of them, row after row without gaps.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || !pixels)
        return false;
    ResourcePicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(pixels, pixels + size_t(width) * size_t(height));
    // Taken only after the pixels are copied, so other threads wait just for the move into the
    // map.
    std::lock_guard lock(resources().mutex);
    map[id] = std::move(picture);
    return true;
}

bool find_picture(std::map<UINT, ResourcePicture>& map, UINT id, ResourcePicture& out)
{
    std::lock_guard lock(resources().mutex);
    auto it = map.find(id);
    // A missing number leaves out untouched.
    if (it == map.end())
        return false;
    out = it->second;
    return true;
}

} // namespace

bool resource_bitmap(UINT id, ResourcePicture& out)
{
    return find_picture(resources().bitmaps, id, out);
}

bool resource_icon(UINT id, ResourcePicture& out)
{
    return find_picture(resources().icons, id, out);
}

bool resource_menu_bar(UINT id, std::vector<std::pair<UINT, std::u16string>>& buttons)
{
    std::lock_guard lock(resources().mutex);
    auto it = resources().menu_bars.find(id);
    if (it == resources().menu_bars.end())
        return false;
    buttons = it->second;
    return true;
}

} // namespace platform

using namespace platform;

BOOL RegisterResourceBitmap(UINT id, int width, int height, const DWORD* pixels)
{
    return store_picture(resources().bitmaps, id, width, height, pixels) ? TRUE : FALSE;
}

BOOL RegisterResourceIcon(UINT id, int width, int height, const DWORD* pixels)
{
    return store_picture(resources().icons, id, width, height, pixels) ? TRUE : FALSE;
}

BOOL RegisterResourceMenuBar(UINT id, UINT count, const UINT* commands, const LPCWSTR* texts)
{
    // A count of 0 is valid, even with null arrays, and registers an empty bar, which
    // resource_menu_bar reports as found.
    if (count > 64 || (count && (!commands || !texts)))
        return FALSE;
    std::vector<std::pair<UINT, std::u16string>> buttons;
    // A null text becomes an empty string, because a u16string must not be built from a null
    // pointer.
    for (UINT i = 0; i < count; ++i)
        buttons.emplace_back(commands[i], texts[i] ? std::u16string(texts[i]) : std::u16string());
    std::lock_guard lock(resources().mutex);
    resources().menu_bars[id] = std::move(buttons);
    return TRUE;
}

HBITMAP LoadBitmapW(HINSTANCE, LPCWSTR name)
{
    // Resources are known by number only, so a pointer to a real name finds nothing.
    if (!IS_INTRESOURCE(name))
        return nullptr;
    ResourcePicture picture;
    if (!resource_bitmap(UINT(reinterpret_cast<ULONG_PTR>(name)), picture))
        return nullptr;
    return CreateBitmap(picture.width, picture.height, 1, 32, picture.pixels.data());
}

HICON LoadIconW(HINSTANCE, LPCWSTR name)
{
    if (!IS_INTRESOURCE(name))
        return nullptr;
    // The check above lets through only values up to 0xFFFF, so the handles stay within 0x1C000000
    // to 0x1C00FFFF; icon 5 becomes 0x1C000005.
    const UINT id = UINT(reinterpret_cast<ULONG_PTR>(name));
    ResourcePicture picture;
    if (!resource_icon(id, picture))
        return nullptr;
    // A shared handle that names the resource; the shell never frees it.
    return reinterpret_cast<HICON>(ULONG_PTR(0x1C000000u + id));
}
