// Wave audio: waveOut, waveIn and sndPlaySoundW.
#pragma once
#include "win/types.h"

typedef UINT MMRESULT;
DECLARE_HANDLE(HWAVEOUT);
DECLARE_HANDLE(HWAVEIN);
typedef HWAVEOUT* LPHWAVEOUT;
typedef HWAVEIN* LPHWAVEIN;

// Results.
#define MMSYSERR_NOERROR 0
// Success is 0 and the failure codes are nonzero, so a plain test against zero tells the two
// apart.
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_NOTENABLED 3
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_NOMEM 7
#define MMSYSERR_NOTSUPPORTED 8
#define MMSYSERR_INVALFLAG 10
#define MMSYSERR_INVALPARAM 11
#define WAVERR_BADFORMAT 32
// The answer when a header or device is given up while buffers are still queued; waveOutReset
// hands the queued buffers back first.
#define WAVERR_STILLPLAYING 33
#define WAVERR_UNPREPARED 34

// Device ids and open flags.
#define WAVE_MAPPER ((UINT)-1)
// Asks only whether the format can be played or recorded; no device is opened, so no handle comes
// back to be closed.
#define WAVE_FORMAT_QUERY 0x0001
#define WAVE_ALLOWSYNC 0x0002
// The callback kind is one field, not separate bits: CALLBACK_FUNCTION (0x30000) equals
// CALLBACK_WINDOW | CALLBACK_THREAD. Mask the flags with this and compare for equality; a test of
// a single bit would confuse the kinds.
#define CALLBACK_TYPEMASK 0x00070000
#define CALLBACK_NULL 0x00000000
#define CALLBACK_WINDOW 0x00010000
#define CALLBACK_THREAD 0x00020000
#define CALLBACK_FUNCTION 0x00030000
#define CALLBACK_EVENT 0x00050000

// Messages: posted to the callback thread (wParam the device handle, lParam the header or 0),
// or given to the callback function (same numbers).
#define MM_WOM_OPEN 0x3BB
#define MM_WOM_CLOSE 0x3BC
#define MM_WOM_DONE 0x3BD
#define MM_WIM_OPEN 0x3BE
#define MM_WIM_CLOSE 0x3BF
#define MM_WIM_DATA 0x3C0
#define WOM_OPEN MM_WOM_OPEN
#define WOM_CLOSE MM_WOM_CLOSE
#define WOM_DONE MM_WOM_DONE
#define WIM_OPEN MM_WIM_OPEN
#define WIM_CLOSE MM_WIM_CLOSE
#define WIM_DATA MM_WIM_DATA

#define WAVE_FORMAT_PCM 1

#pragma pack(push, 1)
// One-byte packing keeps this at 18 bytes (2+2+4+4+2+2+2), where natural alignment would pad it to
// 20.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    // For PCM this is nSamplesPerSec * nBlockAlign, and nBlockAlign is nChannels * wBitsPerSample
    // / 8: 44100 Hz stereo at 16 bits gives blocks of 4 bytes and 176400 bytes per second.
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    // Bytes of format data that follow this record; PCM needs none.
    WORD cbSize;
};
#pragma pack(pop)
typedef WAVEFORMATEX* LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;

// Header flags.
#define WHDR_DONE 0x00000001
#define WHDR_PREPARED 0x00000002
// The loop flags mark the first and last header of a repeated run; one header carrying both
// repeats alone. The count is taken from dwLoops of the first.
#define WHDR_BEGINLOOP 0x00000004
#define WHDR_ENDLOOP 0x00000008
#define WHDR_INQUEUE 0x00000010

// The device works on the caller's header and data in place, so both must stay allocated and
// unmoved from the time they are queued until WHDR_DONE is set.
struct WAVEHDR {
    LPSTR lpData;
    DWORD dwBufferLength;
    // Filled in for recording only; it can be less than dwBufferLength when recording stops
    // partway through a buffer.
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};
typedef WAVEHDR* LPWAVEHDR;

#define TIME_MS 0x0001
#define TIME_SAMPLES 0x0002
#define TIME_BYTES 0x0004

// The caller sets wType to the unit it wants, but a device may answer in another, so read wType
// again before choosing the union member.
struct MMTIME {
    UINT wType;
    union {
        DWORD ms;
        DWORD sample;
        DWORD cb;
        DWORD ticks;
    } u;
};
typedef MMTIME* LPMMTIME;

#define MAXPNAMELEN 32
#define WAVECAPS_VOLUME 0x0004
#define WAVECAPS_LRVOLUME 0x0008
#define WAVECAPS_SAMPLEACCURATE 0x0020
// Each sample rate takes four bits, in the order mono 8, stereo 8, mono 16, stereo 16, so the same
// layout at the next rate is four bits higher: 1M16 is 0x004, 2M16 is 0x040, 4M16 is 0x400.
#define WAVE_FORMAT_1M08 0x00000001
#define WAVE_FORMAT_1S08 0x00000002
#define WAVE_FORMAT_1M16 0x00000004
#define WAVE_FORMAT_1S16 0x00000008
#define WAVE_FORMAT_2M08 0x00000010
#define WAVE_FORMAT_2S08 0x00000020
#define WAVE_FORMAT_2M16 0x00000040
#define WAVE_FORMAT_2S16 0x00000080
#define WAVE_FORMAT_4M08 0x00000100
#define WAVE_FORMAT_4S08 0x00000200
#define WAVE_FORMAT_4M16 0x00000400
#define WAVE_FORMAT_4S16 0x00000800

struct WAVEOUTCAPSW {
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    WCHAR szPname[MAXPNAMELEN];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
    DWORD dwSupport;
};
typedef WAVEOUTCAPSW* LPWAVEOUTCAPSW;

struct WAVEINCAPSW {
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    WCHAR szPname[MAXPNAMELEN];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
};
typedef WAVEINCAPSW* LPWAVEINCAPSW;

// The callback function of CALLBACK_FUNCTION; it runs on a thread of the device.
typedef void(CALLBACK* WAVECALLBACK)(
    HANDLE device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

WINBASEAPI UINT waveOutGetNumDevs();
WINBASEAPI MMRESULT waveOutGetDevCaps(UINT device_id, LPWAVEOUTCAPSW caps, UINT size);
// The flags decide how callback is read: a window, a thread id, a function or an event.
WINBASEAPI MMRESULT waveOutOpen(LPHWAVEOUT device, UINT device_id, LPCWAVEFORMATEX format, DWORD_PTR callback,
    DWORD_PTR instance, DWORD flags);
WINBASEAPI MMRESULT waveOutClose(HWAVEOUT device);
// A header must be prepared before it is written, and unprepared after it is done and before its
// memory is freed.
WINBASEAPI MMRESULT waveOutPrepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size);
WINBASEAPI MMRESULT waveOutUnprepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size);
WINBASEAPI MMRESULT waveOutWrite(HWAVEOUT device, LPWAVEHDR header, UINT size);
WINBASEAPI MMRESULT waveOutPause(HWAVEOUT device);
WINBASEAPI MMRESULT waveOutRestart(HWAVEOUT device);
// Ends playback, marks the pending buffers done and sets the position back to zero, whereas
// waveOutPause keeps both queue and position.
WINBASEAPI MMRESULT waveOutReset(HWAVEOUT device);
WINBASEAPI MMRESULT waveOutGetPosition(HWAVEOUT device, LPMMTIME time, UINT size);
// Volume: the left channel in the low word, the right channel in the high word, 0xFFFF full.
WINBASEAPI MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);
// For example, 0x8000FFFF is the left channel full and the right about half.
WINBASEAPI MMRESULT waveOutGetVolume(HWAVEOUT device, LPDWORD volume);

WINBASEAPI UINT waveInGetNumDevs();
WINBASEAPI MMRESULT waveInGetDevCaps(UINT device_id, LPWAVEINCAPSW caps, UINT size);
WINBASEAPI MMRESULT waveInOpen(LPHWAVEIN device, UINT device_id, LPCWAVEFORMATEX format, DWORD_PTR callback,
    DWORD_PTR instance, DWORD flags);
WINBASEAPI MMRESULT waveInClose(HWAVEIN device);
WINBASEAPI MMRESULT waveInPrepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size);
WINBASEAPI MMRESULT waveInUnprepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size);
// Queues an empty prepared buffer for the device to fill; recording has nowhere to put its data
// until one is queued.
WINBASEAPI MMRESULT waveInAddBuffer(HWAVEIN device, LPWAVEHDR header, UINT size);
WINBASEAPI MMRESULT waveInStart(HWAVEIN device);
// Only the buffer being filled comes back, perhaps part full; the empty ones stay queued until
// waveInReset returns them.
WINBASEAPI MMRESULT waveInStop(HWAVEIN device);
WINBASEAPI MMRESULT waveInReset(HWAVEIN device);
WINBASEAPI MMRESULT waveInGetPosition(HWAVEIN device, LPMMTIME time, UINT size);

// Zero, so it cannot be tested as a bit: a call is synchronous when SND_ASYNC is absent.
#define SND_SYNC 0x0000
#define SND_ASYNC 0x0001
#define SND_NODEFAULT 0x0002
#define SND_MEMORY 0x0004
#define SND_LOOP 0x0008
#define SND_NOSTOP 0x0010

// Plays a WAV file given by its device path; a null name stops the sound in progress.
WINBASEAPI BOOL sndPlaySoundW(LPCWSTR sound, UINT flags);
