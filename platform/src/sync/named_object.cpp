// Named objects' files in the runtime folder: creation, sharing by name, removal with the last holder.
#include "sync/named_object.h"
#include "core/device.h"
#include "core/host_text.h"
#include "core/kernel_object.h"

#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr uint32_t named_magic = 0x4D4E5657; // "WVNM"
constexpr size_t max_name = 260;

struct NamedHeader {
    uint32_t magic;
    uint32_t kind;
    uint32_t name_length;
    uint32_t reserved;
    char16_t name[max_name];
};
constexpr size_t header_size = 4096; // a page, so a mapping's view starts page-aligned
static_assert(sizeof(NamedHeader) <= header_size);

// Opening and the last close are serialised device-wide by an exclusive lock on one file (and
// within the process by a mutex, since the lock belongs to the open file).
class NamespaceLock {
public:
    NamespaceLock()
        : m_guard(mutex())
    {
        static int fd = ::open(runtime_path("named.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        m_fd = fd;
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~NamespaceLock()
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_UN);
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    std::lock_guard<std::mutex> m_guard;
    int m_fd = -1;
};

uint64_t name_hash(std::u16string_view name, uint32_t probe)
{
    uint64_t h = 1469598103934665603ull ^ probe;
    for (char16_t c : name) {
        h = (h ^ (c & 0xFF)) * 1099511628211ull;
        h = (h ^ (c >> 8)) * 1099511628211ull;
    }
    return h;
}

} // namespace

NamedFile::~NamedFile()
{
    NamespaceLock lock;
    if (m_map)
        ::munmap(m_map, m_map_size);
    if (m_fd >= 0) {
        // The last holder removes the file: nobody else holds a shared lock on it.
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(m_path.c_str());
        ::close(m_fd);
    }
}

std::shared_ptr<NamedFile> NamedFile::open(
    NamedKind kind, const char16_t* name, size_t state_size, DWORD& error)
{
    std::u16string_view text = text_view(name);
    if (text.empty() || text.size() >= max_name || text.find(u'\\') != std::u16string_view::npos) {
        error = ERROR_INVALID_NAME;
        return nullptr;
    }
    NamespaceLock lock;
    for (uint32_t probe = 0; probe < 16; ++probe) {
        char file[40];
        std::snprintf(
            file, sizeof file, "named-%016llx", static_cast<unsigned long long>(name_hash(text, probe)));
        std::string path = runtime_path(file);
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        struct stat st;
        bool fresh = ::flock(fd, LOCK_EX | LOCK_NB) == 0; // nobody holds it: (re)initialise
        if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid()) {
            ::close(fd);
            error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        size_t size = size_t(st.st_size);
        if (!fresh && size >= header_size) {
            auto* header
                = static_cast<NamedHeader*>(::mmap(nullptr, header_size, PROT_READ, MAP_SHARED, fd, 0));
            if (header == MAP_FAILED) {
                ::close(fd);
                error = ERROR_NOT_ENOUGH_MEMORY;
                return nullptr;
            }
            bool same_name = header->magic == named_magic && header->name_length == text.size()
                && std::memcmp(header->name, text.data(), text.size() * 2) == 0;
            uint32_t found_kind = header->kind;
            ::munmap(header, header_size);
            if (!same_name) {
                ::close(fd);
                continue; // another name with the same hash: probe on
            }
            if (found_kind != uint32_t(kind)) {
                ::close(fd);
                error = ERROR_INVALID_HANDLE;
                return nullptr;
            }
        } else {
            // New, or left behind by processes that have all gone: start over, zeroed.
            if (!fresh) {
                ::close(fd);
                continue;
            }
            size = header_size + ((state_size + 4095) & ~size_t(4095));
            if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, off_t(size)) != 0) {
                ::close(fd);
                error = ERROR_DISK_FULL;
                return nullptr;
            }
            NamedHeader header {};
            header.magic = named_magic;
            header.kind = uint32_t(kind);
            header.name_length = uint32_t(text.size());
            std::memcpy(header.name, text.data(), text.size() * 2);
            if (::pwrite(fd, &header, sizeof header, 0) != ssize_t(sizeof header)) {
                ::close(fd);
                error = ERROR_DISK_FULL;
                return nullptr;
            }
        }
        ::flock(fd, LOCK_SH); // our hold, kept while the object is open here
        std::shared_ptr<NamedFile> named(new NamedFile);
        named->m_fd = fd;
        named->m_path = path;
        named->m_existed = !fresh;
        named->m_state_offset = header_size;
        named->m_state_size = size - header_size;
        if (kind != NamedKind::mapping) {
            named->m_map_size = size;
            named->m_map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (named->m_map == MAP_FAILED) {
                named->m_map = nullptr;
                error = ERROR_NOT_ENOUGH_MEMORY;
                return nullptr;
            }
            named->m_state = static_cast<char*>(named->m_map) + header_size;
        }
        error = named->m_existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
        return named;
    }
    error = ERROR_INVALID_NAME;
    return nullptr;
}

} // namespace platform
