// File mappings backed by memory, unnamed or named (device-wide), and their views.
#include "sync/named_object.h"
#include "sync/waitable.h"
#include "win/sync.h"

#include <map>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

// Creates shared memory and maps ranges of it into the process. CreateFileMappingW backs a
// MappingObject with a NamedFile or an anonymous memory file and returns a handle; MapViewOfFile
// maps part of that file and records the view by address; UnmapViewOfFile uses the record to learn
// the length. Each view shares ownership of its mapping, which therefore outlives its handle while
// views remain. The table of views is common to all threads and guarded by g_views_mutex.
class MappingObject : public KernelObject {
public:
    ~MappingObject() override
    {
        // Only an anonymous file's descriptor is owned here; a named one belongs to the NamedFile.
        if (m_own_fd >= 0)
            ::close(m_own_fd);
    }
    KernelType type() const override { return KernelType::file_mapping; }

    std::shared_ptr<NamedFile> named;
    int m_own_fd = -1;
    size_t offset = 0; // where the mapping's bytes start in the file
    size_t size = 0;
    bool writable = true;
    int fd() const { return named ? named->fd() : m_own_fd; }
};

struct View {
    std::shared_ptr<MappingObject> mapping; // keeps the mapping alive
    void* address;
    size_t length;
};

std::mutex g_views_mutex;
std::map<const void*, View>& views()
{
    static auto* v = new std::map<const void*, View>;
    return *v;
}

} // namespace

} // namespace platform

using namespace platform;

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximum_size_high,
    DWORD maximum_size_low, LPCWSTR name)
{
    // INVALID_HANDLE_VALUE asks for memory without a disk file, the one kind supported here.
    if (file != INVALID_HANDLE_VALUE) {
        set_error(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    uint64_t size = (uint64_t(maximum_size_high) << 32) | maximum_size_low;
    // The page protection sits in the low byte; higher flag bits are ignored.
    DWORD page = protect & 0xFF;
    if (size == 0 || size > (uint64_t(1) << 31) || (page != PAGE_READWRITE && page != PAGE_READONLY)) {
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto mapping = std::make_shared<MappingObject>();
    mapping->writable = page == PAGE_READWRITE;
    DWORD error = ERROR_SUCCESS;
    if (name && *name) {
        mapping->named = NamedFile::open(NamedKind::mapping, name, size_t(size), error);
        if (!mapping->named) {
            set_error(error);
            return nullptr;
        }
        mapping->offset = mapping->named->state_offset();
        // Whoever opens an existing mapping gets its size, whatever was asked for. The file is
        // rounded up to 4096-byte steps, so one created with 5000 bytes shows 8192 to the next
        // opener.
        mapping->size = mapping->named->existed() ? mapping->named->state_size() : size_t(size);
    } else {
        int fd = ::memfd_create("wavorium-mapping", MFD_CLOEXEC);
        // The new file is empty; ftruncate gives it its length, filled with zeros, without which
        // touching a view would fault.
        if (fd < 0 || ::ftruncate(fd, off_t(size)) != 0) {
            if (fd >= 0)
                ::close(fd);
            set_error(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        mapping->m_own_fd = fd;
        mapping->size = size_t(size);
    }
    HANDLE handle = kernel_insert(mapping);
    // Set after the insertion so that it is what the caller reads: a valid handle with
    // ERROR_ALREADY_EXISTS means the name was already in use.
    set_error(error);
    return handle;
}

LPVOID MapViewOfFile(HANDLE handle, DWORD desired_access, DWORD offset_high, DWORD offset_low, SIZE_T bytes)
{
    auto mapping = kernel_get<MappingObject>(handle, KernelType::file_mapping);
    if (!mapping)
        return nullptr;
    uint64_t offset = (uint64_t(offset_high) << 32) | offset_low;
    long page = ::sysconf(_SC_PAGESIZE);
    // mmap needs a page-aligned offset. The offset is compared with the size before the
    // subtraction, which therefore cannot wrap: with size 8192 and offset 4096, at most 4096 bytes
    // are allowed.
    if (offset % uint64_t(page) != 0 || offset >= mapping->size || bytes > mapping->size - offset) {
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Zero bytes means everything from the offset to the end.
    size_t length = bytes ? bytes : size_t(mapping->size - offset);
    bool write
        = (desired_access & (FILE_MAP_WRITE | FILE_MAP_COPY)) != 0 || desired_access == FILE_MAP_ALL_ACCESS;
    if (write && !mapping->writable) {
        set_error(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // The caller's offset counts from the mapping's first byte, so the start of those bytes within
    // the file is added.
    void* address = ::mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
        mapping->fd(), off_t(mapping->offset + offset));
    if (address == MAP_FAILED) {
        set_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard lock(g_views_mutex);
    views()[address] = View { mapping, address, length };
    return address;
}

BOOL UnmapViewOfFile(LPCVOID base)
{
    View view;
    {
        std::lock_guard lock(g_views_mutex);
        auto it = views().find(base);
        if (it == views().end()) {
            set_error(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        // Moved out so that the last reference to the mapping, which may close its file, is
        // dropped after the lock is released. The entry goes before munmap, since afterwards
        // another thread could be given the same address and record its own view there.
        view = std::move(it->second);
        views().erase(it);
    }
    ::munmap(view.address, view.length);
    return TRUE;
}
