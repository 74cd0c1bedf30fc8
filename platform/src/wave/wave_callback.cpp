// Delivery of wave device events: thread messages or a callback function.
#include "wave/wave_device.h"

#include "win/user.h"

namespace platform {

// Settles which callback kinds and PCM formats an open may use, and reports device events
// afterwards. deliver() posts to a thread, calls a function or does nothing, by the kind stored in
// the WaveCallback.
bool wave_callback_supported(DWORD flags)
{
    DWORD type = flags & CALLBACK_TYPEMASK;
    return type == CALLBACK_NULL || type == CALLBACK_THREAD || type == CALLBACK_FUNCTION;
}

void WaveCallback::deliver(HANDLE device, UINT message, DWORD_PTR param) const
{
    switch (type) {
    case CALLBACK_THREAD:
        // A thread message has room for two parameters, so instance goes only to callback
        // functions.
        PostThreadMessageW(DWORD(target), message, WPARAM(device), LPARAM(param));
        break;
    case CALLBACK_FUNCTION:
        if (target)
            reinterpret_cast<WAVECALLBACK>(target)(device, message, instance, param, 0);
        break;
    default:
        break;
    }
}

bool wave_format_valid(const WAVEFORMATEX* format, WaveFormat& out)
{
    if (!format || format->wFormatTag != WAVE_FORMAT_PCM)
        return false;
    if (format->wBitsPerSample != 8 && format->wBitsPerSample != 16)
        return false;
    if (format->nChannels < 1 || format->nChannels > 8)
        return false;
    if (format->nSamplesPerSec < 1000 || format->nSamplesPerSec > 384000)
        return false;
    out.channels = format->nChannels;
    out.bits = format->wBitsPerSample;
    out.rate = int(format->nSamplesPerSec);
    // 16-bit stereo must say 4; out is already filled when this fails.
    return format->nBlockAlign == out.block_align();
}

} // namespace platform
