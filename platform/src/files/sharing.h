// Sharing modes of open files, kept across threads and processes with open-file-description locks.
//
// Every open file holds shared locks on bytes far beyond any real data of the file itself: one
// that says it is open, one per access it has (read, write) and one per access it does not share.
// A new opener checks the locks of the others against its own wishes while it holds the file's
// guard (a flock), then takes its own locks, so two openers never pass the check at once. The
// locks belong to the open file description, so two handles of one process are apart as well,
// and they vanish with the description when a process ends.
#pragma once

#include "win/types.h"

namespace platform {

// Checks the access and sharing of a new opener of the file open on lock_fd (readable) against
// every other opener, and takes its locks when it may open. Call with the guard held.
// ERROR_SUCCESS or ERROR_SHARING_VIOLATION.
DWORD sharing_acquire(int lock_fd, bool read, bool write, bool share_read, bool share_write);

// True when any open file description holds the file open.
bool sharing_in_use(int lock_fd);

// Holds the file's guard for as long as it lives.
class SharingGuard {
public:
    explicit SharingGuard(int fd);
    ~SharingGuard();
    SharingGuard(const SharingGuard&) = delete;
    SharingGuard& operator=(const SharingGuard&) = delete;

private:
    int m_fd;
};

} // namespace platform
