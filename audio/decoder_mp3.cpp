// MP3 frame decoding through libmad, with error-carrying conversion to 16-bit samples.
#include "audio/decoder_mp3.h"

#include <mad.h>

#include <algorithm>
#include <new>

// Turns one MP3 frame at a time into interleaved 16-bit PCM. DecoderMP3 checks the frame header
// and sizes the output from it, then Mp3FrameDecoder runs libmad's decoding and synthesis and
// converts each channel. The libmad state persists between frames, so frames must arrive in stream
// order, and a reset replaces the whole state.
struct Mp3FrameDecoder::State {
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
};

std::unique_ptr<Mp3FrameDecoder> Mp3FrameDecoder::create()
{
    std::unique_ptr<Mp3FrameDecoder> decoder(new (std::nothrow) Mp3FrameDecoder());
    if (!decoder)
        return nullptr;
    decoder->m_state = new (std::nothrow) State;
    // The destructor accepts a null state, so returning here never finishes libmad structures that
    // were not initialised.
    if (!decoder->m_state)
        return nullptr;
    mad_stream_init(&decoder->m_state->stream);
    mad_frame_init(&decoder->m_state->frame);
    mad_synth_init(&decoder->m_state->synth);
    return decoder;
}

Mp3FrameDecoder::~Mp3FrameDecoder()
{
    if (!m_state)
        return;
    mad_synth_finish(&m_state->synth);
    mad_frame_finish(&m_state->frame);
    mad_stream_finish(&m_state->stream);
    delete m_state;
}

void Mp3FrameDecoder::convert(const int32_t* samples, int count, int16_t* out, int stride)
{
    // The carried error starts at zero on each call, so it does not pass from one frame to the
    // next.
    int64_t error = 0;
    const int64_t low = -(int64_t(1) << 28);
    const int64_t high = (int64_t(1) << 28) - 1;
    for (int i = 0; i < count; ++i) {
        int64_t v = int64_t(samples[i]) + error;
        int64_t limited = std::clamp(v, low, high);
        // Clearing the low 13 bits rounds down, for negative values too, and leaves an exact
        // multiple of one output step. Samples 12288 and 4096 give 1 with 4096 left over, then
        // 8192 and so 1 again.
        int64_t q = limited & ~int64_t(0x1FFF);
        error = v - q;
        out[i * stride] = int16_t(q >> 13);
    }
}

int Mp3FrameDecoder::decode_frame(
    const uint8_t* input, size_t count, uint8_t* output, size_t capacity, size_t& consumed, size_t& written)
{
    consumed = 0;
    written = 0;
    mad_stream& stream = m_state->stream;
    mad_stream_buffer(&stream, input, count);
    // Keeps synthesis at the full sample rate.
    stream.options &= ~unsigned(MAD_OPTION_HALFSAMPLERATE);
    if (mad_frame_decode(&m_state->frame, &stream) != 0) {
        if (stream.error == MAD_ERROR_BUFLEN)
            return 1;
        return MAD_RECOVERABLE(stream.error) ? -1 : -2;
    }
    mad_synth_frame(&m_state->synth, &m_state->frame);
    const mad_pcm& pcm = m_state->synth.pcm;
    int channels = pcm.channels;
    // Checked before anything is written; on a shortfall both consumed and written remain 0.
    size_t needed = size_t(pcm.length) * size_t(channels) * 2;
    if (capacity < needed)
        return 2;
    int16_t* out = reinterpret_cast<int16_t*>(output);
    // Channel c starts at sample c and steps by the channel count, which interleaves the channels.
    for (int c = 0; c < channels; ++c)
        convert(reinterpret_cast<const int32_t*>(pcm.samples[c]), pcm.length, out + c, channels);
    written = needed;
    consumed = size_t(stream.next_frame - input);
    return 0;
}

DecoderMP3::DecoderMP3()
    : m_decoder(Mp3FrameDecoder::create())
{
}

void DecoderMP3::reset()
{
    ScopedLock guard(lock());
    // The old state is freed before the new one is allocated. If that allocation fails the pointer
    // stays null and decode returns empty buffers.
    m_decoder.reset();
    m_decoder = Mp3FrameDecoder::create();
}

AudioBuffer DecoderMP3::decode(const Mp3FrameBuffer& payload)
{
    Mp3Header header;
    if (!m_decoder || payload.size() < 4 || !parse_mp3_header(payload.bytes.data(), header))
        return AudioBuffer();
    // A frame with any other rate yields an empty buffer, which the pull loop skips.
    switch (header.rate) {
    case 8000:
    case 11025:
    case 12000:
    case 16000:
    case 22050:
    case 24000:
    case 32000:
    case 44100:
    case 48000:
        break;
    default:
        return AudioBuffer();
    }
    // Two bytes per sample: 1152 samples in 2 channels need 4608 bytes.
    size_t capacity = size_t(header.samples_per_frame) * size_t(header.channels) * 2;
    ByteBuffer out = ByteBuffer::with_size(capacity);
    size_t consumed = 0;
    size_t written = 0;
    int result = m_decoder->decode_frame(
        payload.bytes.data(), payload.size(), out.writable_data(), capacity, consumed, written);
    if (result != 0)
        return AudioBuffer();
    // libmad's channel count and length decide what was written; a shorter frame keeps its own size.
    if (written < capacity)
        out = ByteBuffer::slice(out, 0, written);
    return AudioBuffer(out, AudioFormat { header.channels, 16, header.rate });
}
