// Calls on paths: attributes, folders, deleting, moving and copying files, and free disk space.
#include "core/device.h"
#include "core/host_text.h"
#include "files/file_object.h"
#include "files/host_error.h"
#include "files/sharing.h"
#include "win/files.h"
#include "win/kernel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

BOOL fail(DWORD error)
{
    set_error(error);
    return FALSE;
}

bool is_storage_card_root(const std::string& host)
{
    // Compares whole host paths, so a folder inside a card is not taken for the card itself.
    for (const StorageCardMount& mount : device_settings().storage_cards)
        if (mount.host_folder == host)
            return true;
    return false;
}

bool is_protected_folder(const std::string& host)
{
    return host == device_root() || is_storage_card_root(host);
}

DWORD resolve(LPCWSTR path, std::string& host, PathUse use)
{
    // The null check for the path calls here, made before text_view reads the text.
    if (!path)
        return ERROR_INVALID_PARAMETER;
    return resolve_device_path(text_view(path), host, use);
}

// Whether a file is held open by any handle of any process of the device (the guard is held
// by the caller through lock_fd, which is open on the file).
int open_lock_fd(const std::string& host)
{
    // Opens the file so that its sharing locks can be examined; the caller owns the descriptor,
    // and -1 means failure. O_NOFOLLOW makes a link fail here instead of giving the lock of its
    // target.
    return ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

bool copy_contents(HANDLE from, HANDLE to)
{
    // A file of 150000 bytes goes in pieces of 65536, 65536 and 18928; the next read gives 0 and
    // ends the loop.
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buffer.data(), DWORD(buffer.size()), &got, nullptr))
            return false;
        if (got == 0)
            return true;
        DWORD put = 0;
        if (!WriteFile(to, buffer.data(), got, &put, nullptr))
            return false;
        if (put != got) {
            // WriteFile succeeded here, so the error has to be set for the caller, which reads it
            // with GetLastError.
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
    }
}

// Runs `change` under the sharing lock of a file unless a handle has the file open; false when
// one has. `lock_fd` is the file's lock (-1: nothing to check), closed here. `change` answers 0
// or an errno value, handed back in `error`.
template <class Change> bool change_unless_in_use(int lock_fd, int& error, Change change)
{
    bool in_use = false;
    {
        // The pointer makes the guard optional. The inner block ends it before lock_fd is closed,
        // as it works on that descriptor.
        std::unique_ptr<SharingGuard> guard;
        if (lock_fd >= 0)
            guard = std::make_unique<SharingGuard>(lock_fd);
        // The check and the change happen under the same guard, so no opener that takes the guard
        // can come between them. When the file is in use, change doesn't run and error keeps its
        // old value.
        if (lock_fd >= 0 && sharing_in_use(lock_fd))
            in_use = true;
        else
            error = change();
    }
    if (lock_fd >= 0)
        ::close(lock_fd);
    return !in_use;
}

} // namespace

} // namespace platform

using namespace platform;

DWORD GetFileAttributesW(LPCWSTR file_name)
{
    std::string host;
    if (DWORD r = resolve(file_name, host, PathUse::existing); r != ERROR_SUCCESS) {
        set_error(r);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st;
    // Uses stat_entry and not plain stat, so a dangling link gives the attributes of a file
    // instead of an error.
    if (!stat_entry(host, st)) {
        set_error(error_from_errno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = attributes_of(st);
    // A storage card shows as a folder with the temporary attribute, the same mark that the find
    // calls give it.
    if (is_storage_card_root(host))
        attributes |= FILE_ATTRIBUTE_TEMPORARY;
    return attributes;
}

BOOL SetFileAttributesW(LPCWSTR file_name, DWORD attributes)
{
    std::string host;
    if (DWORD r = resolve(file_name, host, PathUse::existing); r != ERROR_SUCCESS)
        return fail(r);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0)
        return fail(error_from_errno(errno));
    if (S_ISDIR(st.st_mode))
        return TRUE; // folders keep no attributes of their own
    mode_t mode = st.st_mode & 07777;
    // Setting the attribute removes write permission for everyone, so 0644 becomes 0444. Clearing
    // it gives back the owner's bit only, which is the one is_read_only looks at: 0444 becomes
    // 0644. Other attributes are accepted and ignored.
    mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    // A mode that is already right costs no chmod, so a call that changes nothing can't fail for
    // want of permission.
    if (wanted != mode && ::chmod(host.c_str(), wanted) != 0)
        return fail(error_from_errno(errno));
    return TRUE;
}

BOOL GetFileAttributesExW(LPCWSTR file_name, GET_FILEEX_INFO_LEVELS info_level, LPVOID file_information)
{
    if (info_level != GetFileExInfoStandard || !file_information)
        return fail(ERROR_INVALID_PARAMETER);
    std::string host;
    if (DWORD r = resolve(file_name, host, PathUse::existing); r != ERROR_SUCCESS)
        return fail(r);
    struct stat st;
    if (!stat_entry(host, st))
        return fail(error_from_errno(errno));
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(file_information);
    data->dwFileAttributes = attributes_of(st) | (is_storage_card_root(host) ? FILE_ATTRIBUTE_TEMPORARY : 0);
    data->ftCreationTime = creation_time_of(host, st);
    data->ftLastAccessTime = file_time_of(st.st_atim);
    data->ftLastWriteTime = file_time_of(st.st_mtim);
    // The host gives a folder a size of its own; the device reports 0.
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
    data->nFileSizeHigh = DWORD(size >> 32);
    data->nFileSizeLow = DWORD(size & 0xFFFFFFFFu);
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path_name, LPSECURITY_ATTRIBUTES)
{
    std::string host;
    if (DWORD r = resolve(path_name, host, PathUse::create); r != ERROR_SUCCESS)
        return fail(r);
    // mkdir itself finds out whether the name is taken, so there is no gap between a check and the
    // creation.
    if (::mkdir(host.c_str(), 0755) != 0)
        return fail(error_from_errno(errno, ERROR_ALREADY_EXISTS));
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path_name)
{
    std::string host;
    if (DWORD r = resolve(path_name, host, PathUse::existing); r != ERROR_SUCCESS)
        return fail(r);
    // The device root and the cards' folders must stay even when they are empty, since paths are
    // resolved against them.
    if (is_protected_folder(host))
        return fail(ERROR_ACCESS_DENIED);
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0)
        return fail(error_from_errno(errno));
    // lstat doesn't follow links, so a link to a folder is refused here; DeleteFileW removes it as
    // a file.
    if (!S_ISDIR(st.st_mode))
        return fail(ERROR_DIRECTORY);
    // POSIX lets rmdir report a folder with entries as either EEXIST or ENOTEMPTY, so EEXIST can't
    // have its usual meaning of a name already taken.
    if (::rmdir(host.c_str()) != 0)
        return fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : error_from_errno(errno));
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR file_name)
{
    std::string host;
    if (DWORD r = resolve(file_name, host, PathUse::existing); r != ERROR_SUCCESS)
        return fail(r);
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0)
        return fail(error_from_errno(errno));
    if (S_ISDIR(st.st_mode))
        return fail(ERROR_ACCESS_DENIED);
    // The link itself is removed and its target stays. This comes before the sharing check because
    // open_lock_fd refuses links.
    if (S_ISLNK(st.st_mode)) {
        if (::unlink(host.c_str()) != 0)
            return fail(error_from_errno(errno));
        return TRUE;
    }
    // The host asks for write permission on the folder, not on the file, when it unlinks. Without
    // this test a read-only file would be deleted.
    if (is_read_only(st))
        return fail(ERROR_ACCESS_DENIED);
    int lock_fd = open_lock_fd(host);
    if (lock_fd < 0)
        return fail(error_from_errno(errno));
    int unlink_error = 0;
    // The change returns errno as its value, so the closing of lock_fd afterwards can't disturb
    // it.
    if (!change_unless_in_use(lock_fd, unlink_error, [&] { return ::unlink(host.c_str()) != 0 ? errno : 0; }))
        return fail(ERROR_SHARING_VIOLATION);
    return unlink_error == 0 ? TRUE : fail(error_from_errno(unlink_error));
}

namespace {
// Declared ahead because MoveFileW and CopyFileW use it before its definition.
bool copy_file(LPCWSTR existing_file_name, LPCWSTR new_file_name, bool fail_if_exists, bool durable);
} // namespace

BOOL MoveFileW(LPCWSTR existing_file_name, LPCWSTR new_file_name)
{
    std::string from, to;
    if (DWORD r = resolve(existing_file_name, from, PathUse::existing); r != ERROR_SUCCESS)
        return fail(r);
    if (DWORD r = resolve(new_file_name, to, PathUse::create); r != ERROR_SUCCESS)
        return fail(r);
    struct stat source, target;
    // lstat, so that a link is moved as a link and its target is left alone.
    if (::lstat(from.c_str(), &source) != 0)
        return fail(error_from_errno(errno));
    if (is_protected_folder(from))
        return fail(ERROR_ACCESS_DENIED);
    if (::lstat(to.c_str(), &target) == 0) {
        // Device and inode together identify a host file, so equal pairs mean that both paths lead
        // to the one being moved.
        bool same = target.st_dev == source.st_dev && target.st_ino == source.st_ino;
        if (!same)
            return fail(ERROR_ALREADY_EXISTS);
        // A new spelling of the same name: rename to the letters as given.
        std::u16string_view wanted = text_view(new_file_name);
        size_t slash = wanted.find_last_of(u"\\/");
        std::u16string_view name = slash == std::u16string_view::npos ? wanted : wanted.substr(slash + 1);
        // Takes the folder from the resolved path and the last name from the caller's text. Moving
        // "Notes.txt" to "NOTES.TXT" thus renames it in the host folder; when the letters are the
        // same too, nothing is left to do.
        to = to.substr(0, to.find_last_of('/') + 1) + to_utf8(name);
        if (to == from)
            return TRUE;
    }
    // Only regular files are checked for open handles; folders and links are renamed without it.
    int lock_fd = S_ISREG(source.st_mode) ? open_lock_fd(from) : -1;
    int rename_error = 0;
    if (!change_unless_in_use(lock_fd, rename_error, [&] {
            // RENAME_NOREPLACE has the host refuse an existing target. A file created after the
            // lstat above is therefore not overwritten, as a plain rename would do.
            return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0 ? errno
                                                                                                    : 0;
        }))
        return fail(ERROR_SHARING_VIOLATION);
    if (rename_error == EXDEV && S_ISREG(source.st_mode)) {
        // Between the device and a storage card: copy, then remove the original.
        if (!copy_file(existing_file_name, new_file_name, true, true))
            return FALSE;
        // When the original can't be removed, the copy is taken back, so that a failed move
        // doesn't leave two files.
        if (::unlink(from.c_str()) != 0) {
            int e = errno;
            ::unlink(to.c_str());
            return fail(error_from_errno(e));
        }
        return TRUE;
    }
    if (rename_error == EINVAL)
        return fail(ERROR_ACCESS_DENIED); // a folder into itself
    if (rename_error != 0)
        return fail(error_from_errno(rename_error, ERROR_ALREADY_EXISTS));
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR existing_file_name, LPCWSTR new_file_name, DWORD flags)
{
    if (flags & ~DWORD(MOVEFILE_REPLACE_EXISTING))
        return fail(ERROR_INVALID_PARAMETER);
    if (!(flags & MOVEFILE_REPLACE_EXISTING))
        return MoveFileW(existing_file_name, new_file_name);
    std::string from, to;
    if (DWORD r = resolve(existing_file_name, from, PathUse::existing); r != ERROR_SUCCESS)
        return fail(r);
    if (DWORD r = resolve(new_file_name, to, PathUse::create); r != ERROR_SUCCESS)
        return fail(r);
    struct stat source, target;
    if (::lstat(from.c_str(), &source) != 0)
        return fail(error_from_errno(errno));
    // MoveFileW also handles a new spelling of the same name. Passing the same file on has a
    // second use: the two locks below are then never on one inode.
    if (::lstat(to.c_str(), &target) != 0
        || (target.st_dev == source.st_dev && target.st_ino == source.st_ino))
        return MoveFileW(existing_file_name, new_file_name); // nothing to replace
    if (S_ISDIR(source.st_mode) || S_ISDIR(target.st_mode) || is_protected_folder(from))
        return fail(ERROR_ACCESS_DENIED);
    // rename would replace a read-only file, since the host looks at the folder's permissions
    // only.
    if (S_ISREG(target.st_mode) && is_read_only(target))
        return fail(ERROR_ACCESS_DENIED);
    // Has to precede the ordering below, which compares inode numbers alone; they are unique only
    // within one host device. Unlike MoveFileW, a replacement is never done by copying.
    if (target.st_dev != source.st_dev)
        return fail(ERROR_NOT_SAME_DEVICE);

    // Both files' guards, taken in one order so that two movers never wait on each other.
    int source_lock = S_ISREG(source.st_mode) ? open_lock_fd(from) : -1;
    int target_lock = S_ISREG(target.st_mode) ? open_lock_fd(to) : -1;
    // The lower inode is locked first. With source 70 and target 40 the target's guard comes
    // first, and a mover going from 40 to 70 also starts with 40, so neither holds what the other
    // needs.
    bool source_first = source.st_ino < target.st_ino;
    int first = source_first ? source_lock : target_lock;
    int second = source_first ? target_lock : source_lock;
    int rename_error = 0;
    bool in_use = false;
    {
        std::unique_ptr<SharingGuard> first_guard, second_guard;
        if (first >= 0)
            first_guard = std::make_unique<SharingGuard>(first);
        if (second >= 0)
            second_guard = std::make_unique<SharingGuard>(second);
        // Both files are checked and the rename is made while both guards are held. Either file
        // being open stops the move.
        in_use = (source_lock >= 0 && sharing_in_use(source_lock))
            || (target_lock >= 0 && sharing_in_use(target_lock));
        // A plain rename, which replaces the target in one step: the name leads to the old file or
        // the new one, never to nothing.
        if (!in_use && ::rename(from.c_str(), to.c_str()) != 0)
            rename_error = errno;
    }
    if (source_lock >= 0)
        ::close(source_lock);
    if (target_lock >= 0)
        ::close(target_lock);
    if (in_use)
        return fail(ERROR_SHARING_VIOLATION);
    if (rename_error != 0)
        return fail(error_from_errno(rename_error, ERROR_ALREADY_EXISTS));
    return TRUE;
}

BOOL CopyFileW(LPCWSTR existing_file_name, LPCWSTR new_file_name, BOOL fail_if_exists)
{
    // BOOL may hold any non-zero value for true, so it is compared with FALSE and not with TRUE.
    return copy_file(existing_file_name, new_file_name, fail_if_exists != FALSE, false) ? TRUE : FALSE;
}

namespace {

// Copies a file; `durable` has the copy's data reach the volume before it counts as closed, for
// a move that removes its source afterwards.
bool copy_file(LPCWSTR existing_file_name, LPCWSTR new_file_name, bool fail_if_exists, bool durable)
{
    std::string from;
    if (DWORD r = resolve(existing_file_name, from, PathUse::existing); r != ERROR_SUCCESS)
        return fail(r);
    struct stat source;
    // Read before the copy begins, as the read-only attribute is passed on at the end from this.
    if (::stat(from.c_str(), &source) != 0)
        return fail(error_from_errno(errno));
    if (S_ISDIR(source.st_mode))
        return fail(ERROR_ACCESS_DENIED);
    // Sharing for reading only keeps writers out while the copy runs. The target below is opened
    // with no sharing at all, so nobody sees it half written.
    HANDLE in
        = CreateFileW(existing_file_name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return FALSE;
    HANDLE out = CreateFileW(
        new_file_name, GENERIC_WRITE, 0, nullptr, fail_if_exists ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        // CloseHandle may change the last error, so it is kept and set again.
        DWORD e = GetLastError();
        CloseHandle(in);
        return fail(e);
    }
    bool ok = copy_contents(in, out);
    // The flush is part of success: if it fails, the copy is deleted below and a move keeps its
    // source.
    if (ok && durable)
        ok = FlushFileBuffers(out) != FALSE;
    DWORD e = GetLastError();
    if (ok) {
        FILETIME times[3];
        // The times are passed on after the last write, which would otherwise set the write time
        // anew, and while the handle is open for writing, as SetFileTime demands. The creation
        // time is not passed on.
        if (GetFileTime(in, &times[0], &times[1], &times[2]))
            SetFileTime(out, nullptr, &times[1], &times[2]);
    }
    CloseHandle(in);
    CloseHandle(out);
    if (!ok) {
        // Both handles have to be closed by now: DeleteFileW refuses a file that a handle still
        // holds open.
        DeleteFileW(new_file_name);
        return fail(e);
    }
    // Comes last, since a read-only file can't be opened for writing by CreateFileW nor removed by
    // DeleteFileW.
    if (is_read_only(source))
        SetFileAttributesW(new_file_name, FILE_ATTRIBUTE_READONLY);
    return TRUE;
}

} // namespace

BOOL GetDiskFreeSpaceExW(LPCWSTR directory_name, PULARGE_INTEGER free_bytes_available,
    PULARGE_INTEGER total_number_of_bytes, PULARGE_INTEGER total_number_of_free_bytes)
{
    std::string host;
    // Null asks about the volume of the device's root folder.
    if (DWORD r = resolve(directory_name ? directory_name : u"\\", host, PathUse::existing);
        r != ERROR_SUCCESS)
        return fail(r);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0)
        return fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : error_from_errno(errno));
    if (!S_ISDIR(st.st_mode))
        return fail(ERROR_DIRECTORY);
    struct statvfs vfs;
    if (::statvfs(host.c_str(), &vfs) != 0)
        return fail(error_from_errno(errno));
    // Block counts are in units of f_frsize, with f_bsize standing in when that is 0. With 1000
    // free blocks of 4096 bytes the answer is 4096000. The counts are widened to 64 bits before
    // they are multiplied, so large volumes don't overflow.
    uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    // f_bavail leaves out the blocks that the host reserves for root, while f_bfree below includes
    // them, so this figure may be the smaller one.
    if (free_bytes_available)
        free_bytes_available->QuadPart = uint64_t(vfs.f_bavail) * unit;
    if (total_number_of_bytes)
        total_number_of_bytes->QuadPart = uint64_t(vfs.f_blocks) * unit;
    if (total_number_of_free_bytes)
        total_number_of_free_bytes->QuadPart = uint64_t(vfs.f_bfree) * unit;
    return TRUE;
}
