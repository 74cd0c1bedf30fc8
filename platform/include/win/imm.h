// The input method calls: a window's input context and the composed text it hands over.
#pragma once
#include "win/types.h"

DECLARE_HANDLE(HIMC);

#define WM_IME_STARTCOMPOSITION 0x010D
#define WM_IME_ENDCOMPOSITION 0x010E
#define WM_IME_COMPOSITION 0x010F

// What ImmGetCompositionStringW reads, and what WM_IME_COMPOSITION's lParam says has changed.
#define GCS_COMPSTR 0x0008
#define GCS_RESULTSTR 0x0800

#define IMM_ERROR_NODATA (-1)
#define IMM_ERROR_GENERAL (-2)

// The input context of a window of this process (null for any other window).
WINBASEAPI HIMC ImmGetContext(HWND hwnd);
// GCS_RESULTSTR: the composed text, in bytes; with a buffer of buffer_bytes, copies what fits (whole
// UTF-16 units, no terminator) and returns the bytes copied; without one, the length alone.
// GCS_COMPSTR: 0 (nothing is being composed). Other indexes: IMM_ERROR_GENERAL.
WINBASEAPI LONG ImmGetCompositionStringW(HIMC context, DWORD index, LPVOID buffer, DWORD buffer_bytes);
// Gives the context back; a result that was read is then done with.
WINBASEAPI BOOL ImmReleaseContext(HWND hwnd, HIMC context);
