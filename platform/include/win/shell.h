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

// The menu bar at the bottom of the screen, a tool bar of buttons owned by a window. nToolBarId
// names a menu-bar resource of the program; its buttons are put on the bar. The bar answers the
// tool-bar messages of commctrl.h (TB_BUTTONCOUNT, TB_INSERTBUTTON, TB_DELETEBUTTON, TB_GETBUTTON).
// A tap on a button sends WM_COMMAND with its command to the owner; a drop-down button first
// sends WM_INITMENUPOPUP (wParam its menu, the low word of lParam its command), then shows the
// menu above itself and sends WM_COMMAND for the chosen item. The bar shows while its owner is
// the foreground window and visible.
struct SHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;
    COLORREF clrBk;
};
typedef SHMENUBARINFO* PSHMENUBARINFO;
#define SHCMBF_EMPTYBAR 0x0001
#define SHCMBF_HIDDEN 0x0002
#define SHCMBF_HIDESIPBUTTON 0x0004
WINBASEAPI BOOL SHCreateMenuBar(SHMENUBARINFO* info);

// The "ok" button in the top bar while the window is in front; a tap sends WM_COMMAND IDOK.
#define SHDB_SHOW 0x0001
#define SHDB_HIDE 0x0002
WINBASEAPI BOOL SHDoneButton(HWND window, DWORD state);

// Tap-and-hold: called on a stylus press, it waits (dispatching the thread's other messages)
// until the stylus is lifted, moves away, or has stayed down about 0.5 seconds; a right-button
// press is a hold at once. With SHRG_RETURNCMD it returns GN_CONTEXTMENU for a hold, else 0.
struct SHRGINFO {
    DWORD cbSize;
    HWND hwndClient;
    POINT ptDown; // client coordinates
    DWORD dwFlags;
};
typedef SHRGINFO* PSHRGINFO;
#define SHRG_RETURNCMD 0x00000001
#define SHRG_NOTIFYPARENT 0x00000002
#define SHRG_LONGDELAY 0x00000008
#define GN_CONTEXTMENU 1000
WINBASEAPI DWORD SHRecognizeGesture(SHRGINFO* info);

// The input panel. The desktop has none: SPI_GETSIPINFO reports it off, with the visible
// desktop between the top bar and the menu bar.
struct SIPINFO {
    DWORD cbSize;
    DWORD fdwFlags;
    RECT rcVisibleDesktop;
    RECT rcSipRect;
    DWORD dwImDataSize;
    void* pvImData;
};
#define SPI_SETSIPINFO 224
#define SPI_GETSIPINFO 104
#define SIPF_OFF 0x00000000
#define SIPF_ON 0x00000001
#define SIPF_DOCKED 0x00000002
#define SIPF_LOCKED 0x00000004
WINBASEAPI BOOL SHSipInfo(UINT action, UINT parameter, void* info, UINT ini);
enum SIPSTATE { SIP_UP = 0, SIP_DOWN, SIP_FORCEDOWN, SIP_UNCHANGED, SIP_INPUTDIALOG };
WINBASEAPI BOOL SHSipPreference(HWND window, SIPSTATE state);

// File information. SHGFI_SYSICONINDEX answers the file's index in the system image list (5 is
// the generic document, for a name that names no file); with SHGFI_ICON the caller owns a new
// icon of it (DestroyIcon), small with SHGFI_SMALLICON.
#define SHGFI_ICON 0x000000100
#define SHGFI_SMALLICON 0x000000001
#define SHGFI_SYSICONINDEX 0x000004000
struct SHFILEINFO {
    HICON hIcon;
    int iIcon;
    DWORD dwAttributes;
    WCHAR szDisplayName[MAX_PATH];
    WCHAR szTypeName[80];
};
WINBASEAPI DWORD_PTR SHGetFileInfo(LPCWSTR path, DWORD attributes, SHFILEINFO* info, UINT info_size, UINT flags);
