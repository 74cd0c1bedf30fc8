// The shell's special folders of the device, as item lists and as paths.
#include "shell/special_folders.h"
#include "core/host_text.h"
#include "core/kernel_object.h"
#include "win/files.h"
#include "win/shell.h"

#include <cstdlib>
#include <cstring>

namespace platform {

// Maps CSIDL folder numbers to fixed device paths and hands them out in two forms: as an item
// list, or as text in the caller's buffer. SHGetSpecialFolderLocation allocates the list,
// SHGetPathFromIDListW reads the path back out of it, and CoTaskMemFree releases it. A number
// outside the switch gives an empty string, which both callers turn into a failure.
std::u16string special_folder_path(int folder)
{
    switch (folder) {
    case CSIDL_PROGRAMS:
        return u"\\Windows\\Start Menu\\Programs";
    case CSIDL_PERSONAL:
        return u"\\My Documents";
    case CSIDL_FAVORITES:
        return u"\\Windows\\Favorites";
    case CSIDL_STARTUP:
        return u"\\Windows\\StartUp";
    case CSIDL_STARTMENU:
        return u"\\Windows\\Start Menu";
    case CSIDL_APPDATA:
        return u"\\Application Data";
    case CSIDL_WINDOWS:
        return u"\\Windows";
    case CSIDL_PROGRAM_FILES:
        return u"\\Program Files";
    default:
        return {};
    }
}

} // namespace platform

using namespace platform;

// An item list of the device is one item holding the folder's path (UTF-16, terminated),
// followed by the empty item that ends every list.
HRESULT SHGetSpecialFolderLocation(HWND, int folder, LPITEMIDLIST* item_list)
{
    if (!item_list)
        return E_INVALIDARG;
    *item_list = nullptr;
    std::u16string path = special_folder_path(folder);
    if (path.empty())
        return E_INVALIDARG;
    size_t text_bytes = (path.size() + 1) * sizeof(char16_t);
    // The size word counts itself. For "\Windows" the text takes 18 bytes, the item 20 and the
    // whole block 22.
    size_t item_bytes = sizeof(USHORT) + text_bytes;
    // Zeroed memory makes the last two bytes the empty item, so no code writes it.
    auto* memory = static_cast<BYTE*>(std::calloc(1, item_bytes + sizeof(USHORT)));
    if (!memory)
        return E_OUTOFMEMORY;
    USHORT cb = USHORT(item_bytes);
    std::memcpy(memory, &cb, sizeof cb);
    std::memcpy(memory + sizeof(USHORT), path.c_str(), text_bytes);
    *item_list = reinterpret_cast<LPITEMIDLIST>(memory);
    return S_OK;
}

BOOL SHGetPathFromIDListW(LPCITEMIDLIST item_list, LPWSTR path)
{
    if (!item_list || !path)
        return FALSE;
    path[0] = 0;
    const BYTE* memory = reinterpret_cast<const BYTE*>(item_list);
    USHORT cb;
    std::memcpy(&cb, memory, sizeof cb);
    // Four bytes or fewer leave no room for one character and a terminator.
    if (cb <= sizeof(USHORT) + sizeof(char16_t) || (cb - sizeof(USHORT)) % sizeof(char16_t) != 0)
        return FALSE;
    size_t units = (cb - sizeof(USHORT)) / sizeof(char16_t); // with the terminator
    if (units > MAX_PATH)
        return FALSE;
    std::memcpy(path, memory + sizeof(USHORT), units * sizeof(char16_t));
    // The last unit is overwritten, so the result is terminated whatever the item held there.
    path[units - 1] = 0;
    return TRUE;
}

BOOL SHGetSpecialFolderPath(HWND, LPWSTR path, int folder, BOOL create)
{
    if (!path)
        return FALSE;
    std::u16string text = special_folder_path(folder);
    if (text.empty() || text.size() >= MAX_PATH) {
        path[0] = 0;
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // CreateDirectoryW makes only the last level, so the parent must exist; on failure the buffer
    // stays unwritten.
    if (create && GetFileAttributesW(text.c_str()) == INVALID_FILE_ATTRIBUTES
        && !CreateDirectoryW(text.c_str(), nullptr))
        return FALSE;
    std::memcpy(path, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return TRUE;
}

void CoTaskMemFree(LPVOID memory)
{
    std::free(memory);
}
