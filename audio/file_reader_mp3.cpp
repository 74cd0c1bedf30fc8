// The MP3 frame reader: window refills, sync search, synchronisation, bit-rate probes and seeking.
#include "audio/file_reader_mp3.h"
#include "foundation/log.h"
#include "win/kernel.h"

#include <algorithm>
#include <cstring>

// Finds MPEG audio frames in a byte stream through a sliding window and hands them out one at a
// time. The window's valid bytes end at file offset m_read_position, and m_cursor marks the next
// byte to examine. Construction fixes a reference header from two consecutive matching frames,
// then averages the bit rate over probes, then looks for a tag frame; later searches accept a
// header only if it matches that reference. A short read clears m_ok, which closes the reader
// except during the opening probes, where it is set again. Methods call each other with m_lock
// held, so the lock has to be recursive.
FileReaderMP3::FileReaderMP3(ReadStream& file)
    : m_file(file)
    , m_window(new uint8_t[window_size])
{
    ScopedLock guard(m_lock);
    if (!m_file.is_open()) {
        m_ok = false;
        return;
    }
    uint32_t size = m_file.size();
    m_size = int32_t(std::min<uint32_t>(size, 0x7FFFFFFF));
    m_file.seek(0);
    // An empty file stays open: it is at its end at once and get_data returns empty frames.
    if (m_size == 0)
        return;
    synchronise();
    if (!m_ok)
        return;
    measure_bit_rate();
    read_info_frame();
}

// Relies on measure_bit_rate having left the position at 0. For example, 1000 frames of 1152
// samples at 44100 Hz last 26.12 s; a file of 418000 bytes then averages about 128012 bits per
// second, kept exactly for time conversions and rounded to 128 in the reference.
void FileReaderMP3::read_info_frame()
{
    if (!find_frame() || !m_ok) {
        seek(0);
        m_ok = true;
        return;
    }
    Mp3Header header;
    parse_mp3_header(&m_window[m_cursor], header);
    int64_t frames = mp3_info_frame_count(&m_window[m_cursor], size_t(m_valid - m_cursor), header);
    // A count of 0 still marks the frame to be skipped but gives no duration, so the probed
    // average stays in force.
    if (frames >= 0) {
        m_info_position = position();
        double seconds = double(frames) * header.samples_per_frame / header.rate;
        if (frames > 0 && seconds > 0) {
            m_info_bits_per_second = double(m_size) * 8.0 / seconds;
            m_reference.bitrate = int32_t(std::clamp(m_info_bits_per_second / 1000.0 + 0.5, 1.0, 100000.0));
        }
    }
    seek(0);
    m_ok = true;
}

double FileReaderMP3::average_bits_per_second()
{
    ScopedLock guard(m_lock);
    if (m_info_bits_per_second > 0)
        return m_info_bits_per_second;
    return double(m_reference.bitrate) * 1000.0;
}

// One header may be chance bytes, so a candidate counts only when another matching header follows
// exactly one frame length later. On success the cursor is on that second frame, and the
// constructor's later steps go back to 0.
void FileReaderMP3::synchronise()
{
    for (;;) {
        while (!sync_search()) {
            if (!m_ok || FileReaderMP3::is_eof()) {
                m_ok = false;
                return;
            }
            read_more();
        }
        parse_mp3_header(&m_window[m_cursor], m_reference);
        read_more();
        advance(m_reference.frame_length);
        Mp3Header next;
        if (m_cursor < m_valid - 4 && parse_mp3_header(&m_window[m_cursor], next)
            && next.matches(m_reference))
            return;
        if (!m_ok || FileReaderMP3::is_eof()) {
            m_ok = false;
            return;
        }
    }
}

// A file of 1000000 bytes gets 10 probes: the reference frame plus offsets 100000 to 900000. Under
// 200000 bytes the loop does not run and the first bit rate stands.
void FileReaderMP3::measure_bit_rate()
{
    int32_t probes = std::min(m_size / 100000, 20);
    int64_t sum = m_reference.bitrate;
    int64_t count = 1;
    for (int32_t i = 1; i < probes; ++i) {
        seek(int32_t(int64_t(i) * m_size / probes));
        if (find_frame() && m_ok) {
            Mp3Header found;
            parse_mp3_header(&m_window[m_cursor], found);
            sum += found.bitrate;
            ++count;
        }
    }
    m_reference.bitrate = int32_t((sum + count / 2) / count);
    seek(0);
    // A failed read during a probe only ends the probing; the file must still open.
    m_ok = true;
}

void FileReaderMP3::read_more(int32_t ahead)
{
    int32_t kept = m_valid - m_cursor;
    if (kept >= ahead || m_read_position >= m_size)
        return;
    // Unread bytes move to the front so that a frame cut by the window's end becomes contiguous.
    // With 1500 bytes left of 10000, up to 8500 new ones follow them.
    std::memmove(&m_window[0], &m_window[m_cursor], size_t(kept));
    int32_t wanted = std::min(m_size - m_read_position, window_size - kept);
    uint32_t got = m_file.read(&m_window[kept], uint32_t(wanted));
    m_read_position += int32_t(got);
    m_valid = kept + int32_t(got);
    m_cursor = 0;
    if (int32_t(got) < wanted) {
        if (m_ok)
            get_log() << u"FileReaderMP3::read_more error=" << (unsigned long)GetLastError() << u"\n";
        m_ok = false;
    }
}

// On failure the cursor stops at the last four valid bytes, so a header that straddles the
// window's end is found after the next refill.
bool FileReaderMP3::sync_search()
{
    Mp3Header header;
    while (m_cursor < m_valid - 4 && !parse_mp3_header(&m_window[m_cursor], header))
        ++m_cursor;
    if (m_cursor < m_valid - 4)
        return true;
    m_cursor = std::max(std::min(m_cursor, m_valid), 0);
    return false;
}

bool FileReaderMP3::find_frame()
{
    while (m_ok && !FileReaderMP3::is_eof()) {
        read_more();
        if (!sync_search()) {
            if (m_read_position >= m_size)
                m_cursor = m_valid; // nothing more to find
            continue;
        }
        Mp3Header header;
        parse_mp3_header(&m_window[m_cursor], header);
        if (header.matches(m_reference)) {
            // This refill may shift the window, so callers must index from m_cursor afresh after
            // find_frame.
            read_more(std::max(frame_bytes, header.frame_length + 8));
            return true;
        }
        ++m_cursor;
    }
    return false;
}

void FileReaderMP3::advance(int32_t bytes)
{
    if (bytes <= m_valid - m_cursor) {
        m_cursor += bytes;
        return;
    }
    // With 10000 bytes read, all valid, and the cursor at 9900, a move of 417 lands at offset
    // 10317, or at m_size if that is smaller.
    int64_t target = int64_t(m_read_position) - m_valid + m_cursor + bytes;
    int32_t position = int32_t(std::min<int64_t>(target, m_size));
    m_read_position = position;
    m_file.seek(uint32_t(position));
    m_valid = 0;
    m_cursor = 0;
}

Mp3FrameBuffer FileReaderMP3::get_data(int32_t)
{
    ScopedLock guard(m_lock);
    if (!m_ok || m_size == 0)
        return Mp3FrameBuffer();
    // find_frame can return true although its last refill failed, hence the second test of m_ok.
    if (!find_frame() || !m_ok || FileReaderMP3::is_eof())
        return Mp3FrameBuffer();
    Mp3Header header;
    parse_mp3_header(&m_window[m_cursor], header);
    // The tag frame holds no audio: it is passed over.
    if (position() == m_info_position) {
        advance(header.frame_length);
        if (!find_frame() || !m_ok || FileReaderMP3::is_eof())
            return Mp3FrameBuffer();
        parse_mp3_header(&m_window[m_cursor], header);
    }
    // A 417-byte frame goes out as 2000 bytes: the frame, then the file data after it, with zeros
    // where the window has no more.
    int32_t length = std::max(frame_bytes, header.frame_length + 8);
    ByteBuffer bytes = ByteBuffer::with_size(size_t(length));
    uint8_t* out = bytes.writable_data();
    int32_t present = std::min(length, m_valid - m_cursor);
    std::memcpy(out, &m_window[m_cursor], size_t(present));
    std::memset(out + present, 0, size_t(length - present));
    // Only the frame itself is consumed; the extra bytes are read again as part of the next
    // frames.
    advance(header.frame_length);
    return Mp3FrameBuffer(bytes, header.frame_length);
}

bool FileReaderMP3::is_open()
{
    ScopedLock guard(m_lock);
    return m_ok;
}

bool FileReaderMP3::is_eof()
{
    ScopedLock guard(m_lock);
    return !m_ok || position() >= m_size - 4;
}

int32_t FileReaderMP3::channels()
{
    ScopedLock guard(m_lock);
    return m_reference.channels;
}

int32_t FileReaderMP3::rate()
{
    ScopedLock guard(m_lock);
    return m_reference.rate;
}

int32_t FileReaderMP3::bit_rate()
{
    ScopedLock guard(m_lock);
    return m_reference.bitrate * 1000;
}

Mp3Header FileReaderMP3::reference()
{
    ScopedLock guard(m_lock);
    return m_reference;
}

int32_t FileReaderMP3::time_to_bytes(double seconds)
{
    // Kilobits per second times 125 gives bytes per second: 128 over 10 seconds is 160000 bytes.
    double bytes = average_bits_per_second() / 1000.0 * seconds * 125.0;
    return int32_t(std::clamp(bytes, -2147483648.0, 2147483647.0));
}

double FileReaderMP3::bytes_to_time(int32_t bytes)
{
    double average = average_bits_per_second() / 1000.0;
    if (average < 1.0)
        return 0.0;
    return double(bytes) * 8.0 / average * 0.001;
}

int32_t FileReaderMP3::size()
{
    ScopedLock guard(m_lock);
    return m_size;
}

int32_t FileReaderMP3::position()
{
    ScopedLock guard(m_lock);
    return m_read_position - m_valid + m_cursor;
}

// Any byte offset will do, since the next find_frame searches on to a matching header. m_ok is
// left as it is.
void FileReaderMP3::seek(int32_t bytes)
{
    ScopedLock guard(m_lock);
    int32_t size = int32_t(std::min<uint32_t>(m_file.size(), 0x7FFFFFFF));
    m_read_position = std::clamp(bytes, 0, size);
    m_file.seek(uint32_t(m_read_position));
    m_valid = 0;
    m_cursor = 0;
}

// Sends whole frames, so it may overshoot: 1000 bytes asked of 417-byte frames sends three.
bool FileReaderMP3::pump(int32_t bytes)
{
    int64_t start = position();
    while (int64_t(position()) - start < bytes) {
        Mp3FrameBuffer frame = get_data(1);
        if (frame.size() == 0)
            return false;
        feed_consumer(frame);
    }
    return true;
}

bool FileReaderMP3::pump_seconds(double seconds)
{
    double start = position_seconds();
    while (position_seconds() - start < seconds) {
        Mp3FrameBuffer frame = get_data(1);
        if (frame.size() == 0)
            return false;
        feed_consumer(frame);
    }
    return true;
}

FileMP3::FileMP3(const std::u16string& path)
    : Mp3FileHolder(path)
    , FileReaderMP3(m_owned_file)
{
}
