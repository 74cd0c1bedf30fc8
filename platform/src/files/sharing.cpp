// Open-file-description locks that carry the sharing modes of open files.
#include "files/sharing.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

// The lock bytes, at the top of the range of file offsets.
constexpr off_t lock_base = off_t(0x7FFFFFFFFFFFFF00ll);
constexpr off_t byte_open = lock_base + 0;
constexpr off_t byte_read = lock_base + 1;
constexpr off_t byte_write = lock_base + 2;
constexpr off_t byte_deny_read = lock_base + 3;
constexpr off_t byte_deny_write = lock_base + 4;

// True when another open file description holds a lock on the byte.
bool held_by_other(int fd, off_t byte, off_t length = 1)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = length;
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0)
        return false;
    return lock.l_type != F_UNLCK;
}

bool take(int fd, off_t byte)
{
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

} // namespace

DWORD sharing_acquire(int lock_fd, bool read, bool write, bool share_read, bool share_write)
{
    if (read || write) {
        if ((read && held_by_other(lock_fd, byte_deny_read))
            || (write && held_by_other(lock_fd, byte_deny_write))
            || (!share_read && held_by_other(lock_fd, byte_read))
            || (!share_write && held_by_other(lock_fd, byte_write)))
            return ERROR_SHARING_VIOLATION;
    }
    bool ok = take(lock_fd, byte_open);
    // An opener without read or write access neither conflicts nor restricts others.
    if (read || write) {
        if (read)
            ok = take(lock_fd, byte_read) && ok;
        if (write)
            ok = take(lock_fd, byte_write) && ok;
        if (!share_read)
            ok = take(lock_fd, byte_deny_read) && ok;
        if (!share_write)
            ok = take(lock_fd, byte_deny_write) && ok;
    }
    return ok ? ERROR_SUCCESS : ERROR_SHARING_VIOLATION;
}

bool sharing_in_use(int lock_fd)
{
    return held_by_other(lock_fd, byte_open, 5);
}

SharingGuard::SharingGuard(int fd)
    : m_fd(fd)
{
    while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
}

SharingGuard::~SharingGuard()
{
    ::flock(m_fd, LOCK_UN);
}

} // namespace platform
