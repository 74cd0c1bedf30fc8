// The three WAV readers: header opening, unit conversions, seeking, reading and pumping.
#include "audio/file_reader_wav.h"
#include "audio/downmix.h"

#include <algorithm>
#include <climits>

namespace {

// Reads PCM, MS ADPCM and GSM WAV files and pushes their data on in small pieces. The base class
// holds the file, the open flag and the measures common to all three, and takes the header from
// the derived reader; therefore the derived constructors call open_header, not the base
// constructor. The PCM reader counts in bytes and hands out stereo or mono samples, while the
// block readers count in whole compressed blocks and hand these out undecoded. Sizes are limited
// by what is on disk, whatever the header claims.
int32_t clamp_int(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

FileReaderWAV::FileReaderWAV(const std::u16string& path)
    : m_file(path, File::mode_read)
{
}

void FileReaderWAV::open_header()
{
    ScopedLock guard(m_lock);
    m_open = header().read(m_file);
    m_ahead.reset();
    m_disk_size = m_file.size();
}

// The remembered file size saves a query; asking again picks up a file that has grown or shrunk
// since. A data offset beyond the end of the file gives 0.
int64_t FileReaderWAV::data_on_disk(bool ask_again)
{
    if (ask_again)
        m_disk_size = m_file.size();
    return std::max<int64_t>(0, int64_t(m_disk_size) - header().data_offset);
}

bool FileReaderWAV::is_open()
{
    ScopedLock guard(m_lock);
    return m_open;
}

bool FileReaderWAV::is_eof()
{
    ScopedLock guard(m_lock);
    return !m_open || position() >= size();
}

int32_t FileReaderWAV::channels()
{
    ScopedLock guard(m_lock);
    // More than two channels are handed out mixed down to two.
    return std::min(header().format.channels, 2);
}

int32_t FileReaderWAV::rate()
{
    ScopedLock guard(m_lock);
    return header().format.rate;
}

int32_t FileReaderWAV::bit_rate()
{
    ScopedLock guard(m_lock);
    // Widened first, since eight times a large byte rate overflows 32 bits.
    return clamp_int(int64_t(header().avg_bytes_per_sec) * 8);
}

FileReaderPCM::FileReaderPCM(const std::u16string& path)
    : FileReaderWAV(path)
{
    open_header();
}

int32_t FileReaderPCM::bits()
{
    ScopedLock guard(m_lock);
    return m_header.format.bits;
}

int32_t FileReaderPCM::time_to_bytes(double seconds)
{
    ScopedLock guard(m_lock);
    // The cast drops the part frame before the multiplication, so the result falls on a frame
    // boundary: 0.0001 s at 44100 Hz is 4.41 frames, hence 4 frames, or 16 bytes at 4 bytes each.
    return clamp_int(int64_t(double(m_header.format.rate) * seconds) * m_header.block_align);
}

double FileReaderPCM::bytes_to_time(int32_t bytes)
{
    ScopedLock guard(m_lock);
    if (m_header.block_align == 0 || m_header.format.rate == 0)
        return 0;
    return double(bytes) / m_header.block_align / m_header.format.rate;
}

int32_t FileReaderPCM::size()
{
    ScopedLock guard(m_lock);
    // The data chunk's size is signed: 0 or less (0xFFFFFFFF from a streaming writer) runs to the
    // end of the file. A size beyond the file (a recording cut short) counts the whole frames
    // that are there.
    int32_t declared = int32_t(m_header.data_size);
    // The usual case is settled with the remembered size; the file is asked only when the declared
    // size does not fit it.
    if (declared > 0 && declared <= data_on_disk(false))
        return declared;
    int64_t on_disk = data_on_disk(true);
    if (declared > 0 && declared <= on_disk)
        return declared;
    // With 4-byte frames, a declared 1000 and 502 bytes on disk, the size is 500.
    if (declared > 0 && m_header.block_align > 0)
        on_disk -= on_disk % m_header.block_align;
    return clamp_int(on_disk);
}

int32_t FileReaderPCM::position()
{
    ScopedLock guard(m_lock);
    return clamp_int(int64_t(m_ahead.position()) - m_header.data_offset);
}

void FileReaderPCM::seek(int32_t bytes)
{
    ScopedLock guard(m_lock);
    if (m_header.block_align == 0)
        return;
    // Rounds down to a whole frame, 1003 to 1000 with 4-byte frames; starting inside a frame would
    // mix up bytes and channels.
    int64_t value = int64_t(bytes) - int64_t(bytes) % m_header.block_align;
    value = std::clamp<int64_t>(value, 0, m_file.size());
    m_ahead.seek(uint32_t(std::min<int64_t>(value + m_header.data_offset, UINT32_MAX)));
}

AudioBuffer FileReaderPCM::get_data(int32_t frames)
{
    ScopedLock guard(m_lock);
    if (!m_open)
        return AudioBuffer();
    int64_t bytes = int64_t(std::max(frames, 0)) * m_header.block_align;
    // size() may refresh m_disk_size, which the check below compares with. A position past the
    // data gives 0 bytes.
    bytes = std::max<int64_t>(0, std::min<int64_t>(bytes, int64_t(size()) - position()));
    // The end of the data is no failure: the buffer is empty but the reader stays open.
    if (bytes == 0)
        return AudioBuffer(ByteBuffer(), m_header.format);
    // A read past the end of the file would come up short: fail it without allocating.
    if (bytes > int64_t(m_disk_size) - m_ahead.position()) {
        m_open = false;
        return AudioBuffer();
    }
    ByteBuffer data = ByteBuffer::with_size(size_t(bytes));
    if (m_ahead.read(data.writable_data(), uint32_t(bytes)) != uint32_t(bytes)) {
        // A short read closes the reader for good, as only open_header sets m_open again.
        m_open = false;
        return AudioBuffer();
    }
    return downmix_to_stereo(AudioBuffer(data, m_header.format), ChannelOrder::wave);
}

bool FileReaderPCM::pump_seconds(double seconds)
{
    int32_t rate = this->rate();
    int32_t align;
    {
        // The lock is held just for this read, so that pump feeds the consumer without it.
        ScopedLock guard(m_lock);
        align = m_header.block_align;
    }
    return pump(clamp_int(int64_t(double(rate) * seconds) * align));
}

bool FileReaderPCM::pump(int32_t bytes)
{
    if (!is_open())
        return false;
    int32_t align;
    {
        ScopedLock guard(m_lock);
        align = m_header.block_align;
    }
    if (align == 0)
        return false;
    // Bytes that do not fill a frame are dropped. The loop counts frames because mixing down
    // changes the byte count.
    int32_t left = bytes / align;
    while (left > 0) {
        AudioBuffer buffer = get_data(std::min(left, 5000));
        if (buffer.empty())
            return false;
        feed_consumer(buffer);
        left -= buffer.frames();
    }
    return true;
}

template <class Header, class Payload>
FileReaderBlocks<Header, Payload>::FileReaderBlocks(const std::u16string& path, int32_t pump_chunk)
    : FileReaderWAV(path)
    , m_pump_chunk(pump_chunk)
{
}

// Units are blocks here: 1.03 s at 8000 Hz with 320 samples per block is 25.75, so block 25, the
// one that contains that moment.
template <class Header, class Payload>
int32_t FileReaderBlocks<Header, Payload>::time_to_bytes(double seconds)
{
    ScopedLock guard(m_lock);
    if (m_header.samples_per_block == 0)
        return 0;
    return clamp_int(int64_t(double(m_header.format.rate) * seconds / m_header.samples_per_block));
}

template <class Header, class Payload> double FileReaderBlocks<Header, Payload>::bytes_to_time(int32_t blocks)
{
    ScopedLock guard(m_lock);
    if (m_header.format.rate == 0)
        return 0;
    return double(blocks) * m_header.samples_per_block / m_header.format.rate;
}

template <class Header, class Payload> int32_t FileReaderBlocks<Header, Payload>::size()
{
    ScopedLock guard(m_lock);
    // Both values are divisors below.
    if (m_header.samples_per_block == 0 || m_header.block_align == 0)
        return 0;
    // The last block is usually part full: it counts, as far as the data chunk holds it.
    uint64_t blocks
        = (uint64_t(m_header.fact_samples) + m_header.samples_per_block - 1) / m_header.samples_per_block;
    // A data chunk that claims more than the file holds, or 0 or less, ends with the file.
    int32_t declared = int32_t(m_header.data_size);
    uint64_t data;
    if (declared > 0 && declared <= data_on_disk(false))
        data = uint64_t(declared);
    else
        data = uint64_t(declared > 0 ? std::min<int64_t>(declared, data_on_disk(true)) : data_on_disk(true));
    // The smaller count wins. With 320 samples and 65 bytes per block, 1000 samples round up to 4
    // blocks, but 195 bytes of data hold just 3.
    return clamp_int(int64_t(std::min<uint64_t>(blocks, data / m_header.block_align)));
}

template <class Header, class Payload> int32_t FileReaderBlocks<Header, Payload>::position()
{
    ScopedLock guard(m_lock);
    return m_block_counter;
}

template <class Header, class Payload> void FileReaderBlocks<Header, Payload>::seek(int32_t blocks)
{
    ScopedLock guard(m_lock);
    blocks = std::max(blocks, 0);
    // The early return relies on m_ahead standing at the start of block m_block_counter, which
    // get_data restores after a part block.
    if (blocks == m_block_counter)
        return;
    m_block_counter = blocks;
    m_ahead.seek(uint32_t(std::min<int64_t>(
        int64_t(m_header.data_offset) + int64_t(blocks) * m_header.block_align, UINT32_MAX)));
}

template <class Header, class Payload> Payload FileReaderBlocks<Header, Payload>::get_data(int32_t blocks)
{
    ScopedLock guard(m_lock);
    int32_t align = m_header.block_align;
    if (align == 0)
        return make_payload(ByteBuffer());
    // seek does not limit its target to the size, so the remainder can be negative and is raised
    // to 0.
    int64_t b
        = std::max<int64_t>(0, std::min<int64_t>(std::max(blocks, 0), int64_t(size()) - m_block_counter));
    // Never more than the file still holds.
    int64_t in_file = std::max<int64_t>(0, int64_t(m_disk_size) - m_ahead.position());
    int64_t bytes = std::min(b * align, in_file);
    ByteBuffer data = ByteBuffer::with_size(size_t(bytes));
    uint32_t got = bytes ? m_ahead.read(data.writable_data(), uint32_t(bytes)) : 0;
    int32_t whole = int32_t(got / uint32_t(align));
    m_block_counter += whole;
    // If 700 bytes arrive with 256-byte blocks, 2 blocks count and the read position goes back
    // over the other 188 bytes, so that the next read starts on a block boundary.
    if (got % uint32_t(align))
        m_ahead.seek(uint32_t(
            std::min<int64_t>(int64_t(m_header.data_offset) + int64_t(m_block_counter) * align, UINT32_MAX)));
    return make_payload(ByteBuffer::slice(data, 0, size_t(whole) * size_t(align)));
}

template <class Header, class Payload> bool FileReaderBlocks<Header, Payload>::pump_seconds(double seconds)
{
    int32_t rate = this->rate();
    int32_t spb;
    {
        ScopedLock guard(m_lock);
        spb = m_header.samples_per_block;
    }
    if (spb == 0)
        return false;
    return pump(clamp_int(int64_t(double(rate) * seconds / spb)));
}

// Needs no test for a zero block size: get_data then returns an empty payload, and the loop ends
// before the division by align.
template <class Header, class Payload> bool FileReaderBlocks<Header, Payload>::pump(int32_t blocks)
{
    if (!is_open())
        return false;
    int32_t align;
    {
        ScopedLock guard(m_lock);
        align = m_header.block_align;
    }
    int32_t left = blocks;
    while (left > 0) {
        Payload payload = get_data(std::min(left, m_pump_chunk));
        size_t length = payload.size();
        if (length == 0)
            return false;
        this->feed_consumer(payload);
        left -= int32_t(length / size_t(align));
    }
    return true;
}

FileReaderADPCM::FileReaderADPCM(const std::u16string& path)
    : FileReaderBlocks(path, 5)
{
    open_header();
}

// The block size travels with the data, so the receiver can tell the blocks apart.
BlockBuffer FileReaderADPCM::make_payload(ByteBuffer bytes)
{
    return BlockBuffer(bytes, m_header.format, m_header.block_align);
}

FileReaderGSM::FileReaderGSM(const std::u16string& path)
    : FileReaderBlocks(path, 10)
{
    open_header();
}

// The template's members are defined in this source file, so the instantiations that others link
// against must be made here.
template class FileReaderBlocks<WaveHeaderADPCM, BlockBuffer>;
template class FileReaderBlocks<WaveHeaderGSM, ByteBuffer>;
