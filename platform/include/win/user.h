// Windows and messages: classes, windows, message queues, timers, input, painting, clipboard, cursors.
#pragma once
#include "win/types.h"

// Window procedures, classes -------------------------------------------------------------------

typedef LRESULT(CALLBACK* WNDPROC)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
typedef VOID(CALLBACK* TIMERPROC)(HWND window, UINT message, UINT_PTR id, DWORD time);
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND window, LPARAM lparam);

#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(i) ((LPWSTR)(ULONG_PTR)((WORD)(i)))
#endif
#ifndef MAKEINTRESOURCE
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#endif
#ifndef IS_INTRESOURCE
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
#endif

#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_NOCLOSE 0x0200u
#define CS_PARENTDC 0x0080u
#define CS_GLOBALCLASS 0x4000u

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};
typedef WNDCLASSW* LPWNDCLASSW;
typedef WNDCLASSW WNDCLASS;

// Class names compare ignoring case. A second registration of a name fails with
// ERROR_CLASS_ALREADY_EXISTS. The built-in class "STATIC" exists in every process.
WINBASEAPI ATOM RegisterClassW(const WNDCLASSW* window_class);
WINBASEAPI BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
WINBASEAPI BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR class_name, LPWNDCLASSW out);

// Window styles ------------------------------------------------------------------------------

#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTROLPARENT 0x00010000u
#define WS_EX_NOACTIVATE 0x08000000u
#define WS_EX_CAPTIONOKBTN 0x80000000u

#define CW_USEDEFAULT ((int)0x80000000)

// Windows -----------------------------------------------------------------------------------

// parent: the parent of a WS_CHILD window, else the owner of a top-level window. The window
// belongs to the calling thread. Messages sent in order: WM_CREATE (its result -1 refuses the
// window), then WM_SIZE and WM_MOVE; a WS_VISIBLE window is shown. CW_USEDEFAULT places a
// top-level window over the whole screen work area. lpCreateParams reaches WM_CREATE as the
// lpCreateParams of the CREATESTRUCTW that lParam points at.
WINBASEAPI HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x,
    int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID create_params);
#define CreateWindowW(c, n, s, x, y, w, h, p, m, i, cp) CreateWindowExW(0, c, n, s, x, y, w, h, p, m, i, cp)

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};
typedef CREATESTRUCTW* LPCREATESTRUCTW;

// Destroys owned windows first, then sends WM_DESTROY to the window and then to its children
// (parents before children), and WM_NCDESTROY children first. Only the owning thread may
// destroy a window (ERROR_ACCESS_DENIED otherwise).
WINBASEAPI BOOL DestroyWindow(HWND window);
// These work on windows of every process of the device.
WINBASEAPI BOOL IsWindow(HWND window);
WINBASEAPI BOOL IsWindowVisible(HWND window);
WINBASEAPI BOOL IsWindowEnabled(HWND window);
WINBASEAPI DWORD GetWindowThreadProcessId(HWND window, LPDWORD process_id);
WINBASEAPI int GetClassNameW(HWND window, LPWSTR buffer, int max_count);
WINBASEAPI int GetWindowTextW(HWND window, LPWSTR buffer, int max_count);
WINBASEAPI int GetWindowTextLengthW(HWND window);
WINBASEAPI BOOL SetWindowTextW(HWND window, LPCWSTR text);

// Sends WM_ENABLE; returns TRUE when the window was disabled before.
WINBASEAPI BOOL EnableWindow(HWND window, BOOL enable);

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_MAXIMIZE 3
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
// Returns TRUE when the window was visible before. Showing a top-level window (other than
// SW_SHOWNA / SW_SHOWNOACTIVATE) activates it and raises it to the top of the z-order.
WINBASEAPI BOOL ShowWindow(HWND window, int command);
WINBASEAPI BOOL UpdateWindow(HWND window);

WINBASEAPI HWND GetParent(HWND window);
WINBASEAPI HWND SetParent(HWND child, HWND new_parent);
WINBASEAPI HWND GetDesktopWindow();

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
// Siblings (and top-level windows of every process) in z-order, top first.
WINBASEAPI HWND GetWindow(HWND window, UINT command);

// Window longs: values are pointer-sized on this host, so a procedure or pointer kept in a
// window long survives (the ...Ptr names are the same calls). Non-negative indices address the
// class's cbWndExtra bytes in 4-byte steps.
#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define DWL_MSGRESULT 0
WINBASEAPI LONG_PTR GetWindowLongW(HWND window, int index);
WINBASEAPI LONG_PTR SetWindowLongW(HWND window, int index, LONG_PTR value);
#define GetWindowLongPtrW GetWindowLongW
#define SetWindowLongPtrW SetWindowLongW
#define GWLP_WNDPROC GWL_WNDPROC
#define GWLP_USERDATA GWL_USERDATA
#define GWLP_ID GWL_ID

WINBASEAPI LRESULT CallWindowProcW(
    WNDPROC procedure, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
WINBASEAPI LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Geometry: window rectangles are in screen coordinates (a child's relative to the screen too),
// client rectangles start at (0, 0); windows have no frame here, so the client area is the whole
// window.
WINBASEAPI BOOL GetWindowRect(HWND window, LPRECT rect);
WINBASEAPI BOOL GetClientRect(HWND window, LPRECT rect);
WINBASEAPI BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
#define HWND_NOTOPMOST ((HWND)(LONG_PTR)-2)
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#define SWP_NOOWNERZORDER 0x0200u
WINBASEAPI BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags);
WINBASEAPI BOOL ClientToScreen(HWND window, LPPOINT point);
WINBASEAPI BOOL ScreenToClient(HWND window, LPPOINT point);
WINBASEAPI HWND WindowFromPoint(POINT point);

// Every top-level window of every process of the device, in z-order (top first). Windows
// created or destroyed meanwhile may or may not be listed.
WINBASEAPI BOOL EnumWindows(WNDENUMPROC procedure, LPARAM lparam);
// Children of one window in z-order, their children after each.
WINBASEAPI BOOL EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM lparam);
// A top-level window of any process by class name and/or title (null matches any); exact title,
// class ignoring case; the topmost match.
WINBASEAPI HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name);

// Activation, focus, capture --------------------------------------------------------------------

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// The device has one foreground window. Bringing a window of another process to the
// foreground raises it and makes its thread activate it.
WINBASEAPI BOOL SetForegroundWindow(HWND window);
WINBASEAPI HWND GetForegroundWindow();

// Hot keys: the key (with these modifiers held) reaches the window as WM_HOTKEY, wParam the id and
// lParam MAKELPARAM(modifiers, key), instead of going down as a key. MOD_WIN marks the device's
// application buttons, which need no modifier held.
#define MOD_ALT 0x0001
#define MOD_CONTROL 0x0002
#define MOD_SHIFT 0x0004
#define MOD_WIN 0x0008
#define MOD_KEYUP 0x1000
WINBASEAPI BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT key);
WINBASEAPI BOOL UnregisterHotKey(HWND window, int id);
// The signature of coredll's "UnregisterFunc1" as GetProcAddressW returns it.
typedef BOOL (*UNREGISTERFUNC1PROC)(UINT modifiers, UINT key);
// The active top-level window of the calling thread.
WINBASEAPI HWND SetActiveWindow(HWND window);
WINBASEAPI HWND GetActiveWindow();
// Keyboard focus within the calling thread: WM_KILLFOCUS to the old, WM_SETFOCUS to the new.
WINBASEAPI HWND SetFocus(HWND window);
WINBASEAPI HWND GetFocus();
// Mouse capture within the process: the window that loses it gets WM_CAPTURECHANGED with the
// new capture window in lParam.
WINBASEAPI HWND SetCapture(HWND window);
WINBASEAPI BOOL ReleaseCapture();
WINBASEAPI HWND GetCapture();

// Messages -----------------------------------------------------------------------------------

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
#define SETTINGCHANGE_RESET 0x3002 // WM_WININICHANGE's wParam: the screen turned
#define WM_WININICHANGE 0x001A
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_GETMINMAXINFO 0x0024
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_COPYDATA 0x004A
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_STYLECHANGED 0x007D
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_GETDLGCODE 0x0087
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0108
#define WM_IME_COMPOSITION 0x010F
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_ENTERIDLE 0x0121
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSELAST 0x0209
#define WM_CAPTURECHANGED 0x0215
#define WM_HOTKEY 0x0312
#define WM_PRINT 0x0317
#define WM_PRINTCLIENT 0x0318
#define WM_USER 0x0400
#define WM_APP 0x8000

#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

#define HWND_BROADCAST ((HWND)0xFFFF)

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

// WM_COPYDATA: sent (never posted); the receiver gets its own copy of the cbData bytes, valid
// during the call.
struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    LPVOID lpData;
};
typedef COPYDATASTRUCT* PCOPYDATASTRUCT;

// Queues. Every thread has a queue from its start: posted messages (FIFO, at most 10000; a post
// to a full queue fails with ERROR_NOT_ENOUGH_QUOTA) and sent messages of other threads and
// processes. GetMessageW and PeekMessageW run the sent messages first (inside the call), then
// take posted messages, then WM_QUIT, then synthesised WM_PAINT, then due WM_TIMER.
// Posting to a window of another process reaches that window's thread there.
WINBASEAPI BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
WINBASEAPI BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam);
// A window of the calling thread: a direct call of its procedure. Another thread's or
// process's window: the message runs on that window's thread inside one of its message calls
// (GetMessageW, PeekMessageW, WaitMessage, MsgWaitForMultipleObjects, or its own SendMessageW),
// while this thread waits and keeps running the messages sent to it. Returns 0 when the window
// or its process goes away first. HWND_BROADCAST sends to every top-level window of the device
// in z-order and returns TRUE. To another process, WM_COPYDATA's bytes and the texts of
// WM_SETTEXT and WM_SETTINGCHANGE travel with the message; WM_GETTEXT(LENGTH) is answered from
// the window table; other messages whose lParam points at a record (WM_CREATE, WM_NOTIFY, ...)
// are answered 0 there without running; other parameters travel as values.
WINBASEAPI LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
#define SMTO_NORMAL 0x0000u
#define SMTO_BLOCK 0x0001u
#define SMTO_ABORTIFHUNG 0x0002u
// As SendMessageW, giving up after the time-out (0 and ERROR_TIMEOUT).
WINBASEAPI LRESULT SendMessageTimeoutW(
    HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT flags, UINT timeout, DWORD_PTR* result);
// window: 0 for any message of the thread, (HWND)-1 for thread messages only, else that
// window and its children. first/last: a message range (0, 0 for all). Returns 0 for WM_QUIT,
// -1 for an invalid window.
WINBASEAPI BOOL GetMessageW(LPMSG msg, HWND window, UINT first, UINT last);
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u
WINBASEAPI BOOL PeekMessageW(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
// Waits until the queue holds something new (a posted or sent message, a due timer, a window to
// paint); sent messages run inside it.
WINBASEAPI BOOL WaitMessage();
// WM_KEYDOWN of a key that gives a character posts WM_CHAR with that character.
WINBASEAPI BOOL TranslateMessage(const MSG* msg);
WINBASEAPI LRESULT DispatchMessageW(const MSG* msg);
WINBASEAPI void PostQuitMessage(int exit_code);
// The thread's message being handled came from SendMessageW of another thread.
WINBASEAPI BOOL InSendMessage();
WINBASEAPI BOOL ReplyMessage(LRESULT result);
WINBASEAPI DWORD GetMessagePos();
WINBASEAPI LONG GetMessageTime();
WINBASEAPI DWORD GetQueueStatus(UINT flags);

#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_HOTKEY 0x0080u
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)
#define MWMO_WAITALL 0x0001u
#define MWMO_INPUTAVAILABLE 0x0004u
// Waits for the handles (as WaitForMultipleObjects) or for new input of the kinds in wake_mask:
// WAIT_OBJECT_0 + count when the queue has it. Sent messages run inside the wait.
WINBASEAPI DWORD MsgWaitForMultipleObjects(
    DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds, DWORD wake_mask);
WINBASEAPI DWORD MsgWaitForMultipleObjectsEx(
    DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wake_mask, DWORD flags);

// Timers: a window timer belongs to the window's thread and is replaced by a new SetTimer of the
// same window and id; a timer without a window gets a new id. WM_TIMER (wParam the id, lParam the
// TIMERPROC) is synthesised when the timer is due and the queue holds nothing else; one
// WM_TIMER per due timer at a time, however late. With a TIMERPROC, DispatchMessageW calls it.
WINBASEAPI UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure);
WINBASEAPI BOOL KillTimer(HWND window, UINT_PTR id);

// Painting: the window manager keeps each window's update rectangle and synthesises WM_PAINT
// for a visible window that has one. BeginPaint, EndPaint and GetDC belong to the drawing
// service (gdi.h).
WINBASEAPI BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
WINBASEAPI BOOL ValidateRect(HWND window, const RECT* rect);
WINBASEAPI BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);

// Input state: keys as the device's presenter last reported them.
WINBASEAPI SHORT GetKeyState(int virtual_key);
WINBASEAPI SHORT GetAsyncKeyState(int virtual_key);

// Virtual keys.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A.
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
// The application buttons of the device.
#define VK_APP1 0xC1
#define VK_APP2 0xC2
#define VK_APP3 0xC3
#define VK_APP4 0xC4
#define VK_APP5 0xC5
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_F13 0x7C
#define VK_F14 0x7D
#define VK_F15 0x7E
#define VK_F16 0x7F
#define VK_F17 0x80
#define VK_F18 0x81
#define VK_F19 0x82
#define VK_F20 0x83
#define VK_F21 0x84
#define VK_F22 0x85
#define VK_F23 0x86
#define VK_F24 0x87
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_VOLUME_MUTE 0xAD
#define VK_VOLUME_DOWN 0xAE
#define VK_VOLUME_UP 0xAF
#define VK_MEDIA_NEXT_TRACK 0xB0
#define VK_MEDIA_PREV_TRACK 0xB1
#define VK_MEDIA_STOP 0xB2
#define VK_MEDIA_PLAY_PAUSE 0xB3
#define VK_SEMICOLON 0xBA
#define VK_EQUAL 0xBB
#define VK_COMMA 0xBC
#define VK_HYPHEN 0xBD
#define VK_PERIOD 0xBE
#define VK_SLASH 0xBF
#define VK_BACKQUOTE 0xC0
#define VK_APP1 0xC1
#define VK_APP2 0xC2
#define VK_APP3 0xC3
#define VK_APP4 0xC4
#define VK_APP5 0xC5
#define VK_APP6 0xC6
#define VK_LBRACKET 0xDB
#define VK_BACKSLASH 0xDC
#define VK_RBRACKET 0xDD
#define VK_APOSTROPHE 0xDE
#define VK_OFF 0xDF
// The device's navigation keys: the d-pad sends VK_UP/DOWN/LEFT/RIGHT and its centre VK_RETURN;
// the soft keys are VK_F1 and VK_F2; VK_TTALK (VK_F3) and VK_TEND (VK_F4) the phone keys.
#define VK_TSOFT1 VK_F1
#define VK_TSOFT2 VK_F2
#define VK_TTALK VK_F3
#define VK_TEND VK_F4
#define VK_TUP VK_UP
#define VK_TDOWN VK_DOWN
#define VK_TLEFT VK_LEFT
#define VK_TRIGHT VK_RIGHT
#define VK_TACTION VK_RETURN
#define VK_TRECORD VK_F10
#define VK_TBACK VK_ESCAPE
#define VK_TVOLUMEUP VK_F6
#define VK_TVOLUMEDOWN VK_F7
#define VK_THOME VK_LWIN

// Clipboard ----------------------------------------------------------------------------------

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_DIB 8
#define CF_RIFF 11
#define CF_WAVE 12
#define CF_UNICODETEXT 13

// One clipboard for the device. OpenClipboard fails while another thread or process has it
// open. SetClipboardData takes the memory (LocalAlloc or GlobalAlloc): the clipboard keeps a
// copy of its LocalSize bytes and frees it; it returns the handle. GetClipboardData returns
// memory owned by the clipboard, valid until the clipboard is closed.
WINBASEAPI BOOL OpenClipboard(HWND owner);
WINBASEAPI BOOL CloseClipboard();
WINBASEAPI BOOL EmptyClipboard();
WINBASEAPI HANDLE SetClipboardData(UINT format, HANDLE memory);
WINBASEAPI HANDLE GetClipboardData(UINT format);
WINBASEAPI BOOL IsClipboardFormatAvailable(UINT format);
WINBASEAPI int CountClipboardFormats();

// Movable memory (the clipboard's currency). The handle is also the memory's address, and Lock
// returns it unchanged.
#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
WINBASEAPI HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
WINBASEAPI HLOCAL LocalFree(HLOCAL memory);
WINBASEAPI LPVOID LocalLock(HLOCAL memory);
WINBASEAPI BOOL LocalUnlock(HLOCAL memory);
WINBASEAPI SIZE_T LocalSize(HLOCAL memory);
WINBASEAPI HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
WINBASEAPI HGLOBAL GlobalFree(HGLOBAL memory);
WINBASEAPI LPVOID GlobalLock(HGLOBAL memory);
WINBASEAPI BOOL GlobalUnlock(HGLOBAL memory);
WINBASEAPI SIZE_T GlobalSize(HGLOBAL memory);

// Cursors ------------------------------------------------------------------------------------

#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
// Only the system cursors (instance null) exist.
WINBASEAPI HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// Returns the previous cursor; null hides the cursor.
WINBASEAPI HCURSOR SetCursor(HCURSOR cursor);
WINBASEAPI HCURSOR GetCursor();
