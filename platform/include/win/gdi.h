// Drawing: device contexts, bitmaps, DIB sections, blits, brushes, pens, regions, fonts and text.
#pragma once
#include "win/types.h"

// Device capabilities (GetDeviceCaps).
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90

// Raster operations of BitBlt and StretchBlt.
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define DSTINVERT 0x00550009u
#define PATCOPY 0x00F00021u
#define PATINVERT 0x005A0049u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13

// Pen styles.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_NULL 5

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

#define CLR_INVALID 0xFFFFFFFFu

// Region results (SelectClipRgn, IntersectClipRect, GetClipBox).

#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR 0

// GetObjectType results.
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10

// Bitmap records.
#define BI_RGB 0
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// Fonts.
#define LF_FACESIZE 32
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0

struct LOGFONTW {
    LONG lfHeight; // negative: character height in pixels; positive: cell height; 0: default
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONTW LOGFONT;

struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

// DrawTextW formats.
#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_WORDBREAK 0x00000010u
#define DT_SINGLELINE 0x00000020u
#define DT_EXPANDTABS 0x00000040u
#define DT_NOCLIP 0x00000100u
#define DT_CALCRECT 0x00000400u
#define DT_NOPREFIX 0x00000800u
#define DT_END_ELLIPSIS 0x00008000u

// ExtTextOutW options.
#define ETO_OPAQUE 0x0002u
#define ETO_CLIPPED 0x0004u

// DrawIconEx flags.
#define DI_MASK 0x0001u
#define DI_IMAGE 0x0002u
#define DI_NORMAL 0x0003u

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};

// Painting a window (the update region comes from the window manager).
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

// Device contexts. GetDC(NULL) is the screen; GetDC(hwnd) draws into the window's client area.
WINBASEAPI HDC GetDC(HWND hwnd);
WINBASEAPI int ReleaseDC(HWND hwnd, HDC dc);
WINBASEAPI HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
WINBASEAPI BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
WINBASEAPI HDC CreateCompatibleDC(HDC dc);
WINBASEAPI BOOL DeleteDC(HDC dc);
WINBASEAPI int GetDeviceCaps(HDC dc, int index);
WINBASEAPI int ExtEscape(HDC dc, int escape, int input_size, LPCSTR input, int output_size, LPSTR output);
// Escapes: QUERYESCSUPPORT takes a 4-byte escape number and answers above 0 when it is supported.
// The display's power escapes take and give a VIDEO_POWER_MANAGEMENT; a device whose setting
// "display_power" is "no" supports none.
#define QUERYESCSUPPORT 8
#define SETPOWERMANAGEMENT 6147
#define GETPOWERMANAGEMENT 6148
#define VideoPowerOn 1
#define VideoPowerStandBy 2
#define VideoPowerSuspend 3
#define VideoPowerOff 4
struct VIDEO_POWER_MANAGEMENT {
    ULONG Length;
    ULONG DPMSVersion;
    ULONG PowerState;
};

// GDI objects.
WINBASEAPI HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
WINBASEAPI BOOL DeleteObject(HGDIOBJ object);
WINBASEAPI HGDIOBJ GetStockObject(int index);
WINBASEAPI int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
#define GetObject GetObjectW
WINBASEAPI DWORD GetObjectType(HGDIOBJ object);
WINBASEAPI HGDIOBJ GetCurrentObject(HDC dc, UINT type);

// Bitmaps.
WINBASEAPI HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
WINBASEAPI HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, LPCVOID bits);
WINBASEAPI HBITMAP CreateDIBSection(
    HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);

// Blits. Pixels that would come from outside the source are left as they are.
WINBASEAPI BOOL BitBlt(
    HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y, DWORD rop);
WINBASEAPI BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x,
    int source_y, int source_width, int source_height, DWORD rop);
WINBASEAPI BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

// Pixels.
WINBASEAPI COLORREF GetPixel(HDC dc, int x, int y);
WINBASEAPI COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);

// Brushes, pens and shapes.
WINBASEAPI HBRUSH CreateSolidBrush(COLORREF colour);
WINBASEAPI HPEN CreatePen(int style, int width, COLORREF colour);
WINBASEAPI int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
WINBASEAPI BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
WINBASEAPI BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
WINBASEAPI BOOL LineTo(HDC dc, int x, int y);
WINBASEAPI BOOL Polyline(HDC dc, const POINT* points, int count);

// Colours and modes.
WINBASEAPI COLORREF SetTextColor(HDC dc, COLORREF colour);
WINBASEAPI COLORREF GetTextColor(HDC dc);
WINBASEAPI COLORREF SetBkColor(HDC dc, COLORREF colour);
WINBASEAPI COLORREF GetBkColor(HDC dc);
WINBASEAPI int SetBkMode(HDC dc, int mode);
WINBASEAPI int GetBkMode(HDC dc);

// Regions and clipping: one clip rectangle per DC.
WINBASEAPI HRGN CreateRectRgn(int left, int top, int right, int bottom);
WINBASEAPI HRGN CreateRectRgnIndirect(const RECT* rect);
WINBASEAPI int SelectClipRgn(HDC dc, HRGN region);
WINBASEAPI int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
WINBASEAPI int GetClipBox(HDC dc, LPRECT rect);

// Icons.
WINBASEAPI HICON CreateIconIndirect(ICONINFO* info);
WINBASEAPI BOOL DestroyIcon(HICON icon);
WINBASEAPI BOOL DrawIconEx(
    HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flicker_brush, UINT flags);

// Fonts and text.
WINBASEAPI HFONT CreateFontIndirectW(const LOGFONTW* font);
#define CreateFontIndirect CreateFontIndirectW
WINBASEAPI BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
WINBASEAPI BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, LPSIZE size);
WINBASEAPI BOOL GetTextExtentExPointW(
    HDC dc, LPCWSTR text, int length, int max_extent, int* fit, int* extents, LPSIZE size);
// Returns the height of the text drawn (with DT_CALCRECT: measured, and the rectangle adjusted).
WINBASEAPI int DrawTextW(HDC dc, LPCWSTR text, int length, LPRECT rect, UINT format);
#define DrawText DrawTextW
WINBASEAPI BOOL ExtTextOutW(
    HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length, const int* dx);

// The device's image decompression: decodes a BMP image that arrives through a read callback into a
// 32-bit top-down DIB section. The request mirrors what the image library of the device takes.
typedef DWORD(CALLBACK* GetImageData)(LPSTR buffer, DWORD size, LPARAM param);
typedef void(CALLBACK* ImageProgress)(void* renderer, BOOL complete, LPARAM param);

struct DecompressImageInfo {
    DWORD dwSize; // the size of this record
    LPBYTE pbBuffer; // work buffer of the caller
    DWORD dwBufferMax; // its size
    DWORD dwBufferCurrent; // bytes of it in use
    HBITMAP* phBM; // receives the bitmap
    void** ppImageRender; // unused (no image renderer)
    int iBitDepth; // bit depth wanted (the screen's)
    LPARAM lParam; // passed to the callbacks
    HDC hdc; // DC the bitmap is made compatible with
    int iScale; // percent (100)
    int iMaxWidth; // images wider than this are refused
    int iMaxHeight; // images taller than this are refused
    GetImageData pfnGetData;
    ImageProgress pfnImageProgress;
    COLORREF crTransparentOverride; // 0xFFFFFFFF: none
};

// Decodes the image; S_OK with *phBM set, E_FAIL (and *phBM null) when it is not a valid image.
// Exported also as the library's entry ordinal 1.
WINBASEAPI HRESULT DecompressImageIndirect(DecompressImageInfo* info);
