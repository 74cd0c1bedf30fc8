// The registry: keys and values by handle.
#pragma once
#include "win/types.h"

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003u)
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)0x80000005u)

typedef HKEY* PHKEY;
typedef DWORD REGSAM;

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_READ 0x00020019
#define KEY_WRITE 0x00020006
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0x000F003F

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7

#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_OPTION_VOLATILE 0x00000001

#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002

// Keys and values live in one store inside the device, shared by every process of the device: a
// write is seen by the next read of any process. Key and value names are compared without regard
// to case and keep the case they were created with. Results are Win32 error codes (ERROR_SUCCESS).

WINBASEAPI LONG RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR class_name, DWORD options,
    REGSAM desired, LPSECURITY_ATTRIBUTES security_attributes, PHKEY result, LPDWORD disposition);
// ERROR_FILE_NOT_FOUND when the key does not exist.
WINBASEAPI LONG RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM desired, PHKEY result);
WINBASEAPI LONG RegCloseKey(HKEY key);
// A null or empty name is the key's default value. With data too small: ERROR_MORE_DATA, and the
// needed size in *data_size (also the type in *type). With null data: ERROR_SUCCESS and the size.
WINBASEAPI LONG RegQueryValueExW(
    HKEY key, LPCWSTR value_name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD data_size);
WINBASEAPI LONG RegSetValueExW(
    HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type, const BYTE* data, DWORD data_size);
WINBASEAPI LONG RegDeleteValueW(HKEY key, LPCWSTR value_name);
// Deletes the key with all its subkeys.
WINBASEAPI LONG RegDeleteKeyW(HKEY key, LPCWSTR sub_key);
// Subkeys are enumerated in name order (without regard to case), values in the order they
// were first set; ERROR_NO_MORE_ITEMS past the last. Name sizes are in characters (in: the buffer, out: the
// name without terminator).
WINBASEAPI LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_size, LPDWORD reserved,
    LPWSTR class_name, LPDWORD class_size, LPFILETIME last_write_time);
WINBASEAPI LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR value_name, LPDWORD value_name_size,
    LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD data_size);
WINBASEAPI LONG RegQueryInfoKeyW(HKEY key, LPWSTR class_name, LPDWORD class_size, LPDWORD reserved,
    LPDWORD sub_keys, LPDWORD max_sub_key_length, LPDWORD max_class_length, LPDWORD values,
    LPDWORD max_value_name_length, LPDWORD max_value_length, LPDWORD security_descriptor_size,
    LPFILETIME last_write_time);
WINBASEAPI LONG RegFlushKey(HKEY key);
