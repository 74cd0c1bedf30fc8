// The speed filter's nearest-frame resampling, its pull loop and its push path.
#include "audio/speed_filter.h"

#include <algorithm>
#include <cstring>

// Playback speed is changed by copying whole input frames at a fractional step, either pulled
// through get_data or pushed through on_data, and both use process. The phase m_position carries
// over between buffers and says where, relative to the next buffer, the next pick falls. A speed
// change resets it.
bool SpeedFilter::set_speed(double speed)
{
    std::lock_guard<std::mutex> guard(m_state);
    if (speed == m_speed)
        return false;
    m_position = 0;
    m_speed = speed;
    return true;
}

double SpeedFilter::speed()
{
    std::lock_guard<std::mutex> guard(m_state);
    return m_speed;
}

double SpeedFilter::position()
{
    std::lock_guard<std::mutex> guard(m_state);
    return m_position;
}

AudioBuffer SpeedFilter::process(const AudioBuffer& input)
{
    std::lock_guard<std::mutex> guard(m_state);
    if (input.empty() || m_speed == 1.0)
        return input;
    if (m_speed == 0.0 || !(m_speed > 0.0))
        return AudioBuffer();
    int32_t n = input.frames();
    int32_t step = input.format.frame_bytes();
    if (n == 0 || step <= 0)
        return AudioBuffer(ByteBuffer(), input.format);
    // At high speed the next pick can lie beyond this whole buffer; it is then skipped and the
    // phase moves closer by its length.
    if (double(n) - m_position <= 0) {
        m_position -= n;
        return AudioBuffer(ByteBuffer(), input.format);
    }
    // z is the last output index. Ten frames at speed 1.5 from phase 0 give z = 6, the picks 0, 1,
    // 3, 4, 6, 7, 9 and a new phase of 7 * 1.5 - 10 = 0.5.
    double z_real = (double(n) - m_position - 1) / m_speed;
    int64_t z = int64_t(std::min(z_real, 1.0e9));
    ByteBuffer out = ByteBuffer::with_size(size_t(z + 1) * size_t(step));
    uint8_t* o = out.writable_data();
    const uint8_t* in = input.bytes.data();
    for (int64_t i = 0; i <= z; ++i) {
        int64_t from = std::clamp<int64_t>(int64_t(double(i) * m_speed + m_position), 0, n - 1);
        std::memcpy(o + size_t(i) * size_t(step), in + size_t(from) * size_t(step), size_t(step));
    }
    m_position = m_position + double(z + 1) * m_speed - n;
    return AudioBuffer(out, input.format);
}

AudioBuffer SpeedFilter::get_data(int32_t frames)
{
    for (;;) {
        double want;
        {
            // The lock ends before pull and process, because process takes this same non-recursive
            // mutex.
            std::lock_guard<std::mutex> guard(m_state);
            want = double(frames) * m_speed + m_position;
        }
        AudioBuffer pulled = pull(int32_t(std::clamp(want, 1.0, 1.0e8)));
        if (pulled.empty())
            return pulled;
        // An empty result only means that the buffer was skipped, so the loop pulls again; an
        // empty pull ends it.
        AudioBuffer result = process(pulled);
        if (!result.empty())
            return result;
    }
}

void SpeedFilter::on_data(const AudioBuffer& buffer)
{
    if (buffer.empty()) {
        feed_consumer(buffer);
        return;
    }
    AudioBuffer result = process(buffer);
    if (!result.empty())
        feed_consumer(result);
}
