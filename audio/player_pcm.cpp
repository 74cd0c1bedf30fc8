// The player thread: its wake-up handling, the device state machine and the header filling.
#include "audio/player_pcm.h"

#include "foundation/event.h"
#include "foundation/fatal_error.h"
#include "foundation/thread.h"
#include "win/mmsystem.h"
#include "win/user.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Plays pulled PCM through waveOut on a thread of its own. Requests from the owner set atomic
// flags and post WM_USER; the thread's message loop turns these and the device's open, done and
// close messages into state changes. A wake-up in the idle state takes the first audio and opens
// the device, the open message fills the headers, and each header that comes back is filled again.
// When the source runs dry or changes format, the queued headers play out, the device is closed,
// and a new wake-up looks for more. The owner's consumer lock guards the device handle and the
// volume, which callers also reach.
constexpr int header_count = 6;
// Sample frames asked for per pull, independent of the header size: what a header cannot take
// waits in m_pending.
constexpr int32_t pull_frames = 16384;

// Playing begins before the device has reported itself open. Closing lasts until the close message
// arrives or a new play request cuts it short.
enum State { idle = 0, playing = 1, closing = 2 };

} // namespace

class PlayerPCMImpl : public Thread {
public:
    explicit PlayerPCMImpl(PlayerPCM& owner)
        : m_owner(owner)
        , m_ready(true)
    {
        // Must precede start(): a nonzero dwUser marks a header as lent to the device.
        std::memset(m_headers, 0, sizeof m_headers);
        start();
    }

    ~PlayerPCMImpl() override
    {
        request_stop();
        // The loop may be asleep in GetMessageW; without a message it would not see the stop
        // request.
        PostThreadMessageW(id(), WM_USER, 0, 0);
        wait(INFINITE);
    }

    // Each set_ argument tells whether its flag is touched at all, so a pause leaves the play flag
    // as it is.
    bool request(bool set_play, bool play, bool set_pause, bool pause, bool stop)
    {
        m_ready.wait();
        // A new play request starts a new round: what the thread saw before it does not count.
        if (set_play && play)
            m_round.fetch_add(1);
        if (set_play)
            m_play.store(play);
        if (set_pause)
            m_pause_request.store(pause);
        if (stop)
            m_stop_request.store(true);
        return PostThreadMessageW(id(), WM_USER, 0, 0) != FALSE;
    }

    bool is_paused() const { return m_pause_request.load(); }

    // The two counters start at different values, so the answer is false before the first play
    // request.
    bool is_played_out() const { return m_played_out_round.load() == m_round.load(); }

    void set_volume(double level)
    {
        ScopedLock guard(m_owner.lock());
        // Kept even without a device; device_opened applies it to the next one.
        m_volume = std::clamp(level, 0.0, 1.0);
        if (m_device)
            waveOutSetVolume(m_device, PlayerPCM::volume_word(m_volume));
    }

    double get_volume()
    {
        ScopedLock guard(m_owner.lock());
        return m_volume;
    }

protected:
    void run() override
    {
        set_priority(1);
        MSG msg;
        // The peek makes Windows create this thread's message queue. Only then may m_ready let
        // callers post, since a post to a thread without a queue fails.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        m_ready.set();
        while (!stop_requested()) {
            // 0 means WM_QUIT and -1 an error; both end the loop.
            if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
                break;
            switch (msg.message) {
            case MM_WOM_OPEN:
                device_opened(reinterpret_cast<HWAVEOUT>(msg.wParam));
                break;
            case MM_WOM_DONE:
                header_done(reinterpret_cast<HWAVEOUT>(msg.wParam), reinterpret_cast<WAVEHDR*>(msg.lParam));
                break;
            case MM_WOM_CLOSE:
                // Only the close of the device this player is closing counts; a late close of
                // an earlier device must not free the headers of the present one.
                if (m_state == closing && reinterpret_cast<HWAVEOUT>(msg.wParam) == m_device)
                    device_closed();
                break;
            case WM_USER:
                wake_up();
                break;
            default:
                break;
            }
        }
        ScopedLock guard(m_owner.lock());
        if (m_device) {
            // The reset takes back the queued headers, which must be unprepared before the device
            // is closed.
            waveOutReset(m_device);
            for (WAVEHDR& header : m_headers)
                if (header.dwUser)
                    release_header(header);
            if (!m_close_called)
                waveOutClose(m_device);
            m_device = nullptr;
        }
    }

private:
    void wake_up()
    {
        // Read before the pull: a play request that comes after it is a round of its own.
        uint32_t round = m_round.load();
        // A play request that follows a stop does not wait for the old device to finish closing:
        // device_closed drops it now, and the state is idle for the test below.
        if (m_play.load() && m_stop_request.load()) {
            m_stop_request.store(false);
            if (m_state == closing)
                device_closed();
        }
        if (m_play.load() && m_state == idle) {
            // Audio left over from a format change goes first; pulling here regardless would lose
            // it.
            if (m_pending.empty())
                m_pending = m_owner.pull(pull_frames);
            if (!m_pending.empty()) {
                m_device_format = m_pending.format;
                m_state = playing;
                open_device();
            } else {
                // Idle means every header came back; with nothing more to pull, all is heard.
                m_played_out_round.store(round);
            }
        } else if (!m_play.load() && m_state == playing) {
            // The reset returns the queued headers as done messages, and the last of them closes
            // the device through common_tail. If the device is still being opened, device_opened
            // finds the closing state and closes it straight away.
            m_state = closing;
            ScopedLock guard(m_owner.lock());
            if (m_device)
                waveOutReset(m_device);
            // The rest of the pulled audio is dropped, so that a later play starts with freshly
            // pulled data.
            m_pending = AudioBuffer();
        }
        // After a failed open no device message will follow, so this same wake-up reports the end.
        if (m_play.load() && m_state == playing && !m_device && m_open_failed)
            m_played_out_round.store(round);
        bool pause = m_pause_request.load();
        if (pause && !m_device_paused) {
            ScopedLock guard(m_owner.lock());
            if (m_device)
                waveOutPause(m_device);
            // Noted even without a device, so that device_opened can pause the new one.
            m_device_paused = true;
        } else if (!pause && m_device_paused) {
            ScopedLock guard(m_owner.lock());
            if (m_device)
                waveOutRestart(m_device);
            m_device_paused = false;
        }
    }

    // Only starts the opening: m_device stays null until MM_WOM_OPEN arrives and device_opened
    // stores the handle.
    void open_device()
    {
        ScopedLock guard(m_owner.lock());
        if (m_device)
            return;
        WAVEFORMATEX format {};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = WORD(m_device_format.channels);
        format.nSamplesPerSec = DWORD(m_device_format.rate);
        format.wBitsPerSample = WORD(m_device_format.bits);
        format.nBlockAlign = WORD(m_device_format.bits * m_device_format.channels / 8);
        format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
        format.cbSize = 0;
        int32_t size = PlayerPCM::buffer_size_for(m_device_format);
        // The blocks may be reallocated here because the device is opened only from idle, when no
        // header is lent out.
        if (size != m_buffer_size) {
            m_buffer_size = size;
            for (auto& block : m_blocks)
                block.assign(size_t(std::max(size, 0)), 0);
        }
        for (int i = 0; i < header_count; ++i) {
            std::memset(&m_headers[i], 0, sizeof(WAVEHDR));
            // Set after the resizing above, which can move the blocks.
            m_headers[i].lpData = reinterpret_cast<LPSTR>(m_blocks[i].data());
        }
        m_close_called = false;
        HWAVEOUT device = nullptr;
        // A failed open never sends MM_WOM_OPEN: nothing will play, which the owner may learn.
        m_open_failed = waveOutOpen(&device, WAVE_MAPPER, &format, DWORD_PTR(id()), 0, CALLBACK_THREAD)
            != MMSYSERR_NOERROR;
    }

    void device_opened(HWAVEOUT device)
    {
        ScopedLock guard(m_owner.lock());
        m_device = device;
        waveOutSetVolume(m_device, PlayerPCM::volume_word(m_volume));
        // A pause requested while no device was open holds for the new one.
        if (m_device_paused)
            waveOutPause(m_device);
        common_tail();
    }

    void header_done(HWAVEOUT device, WAVEHDR* header)
    {
        ScopedLock guard(m_owner.lock());
        // Headers of a device this player already gave up are its own again.
        bool ours = false;
        for (const WAVEHDR& h : m_headers)
            ours |= &h == header;
        // A done message of an abandoned device can arrive after its header was lent to the next
        // one; acting on it would mark a header free that is still playing.
        if (device != m_device || !ours)
            return;
        header->dwUser = 0;
        waveOutUnprepareHeader(m_device, header, sizeof(WAVEHDR));
        common_tail();
    }

    // Runs after each opened device and each returned header. Once fill_headers answers false, the
    // state is closing, and the calls for the remaining headers wait until the last is back before
    // they close the device.
    void common_tail()
    {
        if (m_state == playing) {
            if (!fill_headers())
                m_state = closing;
        }
        if (m_state == closing && all_headers_free() && m_device && !m_close_called) {
            // Set first, so the close is asked for once; the close message then leads to
            // device_closed.
            m_close_called = true;
            waveOutClose(m_device);
        }
    }

    // Fills the free headers in order; false when the source ran dry or changed format.
    bool fill_headers()
    {
        for (WAVEHDR& header : m_headers) {
            if (header.dwUser)
                continue;
            // A header starts only with audio in the device's format.
            if (m_pending.empty())
                m_pending = m_owner.pull(pull_frames);
            // Audio of another format stays in m_pending, where wake_up finds it and opens the
            // device anew for it.
            if (m_pending.empty() || !(m_pending.format == m_device_format))
                return false;
            header.dwBufferLength = 0;
            int32_t room = m_buffer_size;
            while (true) {
                // For 16-bit stereo at 44100 Hz a header takes 35280 bytes; a pull of 16384 frames
                // gives 65536, so 30256 bytes are left for the next header.
                int32_t n = std::min<int32_t>(int32_t(m_pending.size()), room);
                std::memcpy(header.lpData + header.dwBufferLength, m_pending.bytes.data(), size_t(n));
                header.dwBufferLength += DWORD(n);
                m_pending.bytes = ByteBuffer::slice(m_pending.bytes, size_t(n), m_pending.size() - size_t(n));
                room -= n;
                if (room == 0)
                    break;
                if (m_pending.empty()) {
                    m_pending = m_owner.pull(pull_frames);
                    if (m_pending.empty() || !(m_pending.format == m_device_format))
                        break;
                }
            }
            // Marks the header as lent until header_done or release_header clears it.
            header.dwUser = 1;
            header.dwFlags = 0;
            if (waveOutPrepareHeader(m_device, &header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR)
                waveOutWrite(m_device, &header, sizeof(WAVEHDR));
            // The partly filled header has already been queued, so the tail is heard; false only
            // stops further filling.
            if (room > 0)
                return false;
        }
        return true;
    }

    bool all_headers_free() const
    {
        // While playing, free headers are about to be refilled and are no reason to close.
        if (m_state == playing)
            return false;
        for (const WAVEHDR& header : m_headers)
            if (header.dwUser)
                return false;
        return true;
    }

    // For headers the device no longer holds: callers reset or close it first.
    void release_header(WAVEHDR& header)
    {
        header.dwUser = 0;
        waveOutUnprepareHeader(m_device, &header, sizeof(WAVEHDR));
        header.dwFlags = 0;
    }

    // Reached when the close message arrives, or from wake_up while the old device is still
    // draining or closing.
    void device_closed()
    {
        ScopedLock guard(m_owner.lock());
        if (m_device && !m_close_called) {
            // The old device is still open (a new playback does not wait for it): take its
            // headers back before they are used again.
            waveOutReset(m_device);
            for (WAVEHDR& header : m_headers)
                if (header.dwUser)
                    release_header(header);
            waveOutClose(m_device);
        }
        for (WAVEHDR& header : m_headers)
            if (header.dwUser)
                release_header(header);
        m_state = idle;
        m_device_format = AudioFormat();
        m_device = nullptr;
        m_close_called = false;
        // Makes wake_up look again from idle: it opens a device for waiting audio, or pulls and,
        // if nothing comes, records the round as played out.
        PostThreadMessageW(id(), WM_USER, 0, 0);
    }

    PlayerPCM& m_owner;
    HWAVEOUT m_device = nullptr;
    WAVEHDR m_headers[header_count];
    std::vector<uint8_t> m_blocks[header_count];
    double m_volume = 1.0;
    AudioFormat m_device_format;
    int32_t m_buffer_size = -1;
    // Pulled audio not yet copied into a header; it outlives a header and a change of device.
    AudioBuffer m_pending;
    Event m_ready;
    int m_state = idle;
    // The state last applied, or to be applied on opening; m_pause_request is what the owner
    // wants.
    bool m_device_paused = false;
    bool m_close_called = false;
    bool m_open_failed = false;
    std::atomic<bool> m_play { false };
    std::atomic<bool> m_pause_request { false };
    std::atomic<bool> m_stop_request { false };
    // Play requests so far, and the last of them after which the player found itself played out.
    std::atomic<uint32_t> m_round { 0 };
    std::atomic<uint32_t> m_played_out_round { uint32_t(-1) };
};

PlayerPCM::PlayerPCM()
    : m_impl(std::make_unique<PlayerPCMImpl>(*this))
{
}

PlayerPCM::~PlayerPCM()
{
    // The thread uses this object's pull and lock, so it has to end before the Consumer base is
    // destroyed.
    m_impl.reset();
}

bool PlayerPCM::play()
{
    return m_impl->request(true, true, true, false, false);
}

bool PlayerPCM::stop()
{
    // A stop also lifts a pause, so the next playback does not start paused.
    return m_impl->request(true, false, true, false, true);
}

bool PlayerPCM::pause()
{
    return m_impl->request(false, false, true, true, false);
}

bool PlayerPCM::is_paused()
{
    return m_impl->is_paused();
}

bool PlayerPCM::is_played_out()
{
    return m_impl->is_played_out();
}

void PlayerPCM::set_volume(double level)
{
    m_impl->set_volume(level);
}

double PlayerPCM::get_volume()
{
    return m_impl->get_volume();
}

void PlayerPCM::on_data(const AudioBuffer&)
{
    fatal_error(u"PlayerPCM::on_data", u"on_data unexpected - player is active object");
}

int32_t PlayerPCM::buffer_size_for(const AudioFormat& format)
{
    int32_t block_align = format.bits * format.channels / 8;
    // 16-bit stereo at 44100 Hz: 4 bytes × 8820 frames = 35280.
    return block_align * (format.rate * 200 / 1000);
}

uint32_t PlayerPCM::volume_word(double level)
{
    level = std::clamp(level, 0.0, 1.0);
    // Level 0.5 gives 32767 (0x7FFF) and the word 0x7FFF7FFF, one half per channel.
    uint32_t v = uint32_t(level * 65535.0);
    return v | v << 16;
}
