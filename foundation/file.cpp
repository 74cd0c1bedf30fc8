// File: a stream over a platform file handle opened by path.
#include "foundation/file.h"

#include "foundation/path.h"
#include "win/files.h"
#include "win/kernel.h"

// Opens a file by path and serves it as a stream over one handle, with INVALID_HANDLE_VALUE as the
// mark of a closed file. The constructor turns the mode into access rights and a create rule, and
// for appending moves to the end; the other methods check the mark before they use the handle.
// Reading, writing and seeking share the handle's single position, so each moves the start of the
// next.
File::File(const std::u16string& path, int mode)
    : m_handle(INVALID_HANDLE_VALUE)
{
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = OPEN_ALWAYS;
    switch (mode) {
    case mode_read:
        access = GENERIC_READ;
        disposition = OPEN_EXISTING;
        break;
    case mode_write:
        access = GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
        break;
    case mode_append:
        access = GENERIC_WRITE;
        disposition = OPEN_ALWAYS;
        break;
    default:
        break;
    }
    std::u16string expanded = expand_path(path);
    m_handle = CreateFileW(expanded.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    // Folds null into the one mark that is_open() tests.
    if (m_handle == nullptr)
        m_handle = INVALID_HANDLE_VALUE;
    if (mode == mode_append && m_handle != INVALID_HANDLE_VALUE) {
        // The failure value 0xFFFFFFFF can also be a real low position, so only the error code
        // decides, and an old code must be cleared first. If the move fails the file is closed,
        // lest appending overwrite its beginning.
        SetLastError(NO_ERROR);
        DWORD end = SetFilePointer(m_handle, 0, nullptr, FILE_END);
        if (end == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
            close();
    }
}

File::~File()
{
    close();
}

bool File::is_open() const
{
    return m_handle != INVALID_HANDLE_VALUE;
}

uint32_t File::read(void* buffer, uint32_t count)
{
    if (!is_open() || count == 0)
        return 0;
    DWORD done = 0;
    // A failed read gives 0, just like the end of the file; fewer bytes than asked for are
    // possible too.
    if (!ReadFile(m_handle, buffer, count, &done, nullptr))
        return 0;
    return done;
}

uint32_t File::write(const void* buffer, uint32_t count)
{
    if (!is_open() || count == 0)
        return 0;
    DWORD done = 0;
    if (!WriteFile(m_handle, buffer, count, &done, nullptr))
        return 0;
    return done;
}

int32_t File::skip(int32_t distance)
{
    if (!is_open() || distance == 0)
        return 0;
    DWORD before = SetFilePointer(m_handle, 0, nullptr, FILE_CURRENT);
    if (before == INVALID_SET_FILE_POINTER)
        return 0;
    DWORD after = SetFilePointer(m_handle, distance, nullptr, FILE_CURRENT);
    if (after == INVALID_SET_FILE_POINTER)
        return 0;
    // The unsigned difference turns signed again: from 100 to 40 gives -60.
    return static_cast<int32_t>(after - before);
}

uint32_t File::size()
{
    if (!is_open())
        return 0;
    DWORD size = GetFileSize(m_handle, nullptr);
    return size == INVALID_FILE_SIZE ? 0 : size;
}

bool File::seek(uint32_t position)
{
    if (!is_open())
        return false;
    SetLastError(NO_ERROR);
    // With a high half passed, the low half counts as unsigned; without it, positions from
    // 0x80000000 up would be taken as negative.
    LONG high = 0;
    DWORD result = SetFilePointer(m_handle, static_cast<LONG>(position), &high, FILE_BEGIN);
    return !(result == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

uint32_t File::position()
{
    if (!is_open())
        return 0;
    DWORD position = SetFilePointer(m_handle, 0, nullptr, FILE_CURRENT);
    return position == INVALID_SET_FILE_POINTER ? 0 : position;
}

bool File::truncate(uint32_t position)
{
    if (!is_open())
        return false;
    // The end is set at the current position, so the seek must succeed first; the position stays
    // at the new end.
    return seek(position) && SetEndOfFile(m_handle);
}

void File::flush()
{
    if (is_open())
        FlushFileBuffers(m_handle);
}

bool File::close()
{
    if (m_handle == INVALID_HANDLE_VALUE)
        return false;
    BOOL result = CloseHandle(m_handle);
    // Reset even when closing fails, so the destructor cannot close the handle again.
    m_handle = INVALID_HANDLE_VALUE;
    return result != FALSE;
}
