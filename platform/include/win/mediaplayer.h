// The media player control that plays WMA files, and the control-hosting window class that holds it.
#pragma once
#include "win/com.h"
#include "win/user.h"

// The media player control ------------------------------------------------------------------

inline constexpr CLSID CLSID_MediaPlayer
    = { 0x22D6F312, 0xB0F6, 0x11D0, { 0x94, 0xAB, 0x00, 0x80, 0xC7, 0x4C, 0x7E, 0x95 } };
inline constexpr IID IID_IMediaPlayer
    = { 0x136B66EC, 0xF30D, 0x46A8, { 0x88, 0xDD, 0xF2, 0xD0, 0x55, 0x16, 0x3E, 0x49 } };

// ReadyState values.
#define mpReadyUninitialized 0
#define mpReadyLoading 1
#define mpReadyInteractive 3
#define mpReadyComplete 4

// PlayState values.
#define mpStopped 0
#define mpPaused 1
#define mpPlaying 2

// Refused by put_FileName: the file is not an ASF file with a WMA audio stream.
#define NS_E_INVALID_FILE_FORMAT ((HRESULT)0xC00D0BBBL)
// The file could not be opened for reading.
#define NS_E_FILE_NOT_FOUND ((HRESULT)0xC00D001AL)

// The control's automation interface. Positions and durations are in seconds. Every call works
// on the calling thread; playback itself runs on a thread of the control and goes out through
// waveOut. The control has no picture: the Show properties only record the wish.
struct IMediaPlayer : IUnknown {
    virtual HRESULT get_CurrentPosition(double* seconds) = 0;
    // Seeks; a playing control keeps playing from there.
    virtual HRESULT put_CurrentPosition(double seconds) = 0;
    virtual HRESULT get_Duration(double* seconds) = 0;
    // Stored data bits per second of the open file.
    virtual HRESULT get_Bandwidth(LONG* bits_per_second) = 0;
    virtual HRESULT get_AutoStart(VARIANT_BOOL* start) = 0;
    // Whether a file named later starts playing once it is loaded.
    virtual HRESULT put_AutoStart(VARIANT_BOOL start) = 0;
    virtual HRESULT get_FileName(BSTR* path) = 0;
    // Opens a file (a device path): NS_E_FILE_NOT_FOUND or NS_E_INVALID_FILE_FORMAT when it
    // cannot be played. The ready state is mpReadyLoading until the control has handled its load
    // notification, which it posts to its host window; then mpReadyComplete.
    virtual HRESULT put_FileName(BSTR path) = 0;
    virtual HRESULT get_ReadyState(LONG* state) = 0;
    // Set when the last file could not be loaded or its playback failed.
    virtual HRESULT get_HasError(VARIANT_BOOL* error) = 0;
    virtual HRESULT get_PlayState(LONG* state) = 0;
    virtual HRESULT put_ShowControls(VARIANT_BOOL show) = 0;
    virtual HRESULT put_ShowPositionControls(VARIANT_BOOL show) = 0;
    virtual HRESULT put_ShowAudioControls(VARIANT_BOOL show) = 0;
    virtual HRESULT put_ShowTracker(VARIANT_BOOL show) = 0;
    // Play from the current position; Pause keeps it; Stop ends playback and keeps the position.
    // At the end of the file the play state goes back to mpStopped and the position to 0.
    virtual HRESULT Play() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;

protected:
    ~IMediaPlayer() = default;
};

// The control-hosting window class ------------------------------------------------------------

// A child window of this class creates, on WM_CREATE, the control whose class identifier is its
// window text in braced form ("{22D6F312-...}"), and releases it when it is destroyed. Creating
// the window fails when the text names no class the platform can make.
#define ATLAXWIN_CLASS u"AtlAxWin80"

// Registers the hosting window class once per process; TRUE when it is registered.
WINBASEAPI BOOL AtlAxWinInit();
// The control a hosting window holds, with a reference for the caller; E_FAIL when it holds none.
WINBASEAPI HRESULT AtlAxGetControl(HWND host, IUnknown** control);
