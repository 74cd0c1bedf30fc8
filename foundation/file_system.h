// The folder walk with its visitor, free disk space, deleting and opening files, and libraries
// loaded by path.
#pragma once

#include <cstdint>
#include <string>

#include "win/types.h"

// Callbacks of enumerate_files; answering false ends the walk of the folder being searched.
class FileVisitor {
public:
    virtual bool on_file(const std::u16string& path);
    virtual bool on_folder(const std::u16string& path);
    virtual ~FileVisitor() = default;
};

// Reports every file of combine_path(folder, file_pattern) to on_file, then every sub-folder of
// combine_path(folder, folder_pattern) to on_folder (walking into it first when recursive), each
// as folder + "\" + name. Always true.
bool enumerate_files(FileVisitor& visitor, const std::u16string& folder, const std::u16string& file_pattern,
    const std::u16string& folder_pattern, bool recursive);

// Bytes available to the caller on the volume of the path's folder; 0 when it cannot be told.
uint64_t disk_free_space(const std::u16string& path);
bool remove_file(const std::u16string& path);
// Opens the file with its associated program (verb "open"); logs the call.
bool execute_file(const std::u16string& path, const std::u16string& parameters);

// A library loaded by path, released when the holder ends; the handle is null when the load failed.
class LibraryHolder {
public:
    explicit LibraryHolder(HMODULE handle = nullptr)
        : m_handle(handle)
    {
    }
    ~LibraryHolder();
    LibraryHolder(LibraryHolder&& other) noexcept;
    LibraryHolder& operator=(LibraryHolder&& other) noexcept;
    LibraryHolder(const LibraryHolder&) = delete;
    LibraryHolder& operator=(const LibraryHolder&) = delete;

    HMODULE handle() const { return m_handle; }

private:
    HMODULE m_handle;
};

LibraryHolder load_library(const std::u16string& path);
