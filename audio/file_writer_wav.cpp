// The WAV writers: creating or appending, counting what was written and finishing the header.
#include "audio/file_writer_wav.h"

#include <algorithm>
#include <climits>

// Writes audio payloads to a WAV file as they pass through and keeps the header's sizes in step
// with the data. A new file is created at the first usable buffer, which sets the format; an
// appended file is opened at construction and keeps the format it has. Each concrete writer checks
// its payload and hands the bytes to write_units, which counts only whole units: frames for PCM,
// blocks otherwise. The size fields are renewed about once per second of audio and again at
// destruction, so an interrupted recording stays mostly readable.
template <class Payload, class Header>
FileWriterWAV<Payload, Header>::FileWriterWAV(const std::u16string& path, bool append)
    : m_path(path)
    , m_append(append)
{
}

template <class Payload, class Header> void FileWriterWAV<Payload, Header>::open_for_append()
{
    // Stays false until the last step, so an early return leaves a writer that ignores its
    // buffers. m_write_header is not set then either, and the destructor leaves the header alone.
    m_ok = false;
    m_file = std::make_unique<File>(m_path, File::mode_read_write);
    Header read_header;
    if (!read_header.read(*m_file))
        return;
    m_header = read_header;
    uint32_t unit = m_header.block_align;
    uint64_t in_file = m_file->size() > m_header.data_offset ? m_file->size() - m_header.data_offset : 0;
    bool recount = m_header.data_size == 0;
    // A recording cut short keeps a data size of 0: its data runs to the end of the file. The
    // data never counts beyond what the file holds, and always in whole units.
    uint64_t data = recount ? in_file : std::min<uint64_t>(m_header.data_size, in_file);
    // With units of 4 bytes, 1003 bytes count as 1000.
    data -= data % unit;
    m_header.data_size = uint32_t(data);
    // Compiled only for headers with a sample count. For GSM, 650 bytes are 10 blocks of 65, thus
    // 3200 samples.
    if constexpr (requires { m_header.fact_samples; }) {
        if (recount)
            m_header.fact_samples = uint32_t(data / unit * m_header.samples_per_block);
    }
    uint32_t end = m_header.data_offset + m_header.data_size;
    // Cuts off a partial unit and any chunks behind the data, so that new data continues the data
    // chunk directly.
    if (!m_file->truncate(end))
        return;
    m_write_header = true;
    m_ok = m_file->is_open();
    m_written = int32_t(m_header.data_size / unit);
}

template <class Payload, class Header> FileWriterWAV<Payload, Header>::~FileWriterWAV()
{
    ScopedLock guard(this->lock());
    if (!m_file || !m_write_header)
        return;
    // The RIFF size leaves out its own 8-byte chunk head: 44 header bytes and 1000 data bytes give
    // 1036.
    m_header.riff_size = m_header.data_offset + m_header.data_size - 8;
    if (m_append) {
        // The file keeps its own layout: only its size fields are brought up to date.
        write_sizes();
    } else {
        m_file->seek(0);
        m_header.write(*m_file);
    }
    m_file->close();
}

// Patches the fields in place, then returns to the end of the data, where the next write must go.
template <class Payload, class Header> bool FileWriterWAV<Payload, Header>::write_sizes()
{
    m_header.riff_size = m_header.data_offset + m_header.data_size - 8;
    bool ok = m_file->seek(4) && write_u32(*m_file, m_header.riff_size)
        && m_file->seek(m_header.data_size_offset) && write_u32(*m_file, m_header.data_size);
    if constexpr (requires { m_header.fact_samples; }) {
        // An offset of 0 means that the file has no such field to update.
        if (ok && m_header.fact_offset)
            ok = m_file->seek(m_header.fact_offset) && write_u32(*m_file, m_header.fact_samples);
    }
    // The seek stands first so that it runs even when an update has failed.
    return m_file->seek(m_header.data_offset + m_header.data_size) && ok;
}

template <class Payload, class Header> bool FileWriterWAV<Payload, Header>::is_ok()
{
    ScopedLock guard(this->lock());
    return m_ok;
}

// The buffer is handed back whatever happens; a failure shows only in is_ok.
template <class Payload, class Header> Payload FileWriterWAV<Payload, Header>::process(Payload& buffer)
{
    if (!m_ok)
        return buffer;
    if (!m_file) {
        // A refused format creates no file, and the next buffer is tried instead.
        if (!set_format(buffer))
            return buffer;
        m_file = std::make_unique<File>(m_path, File::mode_write);
        m_write_header = m_file->is_open();
        m_ok = m_header.write(*m_file);
        // Where a new file's size fields are: "data" and its size end the header, the fact
        // chunk's count comes just before them.
        m_header.data_size_offset = m_header.data_offset - 4;
        if constexpr (requires { m_header.fact_samples; })
            m_header.fact_offset = m_header.data_offset - 12;
    }
    if (m_ok) {
        uint32_t before = m_header.data_size;
        m_ok = write(buffer);
        // Taken from the header's growth, so it counts only what was really added.
        m_unsized += m_header.data_size - before;
        // For 16-bit stereo at 44100 Hz this is reached every 176400 bytes. The minimum of 1 keeps
        // empty writes from updating the header when the byte rate is 0.
        if (m_ok && m_unsized >= std::max<uint32_t>(m_header.avg_bytes_per_sec, 1)) {
            m_unsized = 0;
            m_ok = write_sizes();
        }
    }
    return buffer;
}

// Removes the bytes of a unit that was only partly written, which the header does not count.
template <class Payload, class Header> void FileWriterWAV<Payload, Header>::cut_to_counted()
{
    m_file->truncate(m_header.data_offset + m_header.data_size);
}

template <class Payload, class Header>
bool FileWriterWAV<Payload, Header>::would_pass_limit(size_t length) const
{
    // Added in 64 bits so the sums cannot wrap. The second test keeps the end of the file within
    // the header's 32-bit fields.
    return uint64_t(m_header.data_size) + length > max_data_size
        || uint64_t(m_header.data_offset) + m_header.data_size + length > UINT32_MAX;
}

// Expects a whole number of units. If 1003 bytes of 4-byte frames arrive, 250 frames are counted,
// the last 3 bytes are cut off and the result is false. A buffer that would pass the limit is
// refused before anything is written.
template <class Payload, class Header>
bool FileWriterWAV<Payload, Header>::write_units(
    const uint8_t* data, size_t length, uint32_t unit, uint32_t& units)
{
    units = 0;
    if (would_pass_limit(length))
        return false;
    uint32_t n = length ? m_file->write(data, uint32_t(length)) : 0;
    units = n / unit;
    m_written += int32_t(units);
    m_header.data_size += units * unit;
    if (n % unit) {
        cut_to_counted();
        return false;
    }
    // A write that stops early on a unit boundary keeps what it wrote but still counts as failed.
    return n == length;
}

// The template bodies are in this source file, so a new pair of payload and header needs its own
// line here.
template class FileWriterWAV<AudioBuffer, WaveHeaderPCM>;
template class FileWriterWAV<BlockBuffer, WaveHeaderADPCM>;
template class FileWriterWAV<ByteBuffer, WaveHeaderGSM>;

FileWriterPCM::FileWriterPCM(const std::u16string& path, bool append)
    : FileWriterWAV(path, append)
{
    init_header();
    if (append)
        open_for_append();
}

void FileWriterPCM::init_header()
{
    m_header.format_chunk_size = 16;
    // 12 bytes of RIFF head, 8 + 16 for the format chunk and 8 for the data chunk's head.
    m_header.data_offset = 44;
    m_header.format_tag = 1;
}

int32_t FileWriterPCM::bytes_written()
{
    ScopedLock guard(lock());
    // m_written counts frames here, so it is multiplied in 64 bits and capped.
    return int32_t(std::min<int64_t>(int64_t(m_written) * m_header.format.frame_bytes(), INT32_MAX));
}

int32_t FileWriterPCM::bit_rate()
{
    ScopedLock guard(lock());
    return int32_t(std::min<int64_t>(int64_t(m_header.avg_bytes_per_sec) * 8, INT32_MAX));
}

bool FileWriterPCM::set_format(const AudioBuffer& buffer)
{
    const AudioFormat& f = buffer.format;
    if (f.channels <= 0 || f.bits <= 0 || f.rate <= 0)
        return false;
    m_header.format = f;
    m_header.block_align = uint16_t(f.frame_bytes());
    // For 16-bit stereo at 44100 Hz: 4 bytes a frame, 176400 bytes a second.
    m_header.avg_bytes_per_sec = uint32_t(m_header.block_align) * uint32_t(f.rate);
    // A frame size of 0 is refused because write_units divides by it.
    return m_header.block_align != 0;
}

bool FileWriterPCM::write(const AudioBuffer& buffer)
{
    // A header can describe only one format, so a buffer in another one is skipped and not treated
    // as an error.
    if (!(buffer.format == m_header.format))
        return true;
    uint32_t frames = 0;
    return write_units(buffer.bytes.data(), buffer.size(), uint32_t(m_header.format.frame_bytes()), frames);
}

FileWriterADPCM::FileWriterADPCM(const std::u16string& path, bool append)
    : FileWriterWAV(path, append)
{
    init_header();
    if (append)
        open_for_append();
}

void FileWriterADPCM::init_header()
{
    m_header.format_chunk_size = 50;
    // 12 + (8 + 50) + 12 for the fact chunk + 8.
    m_header.data_offset = 90;
    m_header.format_tag = 2;
    m_header.format.bits = 4;
    m_header.set_standard_coefficients();
}

int32_t FileWriterADPCM::bytes_written()
{
    ScopedLock guard(lock());
    // This is a number of blocks, the unit in which the block readers count positions too.
    return m_written;
}

namespace {

int32_t samples_in_block(const BlockBuffer& buffer)
{
    const AudioFormat& f = buffer.format;
    if (f.channels <= 0 || f.bits <= 0 || buffer.block_size < 7 * f.channels)
        return 0;
    // Each channel starts with 7 bytes that already hold 2 samples; the rest is packed at f.bits
    // each. A 1024-byte stereo block of 4-bit samples gives 1010 * 8 / 8 + 2 = 1012.
    return (buffer.block_size - 7 * f.channels) * 8 / (f.channels * f.bits) + 2;
}

} // namespace

bool FileWriterADPCM::set_format(const BlockBuffer& buffer)
{
    if (buffer.format.channels != 1 && buffer.format.channels != 2)
        return false;
    int32_t spb = samples_in_block(buffer);
    // The header keeps the block size in 16 bits, so a larger one is refused.
    if (spb <= 0 || buffer.format.rate <= 0 || buffer.block_size > 0xFFFF)
        return false;
    m_header.block_align = uint16_t(buffer.block_size);
    m_header.format.channels = buffer.format.channels;
    m_header.format.rate = buffer.format.rate;
    m_header.samples_per_block = uint16_t(spb);
    // 1024 * 44100 / 1012 gives 44622. The product is made in 64 bits because large blocks would
    // overflow 32.
    m_header.avg_bytes_per_sec = uint32_t(int64_t(buffer.block_size) * buffer.format.rate / spb);
    return true;
}

bool FileWriterADPCM::write(const BlockBuffer& buffer)
{
    // A decoder steps through the data by block_align, so blocks of another size cannot be mixed
    // in.
    if (!(buffer.format == m_header.format) || buffer.block_size != m_header.block_align)
        return true;
    uint32_t blocks = 0;
    bool ok = write_units(buffer.bytes.data(), buffer.size(), uint32_t(buffer.block_size), blocks);
    // Counted from the blocks that reached the file, even when the write failed partway.
    m_header.fact_samples += blocks * uint32_t(samples_in_block(buffer));
    return ok;
}

FileWriterGSM::FileWriterGSM(const std::u16string& path, bool append)
    : FileWriterWAV(path, append)
{
    init_header();
    if (append)
        open_for_append();
}

void FileWriterGSM::init_header()
{
    m_header.format_chunk_size = 20;
    m_header.data_offset = 60;
    m_header.format_tag = 49;
    m_header.format = { 1, 0, 8000 };
    // A block of 320 samples lasts 40 ms at 8000 Hz, so 25 blocks of 65 bytes make 1625 bytes a
    // second.
    m_header.avg_bytes_per_sec = 1625;
    m_header.block_align = 65;
    m_header.samples_per_block = 320;
}

int32_t FileWriterGSM::bytes_written()
{
    ScopedLock guard(lock());
    return m_written;
}

// The payload carries no format, and init_header has fixed every field.
bool FileWriterGSM::set_format(const ByteBuffer&)
{
    return true;
}

bool FileWriterGSM::write(const ByteBuffer& buffer)
{
    uint32_t blocks = 0;
    // The buffer should hold whole 65-byte blocks; a remainder is cut off and makes the write
    // fail.
    bool ok = write_units(buffer.data(), buffer.size(), 65, blocks);
    m_header.fact_samples += blocks * 320;
    return ok;
}
