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

// Date and time controls (after InitCommonControlsEx with ICC_DATE_CLASSES) ----------------------

#define MONTHCAL_CLASSW u"SysMonthCal32"
#define DATETIMEPICK_CLASSW u"SysDateTimePick32"

// A month calendar: the month and year between arrows to the previous and next month, the weekdays
// from Sunday and 6 x 7 days. A tap picks a day (one of another month turns to it) or, on an arrow,
// turns the month; Left/Right move the selection a day, Up/Down a week, PageUp/PageDown a month.
// Dates before 1753 or after 9999 are refused (FALSE, the selection kept); it starts at today.
#define MCM_FIRST 0x1000
#define MCM_GETCURSEL (MCM_FIRST + 1) // lParam SYSTEMTIME*: the selected day (time fields 0)
#define MCM_SETCURSEL (MCM_FIRST + 2) // lParam const SYSTEMTIME*: shows and selects its day
#define MCM_GETMINREQRECT (MCM_FIRST + 9) // lParam RECT*: one month in the shell's font, from (0, 0)
#define MCM_SETCOLOR (MCM_FIRST + 10) // wParam MCSC_*, lParam COLORREF; the previous one, -1 for a bad index
#define MCM_GETCOLOR (MCM_FIRST + 11) // wParam MCSC_*; -1 for a bad index
#define MCSC_BACKGROUND 0 // around the month
#define MCSC_TEXT 1 // the days
#define MCSC_TITLEBK 2
#define MCSC_TITLETEXT 3
#define MCSC_MONTHBK 4
#define MCSC_TRAILINGTEXT 5 // the days of the months before and after

// A date or time picker. DTS_SHORTDATEFORMAT shows "M/d/yy" with a button that opens a month calendar
// in the DTM_SETMCCOLOR colours; DTS_TIMEFORMAT shows "h:mm:ss AM" with up-down arrows. A tap picks a
// field, Up/Down (and the arrows) change it, Left/Right move between the fields and digits type into
// it. It starts at the local time; GetWindowTextW gives the text shown.
#define DTS_UPDOWN 0x0001
#define DTS_SHOWNONE 0x0002
#define DTS_SHORTDATEFORMAT 0x0000
#define DTS_LONGDATEFORMAT 0x0004
#define DTS_TIMEFORMAT 0x0009
#define DTM_FIRST 0x1000
#define DTM_GETSYSTEMTIME (DTM_FIRST + 1) // lParam SYSTEMTIME*; GDT_VALID
#define DTM_SETSYSTEMTIME (DTM_FIRST + 2) // wParam GDT_VALID, lParam const SYSTEMTIME*; FALSE refused
#define DTM_SETMCCOLOR (DTM_FIRST + 6) // as MCM_SETCOLOR, for the pop-up calendar
#define DTM_GETMCCOLOR (DTM_FIRST + 7)
#define GDT_ERROR (-1)
#define GDT_VALID 0
#define GDT_NONE 1
