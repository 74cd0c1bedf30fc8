// The MP3 encoder node over libmp3lame and the MP3 file writer with its write-behind buffer.
#include "audio/file_writer_mp3.h"
#include "foundation/file_system.h"
#include "foundation/log.h"
#include "win/kernel.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstring>

// Encodes PCM to MP3 one LAME frame at a time and stores the result in a file. Samples collect in
// m_accumulator until more than a frame is there, then are split into left and right, encoded into
// m_output and fed to the consumer as a copy. The file writer gathers such payloads in m_buffer
// and writes them in larger pieces. Both ends hold back data, so the encoder must be flushed
// before the writer is closed. Until LAME is set up, the reported bit rate is the one asked for.
EncoderMP3::EncoderMP3(int32_t bit_rate)
    : m_bit_rate(bit_rate)
    , m_actual_rate(bit_rate)
{
}

EncoderMP3::~EncoderMP3()
{
    // The flush must come first, because release discards what LAME still holds.
    flush();
    release();
}

int32_t EncoderMP3::bit_rate()
{
    return m_actual_rate.load();
}

int32_t EncoderMP3::output_rate()
{
    return m_output_rate.load();
}

void EncoderMP3::release()
{
    if (m_lame)
        lame_close(m_lame);
    m_lame = nullptr;
}

// A negative count is a LAME error and is dropped. Zero is passed on as an empty payload, since
// LAME may take in a frame before it gives bytes out. The bytes are copied because the next frame
// overwrites m_output.
void EncoderMP3::push(int32_t bytes)
{
    if (bytes < 0)
        return;
    feed_consumer(Mp3FrameBuffer(ByteBuffer::with_copy(size_t(bytes), m_output), bytes));
}

void EncoderMP3::encode_frame(int32_t frames)
{
    const uint8_t* in = m_accumulator;
    bool stereo = m_format.channels == 2;
    for (int32_t i = 0; i < frames; ++i) {
        int16_t left;
        int16_t right = 0;
        if (m_format.bits == 16) {
            int16_t v[2];
            // Copying 2 or 4 bytes avoids reading a 16-bit value from an address that may not be
            // aligned.
            std::memcpy(v, in + i * 2 * m_format.channels, size_t(2 * m_format.channels));
            left = v[0];
            if (stereo)
                right = v[1];
        } else {
            // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            left = int16_t((int(in[i * m_format.channels]) - 128) * 256);
            if (stereo)
                right = int16_t((int(in[i * 2 + 1]) - 128) * 256);
        }
        m_left[i] = left;
        m_right[i] = right;
    }
    push(lame_encode_buffer(m_lame, m_left, m_right, frames, m_output, output_size));
}

void EncoderMP3::flush()
{
    // on_data calls this while it holds the lock, so the lock must allow nesting.
    ScopedLock guard(lock());
    if (!m_lame)
        return;
    int32_t frame_bytes = m_format.bits * m_format.channels / 8;
    // The last frame may be short: 1000 bytes of 16-bit stereo are 250 sample frames.
    if (m_fill > 0 && frame_bytes > 0)
        encode_frame(m_fill / frame_bytes);
    m_fill = 0;
    int32_t bytes = lame_encode_flush(m_lame, m_output, output_size);
    if (bytes > 0)
        push(bytes);
}

void EncoderMP3::on_data(const AudioBuffer& buffer)
{
    ScopedLock guard(lock());
    const AudioFormat& f = buffer.format;
    if (buffer.empty() || f.rate <= 0 || f.bits == 0 || (f.channels != 1 && f.channels != 2))
        return;
    if (f.channels != m_format.channels || f.rate != m_format.rate) {
        // The flush needs the old m_format to read the waiting samples, so the new format is
        // stored only afterwards.
        flush();
        release();
        m_format = f;
    }
    m_format.bits = f.bits;
    if (!m_lame) {
        m_fill = 0;
        m_lame = lame_init();
        if (!m_lame)
            return;
        lame_set_in_samplerate(m_lame, f.rate);
        lame_set_num_channels(m_lame, f.channels);
        // LAME takes kilobits per second: 128000 becomes 128.
        lame_set_brate(m_lame, m_bit_rate / 1000);
        // The tag frame would have to be filled in at the start of the stream after encoding,
        // which a push-only node cannot do.
        lame_set_bWriteVbrTag(m_lame, 0);
        if (lame_init_params(m_lame) < 0) {
            // With m_lame cleared, the next buffer tries the setup again.
            release();
            return;
        }
        m_frame_size = lame_get_framesize(m_lame);
        m_actual_rate = lame_get_brate(m_lame) * 1000;
        m_output_rate = lame_get_out_samplerate(m_lame);
    }
    int32_t frame_bytes = (f.bits == 16 ? 2 : 1) * f.channels;
    if (m_frame_size <= 0 || m_frame_size > max_frame || frame_bytes == 0)
        return;
    int32_t whole = m_frame_size * frame_bytes;
    const uint8_t* data = buffer.bytes.data();
    size_t left = buffer.size();
    // Strictly greater, so a frame that is exactly full waits for the next byte or a flush. With
    // 4608 bytes to a frame and 4000 waiting, 5000 new bytes fill up 608, encode once and leave
    // 4392.
    while (left > size_t(whole - m_fill)) {
        size_t take = size_t(whole - m_fill);
        std::memcpy(m_accumulator + m_fill, data, take);
        data += take;
        left -= take;
        m_fill = 0;
        encode_frame(m_frame_size);
    }
    std::memcpy(m_accumulator + m_fill, data, left);
    m_fill += int32_t(left);
}

FileWriterMP3::FileWriterMP3(const std::u16string& path, bool append)
    : m_append(append)
    , m_path(path)
{
    m_file = std::make_unique<File>(path, append ? File::mode_read_write : File::mode_write);
    if (append && m_file->is_open()) {
        uint32_t end = m_file->size();
        m_file->seek(end);
        // An appended file starts with its old size in the total, capped to fit an int32_t.
        m_total = int32_t(std::min<uint32_t>(end, 0x7FFFFFFF));
    }
}

// After close() nothing is left to do. Otherwise the buffer is written without a check, and a new
// file that is still empty is closed and removed.
FileWriterMP3::~FileWriterMP3()
{
    if (m_closed)
        return;
    if (m_file->is_open() && m_count > 0)
        m_file->write(m_buffer, uint32_t(m_count));
    if (!m_append && m_file->is_open() && m_file->size() == 0) {
        m_file->close();
        remove_file(m_path);
    }
    m_file->close();
}

void FileWriterMP3::on_data(const Mp3FrameBuffer& buffer)
{
    ScopedLock guard(lock());
    if (!m_ok || m_closed || !m_file->is_open())
        return;
    // The count may be smaller than the payload; clamping it keeps the copy inside the bytes that
    // are there.
    int32_t c = std::clamp<int32_t>(buffer.count, 0, int32_t(buffer.size()));
    m_total += c;
    // With 16000 bytes waiting, a payload of 500 does not fit into 16384, so the 16000 are written
    // and the 500 then wait alone.
    if (m_count + c > buffer_size) {
        uint32_t done = m_file->write(m_buffer, uint32_t(m_count));
        // A short write turns m_ok off for good, and later payloads are dropped.
        m_ok = done == uint32_t(m_count);
        if (!m_ok) {
            get_log() << u"FileWriterMP3::on_data1 error=" << (unsigned long)GetLastError() << u"\n";
            return;
        }
        m_count = 0;
    }
    if (c <= buffer_size) {
        std::memcpy(m_buffer + m_count, buffer.bytes.data(), size_t(c));
        m_count += c;
    } else {
        // A payload larger than the buffer goes straight to the file. The step above has emptied
        // the buffer by then, so the order is kept.
        uint32_t done = m_file->write(buffer.bytes.data(), uint32_t(c));
        m_ok = done == uint32_t(c);
        if (!m_ok)
            get_log() << u"FileWriterMP3::on_data2 error=" << (unsigned long)GetLastError() << u"\n";
    }
}

bool FileWriterMP3::is_ok()
{
    ScopedLock guard(lock());
    // A file closed through close() is not taken for a failure.
    return m_ok && (m_closed || m_file->is_open());
}

bool FileWriterMP3::close()
{
    ScopedLock guard(lock());
    // A repeated call gives the first result again.
    if (m_closed)
        return m_ok;
    m_closed = true;
    if (!m_file->is_open()) {
        m_ok = false;
        return false;
    }
    if (m_ok && m_count > 0) {
        m_ok = m_file->write(m_buffer, uint32_t(m_count)) == uint32_t(m_count);
        if (!m_ok)
            get_log() << u"FileWriterMP3::close error=" << (unsigned long)GetLastError() << u"\n";
    }
    m_count = 0;
    if (!m_file->close() && m_ok) {
        m_ok = false;
        get_log() << u"FileWriterMP3::close close error=" << (unsigned long)GetLastError() << u"\n";
    }
    return m_ok;
}

// Includes bytes still waiting in the buffer and, when appending, the size the file had before.
int32_t FileWriterMP3::bytes_written()
{
    ScopedLock guard(lock());
    return m_total;
}
