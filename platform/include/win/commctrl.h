// Common controls: their initialisation and the tool-bar messages and bitmaps of the menu bar.
#pragma once
#include "win/user.h"

struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
typedef INITCOMMONCONTROLSEX* LPINITCOMMONCONTROLSEX;
#define ICC_BAR_CLASSES 0x00000004
#define ICC_DATE_CLASSES 0x00000100
WINBASEAPI BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

#define TBSTATE_CHECKED 0x01
#define TBSTATE_PRESSED 0x02
#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08
#define TBSTYLE_BUTTON 0x00
#define TBSTYLE_SEP 0x01
#define TBSTYLE_CHECK 0x02
#define TBSTYLE_GROUP 0x04
#define TBSTYLE_DROPDOWN 0x08
#define TBSTYLE_AUTOSIZE 0x10
#define TBSTYLE_NO_DROPDOWN_ARROW 0x80
#define I_IMAGENONE (-2)

// One tool-bar button. iString points at the button's text (null: none); a drop-down button's
// dwData is its menu.
struct TBBUTTON {
    int iBitmap;
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    BYTE bReserved[6];
    DWORD_PTR dwData;
    INT_PTR iString;
};
typedef TBBUTTON* LPTBBUTTON;

// wParam the position, lParam the TBBUTTON (insert: inserted before that position, its text copied;
// get: filled). A deleted drop-down button's menu is destroyed with it, as are those of a destroyed bar.
#define TB_INSERTBUTTON (WM_USER + 21)
#define TB_DELETEBUTTON (WM_USER + 22)
#define TB_GETBUTTON (WM_USER + 23)
#define TB_BUTTONCOUNT (WM_USER + 24)

// Adds an image strip of the program's bitmap resource to the bar: count pictures of
// width x height side by side. Returns the index of its first picture, -1 on failure.
WINBASEAPI int CommandBar_AddBitmap(
    HWND bar, HINSTANCE instance, int bitmap_id, int count, int width, int height);
WINBASEAPI BOOL CommandBar_Destroy(HWND bar);
