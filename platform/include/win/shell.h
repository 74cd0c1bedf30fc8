// Shell services: special folders, ShellExecuteExW, menu bar, input panel, gestures, Done button.
#pragma once
#include "win/types.h"

// ---- Special folders and ShellExecuteExW -----------------------------------------------------

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_PERSONAL 0x0005
#define CSIDL_FAVORITES 0x0006
#define CSIDL_STARTUP 0x0007
#define CSIDL_RECENT 0x0008
#define CSIDL_STARTMENU 0x000B
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_FONTS 0x0014
#define CSIDL_APPDATA 0x001A
#define CSIDL_WINDOWS 0x0024
#define CSIDL_PROGRAM_FILES 0x0026

struct SHITEMID {
    USHORT cb;
    BYTE abID[1];
};
struct ITEMIDLIST {
    SHITEMID mkid;
};
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;

// The item list of a special folder, freed by the caller with CoTaskMemFree. E_INVALIDARG (and
// a null list) for a folder the device does not have.
WINBASEAPI HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* item_list);
// The device path of an item list into a buffer of MAX_PATH characters.
WINBASEAPI BOOL SHGetPathFromIDListW(LPCITEMIDLIST item_list, LPWSTR path);
#define SHGetPathFromIDList SHGetPathFromIDListW
// The device path of a special folder into a buffer of MAX_PATH characters; with create set a
// missing folder is made.
WINBASEAPI BOOL SHGetSpecialFolderPath(HWND owner, LPWSTR path, int folder, BOOL create);
// Frees memory the shell handed out (item lists).
WINBASEAPI void CoTaskMemFree(LPVOID memory);

#define SEE_MASK_CLASSNAME 0x00000001
#define SEE_MASK_CLASSKEY 0x00000003
#define SEE_MASK_IDLIST 0x00000004
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_DDEWAIT 0x00000100
#define SEE_MASK_FLAG_NO_UI 0x00000400

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

struct SHELLEXECUTEINFOW {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    LPVOID lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
};
typedef SHELLEXECUTEINFOW* LPSHELLEXECUTEINFOW;
typedef SHELLEXECUTEINFOW SHELLEXECUTEINFO;
typedef LPSHELLEXECUTEINFOW LPSHELLEXECUTEINFO;

// Opens a device file (verb null or "open"): a device program is started with lpParameters as
// its command line; any other file is opened by the program its type is associated with in
// HKEY_CLASSES_ROOT (".ext" -> class -> class\Shell\Open\Command, "%1" standing for the file),
// or, when that program is not a device program or there is none, by the host's opener.
// SEE_MASK_NOCLOSEPROCESS hands the started device program's process handle back in hProcess.
WINBASEAPI BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info);
#define ShellExecuteEx ShellExecuteExW

// ---- Menu bar, input panel, gestures and the Done button -------------------------------------
