// The recorder thread: device opening, the poll loop and the hand-over of recorded headers.
#include "audio/recorder_pcm.h"

#include "foundation/fatal_error.h"
#include "foundation/log.h"
#include "foundation/thread.h"
#include "win/kernel.h"
#include "win/mmsystem.h"
#include "win/user.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Records PCM through waveIn and pushes it into the linked consumer. The constructor opens the
// device, while a thread polls every 100 ms: first for the open message, then for a start request,
// then for headers the device has filled. Each filled header is copied into a buffer, pushed and
// queued again; ten headers of 200 ms give about two seconds of slack if a push is slow. One lock
// covers the device calls and headers shared by the thread and the callers. Stopping pushes the
// recorded tail before it closes the device, and the closed state ends the thread.
constexpr int header_count = 10;

// The order matters: is_ok accepts the states below closed.
enum State { opening = 0, open = 1, recording = 2, closed = 3 };

// The device changes the flags outside this code's lock. The acquire load keeps reads of the
// header's data from moving ahead of the flag test.
DWORD header_flags(const WAVEHDR& header)
{
    return __atomic_load_n(&header.dwFlags, __ATOMIC_ACQUIRE);
}

} // namespace

class RecorderPCMImpl : public Thread {
public:
    RecorderPCMImpl(RecorderPCM& owner, int32_t channels, int32_t rate, int32_t bits)
        : m_owner(owner)
        , m_channels(channels)
        , m_rate(rate)
        , m_bits(bits)
    {
        // Bits are rounded up to whole bytes: 12-bit samples take 2 bytes per channel.
        int32_t block_align = channels * ((bits + 7) / 8);
        m_buffer_size = RecorderPCM::buffer_size_for(channels, rate, bits);
        for (int i = 0; i < header_count; ++i) {
            m_blocks[i].assign(size_t(std::max(m_buffer_size, 0)), 0);
            std::memset(&m_headers[i], 0, sizeof(WAVEHDR));
            m_headers[i].lpData = reinterpret_cast<LPSTR>(m_blocks[i].data());
            m_headers[i].dwBufferLength = DWORD(std::max(m_buffer_size, 0));
        }
        // The thread must be running before the open, because waveInOpen is given its id as the
        // target of the open message.
        start();
        WAVEFORMATEX format {};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = WORD(channels);
        format.nSamplesPerSec = DWORD(rate);
        format.nAvgBytesPerSec = DWORD(rate * block_align);
        format.nBlockAlign = WORD(block_align);
        format.wBitsPerSample = WORD(bits);
        format.cbSize = 0;
        HWAVEIN device = nullptr;
        MMRESULT result = waveInOpen(&device, WAVE_MAPPER, &format, DWORD_PTR(id()), 0, CALLBACK_THREAD);
        {
            ScopedLock guard(m_lock);
            m_device.store(result == MMSYSERR_NOERROR ? device : nullptr);
        }
        get_log() << u"waveInOpen handle=" << static_cast<const void*>(m_device.load()) << u"\n";
        if (result != MMSYSERR_NOERROR) {
            // Lets the thread end at its next poll and makes is_ok false.
            m_state.store(closed);
            get_log() << u"recorder bad open!!!!! waveInOpen=" << result << u"\n";
        }
    }

    ~RecorderPCMImpl() override
    {
        get_log() << u"recorder ~RecorderPCMImpl " << GetTickCount() << u"\n";
        // Comes first, so the tail is pushed and the device closed while the owner and the thread
        // still exist; the wait then ensures the thread no longer uses the members.
        stop();
        request_stop();
        wait(INFINITE);
    }

    void stop()
    {
        ScopedLock guard(m_lock);
        HWAVEIN device = m_device.load();
        // Nothing to do after a failed open or on a second call, such as the destructor's after an
        // explicit stop.
        if (!device || m_stopped)
            return;
        m_stopped = true;
        // Set before the headers are collected, so that take_done_buffers does not queue them
        // again and the thread leaves its loop.
        m_state.store(closed);
        MMRESULT result = waveInReset(device);
        if (result != MMSYSERR_NOERROR)
            get_log() << u"recorder bad reset!!!!! waveInReset=" << result << u"\n";
        // The reset gave back every header with what it holds: the tail goes into the chain
        // before the device is closed.
        take_done_buffers();
        // Headers that were not collected may still be prepared, and must be unprepared before the
        // device is closed.
        for (WAVEHDR& header : m_headers)
            if (header_flags(header) & WHDR_PREPARED)
                waveInUnprepareHeader(device, &header, sizeof(WAVEHDR));
        result = waveInClose(device);
        if (result != MMSYSERR_NOERROR)
            get_log() << u"recorder bad close!!!!! waveInClose=" << result << u"\n";
    }

    bool start_request()
    {
        ScopedLock guard(m_lock);
        // Only noted here; the thread acts on it once the device has reported itself open, so the
        // request may come earlier. The result tells that a device exists, not that recording has
        // begun.
        m_start_request.store(true);
        return m_device.load() != nullptr;
    }

    bool pause()
    {
        ScopedLock guard(m_lock);
        HWAVEIN device = m_device.load();
        if (!device)
            return false;
        if (m_paused)
            return true;
        // waveInStop marks the header being filled as done, so what was recorded before the pause
        // is pushed at the next poll; empty headers stay queued.
        MMRESULT result = waveInStop(device);
        if (result != MMSYSERR_NOERROR)
            get_log() << u"recorder bad pause!!!!! waveInStop=" << result << u"\n";
        m_paused = result == MMSYSERR_NOERROR;
        return m_paused;
    }

    bool is_paused()
    {
        ScopedLock guard(m_lock);
        return m_paused;
    }

    bool is_ok()
    {
        ScopedLock guard(m_lock);
        return m_device.load() != nullptr && m_state.load() < closed;
    }

    int32_t channels()
    {
        ScopedLock guard(m_lock);
        return m_channels;
    }
    int32_t bits()
    {
        ScopedLock guard(m_lock);
        return m_bits;
    }
    int32_t rate()
    {
        ScopedLock guard(m_lock);
        return m_rate;
    }

protected:
    void run() override
    {
        set_priority(1);
        while (!stop_requested()) {
            int state = m_state.load();
            if (state == opening) {
                MSG msg;
                // A peek does not block, so the loop can still notice a stop request if the open
                // message does not come.
                if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message == MM_WIM_OPEN) {
                    m_state.store(open);
                    get_log() << u"MM_WIM_OPEN\n";
                }
            } else if (state == open) {
                if (!m_device.load()) {
                    m_state.store(closed);
                    return;
                }
                // A failed start leaves the request set and the state open, so it is tried again
                // at each poll.
                if (m_start_request.load())
                    start_device();
            } else if (state == recording) {
                // Held during the pushes as well: stop, pause and the getters wait until the
                // consumer has taken the buffers.
                ScopedLock guard(m_lock);
                take_done_buffers();
            } else if (state == closed) {
                return;
            }
            // Half a header's length, so a filled header is picked up soon after it is done.
            Sleep(100);
        }
    }

private:
    // Expects a header with cleared flags that the device does not hold. Preparing has to come
    // before adding; failures of either are only logged.
    void add_header(HWAVEIN device, WAVEHDR& header)
    {
        MMRESULT result = waveInPrepareHeader(device, &header, sizeof(WAVEHDR));
        if (result != MMSYSERR_NOERROR)
            get_log() << u"recorder bad prepare!!!!! handle=" << static_cast<const void*>(device)
                      << u" waveInPrepareHeader=" << result << u"\n";
        result = waveInAddBuffer(device, &header, sizeof(WAVEHDR));
        get_log() << u"recorder add " << GetTickCount() << u"\n";
        if (result != MMSYSERR_NOERROR)
            get_log() << u"recorder bad add!!!!! handle=" << static_cast<const void*>(device)
                      << u" waveInAddBuffer=" << result << u"\n";
    }

    void start_device()
    {
        ScopedLock guard(m_lock);
        HWAVEIN device = m_device.load();
        // Tested again under the lock, because a stop may have come in since the loop read the
        // state.
        if (!device || m_state.load() != open)
            return;
        // After a failed start the headers are still queued; adding them twice would be refused.
        for (WAVEHDR& header : m_headers)
            if (!(header_flags(header) & WHDR_INQUEUE))
                add_header(device, header);
        MMRESULT result = waveInStart(device);
        if (result == MMSYSERR_NOERROR) {
            m_state.store(recording);
            m_start_request.store(false);
            m_paused = false;
            get_log() << u"recorder good start\n";
        } else {
            get_log() << u"recorder bad start!!!!! waveInStart=" << result << u"\n";
            m_paused = true;
        }
    }

    // Under the lock: pushes every done header, oldest first, and gives it back to the device.
    void take_done_buffers()
    {
        // The scan counts from a fixed start because m_next_index changes on the way. With start 8
        // and headers 8, 9 and 0 done, they are pushed in that order and the next scan starts at
        // 1.
        int entry = m_next_index;
        for (int i = 0; i < header_count; ++i) {
            HWAVEIN device = m_device.load();
            if (!device)
                break;
            int k = (entry + i) % header_count;
            WAVEHDR& header = m_headers[k];
            if (!(header_flags(header) & WHDR_DONE))
                continue;
            m_next_index = (entry + i + 1) % header_count;
            MMRESULT result = waveInUnprepareHeader(device, &header, sizeof(WAVEHDR));
            if (result != MMSYSERR_NOERROR)
                get_log() << u"recorder bad unprepare!!!!! handle=" << static_cast<const void*>(device)
                          << u" waveInUnprepareHeader=" << result << u"\n"
                          << u"MMSYSERR_INVALHANDLE=" << MMSYSERR_INVALHANDLE << u"\n";
            DWORD recorded = std::min(header.dwBytesRecorded, header.dwBufferLength);
            // A header returned without data, as after a reset, is not pushed: an empty buffer is
            // the ports' value for no data.
            if (recorded > 0) {
                // Copied, because the header's memory goes back to the device and is overwritten.
                AudioBuffer buffer(
                    ByteBuffer::with_copy(recorded, header.lpData), { m_channels, m_bits, m_rate });
                get_log() << u"recorder->feed_consumer buffer:" << k << u" size:" << int(recorded) << u"\n";
                m_owner.feed_consumer(buffer);
            }
            header.dwBytesRecorded = 0;
            header.dwUser = 0;
            // Clears the done flag, so the header is not pushed twice, and leaves clean flags for
            // the next prepare.
            __atomic_store_n(&header.dwFlags, DWORD(0), __ATOMIC_RELEASE);
            // While stopping, headers stay out of the queue, since waveInClose fails as long as
            // buffers are queued.
            if (m_state.load() != closed)
                add_header(device, header);
        }
    }

    RecorderPCM& m_owner;
    CriticalSection m_lock;
    WAVEHDR m_headers[header_count];
    std::vector<uint8_t> m_blocks[header_count];
    std::atomic<HWAVEIN> m_device { nullptr };
    int32_t m_buffer_size = 0;
    int32_t m_channels;
    int32_t m_rate;
    int32_t m_bits;
    // The header expected to be filled next; it keeps the audio in order from one poll to the
    // next.
    int m_next_index = 0;
    bool m_paused = false;
    bool m_stopped = false;
    std::atomic<bool> m_start_request { false };
    std::atomic<int> m_state { opening };
};

RecorderPCM::RecorderPCM(int32_t channels, int32_t rate, int32_t bits)
    : m_impl(std::make_unique<RecorderPCMImpl>(*this, channels, rate, bits))
{
}

RecorderPCM::~RecorderPCM()
{
    // The last buffers are pushed through this object's Source part, so the thread and device must
    // end before that base is destroyed.
    m_impl.reset();
}

AudioBuffer RecorderPCM::get_data(int32_t)
{
    // Data leaves only by feed_consumer from the recorder; a pull from it ends in a fatal error.
    fatal_error(u"RecorderPCM::get_data", u"get_data unexpected - recorder is active object");
}

bool RecorderPCM::start()
{
    return m_impl->start_request();
}

bool RecorderPCM::pause()
{
    return m_impl->pause();
}

bool RecorderPCM::is_paused()
{
    return m_impl->is_paused();
}

bool RecorderPCM::is_ok()
{
    return m_impl->is_ok();
}

void RecorderPCM::stop()
{
    m_impl->stop();
}

int32_t RecorderPCM::channels()
{
    return m_impl->channels();
}

int32_t RecorderPCM::bits()
{
    return m_impl->bits();
}

int32_t RecorderPCM::rate()
{
    return m_impl->rate();
}

int32_t RecorderPCM::bit_rate()
{
    // Uses the stored sample size in whole bytes: 16-bit stereo at 44100 Hz gives 1411200 bit/s.
    return rate() * channels() * ((bits() + 7) / 8) * 8;
}

int32_t RecorderPCM::buffer_size_for(int32_t channels, int32_t rate, int32_t bits)
{
    int32_t block_align = channels * ((bits + 7) / 8);
    int32_t size = block_align * (rate * 200 / 1000);
    // Rounds down to an even size: 8-bit mono at 11025 Hz gives 2205 bytes, cut to 2204.
    return size & ~1;
}
