// Argument checks and position reports the wave output and input devices share.
#include "wave/wave_device.h"

namespace platform {

// Screens the arguments of an open and turns byte counts into the unit a caller asked for. The
// first check that applies gives the answer; an empty optional lets the open go on, with format
// filled in.
std::optional<MMRESULT> wave_open_answer(
    UINT device_id, const WAVEFORMATEX* wave_format, DWORD flags, const void* result, WaveFormat& format)
{
    if (device_id != 0 && device_id != WAVE_MAPPER)
        return MMSYSERR_BADDEVICEID;
    if (!wave_format_valid(wave_format, format))
        return WAVERR_BADFORMAT;
    if (!wave_callback_supported(flags))
        return MMSYSERR_INVALFLAG;
    if (flags & WAVE_FORMAT_QUERY)
        return MMSYSERR_NOERROR;
    if (!result)
        return MMSYSERR_INVALPARAM;
    // Comes last so that refused opens and format queries use up no failure budget.
    if (wave_inject_failure("open"))
        return MMSYSERR_ALLOCATED;
    return std::nullopt;
}

void wave_report_position(uint64_t bytes, const WaveFormat& format, MMTIME* time)
{
    switch (time->wType) {
    case TIME_SAMPLES:
        time->u.sample = DWORD(bytes / format.block_align());
        break;
    case TIME_MS:
        // 176400 bytes of 16-bit stereo at 44100 Hz give 1000 ms.
        time->u.ms = DWORD(bytes * 1000 / format.byte_rate());
        break;
    default:
        time->wType = TIME_BYTES;
        time->u.cb = DWORD(bytes);
        break;
    }
}

} // namespace platform
