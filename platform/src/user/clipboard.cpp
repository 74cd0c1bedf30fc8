// The device's one clipboard (kept in the runtime folder), its movable memory, and the cursors.
#include "core/device.h"
#include "user/user_internal.h"
#include "user/window_manager.h"
#include "win/kernel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Implements movable memory, a clipboard shared by the device's processes, and the current cursor.
// Each memory block carries a hidden header, so the Local and Global calls share one allocator and
// a handle is also the data's address. OpenClipboard must come first: it takes a device-wide hold
// for the calling thread, which emptying, setting and getting check. Setting writes the block to
// one file per format and frees it; getting reads that file into a new block, which the next
// OpenClipboard in this process frees.
#define ERROR_NOT_LOCKED_VALUE 158L
#define ERROR_CLIPBOARD_NOT_OPEN_VALUE 1418L
#define ERROR_RESOURCE_NAME_NOT_FOUND_VALUE 1814L

namespace platform {

namespace {

constexpr uint32_t memory_magic = 0x4D4C5657; // "WVLM"
constexpr size_t max_clipboard_bytes = 64u << 20;

// Sits directly before the address handed out. With 8-byte sizes it takes 4 + 4 + 8 = 16 bytes,
// which keeps the data behind it at malloc's usual alignment.
struct MemoryHeader {
    uint32_t magic;
    uint32_t locks;
    size_t size;
};
static_assert(sizeof(MemoryHeader) % alignof(std::max_align_t) == 0 || sizeof(MemoryHeader) == 16);

// Steps back from the data to its header and accepts it only with the right magic. It reads the
// bytes before the pointer, so the handle must be one that allocate returned.
MemoryHeader* header_of(HLOCAL memory)
{
    if (!memory)
        return nullptr;
    auto* header = reinterpret_cast<MemoryHeader*>(static_cast<char*>(memory) - sizeof(MemoryHeader));
    return header->magic == memory_magic ? header : nullptr;
}

HLOCAL allocate(UINT flags, SIZE_T bytes)
{
    // Exactly 2 GiB still passes. The limit also keeps the sum with the header size below from
    // wrapping round.
    if (bytes > (size_t(1) << 31)) {
        set_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* block = (flags & LMEM_ZEROINIT) ? std::calloc(1, sizeof(MemoryHeader) + bytes)
                                          : std::malloc(sizeof(MemoryHeader) + bytes);
    if (!block) {
        set_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* header = static_cast<MemoryHeader*>(block);
    header->magic = memory_magic;
    header->locks = 0;
    header->size = bytes;
    return static_cast<char*>(block) + sizeof(MemoryHeader);
}

// Follows the LocalFree convention: null means freed (or nothing to free), the handle itself means
// failure. The lock count is not consulted.
HLOCAL release(HLOCAL memory)
{
    if (!memory)
        return nullptr;
    MemoryHeader* header = header_of(memory);
    if (!header) {
        set_error(ERROR_INVALID_HANDLE);
        return memory;
    }
    header->magic = 0;
    std::free(header);
    return nullptr;
}

// Leaves out 0 and the range from 0xC000 up, where Windows places formats registered by name.
bool known_format(UINT format)
{
    return format > 0 && format < 0xC000;
}

std::string format_path(UINT format)
{
    return runtime_path("clipboard-" + std::to_string(format));
}

// Data GetClipboardData handed out; freed when the clipboard is opened again here.
std::mutex g_handed_mutex;
std::vector<HLOCAL>& handed_out()
{
    // Allocated and never deleted, so it stays usable while other static objects are destroyed at
    // exit.
    static auto* v = new std::vector<HLOCAL>;
    return *v;
}

void free_handed_out()
{
    std::lock_guard lock(g_handed_mutex);
    for (HLOCAL memory : handed_out())
        release(memory);
    handed_out().clear();
}

} // namespace

} // namespace platform

using namespace platform;

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes)
{
    return allocate(flags, bytes);
}

HLOCAL LocalFree(HLOCAL memory)
{
    return release(memory);
}

LPVOID LocalLock(HLOCAL memory)
{
    MemoryHeader* header = header_of(memory);
    if (!header) {
        set_error(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Locking only counts; the block never moves, so the handle doubles as the pointer.
    ++header->locks;
    return memory;
}

BOOL LocalUnlock(HLOCAL memory)
{
    MemoryHeader* header = header_of(memory);
    if (!header || header->locks == 0) {
        set_error(header ? ERROR_NOT_LOCKED_VALUE : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // TRUE means still locked: a count of 2 drops to 1 and gives TRUE, while 1 drops to 0 and
    // gives FALSE. FALSE is thus also the normal last unlock, and only the failures above set an
    // error.
    return --header->locks != 0 ? TRUE : FALSE;
}

SIZE_T LocalSize(HLOCAL memory)
{
    MemoryHeader* header = header_of(memory);
    return header ? header->size : 0;
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    // The flags pass straight through because GMEM_ZEROINIT and LMEM_ZEROINIT have the same value.
    return allocate(flags, bytes);
}

HGLOBAL GlobalFree(HGLOBAL memory)
{
    return release(memory);
}

LPVOID GlobalLock(HGLOBAL memory)
{
    return LocalLock(memory);
}

BOOL GlobalUnlock(HGLOBAL memory)
{
    return LocalUnlock(memory);
}

SIZE_T GlobalSize(HGLOBAL memory)
{
    return LocalSize(memory);
}

BOOL OpenClipboard(HWND owner)
{
    if (!table_clipboard_open(owner)) {
        set_error(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Done only once the hold is gained, so a refused open leaves earlier data valid. After a
    // successful open, pointers from earlier GetClipboardData calls are dead.
    free_handed_out();
    return TRUE;
}

BOOL CloseClipboard()
{
    if (!table_clipboard_close()) {
        set_error(ERROR_CLIPBOARD_NOT_OPEN_VALUE);
        return FALSE;
    }
    return TRUE;
}

BOOL EmptyClipboard()
{
    if (!table_clipboard_held_by_me()) {
        set_error(ERROR_CLIPBOARD_NOT_OPEN_VALUE);
        return FALSE;
    }
    for (UINT format : { CF_TEXT, CF_BITMAP, CF_DIB, CF_RIFF, CF_WAVE, CF_UNICODETEXT })
        ::unlink(format_path(format).c_str());
    table_clipboard_sequence(true);
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE memory)
{
    if (!table_clipboard_held_by_me()) {
        set_error(ERROR_CLIPBOARD_NOT_OPEN_VALUE);
        return nullptr;
    }
    MemoryHeader* header = header_of(memory);
    if (!known_format(format) || !header || header->size > max_clipboard_bytes) {
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string path = format_path(format);
    // Written under a second name and renamed when complete, so a reader sees either the old data
    // or the new, never a part.
    std::string temporary = path + ".new";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool ok = fd >= 0;
    const char* p = static_cast<const char*>(memory);
    size_t left = header->size;
    // A write may take fewer bytes than asked, so it continues from where it stopped. A block of
    // size 0 skips the loop and leaves an empty file.
    while (ok && left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    if (fd >= 0)
        ::close(fd);
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    // On failure the old clipboard file is untouched and the caller still owns the block.
    if (!ok) {
        ::unlink(temporary.c_str());
        set_error(ERROR_WRITE_FAULT);
        return nullptr;
    }
    // The clipboard owns the memory now: it keeps a copy, so the block goes.
    release(memory);
    table_clipboard_sequence(true);
    return memory;
}

HANDLE GetClipboardData(UINT format)
{
    if (!table_clipboard_held_by_me()) {
        set_error(ERROR_CLIPBOARD_NOT_OPEN_VALUE);
        return nullptr;
    }
    if (!known_format(format))
        return nullptr;
    int fd = ::open(format_path(format).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > max_clipboard_bytes) {
        ::close(fd);
        return nullptr;
    }
    size_t size = size_t(st.st_size);
    HLOCAL memory = allocate(LMEM_MOVEABLE, size);
    if (!memory) {
        ::close(fd);
        return nullptr;
    }
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, static_cast<char*>(memory) + got, size - got);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    // If the file ended early, the recorded size shrinks to what was read, so GlobalSize does not
    // count unfilled bytes.
    header_of(memory)->size = got;
    std::lock_guard lock(g_handed_mutex);
    // The clipboard keeps ownership: the caller must copy what it needs and must not free the
    // block, or it would be released a second time.
    handed_out().push_back(memory);
    return memory;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    // Needs no hold on the clipboard, as it only looks whether the format's file exists.
    return known_format(format) && ::access(format_path(format).c_str(), F_OK) == 0 ? TRUE : FALSE;
}

int CountClipboardFormats()
{
    int n = 0;
    for (UINT format : { CF_TEXT, CF_BITMAP, CF_DIB, CF_RIFF, CF_WAVE, CF_UNICODETEXT })
        n += IsClipboardFormatAvailable(format) ? 1 : 0;
    return n;
}

// Cursors ------------------------------------------------------------------------------------

namespace {

// Only the addresses of these records matter: they serve as distinct cursor handles.
struct CursorRecord {
    int unused;
};
CursorRecord g_arrow, g_ibeam, g_wait;
std::atomic<HCURSOR> g_cursor { reinterpret_cast<HCURSOR>(&g_arrow) };

} // namespace

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    // Only the predefined cursors exist, so a module handle or a name given as text is refused.
    if (instance || !IS_INTRESOURCE(name)) {
        set_error(ERROR_RESOURCE_NAME_NOT_FOUND_VALUE);
        return nullptr;
    }
    switch (reinterpret_cast<ULONG_PTR>(name)) {
    case 32512:
        return reinterpret_cast<HCURSOR>(&g_arrow);
    case 32513:
        return reinterpret_cast<HCURSOR>(&g_ibeam);
    case 32514:
        return reinterpret_cast<HCURSOR>(&g_wait);
    default:
        set_error(ERROR_RESOURCE_NAME_NOT_FOUND_VALUE);
        return nullptr;
    }
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = g_cursor.exchange(cursor);
    // The generation advances only on a real change, so setting the same cursor repeatedly costs
    // nothing further.
    if (old != cursor)
        bump_generation();
    return old;
}

HCURSOR GetCursor()
{
    return g_cursor.load();
}

bool platform::wait_cursor_shown()
{
    return g_cursor.load() == reinterpret_cast<HCURSOR>(&g_wait);
}
