// The folder walk, free disk space, deleting and opening files, libraries loaded by path.
#include "foundation/file_system.h"

#include "foundation/log.h"
#include "foundation/path.h"
#include "win/files.h"
#include "win/kernel.h"
#include "win/shell.h"
#include "win/user.h"

namespace {

// A find handle closed on every way out.
class FindHandle {
public:
    // The search already stores its first match in data, so loops test valid(), use the entry and
    // only then call next().
    FindHandle(const std::u16string& pattern, WIN32_FIND_DATAW& data)
        : m_handle(FindFirstFileW(pattern.c_str(), &data))
    {
    }
    ~FindHandle()
    {
        if (valid())
            FindClose(m_handle);
    }
    // A copy would close the same handle a second time.
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;

    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    bool next(WIN32_FIND_DATAW& data) { return FindNextFileW(m_handle, &data) != FALSE; }

private:
    HANDLE m_handle;
};

// The name sits in a fixed array of MAX_PATH units; the length test stops the scan there if no
// terminator comes earlier.
std::u16string found_name(const WIN32_FIND_DATAW& data)
{
    std::size_t length = 0;
    while (length < MAX_PATH && data.cFileName[length])
        ++length;
    return std::u16string(data.cFileName, length);
}

bool is_dot_entry(const std::u16string& name)
{
    return name == u"." || name == u"..";
}

} // namespace

// True means carry on, so a visitor that overrides only one of the two callbacks still sees the
// full walk.
bool FileVisitor::on_file(const std::u16string&)
{
    return true;
}

bool FileVisitor::on_folder(const std::u16string&)
{
    return true;
}

// Makes two passes over the folder, because files and folders have separate patterns: first the
// files, then the subfolders, each reported before its own contents. A false from the visitor ends
// the pass at hand and the call, which returns true in that case as well.
bool enumerate_files(FileVisitor& visitor, const std::u16string& folder, const std::u16string& file_pattern,
    const std::u16string& folder_pattern, bool recursive)
{
    WIN32_FIND_DATAW data {};
    {
        // The inner block closes the file search before the folder pass, so a deep walk holds one
        // open search per level, not two.
        FindHandle files(expand_path(combine_path(folder, file_pattern)), data);
        for (bool more = files.valid(); more; more = files.next(data)) {
            // A pattern such as "*" matches folders too; they belong to the second pass.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            if (!visitor.on_file(combine_path(folder, found_name(data))))
                return true;
        }
    }
    FindHandle folders(expand_path(combine_path(folder, folder_pattern)), data);
    for (bool more = folders.valid(); more; more = folders.next(data)) {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        std::u16string name = found_name(data);
        // These entries name the folder itself and its parent, so following them would recurse
        // without end.
        if (is_dot_entry(name))
            continue;
        std::u16string path = combine_path(folder, name);
        if (!visitor.on_folder(path))
            return true;
        // Each call has its own find data, so the descent does not disturb the search that
        // continues here.
        if (recursive)
            enumerate_files(visitor, path, file_pattern, folder_pattern, recursive);
    }
    return true;
}

namespace {

bool free_space_of(const std::u16string& folder, uint64_t& bytes)
{
    ULARGE_INTEGER available {};
    ULARGE_INTEGER total {};
    ULARGE_INTEGER free {};
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &free))
        return false;
    // This is the space available to the calling user, which a quota can make smaller than the
    // free space of the volume.
    bytes = available.QuadPart;
    return true;
}

} // namespace

uint64_t disk_free_space(const std::u16string& path)
{
    // The volume of the folder itself (a storage card mounted there has its own), or of the
    // folder that holds the path when it names a file.
    std::u16string expanded = expand_path(path);
    uint64_t bytes = 0;
    if (free_space_of(expanded, bytes))
        return bytes;
    std::u16string folder = path_folder(expanded);
    // A single character can be the root separator itself, which must not be stripped.
    if (folder.size() > 1)
        folder = strip_trailing_slash(folder);
    // The containing folder is used only when the path exists; a path that names nothing gives 0,
    // not the space of its folder.
    if (!folder.empty() && GetFileAttributesW(expanded.c_str()) != INVALID_FILE_ATTRIBUTES
        && free_space_of(folder, bytes))
        return bytes;
    return 0;
}

bool remove_file(const std::u16string& path)
{
    std::u16string expanded = expand_path(path);
    return DeleteFileW(expanded.c_str()) != FALSE;
}

bool execute_file(const std::u16string& path, const std::u16string& parameters)
{
    std::u16string expanded = expand_path(path);
    get_log() << u"execute_file(" << expanded << u"} {" << parameters << u")\n";
    SHELLEXECUTEINFOW info {};
    info.cbSize = sizeof(info);
    // Asks for the handle of the started process in hProcess, which must then be closed here.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = u"open";
    info.lpFile = expanded.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;
    BOOL done = ShellExecuteExW(&info);
    // The started program is not waited for; its handle is not kept either.
    if (info.hProcess)
        CloseHandle(info.hProcess);
    // Tells whether the start succeeded, not how the program ended.
    return done != FALSE;
}

// The handle is null after a move, and then there is nothing to free.
LibraryHolder::~LibraryHolder()
{
    if (m_handle)
        FreeLibrary(m_handle);
}

LibraryHolder::LibraryHolder(LibraryHolder&& other) noexcept
    : m_handle(other.m_handle)
{
    // Leaves a single owner; otherwise both destructors would free the library.
    other.m_handle = nullptr;
}

LibraryHolder& LibraryHolder::operator=(LibraryHolder&& other) noexcept
{
    // Moving a holder onto itself would free the library and then lose its handle.
    if (this != &other) {
        if (m_handle)
            FreeLibrary(m_handle);
        m_handle = other.m_handle;
        other.m_handle = nullptr;
    }
    return *this;
}

// The library is released with the holder, so function addresses taken from it must not be used
// after that. A failed load puts null in the holder.
LibraryHolder load_library(const std::u16string& path)
{
    std::u16string expanded = expand_path(path);
    return LibraryHolder(LoadLibraryW(expanded.c_str()));
}
