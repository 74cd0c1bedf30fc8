// The Today screen's item interface: the item record, the entry an item library exports, the
// messages the screen sends to an item window and the ones an item sends back to the screen.
#pragma once
#include "win/types.h"

#include <cstddef>

#define TODAY_ITEM_NAME_LENGTH 32
#define TODAY_ITEM_PATH_LENGTH 260

// What kind of item a record describes; libraries of their own are custom items.
enum TODAYLISTITEMTYPE {
    tlitOwnerInfo = 0,
    tlitAppointments = 1,
    tlitMail = 2,
    tlitTasks = 3,
    tlitCustom = 4,
    tlitNil = 5,
};

// The record the Today screen keeps for each item and hands to its entry and messages.
struct TODAYLISTITEM {
    char16_t szName[TODAY_ITEM_NAME_LENGTH];
    TODAYLISTITEMTYPE tlit;
    DWORD dwOrder;
    // The item's height in pixels, written by the item.
    DWORD cyp;
    // From the item key's "Enabled" value.
    BOOL fEnabled;
    BOOL fOptions;
    DWORD grfFlags;
    char16_t szDLLPath[TODAY_ITEM_PATH_LENGTH];
    // The item library as loaded.
    HINSTANCE hinstDLL;
    HWND hwndCustom;
    BOOL fSizeOnDraw;
    BYTE* prgbCachedData;
    DWORD cbCachedData;
};
static_assert(offsetof(TODAYLISTITEM, cyp) == 72);
static_assert(offsetof(TODAYLISTITEM, fEnabled) == 76);
static_assert(offsetof(TODAYLISTITEM, hinstDLL) == 608);
static_assert(sizeof(DWORD) == 4 && sizeof(BOOL) == 4);

// The entry of an item library, exported by ordinal 240: the item window, or null for no item.
typedef HWND(WINAPI* PFNCUSTOMINITIALIZEITEM)(TODAYLISTITEM* item, HWND parent);
#define TODAY_ITEM_ENTRY_ORDINAL 240

// Sent by the Today screen to an item window.
// wParam the item record; TRUE when the item changed its cyp and must be laid out again.
#define WM_TODAYCUSTOM_QUERYREFRESHCACHE (WM_USER + 243)
// The item became the selected one (wParam the virtual key that moved it there, or 0).
#define WM_TODAYCUSTOM_RECEIVEDSELECTION (WM_USER + 244)
#define WM_TODAYCUSTOM_LOSTSELECTION (WM_USER + 245)
// wParam a navigation key; 0 lets the selection move on to the next item.
#define WM_TODAYCUSTOM_USERNAVIGATION (WM_USER + 246)
// wParam the action key (VK_RETURN).
#define WM_TODAYCUSTOM_ACTION (WM_USER + 247)

// Sent by an item to the Today screen (its parent window).
// wParam a colour index; the answer is a COLORREF.
#define TODAYM_GETCOLOR (WM_USER + 100)
// wParam 0, lParam a TODAYDRAWWATERMARKINFO: the screen paints its background into the DC.
#define TODAYM_DRAWWATERMARK (WM_USER + 101)

#define TODAYCOLOR_TEXT 0x10000004

// Where the background goes: the DC, the rectangle in the item window's coordinates, the item window.
struct TODAYDRAWWATERMARKINFO {
    HDC hdc;
    RECT rc;
    HWND hwnd;
};
