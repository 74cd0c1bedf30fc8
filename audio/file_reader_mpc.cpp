// The Musepack reader: libmpcdec's reader callbacks over the reader's File, frame decoding and seeking.
#include "audio/file_reader_mpc.h"

#include <mpc/mpcdec.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

// Decodes Musepack files to 16-bit PCM, with libmpcdec reaching the reader's File through
// callbacks. The constructor opens the demuxer and checks the stream; m_channels stays 0 unless
// that succeeds, and the other methods take it as the sign of an open file. get_data decodes a
// frame into the sample buffer here, converts it into m_pending and hands that out in pieces. The
// demuxer goes on using the mpc_reader, so this state must outlive it.
struct FileReaderMPC::State {
    mpc_reader reader {};
    mpc_demux* demux = nullptr;
    mpc_streaminfo info {};
    MPC_SAMPLE_FORMAT samples[MPC_DECODER_BUFFER_LENGTH];
};

namespace {

File& file_of(mpc_reader* reader)
{
    return *static_cast<File*>(reader->data);
}

mpc_int32_t read_callback(mpc_reader* reader, void* buffer, mpc_int32_t count)
{
    // A negative count would turn into a huge unsigned request.
    if (count <= 0)
        return 0;
    return mpc_int32_t(file_of(reader).read(buffer, uint32_t(count)));
}

mpc_bool_t seek_callback(mpc_reader* reader, mpc_int32_t offset)
{
    if (offset < 0)
        return MPC_FALSE;
    return file_of(reader).seek(uint32_t(offset)) ? MPC_TRUE : MPC_FALSE;
}

mpc_int32_t tell_callback(mpc_reader* reader)
{
    // Limited so that an offset past 2 GB does not come out negative.
    return mpc_int32_t(std::min<uint32_t>(file_of(reader).position(), INT32_MAX));
}

mpc_int32_t size_callback(mpc_reader* reader)
{
    return mpc_int32_t(std::min<uint32_t>(file_of(reader).size(), INT32_MAX));
}

mpc_bool_t can_seek_callback(mpc_reader*)
{
    return MPC_TRUE;
}

} // namespace

// 0.5 becomes 16384, while 1.0 scales to 32768 and is limited to 32767. The negated comparison
// also holds for NaN, which becomes silence.
int16_t FileReaderMPC::to_int16(float sample)
{
    float scaled = sample * 32768.0f;
    if (!(scaled > -32768.0f)) // also NaN
        return scaled != scaled ? 0 : -32768;
    if (scaled >= 32767.0f)
        return 32767;
    return int16_t(std::lrintf(scaled));
}

FileReaderMPC::FileReaderMPC(const std::u16string& path)
    : m_file(path, File::mode_read)
    , m_state(new State)
{
    ScopedLock guard(m_lock);
    if (!m_file.is_open())
        return;
    mpc_reader& r = m_state->reader;
    r.read = read_callback;
    r.seek = seek_callback;
    r.tell = tell_callback;
    r.get_size = size_callback;
    r.canseek = can_seek_callback;
    r.data = &m_file;
    m_state->demux = mpc_demux_init(&r);
    if (!m_state->demux)
        return;
    mpc_demux_get_info(m_state->demux, &m_state->info);
    const mpc_streaminfo& info = m_state->info;
    if (info.channels < 1 || info.channels > 2 || info.sample_freq == 0 || info.sample_freq > 192000) {
        // The demuxer is released and nulled here so that the destructor does not release it
        // again.
        mpc_demux_exit(m_state->demux);
        m_state->demux = nullptr;
        return;
    }
    // From here on the reader counts as open.
    m_channels = int32_t(info.channels);
    m_rate = int32_t(info.sample_freq);
    m_bit_rate = int32_t(std::clamp(info.average_bitrate, 0.0, 2147483647.0));
    int64_t samples = int64_t(mpc_streaminfo_get_length_samples(&m_state->info));
    m_length = int32_t(std::clamp<int64_t>(samples, 0, INT32_MAX));
}

// The demuxer goes first, while the File and the callbacks' reader still exist.
FileReaderMPC::~FileReaderMPC()
{
    ScopedLock guard(m_lock);
    if (m_state->demux)
        mpc_demux_exit(m_state->demux);
    m_pending = AudioBuffer();
    m_file.close();
}

AudioBuffer FileReaderMPC::get_data(int32_t frames)
{
    ScopedLock guard(m_lock);
    // Without an open stream the demuxer is null, so this test must come before decoding.
    if (m_channels == 0)
        return AudioBuffer();
    if (m_pending.empty()) {
        mpc_frame_info frame {};
        frame.buffer = m_state->samples;
        // libmpcdec reports the end of the stream as bits of -1. The empty buffer returned then
        // makes pump stop with false.
        if (mpc_demux_decode(m_state->demux, &frame) != MPC_STATUS_OK || frame.bits == -1
            || frame.samples == 0)
            return AudioBuffer();
        // frame.samples counts per channel, so the buffer's capacity is divided by the channels
        // before it limits the count.
        uint32_t count = std::min<uint32_t>(frame.samples, MPC_DECODER_BUFFER_LENGTH / uint32_t(m_channels));
        ByteBuffer bytes = ByteBuffer::with_size(size_t(count) * size_t(m_channels) * 2);
        int16_t* out = reinterpret_cast<int16_t*>(bytes.writable_data());
        for (uint32_t i = 0; i < count * uint32_t(m_channels); ++i)
            out[i] = to_int16(m_state->samples[i]);
        m_pending = AudioBuffer(bytes, AudioFormat { m_channels, 16, m_rate });
        m_position += int32_t(count);
    }
    return cut_front(m_pending, std::max(frames, 0));
}

bool FileReaderMPC::is_open()
{
    ScopedLock guard(m_lock);
    return m_channels != 0;
}

bool FileReaderMPC::is_eof()
{
    ScopedLock guard(m_lock);
    return m_channels == 0 || m_position >= m_length;
}

int32_t FileReaderMPC::size()
{
    ScopedLock guard(m_lock);
    return m_length;
}

int32_t FileReaderMPC::position()
{
    ScopedLock guard(m_lock);
    return m_position;
}

void FileReaderMPC::seek(int32_t frames)
{
    ScopedLock guard(m_lock);
    if (m_channels == 0)
        return;
    m_position = std::clamp(frames, 0, m_length);
    mpc_demux_seek_sample(m_state->demux, mpc_uint64_t(m_position));
}
