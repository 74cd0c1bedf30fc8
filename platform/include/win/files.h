// Files and folders: CreateFileW and friends, find handles, attributes, disk space.
#pragma once
#include "win/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

// Asynchronous I/O is not offered: every call takes a null OVERLAPPED.
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
typedef OVERLAPPED* LPOVERLAPPED;

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwOID;
    WCHAR cFileName[MAX_PATH];
};
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;
typedef WIN32_FIND_DATAW WIN32_FIND_DATA;

enum GET_FILEEX_INFO_LEVELS {
    GetFileExInfoStandard,
    GetFileExMaxInfoLevel,
};

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
typedef WIN32_FILE_ATTRIBUTE_DATA* LPWIN32_FILE_ATTRIBUTE_DATA;

// Opens or creates a file by device path. Sharing is enforced across threads and processes: a
// second opener is refused (ERROR_SHARING_VIOLATION) unless every earlier opener shares the access
// it asks for and it shares the access they hold. CREATE_ALWAYS and OPEN_ALWAYS that found the
// file succeed with ERROR_ALREADY_EXISTS as the last error. Opening a read-only file for writing
// is refused (ERROR_ACCESS_DENIED).
WINBASEAPI HANDLE CreateFileW(LPCWSTR file_name, DWORD desired_access, DWORD share_mode,
    LPSECURITY_ATTRIBUTES security_attributes, DWORD creation_disposition, DWORD flags_and_attributes,
    HANDLE template_file);
WINBASEAPI BOOL ReadFile(
    HANDLE file, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read, LPOVERLAPPED overlapped);
WINBASEAPI BOOL WriteFile(
    HANDLE file, LPCVOID buffer, DWORD bytes_to_write, LPDWORD bytes_written, LPOVERLAPPED overlapped);
// Returns the low 32 bits of the new position (and the high part through distance_high when
// given); INVALID_SET_FILE_POINTER with a last error on failure (a negative position fails).
WINBASEAPI DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD move_method);
WINBASEAPI DWORD GetFileSize(HANDLE file, LPDWORD file_size_high);
WINBASEAPI BOOL SetEndOfFile(HANDLE file);
WINBASEAPI BOOL FlushFileBuffers(HANDLE file);
// Times are UTC file times.
WINBASEAPI BOOL GetFileTime(
    HANDLE file, LPFILETIME creation_time, LPFILETIME last_access_time, LPFILETIME last_write_time);
WINBASEAPI BOOL SetFileTime(HANDLE file, const FILETIME* creation_time, const FILETIME* last_access_time,
    const FILETIME* last_write_time);

WINBASEAPI DWORD GetFileAttributesW(LPCWSTR file_name);
// Only FILE_ATTRIBUTE_READONLY is kept; the other bits are accepted and ignored.
WINBASEAPI BOOL SetFileAttributesW(LPCWSTR file_name, DWORD attributes);
WINBASEAPI BOOL GetFileAttributesExW(
    LPCWSTR file_name, GET_FILEEX_INFO_LEVELS info_level, LPVOID file_information);

// Searches a folder for names matching the last component ('*' and '?', case-insensitive) in
// name order; "." and ".." are never listed. INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND
// (nothing matched) or ERROR_PATH_NOT_FOUND (no such folder).
WINBASEAPI HANDLE FindFirstFileW(LPCWSTR file_name, LPWIN32_FIND_DATAW find_data);
WINBASEAPI BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW find_data);
WINBASEAPI BOOL FindClose(HANDLE find);

WINBASEAPI BOOL CreateDirectoryW(LPCWSTR path_name, LPSECURITY_ATTRIBUTES security_attributes);
// Only an empty folder (ERROR_DIR_NOT_EMPTY otherwise).
WINBASEAPI BOOL RemoveDirectoryW(LPCWSTR path_name);
// Refuses a read-only file (ERROR_ACCESS_DENIED) and an open one (ERROR_SHARING_VIOLATION).
WINBASEAPI BOOL DeleteFileW(LPCWSTR file_name);
// Moves or renames a file or folder; never replaces an existing target (ERROR_ALREADY_EXISTS).
WINBASEAPI BOOL MoveFileW(LPCWSTR existing_file_name, LPCWSTR new_file_name);
#define MOVEFILE_REPLACE_EXISTING 0x00000001
// MoveFileW, or with MOVEFILE_REPLACE_EXISTING a file put in place of an existing file in one
// step (the target is never missing meanwhile). A read-only target or a folder is refused
// (ERROR_ACCESS_DENIED), an open source or target too (ERROR_SHARING_VIOLATION), as is a move
// between volumes (ERROR_NOT_SAME_DEVICE). Other flags: ERROR_INVALID_PARAMETER.
WINBASEAPI BOOL MoveFileExW(LPCWSTR existing_file_name, LPCWSTR new_file_name, DWORD flags);
WINBASEAPI BOOL CopyFileW(LPCWSTR existing_file_name, LPCWSTR new_file_name, BOOL fail_if_exists);
// The free and total space of the volume that holds the folder (which must exist).
WINBASEAPI BOOL GetDiskFreeSpaceExW(LPCWSTR directory_name, PULARGE_INTEGER free_bytes_available,
    PULARGE_INTEGER total_number_of_bytes, PULARGE_INTEGER total_number_of_free_bytes);
