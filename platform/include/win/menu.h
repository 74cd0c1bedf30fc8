// Menus, message boxes and the program's resources by number: pop-up menus shown modally at a
// point, the message box, icons, bitmaps and menu-bar data the program registers.
#pragma once
#include "win/gdi.h"
#include "win/user.h"

#define MF_STRING 0x0000u
#define MF_ENABLED 0x0000u
#define MF_UNCHECKED 0x0000u
#define MF_BYCOMMAND 0x0000u
#define MF_GRAYED 0x0001u
#define MF_DISABLED 0x0002u
#define MF_CHECKED 0x0008u
#define MF_POPUP 0x0010u
#define MF_BYPOSITION 0x0400u
#define MF_SEPARATOR 0x0800u

WINBASEAPI HMENU CreatePopupMenu();
WINBASEAPI HMENU CreateMenu();
// MF_POPUP: id is the sub-menu (HMENU), which the menu then owns.
WINBASEAPI BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
WINBASEAPI BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text);
WINBASEAPI BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
WINBASEAPI BOOL DestroyMenu(HMENU menu);
WINBASEAPI int GetMenuItemCount(HMENU menu);
// The previous state (MF_GRAYED / MF_CHECKED bits), -1 for a missing item.
WINBASEAPI DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags);
WINBASEAPI DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);

#define TPM_LEFTALIGN 0x0000u
#define TPM_CENTERALIGN 0x0004u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
#define TPM_VCENTERALIGN 0x0010u
#define TPM_BOTTOMALIGN 0x0020u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u
struct TPMPARAMS {
    UINT cbSize;
    RECT rcExclude;
};
// Shows the menu at the screen point and runs until an item is chosen or the menu dismissed (a
// tap outside it, Escape), dispatching the thread's other messages meanwhile. With TPM_RETURNCMD
// the chosen command is returned (0: none); otherwise it is posted to the owner as WM_COMMAND.
WINBASEAPI BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS* params);

#define MB_OK 0x00000000u
#define MB_ICONERROR 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u
// A modal box with the caption, the text and an OK button; Enter, Escape or a tap on OK closes
// it. The thread's other messages are dispatched meanwhile. Returns IDOK.
WINBASEAPI int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// Resources by number (MAKEINTRESOURCEW): what the program registered below. The bitmap is a
// new 24-bit picture the caller deletes; the icon is shared.
WINBASEAPI HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
WINBASEAPI HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);

// The program's side: resources compiled into it are registered once at start (the handheld
// links them into the program file). Pixels are 0x00RRGGBB, rows top-down.
WINBASEAPI BOOL RegisterResourceBitmap(UINT id, int width, int height, const DWORD* pixels);
WINBASEAPI BOOL RegisterResourceIcon(UINT id, int width, int height, const DWORD* pixels);
// A menu-bar resource: its buttons (command and text, one pair per button).
WINBASEAPI BOOL RegisterResourceMenuBar(UINT id, UINT count, const UINT* commands, const LPCWSTR* texts);
