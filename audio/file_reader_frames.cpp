// The measures and the pump of the readers that count in sample frames.
#include "audio/file_reader_frames.h"

#include <algorithm>

int32_t FileReaderFrames::channels()
{
    ScopedLock guard(m_lock);
    // More than two channels are handed out mixed down to two.
    return std::min(m_channels, 2);
}

int32_t FileReaderFrames::rate()
{
    ScopedLock guard(m_lock);
    return m_rate;
}

int32_t FileReaderFrames::bit_rate()
{
    ScopedLock guard(m_lock);
    return m_bit_rate;
}

int32_t FileReaderFrames::time_to_bytes(double seconds)
{
    return int32_t(std::clamp(double(rate()) * seconds, -2147483648.0, 2147483647.0));
}

double FileReaderFrames::bytes_to_time(int32_t frames)
{
    int32_t r = rate();
    return r == 0 ? 0.0 : double(frames) / double(r);
}

bool FileReaderFrames::pump(int32_t frames)
{
    if (!is_open())
        return false;
    while (frames > 0) {
        AudioBuffer buffer = get_data(frames);
        if (buffer.empty())
            return false;
        feed_consumer(buffer);
        frames -= buffer.frames();
    }
    return true;
}

bool FileReaderFrames::pump_seconds(double seconds)
{
    return pump(time_to_bytes(seconds));
}
