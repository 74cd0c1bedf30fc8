// The kernel object behind a file handle, and what the file calls share about host files.
#pragma once

#include "core/kernel_object.h"
#include "win/files.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace platform {

class FileObject : public KernelObject {
public:
    FileObject(int fd, int lock_fd, bool read, bool write, std::string host_path)
        : m_fd(fd)
        , m_lock_fd(lock_fd)
        , m_read(read)
        , m_write(write)
        , m_host_path(std::move(host_path))
    {
    }
    ~FileObject() override;
    KernelType type() const override { return KernelType::file; }

    int fd() const { return m_fd; }
    bool can_read() const { return m_read; }
    bool can_write() const { return m_write; }
    const std::string& host_path() const { return m_host_path; }

    // The file position of this handle, kept here so that reads, writes and moves of the
    // position each cost one host call at most (pread, pwrite; none for a move).
    std::mutex& position_mutex() { return m_position_mutex; }
    int64_t position() const { return m_position; }
    void set_position(int64_t position) { m_position = position; }

private:
    std::mutex m_position_mutex;
    int64_t m_position = 0; // guarded by m_position_mutex
    int m_fd;
    int m_lock_fd; // -1 when the locks are held on m_fd
    bool m_read;
    bool m_write;
    std::string m_host_path;
};

// The device attributes of a host file: the read-only attribute is a file without its owner's
// write permission (kept by us, since root ignores permissions).
DWORD attributes_of(const struct stat& st);
bool is_read_only(const struct stat& st);

// stat of a host path; a symbolic link whose target is missing is an empty file of its own, so the
// name shows as taken and can be deleted.
bool stat_entry(const std::string& host_path, struct stat& st);

FILETIME file_time_of(const struct timespec& ts);
// The creation time of a host file (its birth time where the host keeps one, else its
// modification time).
FILETIME creation_time_of(const std::string& host_path, const struct stat& st);

} // namespace platform
