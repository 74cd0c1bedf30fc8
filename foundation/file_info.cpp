// FileInfo: what the file system says about a path, and the operations on it.
#include "foundation/file_info.h"

#include "foundation/path.h"
#include "win/files.h"
#include "win/kernel.h"

// Looks a path up once and keeps its attributes, size and local times as a snapshot that the
// queries answer from. The operations expand the stored path again and act on the file system; of
// these only set_read_only() updates the snapshot, so after remove() the object still reports the
// file as existing. Attributes of 0xFFFFFFFF mean not found and have every bit set, which is why
// the bit tests ask exists() first.
FileInfo::FileInfo(const std::u16string& path)
    : m_path(path)
{
    std::u16string expanded = expand_path(strip_trailing_slash(path));
    WIN32_FIND_DATAW data {};
    HANDLE find = FindFirstFileW(expanded.c_str(), &data);
    // Taken before FindClose(), which could change the code.
    m_last_error = GetLastError();
    if (find == INVALID_HANDLE_VALUE)
        return;
    FindClose(find);
    m_attributes = data.dwFileAttributes;
    m_size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    FILETIME local {};
    // The platform reports UTC while DateTime holds local time; a failed conversion leaves 0.
    if (FileTimeToLocalFileTime(&data.ftCreationTime, &local))
        m_creation_time = DateTime::from_filetime(local);
    if (FileTimeToLocalFileTime(&data.ftLastWriteTime, &local))
        m_last_write_time = DateTime::from_filetime(local);
}

bool FileInfo::exists() const
{
    return m_attributes != 0xFFFFFFFFu;
}

bool FileInfo::is_directory() const
{
    return exists() && (m_attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileInfo::is_read_only() const
{
    return exists() && (m_attributes & FILE_ATTRIBUTE_READONLY);
}

bool FileInfo::create_subfolder(const std::u16string& name)
{
    std::u16string folder = expand_path(combine_path(m_path, name));
    BOOL done = CreateDirectoryW(folder.c_str(), nullptr);
    m_last_error = GetLastError();
    return done != FALSE;
}

bool FileInfo::set_read_only(bool read_only)
{
    // The platform replaces the whole set of attributes, so the other bits are carried along:
    // clearing turns 0x21 into 0x20.
    uint32_t attributes = read_only ? (m_attributes | FILE_ATTRIBUTE_READONLY)
                                    : (m_attributes & ~static_cast<uint32_t>(FILE_ATTRIBUTE_READONLY));
    if (attributes == m_attributes)
        return true;
    std::u16string expanded = expand_path(m_path);
    if (!SetFileAttributesW(expanded.c_str(), attributes)) {
        m_last_error = GetLastError();
        return false;
    }
    m_attributes = attributes;
    return true;
}

bool FileInfo::remove()
{
    std::u16string expanded = expand_path(m_path);
    // The choice rests on the snapshot, so a folder created after the lookup would be handed to
    // DeleteFileW().
    BOOL done = is_directory() ? RemoveDirectoryW(expanded.c_str()) : DeleteFileW(expanded.c_str());
    m_last_error = GetLastError();
    return done != FALSE;
}

bool FileInfo::move_to(const std::u16string& new_path)
{
    std::u16string from = expand_path(m_path);
    std::u16string to = expand_path(new_path);
    BOOL done = MoveFileW(from.c_str(), to.c_str());
    m_last_error = GetLastError();
    return done != FALSE;
}
