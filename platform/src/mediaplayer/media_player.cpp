// The media player control: ASF files with a WMA stream, decoded by FFmpeg and played through waveOut.
#include "mediaplayer/ax_hosted.h"

#include "core/device.h"
#include "core/host_text.h"
#include "host/ffmpeg_library.h"
#include "win/mmsystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace platform {

namespace {

// Decodes the WMA stream of an ASF file and plays it through waveOut on a worker thread that lives
// as long as the file is open. Callers record what they want, a target state or a seek, under one
// mutex and wake the worker, which alone opens, fills and closes the device. Decoded samples
// gather in one buffer and leave it in four blocks that are reused as the device finishes them.
// Pause and Stop wait on a second condition until the worker has caught up. Setting a file name
// ends the old worker before a new one starts.
bool is_wma_codec(AVCodecID id)
{
    return id == AV_CODEC_ID_WMAV1 || id == AV_CODEC_ID_WMAV2 || id == AV_CODEC_ID_WMAPRO
        || id == AV_CODEC_ID_WMALOSSLESS;
}

// One opened file: demuxer, decoder and the converter to interleaved 16-bit samples.
class WmaDecoder {
public:
    // The FFmpeg free calls accept pointers that are still null, so an object whose open() failed
    // half-way is released here too; open() therefore returns early without cleaning up.
    ~WmaDecoder()
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        swr_free(&m_resampler);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
    }

    // Runs once per object and in stages: container, stream, decoder, converter, then lengths. Any
    // failure leaves the object fit only for destruction.
    HRESULT open(const std::string& host_path)
    {
        // Only the ASF demuxer reads the file, and only from the file itself: no other format's
        // probe gets to follow references that a file might hold.
        const AVInputFormat* asf = av_find_input_format("asf");
        if (!asf)
            return NS_E_INVALID_FILE_FORMAT;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        // The "file:" prefix keeps a colon inside the path from being read as a protocol name. On
        // failure FFmpeg frees the context and leaves m_format null.
        int opened = avformat_open_input(&m_format, ("file:" + host_path).c_str(), asf, &options);
        // The open call leaves the options it did not consume in the dictionary, so it is freed on
        // success and on failure alike.
        av_dict_free(&options);
        if (opened < 0)
            return NS_E_INVALID_FILE_FORMAT;
        if (avformat_find_stream_info(m_format, nullptr) < 0)
            return NS_E_INVALID_FILE_FORMAT;
        // The first WMA audio stream wins; further audio streams and any video are ignored.
        for (unsigned i = 0; i < m_format->nb_streams; ++i) {
            AVCodecParameters* parameters = m_format->streams[i]->codecpar;
            if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && is_wma_codec(parameters->codec_id)) {
                m_stream = int(i);
                break;
            }
        }
        if (m_stream < 0)
            return NS_E_INVALID_FILE_FORMAT;
        AVStream* stream = m_format->streams[m_stream];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec || !(m_codec = avcodec_alloc_context3(codec))
            || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0
            || avcodec_open2(m_codec, codec, nullptr) < 0)
            return NS_E_INVALID_FILE_FORMAT;
        // The lower limit on the rate also keeps the tenth-of-a-second blocks of the player from
        // being empty, and a rate is divided by when positions are computed.
        int channels = m_codec->ch_layout.nb_channels;
        if (channels < 1 || m_codec->sample_rate < 1000 || m_codec->sample_rate > 384000)
            return NS_E_INVALID_FILE_FORMAT;
        // Mono stays mono; anything wider than stereo is mixed down to two channels by the
        // converter. The rate is left unchanged, so one input frame gives one output frame.
        m_channels = std::min(channels, 2);
        m_rate = m_codec->sample_rate;
        AVChannelLayout out_layout;
        av_channel_layout_default(&out_layout, m_channels);
        int result = swr_alloc_set_opts2(&m_resampler, &out_layout, AV_SAMPLE_FMT_S16, m_rate,
            &m_codec->ch_layout, m_codec->sample_fmt, m_rate, 0, nullptr);
        av_channel_layout_uninit(&out_layout);
        if (result < 0 || swr_init(m_resampler) < 0)
            return NS_E_INVALID_FILE_FORMAT;
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (!m_packet || !m_frame)
            return E_OUTOFMEMORY;
        // The container's duration counts in units of AV_TIME_BASE, so 185000000 is 185 seconds.
        // The stream's own duration, in its time base, is the fallback, and 0 stands for unknown.
        if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
            m_duration = double(m_format->duration) / AV_TIME_BASE;
        else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            m_duration = double(stream->duration) * av_q2d(stream->time_base);
        // A stream that states no bit rate of its own is reported with the rate of the whole
        // container.
        m_bit_rate = stream->codecpar->bit_rate > 0 ? stream->codecpar->bit_rate : m_format->bit_rate;
        return S_OK;
    }

    int channels() const { return m_channels; }
    int rate() const { return m_rate; }
    double duration() const { return m_duration; }
    int64_t bit_rate() const { return m_bit_rate; }

    // Continues from `seconds`: samples before it are dropped.
    void seek(double seconds)
    {
        AVStream* stream = m_format->streams[m_stream];
        // The target is counted in the stream's time base: with units of 1/1000 second, 12.5
        // becomes 12500. The backward flag asks for a point at or before it, and append() drops
        // the surplus.
        int64_t target = int64_t(seconds / av_q2d(stream->time_base));
        av_seek_frame(m_format, m_stream, target, AVSEEK_FLAG_BACKWARD);
        // Decoder and converter are both reset, so that nothing from the old position is heard
        // after the jump. The flush also lets a decoder that was already drained take packets
        // again.
        avcodec_flush_buffers(m_codec);
        swr_convert(m_resampler, nullptr, 0, nullptr, 0);
        swr_init(m_resampler);
        m_skip_to = seconds;
        m_input_ended = false;
        m_ended = false;
    }

    // Appends the next decoded samples to `pcm`; false at the end of the data.
    bool decode(std::vector<uint8_t>& pcm)
    {
        // Frames are taken out before another packet goes in, since one packet can yield several
        // frames. True means that a frame was decoded, not that bytes were added: append() may
        // have dropped all of it.
        while (!m_ended) {
            int result = avcodec_receive_frame(m_codec, m_frame);
            if (result == 0) {
                append(pcm);
                av_frame_unref(m_frame);
                return true;
            }
            // EAGAIN alone means that the decoder wants more input; every other error ends the
            // stream as EOF does.
            if (result == AVERROR_EOF || (result != AVERROR(EAGAIN))) {
                m_ended = true;
                break;
            }
            // A drained decoder that still asks for input would keep this loop turning forever.
            if (m_input_ended) {
                m_ended = true;
                break;
            }
            if (av_read_frame(m_format, m_packet) < 0) {
                m_input_ended = true;
                // The null packet starts draining: the decoder then hands out the frames it still
                // holds before it reports EOF.
                avcodec_send_packet(m_codec, nullptr);
                continue;
            }
            if (m_packet->stream_index == m_stream)
                avcodec_send_packet(m_codec, m_packet);
            av_packet_unref(m_packet);
        }
        return false;
    }

private:
    void append(std::vector<uint8_t>& pcm)
    {
        int frames = m_frame->nb_samples;
        if (frames <= 0)
            return;
        int drop = 0;
        // Example at 44100 Hz with m_skip_to at 2.0: a 2048-sample frame starting at 1.95 lies
        // 2205 samples early and is dropped whole. The next one starts 157 samples early, loses
        // those 157 and clears m_skip_to. A frame without a timestamp is kept whole.
        if (m_skip_to > 0 && m_frame->best_effort_timestamp != AV_NOPTS_VALUE) {
            double start
                = double(m_frame->best_effort_timestamp) * av_q2d(m_format->streams[m_stream]->time_base);
            if (start < m_skip_to)
                drop = int(std::min<double>(frames, (m_skip_to - start) * m_rate + 0.5));
            if (drop < frames)
                m_skip_to = 0;
        }
        std::vector<uint8_t> out(size_t(frames) * 2 * m_channels + 64);
        uint8_t* out_planes[1] = { out.data() };
        // Frames that will be dropped are converted as well, and the cut is made on the output,
        // where samples are interleaved and have a fixed size.
        int made = swr_convert(
            m_resampler, out_planes, frames, const_cast<const uint8_t**>(m_frame->extended_data), frames);
        // This covers a negative error code from the converter as well as a frame dropped whole.
        if (made <= drop)
            return;
        size_t frame_bytes = size_t(2 * m_channels);
        pcm.insert(pcm.end(), out.begin() + ptrdiff_t(size_t(drop) * frame_bytes),
            out.begin() + ptrdiff_t(size_t(made) * frame_bytes));
    }

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_resampler = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    int m_channels = 0;
    int m_rate = 0;
    double m_duration = 0;
    int64_t m_bit_rate = 0;
    // Seconds before which samples are discarded after a seek; 0 once the target has been reached.
    double m_skip_to = 0;
    // The demuxer has no more packets, although the decoder may still hold frames; m_ended follows
    // when those are out too.
    bool m_input_ended = false;
    bool m_ended = false;
};

constexpr int header_count = 4;

// Methods ending in _locked expect m_mutex to be held. The decoder is the exception to the
// locking: the worker uses it without the mutex, so other threads may install or destroy it only
// while no worker runs.
class MediaPlayer final : public IMediaPlayer, public IAxHosted {
public:
    MediaPlayer() = default;
    // The worker captures `this`, so it has to be joined before any member goes away.
    ~MediaPlayer() { close_file(); }

    // IUnknown
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // Both bases derive from IUnknown. Answering IID_IUnknown through the same base each time
        // gives one pointer, by which COM callers compare identity.
        if (iid == IID_IUnknown || iid == IID_IMediaPlayer)
            *object = static_cast<IMediaPlayer*>(this);
        else if (iid == IID_IAxHosted)
            *object = static_cast<IAxHosted*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        // The count is kept in a local because the member is gone after the delete.
        ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    // IAxHosted
    void set_host_window(HWND host) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_host = host;
    }
    void on_host_notify(WPARAM generation, LPARAM) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The generation tells a notification for the current file from one still queued for an
        // earlier file, which is ignored. A repeated one finds the state already complete and does
        // nothing.
        if (generation == WPARAM(m_generation) && m_ready == mpReadyLoading) {
            m_ready = mpReadyComplete;
            if (m_auto_start && m_decoder)
                m_target = mpPlaying;
            m_wake.notify_all();
        }
    }

    // IMediaPlayer
    HRESULT get_CurrentPosition(double* seconds) override
    {
        if (!seconds)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_mutex);
        *seconds = position_locked();
        return S_OK;
    }
    HRESULT put_CurrentPosition(double seconds) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The negated comparison sends NaN to 0 together with the negative values.
        if (!(seconds >= 0))
            seconds = 0;
        if (m_decoder && seconds > m_duration)
            seconds = m_duration;
        // The worker performs the seek later. Setting m_base now makes the new position readable
        // at once, and while m_seek is pending position_locked() leaves the old sound still
        // playing out of the sum.
        m_seek = seconds;
        m_base = seconds;
        m_base_samples = device_samples_locked();
        m_wake.notify_all();
        return S_OK;
    }
    HRESULT get_Duration(double* seconds) override
    {
        if (!seconds)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_mutex);
        *seconds = m_duration;
        return S_OK;
    }
    HRESULT get_Bandwidth(LONG* bits_per_second) override
    {
        if (!bits_per_second)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_mutex);
        *bits_per_second = LONG(std::min<int64_t>(m_bit_rate, 0x7FFFFFFF));
        return S_OK;
    }
    HRESULT get_AutoStart(VARIANT_BOOL* start) override
    {
        if (!start)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_mutex);
        *start = m_auto_start ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_AutoStart(VARIANT_BOOL start) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_auto_start = start != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_FileName(BSTR* path) override
    {
        if (!path)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_mutex);
        *path = SysAllocStringLen(m_path.data(), UINT(m_path.size()));
        return S_OK;
    }
    // The old worker is joined and the new file opened before the mutex is taken, so other calls
    // are not held up by file access. A failed open still leaves the previous file closed and the
    // new path stored.
    HRESULT put_FileName(BSTR path) override
    {
        close_file();
        // The length comes from the BSTR itself, so embedded zeros survive; a null path counts as
        // empty and ends in NS_E_FILE_NOT_FOUND.
        std::u16string device_path = path ? std::u16string(path, SysStringLen(path)) : std::u16string();
        auto decoder = std::make_unique<WmaDecoder>();
        std::string host_path;
        HRESULT result = S_OK;
        if (device_path.empty() || resolve_device_path(device_path, host_path, PathUse::existing) != 0
            || access(host_path.c_str(), R_OK) != 0)
            result = NS_E_FILE_NOT_FOUND;
        else
            result = decoder->open(host_path);
        std::lock_guard<std::mutex> guard(m_mutex);
        m_path = device_path;
        // It advances on failure too, so a notification left over from the previous file can no
        // longer match.
        ++m_generation;
        if (result < 0) {
            m_has_error = true;
            m_ready = mpReadyUninitialized;
            return result;
        }
        m_has_error = false;
        m_duration = decoder->duration();
        m_bit_rate = decoder->bit_rate();
        m_decoder = std::move(decoder);
        m_ready = mpReadyLoading;
        m_target = mpStopped;
        m_state = mpStopped;
        m_base = 0;
        m_seek.reset();
        // close_file() left this set; it must be cleared before the thread starts, or run() would
        // end at once.
        m_quit = false;
        // The new thread blocks on m_mutex until this method returns, so it sees the ready state
        // and target set below without being woken.
        m_thread = std::thread([this] { run(); });
        // Loading completes when the hosting window hands the notification back; without a
        // host there is nobody to wait for.
        if (!m_host || !PostMessageW(m_host, WM_AX_CONTROL_NOTIFY, WPARAM(m_generation), 0)) {
            m_ready = mpReadyComplete;
            if (m_auto_start)
                m_target = mpPlaying;
        }
        return S_OK;
    }
    HRESULT get_ReadyState(LONG* state) override
    {
        if (!state)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_mutex);
        *state = m_ready;
        return S_OK;
    }
    HRESULT get_HasError(VARIANT_BOOL* error) override
    {
        if (!error)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_mutex);
        *error = m_has_error ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_PlayState(LONG* state) override
    {
        if (!state)
            return E_POINTER;
        // Callers see the state they asked for, not the one the worker has reached, so a Play is
        // reported as playing before the device is open.
        std::lock_guard<std::mutex> guard(m_mutex);
        *state = m_target;
        return S_OK;
    }
    HRESULT put_ShowControls(VARIANT_BOOL show) override { return show_flag(0, show); }
    HRESULT put_ShowPositionControls(VARIANT_BOOL show) override { return show_flag(1, show); }
    HRESULT put_ShowAudioControls(VARIANT_BOOL show) override { return show_flag(2, show); }
    HRESULT put_ShowTracker(VARIANT_BOOL show) override { return show_flag(3, show); }
    HRESULT Play() override { return command(mpPlaying); }
    HRESULT Pause() override { return command(mpPaused); }
    HRESULT Stop() override
    {
        // The wait releases the mutex, which the worker needs to close the device. If playback had
        // not begun, m_state is already stopped and the wait ends at once.
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_decoder)
            return S_OK;
        m_target = mpStopped;
        m_wake.notify_all();
        // Stop is done when it returns: the device no longer plays.
        m_idle.wait(lock, [&] { return m_quit || m_state == mpStopped; });
        return S_OK;
    }

private:
    HRESULT show_flag(int which, VARIANT_BOOL show)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_show[which] = show != VARIANT_FALSE;
        return S_OK;
    }

    // Play and Pause are refused until loading is complete. Pausing a stopped player succeeds
    // without effect, while Play returns before any sound has started.
    HRESULT command(LONG target)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_decoder || m_ready != mpReadyComplete)
            return E_UNEXPECTED_STATE;
        if (target == mpPaused && m_target == mpStopped)
            return S_OK;
        m_target = target;
        m_wake.notify_all();
        // Pause is done when it returns: the position holds from then on.
        if (target == mpPaused)
            m_idle.wait(lock, [&] { return m_quit || m_target != mpPaused || m_state == mpPaused; });
        return S_OK;
    }

    static constexpr HRESULT E_UNEXPECTED_STATE = HRESULT(0x8000FFFFL);

    // Harmless without an open file. It leaves m_path and m_has_error alone and keeps m_quit set
    // until the next file is opened.
    void close_file()
    {
        std::thread worker;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_quit = true;
            m_wake.notify_all();
            // The thread is moved out under the mutex but joined without it, because the worker
            // has to take the mutex to leave its loop.
            worker = std::move(m_thread);
        }
        if (worker.joinable())
            worker.join();
        std::lock_guard<std::mutex> guard(m_mutex);
        m_decoder.reset();
        m_state = mpStopped;
        m_target = mpStopped;
        m_duration = 0;
        m_bit_rate = 0;
        m_base = 0;
        m_ready = mpReadyUninitialized;
    }

    // Samples the open device has played; 0 without one.
    int64_t device_samples_locked()
    {
        if (!m_device)
            return 0;
        MMTIME time {};
        time.wType = TIME_SAMPLES;
        if (waveOutGetPosition(m_device, &time, sizeof time) != MMSYSERR_NOERROR)
            return 0;
        return int64_t(time.u.sample);
    }

    // Example: with m_base at 30, m_base_samples at 0 and 88200 samples played at 44100 Hz, the
    // position is 32 seconds. The clamp keeps it within the file.
    double position_locked()
    {
        if (!m_decoder)
            return 0;
        double position = m_base;
        if (m_device && m_rate > 0 && !m_seek)
            position += double(device_samples_locked() - m_base_samples) / m_rate;
        return std::clamp(position, 0.0, m_duration);
    }

    // Worker side ------------------------------------------------------------------------------

    bool open_device_locked()
    {
        WAVEFORMATEX format {};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = WORD(m_decoder->channels());
        format.nSamplesPerSec = DWORD(m_decoder->rate());
        format.wBitsPerSample = 16;
        format.nBlockAlign = WORD(2 * format.nChannels);
        format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
        if (waveOutOpen(&m_device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            m_device = nullptr;
            return false;
        }
        m_rate = m_decoder->rate();
        m_frame_bytes = format.nBlockAlign;
        // A block holds a tenth of a second: at 44100 Hz in stereo 4410 frames of 4 bytes, 17640
        // bytes. The four together buffer 0.4 seconds.
        size_t bytes = size_t(m_rate / 10) * m_frame_bytes;
        for (int i = 0; i < header_count; ++i) {
            // The blocks must not be resized while the device is open, as the prepared headers
            // point into them.
            m_blocks[i].assign(bytes, 0);
            m_headers[i] = WAVEHDR {};
            m_headers[i].lpData = reinterpret_cast<LPSTR>(m_blocks[i].data());
            m_headers[i].dwBufferLength = DWORD(bytes);
            waveOutPrepareHeader(m_device, &m_headers[i], sizeof(WAVEHDR));
        }
        m_base_samples = 0;
        return true;
    }

    void close_device_locked()
    {
        if (!m_device)
            return;
        // The position is taken before the reset, while the device can still tell it, so it
        // survives the closing. With a seek pending m_base already holds the target and must not
        // be overwritten.
        if (!m_seek)
            m_base = position_locked();
        // The reset returns the queued blocks, without which their headers could not be unprepared
        // nor the device closed.
        waveOutReset(m_device);
        for (int i = 0; i < header_count; ++i)
            waveOutUnprepareHeader(m_device, &m_headers[i], sizeof(WAVEHDR));
        waveOutClose(m_device);
        m_device = nullptr;
        m_base_samples = 0;
    }

    // The device clears the flag from outside this class's mutex, hence the atomic load. A
    // prepared header that was never queued counts as free.
    bool header_free(int i) const
    {
        return !(__atomic_load_n(&m_headers[i].dwFlags, __ATOMIC_ACQUIRE) & WHDR_INQUEUE);
    }

    bool all_headers_free() const
    {
        for (int i = 0; i < header_count; ++i)
            if (!header_free(i))
                return false;
        return true;
    }

    void apply_seek_locked()
    {
        double target = *m_seek;
        m_seek.reset();
        if (m_device) {
            // The reset discards queued sound from the old position. The sample count is read
            // after it, so that played time is measured from the new m_base.
            waveOutReset(m_device);
            m_base_samples = device_samples_locked();
        }
        m_pcm.clear();
        // Without this a seek made after the decoder ran out would never decode again.
        m_decoded_all = false;
        m_decoder->seek(target);
        m_base = target;
    }

    // Fills free headers from decoded samples; decoding runs without the lock.
    void feed_locked(std::unique_lock<std::mutex>& lock)
    {
        // Called while playing with an open device. It returns early whenever a request needs
        // run() to act first.
        for (int i = 0; i < header_count; ++i) {
            if (!header_free(i))
                continue;
            size_t want = m_blocks[i].size();
            uint64_t epoch = m_epoch;
            while (m_pcm.size() < want && !m_decoded_all) {
                // Callers can read the position or ask for a pause during a slow decode. Only this
                // thread touches the decoder while it runs.
                lock.unlock();
                std::vector<uint8_t> more;
                bool got = m_decoder->decode(more);
                lock.lock();
                if (epoch != m_epoch)
                    return;
                // The samples are kept before the requests are checked, so a pause arriving during
                // the decode loses none of them.
                m_pcm.insert(m_pcm.end(), more.begin(), more.end());
                if (!got)
                    m_decoded_all = true;
                if (m_quit || m_seek || m_target != mpPlaying)
                    return;
            }
            // Only whole sample frames are queued: with 4-byte frames, 1002 remaining bytes give
            // 1000. The last block of a file is usually shorter than the rest.
            size_t n = std::min(want, m_pcm.size() / m_frame_bytes * m_frame_bytes);
            if (n == 0)
                return;
            std::memcpy(m_blocks[i].data(), m_pcm.data(), n);
            m_pcm.erase(m_pcm.begin(), m_pcm.begin() + ptrdiff_t(n));
            m_headers[i].dwBufferLength = DWORD(n);
            if (waveOutWrite(m_device, &m_headers[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
                // A rejected write ends playback; run() sees the stopped target and closes the
                // device.
                m_has_error = true;
                m_target = mpStopped;
                return;
            }
        }
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Requests are changed under the mutex and tested here before each wait, so none is
        // missed, and a spurious wake only costs another pass.
        while (!m_quit) {
            // Seeks come first and in every state, so a paused or stopped player moves as well and
            // later playback starts from the new place.
            if (m_seek) {
                ++m_epoch;
                apply_seek_locked();
            }
            if (m_target == mpStopped) {
                if (m_state != mpStopped) {
                    close_device_locked();
                    m_state = mpStopped;
                    m_idle.notify_all();
                }
                m_wake.wait(lock);
                continue;
            }
            if (m_target == mpPaused) {
                // The device may not exist yet if Pause followed Play quickly; the state becomes
                // paused all the same, which releases the waiting caller.
                if (m_state == mpPlaying && m_device)
                    waveOutPause(m_device);
                m_state = mpPaused;
                m_idle.notify_all();
                m_wake.wait(lock);
                continue;
            }
            // Playing.
            if (!m_device) {
                if (!open_device_locked()) {
                    m_has_error = true;
                    m_target = mpStopped;
                    continue;
                }
            } else if (m_state == mpPaused) {
                waveOutRestart(m_device);
            }
            m_state = mpPlaying;
            feed_locked(lock);
            if (m_quit || m_seek || m_target != mpPlaying)
                continue;
            // The end is reached only when the decoder is exhausted, less than one frame is left
            // over and the device has returned each block; earlier, the tail would be cut off.
            if (m_decoded_all && m_pcm.size() < m_frame_bytes && all_headers_free()) {
                // The end: back to the start, stopped.
                close_device_locked();
                m_pcm.clear();
                m_decoded_all = false;
                m_decoder->seek(0);
                // This must follow the closing, which stores the final position in m_base.
                m_base = 0;
                m_target = mpStopped;
                m_state = mpStopped;
                m_idle.notify_all();
                continue;
            }
            // The device is opened without a callback, so finished blocks are found by polling.
            // Five milliseconds is short against the 100 held by a full block, and a request cuts
            // the wait short.
            m_wake.wait_for(lock, std::chrono::milliseconds(5));
        }
        close_device_locked();
        m_state = mpStopped;
        m_idle.notify_all();
    }

    std::atomic<ULONG> m_references { 1 };
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Signalled by the worker when m_state has changed; Stop and Pause wait on it, while m_wake
    // runs the other way.
    std::condition_variable m_idle;
    HWND m_host = nullptr;
    std::u16string m_path;
    bool m_auto_start = true;
    bool m_show[4] = { true, true, true, true };
    bool m_has_error = false;
    LONG m_ready = mpReadyUninitialized;
    uint32_t m_generation = 0;
    std::unique_ptr<WmaDecoder> m_decoder;
    double m_duration = 0;
    int64_t m_bit_rate = 0;
    // What the caller asked for and what the worker has made of it.
    LONG m_target = mpStopped;
    LONG m_state = mpStopped;
    std::optional<double> m_seek;
    uint64_t m_epoch = 0;
    bool m_quit = false;
    std::thread m_thread;
    // Position: m_base seconds plus what the device played since m_base_samples.
    double m_base = 0;
    int64_t m_base_samples = 0;
    HWAVEOUT m_device = nullptr;
    int m_rate = 0;
    size_t m_frame_bytes = 4;
    WAVEHDR m_headers[header_count] {};
    std::vector<uint8_t> m_blocks[header_count];
    // Decoded samples not yet handed to the device; what exceeds one block stays here for the
    // next.
    std::vector<uint8_t> m_pcm;
    bool m_decoded_all = false;
};

} // namespace

HRESULT create_media_player(REFIID iid, void** object)
{
    // Damaged files are the control's answer to give, not lines on the host's error stream.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    // The new object starts with one reference, and a successful query adds the caller's.
    // Releasing the first leaves the caller as sole owner, or destroys the object when the query
    // failed.
    auto* player = new MediaPlayer;
    HRESULT result = player->QueryInterface(iid, object);
    player->Release();
    return result;
}

} // namespace platform
