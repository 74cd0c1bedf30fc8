// Device-wide named objects: one small shared file per name in the runtime folder.
#pragma once

#include "win/types.h"

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

enum class NamedKind : uint32_t {
    event = 1,
    mutex = 2,
    mapping = 3,
};

// One process's hold on a named object's file, mapped whole. The file starts with a header
// (kind, name); the object's state follows at state(). The file is removed when the last
// process drops its hold (an exclusive lock then succeeds); a process that dies drops its hold
// with its descriptors.
class NamedFile {
public:
    ~NamedFile();
    void* state() const { return m_state; }
    size_t state_size() const { return m_state_size; }
    int fd() const { return m_fd; }
    size_t state_offset() const { return m_state_offset; }
    // The file existed already (ERROR_ALREADY_EXISTS).
    bool existed() const { return m_existed; }

    // Opens or creates the object. A new file gets state_size zero bytes (for a mapping: at
    // least state_size; an existing one keeps its size). Fails with ERROR_INVALID_HANDLE when the
    // name belongs to an object of another kind, ERROR_INVALID_NAME for a bad name.
    static std::shared_ptr<NamedFile> open(
        NamedKind kind, const char16_t* name, size_t state_size, DWORD& error);

private:
    NamedFile() = default;
    int m_fd = -1;
    void* m_map = nullptr;
    size_t m_map_size = 0;
    void* m_state = nullptr;
    size_t m_state_size = 0;
    size_t m_state_offset = 0;
    bool m_existed = false;
    std::string m_path;
};

} // namespace platform
