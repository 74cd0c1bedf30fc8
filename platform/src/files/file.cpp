// File handles: CreateFileW with the device's sharing rules, reading, writing, positions and times.
#include "core/device.h"
#include "core/host_text.h"
#include "files/file_object.h"
#include "files/host_error.h"
#include "files/sharing.h"
#include "kernel/time_convert.h"
#include "win/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// The object owns both descriptors. Each call on a handle holds a shared_ptr from file_of while it
// works, so closing the handle in another thread can't close the descriptor in the middle of a
// read or write.
FileObject::~FileObject()
{
    if (m_lock_fd >= 0)
        ::close(m_lock_fd);
    if (m_fd >= 0)
        ::close(m_fd);
}

bool is_read_only(const struct stat& st)
{
    // Only the owner's write bit counts: mode 0444 is read-only, 0644 is not. Folders are left
    // out, so a folder without write permission never shows the attribute.
    return !S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

DWORD attributes_of(const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    return FILE_ATTRIBUTE_ARCHIVE | (is_read_only(st) ? FILE_ATTRIBUTE_READONLY : 0);
}

bool stat_entry(const std::string& host_path, struct stat& st)
{
    // Follows links first, so a live link reports its target. Only when that fails does lstat look
    // at the name itself, and a dangling link then passes with size 0.
    if (::stat(host_path.c_str(), &st) == 0)
        return true;
    int e = errno;
    if (::lstat(host_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        st.st_size = 0;
        return true;
    }
    // The lstat above may have changed errno. Callers turn errno into a device error after a false
    // result, so the reason of the first stat is put back.
    errno = e;
    return false;
}

FILETIME file_time_of(const struct timespec& ts)
{
    // A FILETIME is one 64-bit count split into two halves: units of 0x100000005 become low 5 and
    // high 1.
    uint64_t units = unix_time_to_units(ts);
    return FILETIME { DWORD(units & 0xFFFFFFFFu), DWORD(units >> 32) };
}

FILETIME creation_time_of(const std::string& host_path, const struct stat& st)
{
    struct statx sx;
    // A successful statx doesn't mean that the birth time was filled in; the returned mask tells.
    // A dangling link fails here, since statx follows it, and falls back to the modification time
    // in st.
    if (::statx(AT_FDCWD, host_path.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        struct timespec ts {
            time_t(sx.stx_btime.tv_sec), long(sx.stx_btime.tv_nsec)
        };
        return file_time_of(ts);
    }
    return file_time_of(st.st_mtim);
}

namespace {

std::shared_ptr<FileObject> file_of(HANDLE handle)
{
    // Empty when the handle is not an open file. The callers then return at once and set no error
    // of their own.
    return kernel_get<FileObject>(handle, KernelType::file);
}

HANDLE fail(DWORD error)
{
    set_error(error);
    return INVALID_HANDLE_VALUE;
}

BOOL fail_bool(DWORD error)
{
    set_error(error);
    return FALSE;
}

} // namespace

} // namespace platform

using namespace platform;

HANDLE CreateFileW(LPCWSTR file_name, DWORD desired_access, DWORD share_mode, LPSECURITY_ATTRIBUTES,
    DWORD creation_disposition, DWORD flags_and_attributes, HANDLE)
{
    if (!file_name)
        return fail(ERROR_INVALID_PARAMETER);
    // The five dispositions are the consecutive values 1 to 5, so a range check covers them.
    if (creation_disposition < CREATE_NEW || creation_disposition > TRUNCATE_EXISTING)
        return fail(ERROR_INVALID_PARAMETER);
    std::string host;
    // CREATE_NEW, CREATE_ALWAYS and OPEN_ALWAYS may name a file that doesn't exist yet, so their
    // path is resolved for creation; the other two need an existing one.
    bool creates = creation_disposition != OPEN_EXISTING && creation_disposition != TRUNCATE_EXISTING;
    if (DWORD r
        = resolve_device_path(text_view(file_name), host, creates ? PathUse::create : PathUse::existing);
        r != ERROR_SUCCESS)
        return fail(r);
    bool read = (desired_access & GENERIC_READ) != 0;
    bool write = (desired_access & GENERIC_WRITE) != 0;
    bool truncates = creation_disposition == CREATE_ALWAYS || creation_disposition == TRUNCATE_EXISTING;
    if (creation_disposition == TRUNCATE_EXISTING && !write)
        return fail(ERROR_INVALID_PARAMETER);

    // Find out whether the file exists and open it, without truncating before the sharing check.
    // A name that is made by another opener between the look and the create is looked at again,
    // a few times at most; a link whose target is missing is refused rather than followed.
    int mode = read && write ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
    int fd = -1;
    bool existed = false;
    for (int attempt = 0; fd < 0; ++attempt) {
        // Four looks are made, attempts 0 to 3. A name that keeps appearing and vanishing then
        // ends the call instead of holding it in the loop.
        if (attempt == 4)
            return fail(ERROR_SHARING_VIOLATION);
        struct stat st;
        existed = ::stat(host.c_str(), &st) == 0;
        // Has to come before the open: opening a FIFO could block until its other end is opened.
        if (existed && !S_ISREG(st.st_mode)) // only regular files: no folder, FIFO, socket or device
            return fail(ERROR_ACCESS_DENIED);
        if (existed && creation_disposition == CREATE_NEW)
            return fail(ERROR_FILE_EXISTS);
        if (!existed && (creation_disposition == OPEN_EXISTING || creation_disposition == TRUNCATE_EXISTING))
            return fail(ERROR_FILE_NOT_FOUND);
        // Checked by hand because the host lets root open a file for writing whatever its mode
        // says. CREATE_ALWAYS counts as a change even without GENERIC_WRITE.
        if (existed && (write || truncates) && is_read_only(st))
            return fail(ERROR_ACCESS_DENIED);
        if (existed) {
            // A writer opens read-write where it can, so its sharing locks sit on its own descriptor.
            fd = ::open(host.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
            if (fd < 0 && write)
                fd = ::open(host.c_str(), mode | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT)
                continue; // removed meanwhile: look again
            if (fd < 0)
                return fail(error_from_errno(errno, ERROR_FILE_EXISTS));
            break;
        }
        mode_t permissions = (flags_and_attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
        // O_EXCL makes the look and the create one step: if the name has appeared since the stat,
        // the open fails with EEXIST and nobody else's file is taken for a new one. The mode
        // applies to later opens only, so a file created as 0444 can still be written through this
        // descriptor.
        fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
        if (fd >= 0)
            break;
        if (errno != EEXIST)
            return fail(error_from_errno(errno, ERROR_FILE_EXISTS));
        if (creation_disposition == CREATE_NEW)
            return fail(ERROR_FILE_EXISTS);
        struct stat link;
        // stat calls a dangling link missing while O_EXCL calls it present, so without this test
        // the loop would use up its attempts on it.
        if (::lstat(host.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && ::stat(host.c_str(), &st) != 0)
            return fail(ERROR_ACCESS_DENIED); // a link to nothing
    }

    // The locks need a readable descriptor.
    int lock_fd = -1;
    int access_mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
    // Write-only happens only when the read-write open of an existing file failed and the second
    // open used the caller's own mode.
    if (access_mode == O_WRONLY) {
        lock_fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
        if (lock_fd < 0) {
            ::close(fd);
            return fail(error_from_errno(errno));
        }
    }
    int locks = lock_fd >= 0 ? lock_fd : fd;
    {
        // The guard spans the sharing check alone and is gone before the truncation below. By then
        // this opener has been granted its access, so a refused opener never empties a file that
        // others are using.
        SharingGuard guard(locks);
        DWORD r = sharing_acquire(
            locks, read, write, (share_mode & FILE_SHARE_READ) != 0, (share_mode & FILE_SHARE_WRITE) != 0);
        if (r != ERROR_SUCCESS) {
            if (lock_fd >= 0)
                ::close(lock_fd);
            ::close(fd);
            return fail(r);
        }
    }
    if (existed && truncates && ::ftruncate(fd, 0) != 0) {
        // close may overwrite errno, so the reason is kept before the descriptors go.
        int e = errno;
        if (lock_fd >= 0)
            ::close(lock_fd);
        ::close(fd);
        return fail(error_from_errno(e));
    }
    // A newly made file got its mode from open; an existing one is changed here. Permissions are
    // checked when a file is opened, so this descriptor keeps its write access.
    if (existed && creation_disposition == CREATE_ALWAYS && (flags_and_attributes & FILE_ATTRIBUTE_READONLY))
        ::fchmod(fd, 0444);
    HANDLE handle = kernel_insert(std::make_shared<FileObject>(fd, lock_fd, read, write, host));
    // The handle is valid in both cases. ERROR_ALREADY_EXISTS only tells the caller that
    // CREATE_ALWAYS or OPEN_ALWAYS met an existing file, so success must be judged by the handle
    // and not by the error.
    bool found = existed && (creation_disposition == CREATE_ALWAYS || creation_disposition == OPEN_ALWAYS);
    set_error(found ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read, LPOVERLAPPED overlapped)
{
    // Cleared before any check, so a call that fails early reports 0 bytes and not the caller's
    // old value.
    if (bytes_read)
        *bytes_read = 0;
    auto f = file_of(file);
    if (!f)
        return FALSE;
    if (overlapped || (!buffer && bytes_to_read))
        return fail_bool(ERROR_INVALID_PARAMETER);
    if (!f->can_read())
        return fail_bool(ERROR_ACCESS_DENIED);
    // Held from reading the position until it is moved, so two threads on one handle get
    // successive ranges and not the same bytes twice.
    std::lock_guard lock(f->position_mutex());
    DWORD done = 0;
    while (done < bytes_to_read) {
        ssize_t n = ::pread(
            f->fd(), static_cast<char*>(buffer) + done, bytes_to_read - done, off_t(f->position() + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            f->set_position(f->position() + done);
            if (bytes_read)
                *bytes_read = done;
            return fail_bool(error_from_errno(errno));
        }
        done += DWORD(n);
        if (n == 0 || done < bytes_to_read)
            break; // a short read of a file is its end: no second call to hear it again
    }
    // At the end of the file done is 0: the position stays and the call succeeds with 0 bytes,
    // which is how copy_contents knows that it has finished.
    f->set_position(f->position() + done);
    if (bytes_read)
        *bytes_read = done;
    return TRUE;
}

BOOL WriteFile(
    HANDLE file, LPCVOID buffer, DWORD bytes_to_write, LPDWORD bytes_written, LPOVERLAPPED overlapped)
{
    if (bytes_written)
        *bytes_written = 0;
    auto f = file_of(file);
    if (!f)
        return FALSE;
    if (overlapped || (!buffer && bytes_to_write))
        return fail_bool(ERROR_INVALID_PARAMETER);
    if (!f->can_write())
        return fail_bool(ERROR_ACCESS_DENIED);
    std::lock_guard lock(f->position_mutex());
    DWORD done = 0;
    // Unlike a read, a short write goes on. Of 100 bytes at position 500, a first pwrite that
    // takes 60 is followed by one for 40 bytes at 560.
    while (done < bytes_to_write) {
        ssize_t n = ::pwrite(f->fd(), static_cast<const char*>(buffer) + done, bytes_to_write - done,
            off_t(f->position() + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 for a non-empty write would repeat forever, so it ends the call as a full
        // disk. The position still moves past the bytes that were written.
        if (n <= 0) {
            f->set_position(f->position() + done);
            if (bytes_written)
                *bytes_written = done;
            return fail_bool(n < 0 ? error_from_errno(errno) : ERROR_DISK_FULL);
        }
        done += DWORD(n);
    }
    f->set_position(f->position() + done);
    if (bytes_written)
        *bytes_written = done;
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD move_method)
{
    auto f = file_of(file);
    if (!f)
        return INVALID_SET_FILE_POINTER;
    // With a high part the two halves form one signed 64-bit distance: high -1 and low 0xFFFFFFF6
    // give -10. The low half goes through uint32_t so that its sign bit can't spread over the high
    // half. Without a high part, distance is sign-extended by itself.
    int64_t offset = distance_high ? int64_t((uint64_t(uint32_t(*distance_high)) << 32) | uint32_t(distance))
                                   : int64_t(distance);
    std::lock_guard lock(f->position_mutex());
    int64_t base;
    switch (move_method) {
    case FILE_BEGIN:
        base = 0;
        break;
    case FILE_CURRENT:
        base = f->position();
        break;
    case FILE_END: {
        struct stat st;
        base = ::fstat(f->fd(), &st) == 0 ? int64_t(st.st_size) : -1;
        break;
    }
    default:
        set_error(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // Positions are never negative, so only the failed fstat of FILE_END leads here, with errno
    // still from that call.
    if (base < 0) {
        set_error(error_from_errno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    int64_t target = base + offset;
    if (target < 0) {
        set_error(131); // ERROR_NEGATIVE_SEEK
        return INVALID_SET_FILE_POINTER;
    }
    // A caller without a high part can receive 32 bits only, and 0xFFFFFFFF is the failure value,
    // so 0xFFFFFFFE is the last position it can be given.
    if (!distance_high && target > 0xFFFFFFFEll) {
        set_error(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    f->set_position(target);
    if (distance_high)
        *distance_high = LONG(uint64_t(target) >> 32);
    // With a high part the low half may rightly be 0xFFFFFFFF, the same as the failure value. The
    // cleared error lets the caller tell them apart.
    set_error(ERROR_SUCCESS);
    return DWORD(uint64_t(target) & 0xFFFFFFFFu);
}

DWORD GetFileSize(HANDLE file, LPDWORD file_size_high)
{
    auto f = file_of(file);
    if (!f)
        return INVALID_FILE_SIZE;
    struct stat st;
    if (::fstat(f->fd(), &st) != 0) {
        set_error(error_from_errno(errno));
        return INVALID_FILE_SIZE;
    }
    uint64_t size = uint64_t(st.st_size);
    if (file_size_high)
        *file_size_high = DWORD(size >> 32);
    // Cleared for the same reason as in SetFilePointer: a size whose low half is 0xFFFFFFFF looks
    // like INVALID_FILE_SIZE.
    set_error(ERROR_SUCCESS);
    return DWORD(size & 0xFFFFFFFFu);
}

BOOL SetEndOfFile(HANDLE file)
{
    auto f = file_of(file);
    if (!f)
        return FALSE;
    if (!f->can_write())
        return fail_bool(ERROR_ACCESS_DENIED);
    std::lock_guard lock(f->position_mutex());
    struct stat st;
    if (::fstat(f->fd(), &st) != 0)
        return fail_bool(error_from_errno(errno));
    off_t end = off_t(f->position());
    if (end > st.st_size) {
        // Growing reserves the blocks, so a volume without room fails here, not at a later write.
        int r;
        // With mode 0, fallocate also raises the file size. For size 100 and position 250 it
        // reserves 150 bytes from offset 100, and nothing remains to be done.
        do
            r = ::fallocate(f->fd(), 0, st.st_size, end - st.st_size);
        while (r != 0 && errno == EINTR);
        if (r == 0)
            return TRUE;
        // A file system without fallocate falls through to ftruncate, which sets the length
        // without reserving room. Other errors, such as a full volume, are reported.
        if (errno != EOPNOTSUPP && errno != ENOSYS)
            return fail_bool(error_from_errno(errno));
    }
    if (::ftruncate(f->fd(), end) != 0)
        return fail_bool(error_from_errno(errno));
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file)
{
    auto f = file_of(file);
    if (!f)
        return FALSE;
    if (!f->can_write())
        return fail_bool(ERROR_ACCESS_DENIED);
    // EINVAL means that this kind of file can't be synchronised, which counts as done.
    if (::fdatasync(f->fd()) != 0 && errno != EINVAL)
        return fail_bool(error_from_errno(errno));
    return TRUE;
}

BOOL GetFileTime(
    HANDLE file, LPFILETIME creation_time, LPFILETIME last_access_time, LPFILETIME last_write_time)
{
    auto f = file_of(file);
    if (!f)
        return FALSE;
    struct stat st;
    if (::fstat(f->fd(), &st) != 0)
        return fail_bool(error_from_errno(errno));
    if (creation_time)
        *creation_time = creation_time_of(f->host_path(), st);
    if (last_access_time)
        *last_access_time = file_time_of(st.st_atim);
    if (last_write_time)
        *last_write_time = file_time_of(st.st_mtim);
    return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* creation_time, const FILETIME* last_access_time,
    const FILETIME* last_write_time)
{
    (void)creation_time; // the host keeps the birth time itself
    auto f = file_of(file);
    if (!f)
        return FALSE;
    if (!f->can_write())
        return fail_bool(ERROR_ACCESS_DENIED);
    struct timespec times[2];
    // Index 0 is the access time and 1 the write time. UTIME_OMIT leaves a time as it is, so a
    // null argument changes nothing; tv_sec is ignored with it.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    auto units = [](const FILETIME* ft) { return (uint64_t(ft->dwHighDateTime) << 32) | ft->dwLowDateTime; };
    if (last_access_time)
        times[0] = units_to_unix_time(units(last_access_time));
    if (last_write_time)
        times[1] = units_to_unix_time(units(last_write_time));
    if (::futimens(f->fd(), times) != 0)
        return fail_bool(error_from_errno(errno));
    return TRUE;
}
