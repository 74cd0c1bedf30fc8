// Frame counting, splitting and joining of audio buffers.
#include "audio/audio_buffer.h"

// Counts whole sample frames and uses that count to split a buffer on a frame boundary; a format
// without a frame size counts as zero frames.
int32_t AudioBuffer::frames() const
{
    if (bytes.size() == 0)
        return 0;
    int32_t frame = format.frame_bytes();
    if (frame <= 0)
        return 0;
    return int32_t(bytes.size() / size_t(frame));
}

AudioBuffer cut_front(AudioBuffer& buffer, int32_t n)
{
    // A negative n also lands here and takes everything, including bytes past the last whole
    // frame.
    if (buffer.frames() < n || n < 0) {
        AudioBuffer all = buffer;
        buffer = AudioBuffer();
        return all;
    }
    // Those trailing bytes otherwise stay with the rest.
    size_t b = size_t(n) * size_t(buffer.format.frame_bytes());
    AudioBuffer front(ByteBuffer::slice(buffer.bytes, 0, b), buffer.format);
    buffer.bytes = ByteBuffer::slice(buffer.bytes, b, buffer.bytes.size() - b);
    return front;
}

AudioBuffer joined(const AudioBuffer& a, const AudioBuffer& b)
{
    if (a.empty())
        return b;
    ByteBuffer bytes = ByteBuffer::with_size(a.size() + b.size());
    bytes.copy_in(0, a.bytes);
    bytes.copy_in(a.size(), b.bytes);
    return AudioBuffer(bytes, b.format);
}
