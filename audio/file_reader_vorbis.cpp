// The Ogg Vorbis reader: the decoder's stream callbacks over the reader's File, reads, seeks and pumps.
#include "audio/file_reader_vorbis.h"
#include "audio/downmix.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <climits>

// Decodes Ogg Vorbis to 16-bit PCM through Tremor, which reads the reader's File through the
// callbacks below. The constructor sets m_open only after the decoder has opened the stream and
// its channels and rate are usable; the other methods test it before they touch the decoder.
// get_data makes one decoder read and mixes the result down to stereo. Length and position are
// asked of the decoder at each call, not counted here.
struct FileReaderVorbis::State {
    OggVorbis_File file;
};

namespace {

// Follows fread: the result counts whole items, not bytes. An item size of 0 is turned away before
// the division.
size_t read_callback(void* buffer, size_t size, size_t count, void* data)
{
    if (size == 0)
        return 0;
    File* file = static_cast<File*>(data);
    uint64_t wanted = uint64_t(size) * count;
    uint32_t got = file->read(buffer, uint32_t(std::min<uint64_t>(wanted, 0x7FFFFFFF)));
    return got / size;
}

int seek_callback(void* data, ogg_int64_t offset, int origin)
{
    File* file = static_cast<File*>(data);
    // Negative offsets work through unsigned wrap-around: position 1000 with an offset of -200
    // gives 800.
    uint32_t low = uint32_t(uint64_t(offset));
    if (origin == SEEK_SET)
        file->seek(low);
    else if (origin == SEEK_CUR)
        file->seek(file->position() + low);
    else if (origin == SEEK_END)
        file->seek(file->size() + low);
    return 0;
}

// ov_clear calls this, but the File belongs to the reader, whose destructor closes it afterwards.
int close_callback(void*)
{
    return 0;
}

long tell_callback(void* data)
{
    return long(static_cast<File*>(data)->position());
}

// Negative values are the decoder's error codes and become 0.
int32_t to_int32(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, 0, INT32_MAX));
}

} // namespace

FileReaderVorbis::FileReaderVorbis(const std::u16string& path)
    : m_file(path, File::mode_read)
    , m_state(new State {})
{
    ScopedLock guard(m_lock);
    if (!m_file.is_open())
        return;
    ov_callbacks callbacks { read_callback, seek_callback, close_callback, tell_callback };
    if (ov_open_callbacks(&m_file, &m_state->file, nullptr, 0, callbacks) != 0)
        return;
    vorbis_info* info = ov_info(&m_state->file, -1);
    if (!info || info->channels <= 0 || info->rate <= 0) {
        // m_open is still false, so the destructor will not clear the decoder; it has to happen
        // here.
        ov_clear(&m_state->file);
        return;
    }
    m_open = true;
    m_channels = info->channels;
    m_rate = int32_t(std::min<long>(info->rate, INT32_MAX));
    // The decoder's own whole-file byte total (and so its average) comes out short; the average
    // is taken from the file's size and the stream's duration.
    int64_t bytes = m_file.size();
    int64_t samples = ov_pcm_total(&m_state->file, -1);
    // For example, 1200000 bytes over 4410000 samples at 44100 Hz, which is 100 seconds, give
    // 96000 bits per second. Without a known length the nominal rate serves, or 0 if that is
    // negative.
    if (bytes > 0 && samples > 0)
        m_bit_rate
            = int32_t(std::clamp<double>(double(bytes) * 8.0 * m_rate / double(samples), 0, INT32_MAX));
    else
        m_bit_rate = int32_t(std::clamp<long>(info->bitrate_nominal, 0, INT32_MAX));
}

FileReaderVorbis::~FileReaderVorbis()
{
    ScopedLock guard(m_lock);
    if (m_open)
        ov_clear(&m_state->file);
    m_file.close();
}

AudioBuffer FileReaderVorbis::get_data(int32_t frames)
{
    ScopedLock guard(m_lock);
    if (!m_open)
        return AudioBuffer();
    int32_t m = std::clamp(frames, 0, max_frames);
    int32_t length = m * m_channels * 2;
    ByteBuffer bytes = ByteBuffer::with_size(size_t(length));
    int stream = 0;
    // The decoder may deliver fewer bytes than asked, so callers loop, as pump does.
    long got = length > 0
        ? ov_read(&m_state->file, reinterpret_cast<char*>(bytes.writable_data()), length, &stream)
        : 0;
    // A decoder error gives an empty buffer, which pump takes as the end of the data.
    if (got < 0)
        return AudioBuffer();
    // The slice drops the unfilled tail. The format names the stream's real channel count, which
    // the mix needs, although channels() reports at most two.
    return downmix_to_stereo(
        AudioBuffer(ByteBuffer::slice(bytes, 0, size_t(got)), AudioFormat { m_channels, 16, m_rate }),
        ChannelOrder::vorbis);
}

bool FileReaderVorbis::is_open()
{
    ScopedLock guard(m_lock);
    return m_open;
}

bool FileReaderVorbis::is_eof()
{
    ScopedLock guard(m_lock);
    return !m_open || position() == size();
}

int32_t FileReaderVorbis::size()
{
    ScopedLock guard(m_lock);
    return m_open ? to_int32(ov_pcm_total(&m_state->file, -1)) : 0;
}

int32_t FileReaderVorbis::position()
{
    ScopedLock guard(m_lock);
    return m_open ? to_int32(ov_pcm_tell(&m_state->file)) : 0;
}

void FileReaderVorbis::seek(int32_t frames)
{
    ScopedLock guard(m_lock);
    // ov_pcm_seek refuses negative positions, so these go to the start.
    if (m_open)
        ov_pcm_seek(&m_state->file, std::max(frames, 0));
}
