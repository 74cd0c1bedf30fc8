// FileInfo: a path with what the file system said about it when it was made, and the operations
// on that path.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/date_time.h"

class FileInfo {
public:
    // Looks the path up once (one trailing separator stripped, macros expanded).
    explicit FileInfo(const std::u16string& path);

    const std::u16string& path() const { return m_path; }
    // The platform's attribute bits, or 0xFFFFFFFF when the path was not found.
    uint32_t attributes() const { return m_attributes; }
    // The platform's last-error code after the last operation on this object.
    uint32_t last_error() const { return m_last_error; }
    // Local times; 0 when not found.
    const DateTime& creation_time() const { return m_creation_time; }
    const DateTime& last_write_time() const { return m_last_write_time; }

    bool exists() const;
    bool is_directory() const;
    bool is_read_only() const;
    uint64_t size() const { return m_size; }

    // Creates the folder combine_path(path, name).
    bool create_subfolder(const std::u16string& name);
    // Sets or clears the read-only bit; no platform call when nothing changes.
    bool set_read_only(bool read_only);
    // An empty folder is removed, anything else deleted as a file.
    bool remove();
    // Moves or renames; fails when the new path exists. The object's fields stay as they were.
    bool move_to(const std::u16string& new_path);

private:
    std::u16string m_path;
    uint32_t m_attributes { 0xFFFFFFFFu };
    uint32_t m_last_error { 0 };
    uint64_t m_size { 0 };
    DateTime m_creation_time;
    DateTime m_last_write_time;
};
