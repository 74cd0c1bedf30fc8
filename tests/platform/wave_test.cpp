// Wave audio: waveOut, waveIn and sndPlaySoundW against the handheld's behaviour, on the file device.
#include "win/kernel.h"
#include "win/mmsystem.h"
#include "win/sync.h"
#include "win/user.h"

#include "temp_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Drives the wave and sound calls against devices chosen through the WAVORIUM_AUDIO variable. A
// test sets the variable, opens a device, queues Header buffers and waits for the reports, which
// Events collects under a lock because they may come from another thread. Playback is checked by
// reading back the WAV file the file device wrote, and recording by comparing the headers' bytes
// with the known input. The variable has to be set before the open it is meant for, and the Events
// object and the headers must outlive the device's use of them.
struct Event {
    HANDLE device;
    UINT message;
    DWORD_PTR param;
};

// Collects what a device reports through its callback function.
class Events {
public:
    // The API takes a plain function pointer, so this is static and gets its object back from the
    // instance value given at open. For done and data reports, param is the address of the
    // WAVEHDR.
    static void CALLBACK callback(HANDLE device, UINT message, DWORD_PTR instance, DWORD_PTR param, DWORD_PTR)
    {
        auto* self = reinterpret_cast<Events*>(instance);
        std::lock_guard<std::mutex> guard(self->m_mutex);
        self->m_events.push_back({ device, message, param });
        self->m_changed.notify_all();
    }

    // Passed as the instance argument of an open. The object must stay at this address until the
    // device is closed, since callback() casts the value back to a pointer.
    DWORD_PTR instance() { return reinterpret_cast<DWORD_PTR>(this); }

    // Returns a copy, so a test can walk the events without holding the lock while a device goes
    // on reporting.
    std::vector<Event> snapshot()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_events;
    }

    size_t count(UINT message)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        size_t n = 0;
        for (const Event& e : m_events)
            n += e.message == message;
        return n;
    }

    // Polls count() every 2 ms until at least n such messages have arrived, and returns false once
    // the limit has passed. More than n also counts as success, so a test that needs an exact
    // number must check it separately. The lock is held just inside count(), which leaves the
    // callback free to add events between polls.
    bool wait_count(UINT message, size_t n, std::chrono::milliseconds limit = 5000ms)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (count(message) < n) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

private:
    // Guards m_events; each access to the list takes it.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

// Derives the block size and byte rate from the other values: 2 channels of 16 bits give 2 * 16 /
// 8 = 4 bytes a frame, and at 44100 Hz 176400 bytes a second. Nothing is validated, so the format
// test can build rejected formats with it too.
WAVEFORMATEX pcm(int channels, int bits, int rate)
{
    WAVEFORMATEX f {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = WORD(channels);
    f.wBitsPerSample = WORD(bits);
    f.nSamplesPerSec = DWORD(rate);
    f.nBlockAlign = WORD(channels * bits / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    return f;
}

std::string folder()
{
    return test_support::make_temp_folder("wave");
}

// The final 1 overwrites an earlier value. The setting belongs to the whole process and outlasts
// the test, so every test here sets its own before opening a device.
void set_audio(const std::string& value)
{
    setenv("WAVORIUM_AUDIO", value.c_str(), 1);
}

// A file that can't be opened reads as an empty string, which callers use to mean "not there yet"
// or "nothing written".
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The data of a canonical 44-byte PCM WAV file as the file device writes it.
// A file still being written (settled false) may be a chunk ahead of its header.
std::string wav_data(const std::string& path, bool settled = true)
{
    std::string file = read_file(path);
    // Too short to hold the header, for example missing or just created: there is no data to
    // return.
    if (file.size() < 44)
        return std::string();
    uint32_t size;
    // Offset 40 holds the length of the data chunk. memcpy avoids an unaligned read, and the bytes
    // are taken in the host's order, which must be little-endian to match the format.
    std::memcpy(&size, file.data() + 40, 4);
    if (settled) {
        EXPECT_EQ(size, file.size() - 44);
    }
    return file.substr(44);
}

// Builds the same 44-byte header layout that wav_data expects, by writing each field at its fixed
// offset and appending the data. It serves as recording input and as sound files for
// sndPlaySoundW.
void write_wav(const std::string& path, const WAVEFORMATEX& f, const std::string& data)
{
    std::string h(44, '\0');
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&h[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&h[at], &v, 2); };
    std::memcpy(&h[0], "RIFF", 4);
    // The RIFF length leaves out its own 8 leading bytes: 44 - 8 = 36, plus the data.
    put32(4, uint32_t(36 + data.size()));
    std::memcpy(&h[8], "WAVEfmt ", 8);
    // 16 is the length of a PCM format chunk, and the 1 after it is the PCM format tag.
    put32(16, 16);
    put16(20, 1);
    put16(22, f.nChannels);
    put32(24, f.nSamplesPerSec);
    put32(28, f.nAvgBytesPerSec);
    put16(32, f.nBlockAlign);
    put16(34, f.wBitsPerSample);
    std::memcpy(&h[36], "data", 4);
    put32(40, uint32_t(data.size()));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a device opens it.
    std::ofstream(path, std::ios::binary) << h << data;
}

// Makes a test pattern in which lost, repeated or swapped blocks show up. i * 7 alone would repeat
// every 256 bytes; the i / 251 term shifts it, so byte 0 is 0 but byte 256 is (1792 + 1) & 0xFF =
// 1.
std::string ramp(size_t bytes)
{
    std::string s(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
        s[i] = char((i * 7 + i / 251) & 0xFF);
    return s;
}

// Keeps a buffer together with the WAVEHDR that points into it. A copied or moved Header could
// leave lpData pointing at the old object's bytes, and the device knows a header by its address,
// so lists hold these through unique_ptr. The flags start at zero, meaning not prepared.
struct Header {
    std::string data;
    WAVEHDR h {};
    explicit Header(std::string bytes)
        : data(std::move(bytes))
    {
        h.lpData = data.data();
        h.dwBufferLength = DWORD(data.size());
    }
};

// Opens the default output with its reports going to events. A failure is recorded without ending
// the test, so the handle returned may then be null.
HWAVEOUT open_out(Events& events, const WAVEFORMATEX& f)
{
    HWAVEOUT device = nullptr;
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, DWORD_PTR(&Events::callback), events.instance(),
                  CALLBACK_FUNCTION),
        MMSYSERR_NOERROR);
    return device;
}

TEST(WaveOut, OpenReportsBeforeReturningAndCloseInside)
{
    set_audio("null:pace=immediate");
    Events events;
    WAVEFORMATEX f = pcm(1, 16, 8000);
    HWAVEOUT device = open_out(events, f);
    // Read without any waiting: the open report must already be there when waveOutOpen returns.
    // The close is checked the same way.
    auto seen = events.snapshot();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, UINT(MM_WOM_OPEN));
    EXPECT_EQ(seen[0].device, HANDLE(device));
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    seen = events.snapshot();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].message, UINT(MM_WOM_CLOSE));
    // The first close ended the handle's life, so using it again is an error and not a second
    // close.
    EXPECT_EQ(waveOutClose(device), MMSYSERR_INVALHANDLE);
}

// Takes the thread's next posted message, waiting at most a few seconds.
bool next_message(MSG& msg)
{
    for (int i = 0; i < 5000; ++i) {
        // PeekMessageW returns at once on an empty queue, so a message that never comes ends in
        // false instead of a hang.
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

TEST(WaveOut, ThreadCallbacksArriveInOrderInTheThreadsQueue)
{
    std::string out = folder() + "/thread.wav";
    set_audio("file:out=" + out + ",pace=immediate");
    WAVEFORMATEX f = pcm(1, 16, 8000);
    HWAVEOUT device = nullptr;
    // With CALLBACK_THREAD the callback argument is a thread id. Reports arrive as posted
    // messages, with the device in wParam and the header's address in lParam.
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, DWORD_PTR(GetCurrentThreadId()), 0, CALLBACK_THREAD),
        MMSYSERR_NOERROR);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)); // posted before the open returned
    EXPECT_EQ(msg.message, UINT(MM_WOM_OPEN));
    EXPECT_EQ(msg.wParam, WPARAM(device));
    // The empty header in the middle must still be reported in its turn although it adds no sound,
    // which is why the file is expected to hold a and c alone.
    Header a(ramp(800)), b(ramp(0)), c(ramp(320));
    for (Header* h : { &a, &b, &c }) {
        waveOutPrepareHeader(device, &h->h, sizeof(WAVEHDR));
        waveOutWrite(device, &h->h, sizeof(WAVEHDR));
    }
    for (Header* h : { &a, &b, &c }) {
        ASSERT_TRUE(next_message(msg));
        EXPECT_EQ(msg.message, UINT(MM_WOM_DONE));
        EXPECT_EQ(msg.wParam, WPARAM(device));
        EXPECT_EQ(msg.lParam, LPARAM(&h->h));
        EXPECT_TRUE(h->h.dwFlags & WHDR_DONE);
    }
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)); // posted inside the close
    EXPECT_EQ(msg.message, UINT(MM_WOM_CLOSE));
    EXPECT_EQ(wav_data(out), a.data + c.data);
}

TEST(WaveIn, ThreadCallbacksArriveInOrderInTheThreadsQueue)
{
    set_audio("file:in=tone:1000,pace=immediate");
    WAVEFORMATEX f = pcm(1, 8, 8000);
    HWAVEIN device = nullptr;
    ASSERT_EQ(waveInOpen(&device, WAVE_MAPPER, &f, DWORD_PTR(GetCurrentThreadId()), 0, CALLBACK_THREAD),
        MMSYSERR_NOERROR);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(MM_WIM_OPEN));
    Header a(std::string(100, '\0')), b(std::string(100, '\0'));
    // Both buffers are queued before the start, so the recording has somewhere to go from its
    // first byte.
    for (Header* h : { &a, &b }) {
        waveInPrepareHeader(device, &h->h, sizeof(WAVEHDR));
        waveInAddBuffer(device, &h->h, sizeof(WAVEHDR));
    }
    waveInStart(device);
    for (Header* h : { &a, &b }) {
        ASSERT_TRUE(next_message(msg));
        EXPECT_EQ(msg.message, UINT(MM_WIM_DATA));
        EXPECT_EQ(msg.lParam, LPARAM(&h->h));
        EXPECT_EQ(h->h.dwBytesRecorded, 100u);
    }
    waveInReset(device);
    ASSERT_EQ(waveInClose(device), MMSYSERR_NOERROR);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(MM_WIM_CLOSE));
}

TEST(WaveOut, FormatQueryAndBadFormats)
{
    set_audio("null");
    struct Case {
        WAVEFORMATEX format;
        MMRESULT expected;
    };
    WAVEFORMATEX bad_align = pcm(2, 16, 44100);
    // Two channels of 16 bits need 4 bytes a frame, so 2 contradicts the other fields.
    bad_align.nBlockAlign = 2;
    WAVEFORMATEX bad_tag = pcm(1, 16, 8000);
    bad_tag.wFormatTag = 2;
    const Case cases[] = {
        { pcm(1, 8, 11025), MMSYSERR_NOERROR },
        { pcm(2, 16, 44100), MMSYSERR_NOERROR },
        { pcm(6, 16, 48000), MMSYSERR_NOERROR },
        { pcm(1, 16, 0), WAVERR_BADFORMAT },
        { pcm(0, 16, 8000), WAVERR_BADFORMAT },
        { pcm(1, 12, 8000), WAVERR_BADFORMAT },
        { bad_align, WAVERR_BADFORMAT },
        { bad_tag, WAVERR_BADFORMAT },
    };
    for (const Case& c : cases) {
        Events events;
        // WAVE_FORMAT_QUERY asks whether a format would be accepted without opening anything. That
        // allows the null handle pointer, and no open report may follow even for a good format.
        EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &c.format, DWORD_PTR(&Events::callback),
                      events.instance(), CALLBACK_FUNCTION | WAVE_FORMAT_QUERY),
            c.expected)
            << c.format.nChannels << "/" << c.format.wBitsPerSample << "/" << c.format.nSamplesPerSec;
        EXPECT_EQ(events.snapshot().size(), 0u);
        HWAVEIN in = nullptr;
        EXPECT_EQ(
            waveInOpen(&in, WAVE_MAPPER, &c.format, 0, 0, CALLBACK_NULL | WAVE_FORMAT_QUERY), c.expected);
    }
    WAVEFORMATEX f = pcm(1, 16, 8000);
    HWAVEOUT device = nullptr;
    EXPECT_EQ(waveOutOpen(&device, 3, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    // CALLBACK_WINDOW is given here with a null window, so there is nowhere to send the reports.
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_WINDOW), MMSYSERR_INVALFLAG);
}

TEST(WaveOut, PlaysHeadersInOrderIntoTheFile)
{
    std::string out = folder() + "/out.wav";
    set_audio("file:out=" + out + ",pace=immediate");
    Events events;
    WAVEFORMATEX f = pcm(2, 16, 22050);
    HWAVEOUT device = open_out(events, f);
    std::vector<std::unique_ptr<Header>> headers;
    std::string expected;
    // Whole 4-byte frames throughout, with an empty buffer and a single-frame one among them to
    // catch headers that are skipped or reported out of turn.
    const size_t sizes[] = { 4000, 0, 17644, 4, 8820 };
    for (size_t size : sizes) {
        headers.push_back(std::make_unique<Header>(ramp(size)));
        expected += headers.back()->data;
    }
    for (auto& header : headers) {
        ASSERT_EQ(waveOutPrepareHeader(device, &header->h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        // Compared for equality, not just tested for the bit: preparing may set no other flag.
        EXPECT_EQ(header->h.dwFlags, DWORD(WHDR_PREPARED));
        ASSERT_EQ(waveOutWrite(device, &header->h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_TRUE(events.wait_count(MM_WOM_DONE, headers.size()));
    auto seen = events.snapshot();
    size_t next = 0;
    for (const Event& e : seen) {
        if (e.message != MM_WOM_DONE)
            continue;
        // Stops before headers[next] would be read past the end if there were more reports than
        // headers.
        ASSERT_LT(next, headers.size());
        EXPECT_EQ(e.param, DWORD_PTR(&headers[next]->h)) << "header " << next;
        EXPECT_EQ(headers[next]->h.dwFlags, DWORD(WHDR_PREPARED | WHDR_DONE));
        ++next;
    }
    MMTIME time {};
    time.wType = TIME_BYTES;
    EXPECT_EQ(waveOutGetPosition(device, &time, sizeof time), MMSYSERR_NOERROR);
    EXPECT_EQ(time.u.cb, expected.size());
    time.wType = TIME_SAMPLES;
    waveOutGetPosition(device, &time, sizeof time);
    // A sample here is a whole stereo frame of 4 bytes: the buffers add up to 30468 bytes, which
    // makes 7617.
    EXPECT_EQ(time.u.sample, expected.size() / 4);
    for (auto& header : headers)
        EXPECT_EQ(waveOutUnprepareHeader(device, &header->h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(wav_data(out), expected);
}

TEST(WaveOut, EachOpenedDeviceAppendsOrNumbersItsFile)
{
    std::string dir = folder();
    set_audio("file:out=" + dir + "/all.wav,pace=immediate");
    WAVEFORMATEX f = pcm(1, 8, 8000);
    for (int round = 0; round < 2; ++round) {
        Events events;
        HWAVEOUT device = open_out(events, f);
        // Different fill bytes for the two rounds, so the joined file shows both that the second
        // open kept the first one's data and that it came after it.
        Header header(std::string(100, char(round ? 200 : 50)));
        waveOutPrepareHeader(device, &header.h, sizeof(WAVEHDR));
        waveOutWrite(device, &header.h, sizeof(WAVEHDR));
        ASSERT_TRUE(events.wait_count(MM_WOM_DONE, 1));
        waveOutClose(device);
    }
    EXPECT_EQ(wav_data(dir + "/all.wav"), std::string(100, char(50)) + std::string(100, char(200)));

    set_audio("file:out=" + dir + "/each{n}.wav,pace=immediate");
    std::vector<std::string> names;
    for (int round = 0; round < 2; ++round) {
        Events events;
        HWAVEOUT device = open_out(events, f);
        waveOutClose(device);
    }
    // The numbers go on across the process's devices, so earlier tests' devices may have used some.
    int files = 0;
    // Counts by prefix instead of exact name because the numbers can't be foreseen. all.wav lies
    // in the same folder and is left out by the prefix. Nothing was played in these rounds, so a
    // non-empty file shows that opening and closing alone writes one.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files += entry.path().filename().string().rfind("each", 0) == 0
            && !read_file(entry.path().string()).empty();
    EXPECT_EQ(files, 2);
}

TEST(WaveOut, HeaderRulesAndCloseWhileQueued)
{
    set_audio("null");
    Events events;
    WAVEFORMATEX f = pcm(1, 16, 8000);
    HWAVEOUT device = open_out(events, f);
    // 8000 samples of 2 bytes. The length keeps the header queued while the calls below run; a
    // buffer that finished at once would make the STILLPLAYING results depend on timing.
    Header header(std::string(16000, '\0')); // one second
    EXPECT_EQ(waveOutWrite(device, &header.h, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(device, &header.h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &header.h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_TRUE(header.h.dwFlags & WHDR_INQUEUE);
    EXPECT_EQ(waveOutWrite(device, &header.h, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(device, &header.h, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    // A refused close leaves the device open and reports nothing. The reset further down hands the
    // header back, and only then does the close succeed.
    EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
    EXPECT_EQ(events.count(MM_WOM_CLOSE), 0u);
    EXPECT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST(WaveOut, ResetReturnsEveryHeaderDoneInOrderBeforeReturning)
{
    set_audio("null");
    Events events;
    WAVEFORMATEX f = pcm(2, 16, 44100);
    HWAVEOUT device = open_out(events, f);
    std::vector<std::unique_ptr<Header>> headers;
    for (int i = 0; i < 6; ++i) {
        // 35280 bytes at 176400 bytes a second last 200 ms, so the six headers hold 1.2 seconds.
        // After the 50 ms sleep the first is still playing and the others are waiting, which
        // covers both states at the reset.
        headers.push_back(std::make_unique<Header>(std::string(35280, char(i))));
        waveOutPrepareHeader(device, &headers.back()->h, sizeof(WAVEHDR));
        waveOutWrite(device, &headers.back()->h, sizeof(WAVEHDR));
    }
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    // Taken straight after the reset with no wait, so a header reported late would be missing
    // here.
    auto seen = events.snapshot();
    std::vector<DWORD_PTR> done;
    for (const Event& e : seen)
        if (e.message == MM_WOM_DONE)
            done.push_back(e.param);
    ASSERT_EQ(done.size(), headers.size());
    for (size_t i = 0; i < headers.size(); ++i) {
        EXPECT_EQ(done[i], DWORD_PTR(&headers[i]->h));
        EXPECT_EQ(headers[i]->h.dwFlags, DWORD(WHDR_PREPARED | WHDR_DONE));
        // The device no longer uses the memory: scribbling over it is safe.
        std::memset(headers[i]->data.data(), 0x55, headers[i]->data.size());
    }
    MMTIME time {};
    time.wType = TIME_BYTES;
    waveOutGetPosition(device, &time, sizeof time);
    // A reset also sets the position back to zero, whatever had been played.
    EXPECT_EQ(time.u.cb, 0u);
    // Gives a late or repeated report time to arrive; the count must not grow after the reset.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(events.count(MM_WOM_DONE), headers.size());
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST(WaveOut, PauseAndRestartKeepTheQueue)
{
    std::string out = folder() + "/paused.wav";
    set_audio("file:out=" + out + ",pace=x4");
    Events events;
    WAVEFORMATEX f = pcm(1, 16, 8000);
    HWAVEOUT device = open_out(events, f);
    // Paused before the first write, so not one byte may be played until the restart.
    ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
    Header a(ramp(1600)), b(ramp(1600));
    for (Header* h : { &a, &b }) {
        waveOutPrepareHeader(device, &h->h, sizeof(WAVEHDR));
        waveOutWrite(device, &h->h, sizeof(WAVEHDR));
    }
    // Each buffer is 100 ms of sound, or 25 ms at pace x4. Both would be done well within this
    // sleep if the pause did not hold them.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(events.count(MM_WOM_DONE), 0u);
    MMTIME time {};
    time.wType = TIME_BYTES;
    waveOutGetPosition(device, &time, sizeof time);
    EXPECT_EQ(time.u.cb, 0u);
    ASSERT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
    ASSERT_TRUE(events.wait_count(MM_WOM_DONE, 2));
    waveOutClose(device);
    EXPECT_EQ(wav_data(out), a.data + b.data);
}

TEST(WaveOut, VolumeIsPerStreamAndScalesEachChannel)
{
    std::string out = folder() + "/volume.wav";
    set_audio("file:out=" + out + ",pace=immediate");
    Events events;
    WAVEFORMATEX f = pcm(2, 16, 8000);
    HWAVEOUT device = open_out(events, f);
    // A second stream open at the same time, used to show that setting one stream's volume leaves
    // the other at full.
    HWAVEOUT other = open_out(events, f);
    DWORD volume = 0;
    EXPECT_EQ(waveOutGetVolume(device, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xFFFFFFFFu);
    // The low word is the left channel and the high word the right: left stays at 0xFFFF, right
    // drops to 0x4000, about a quarter.
    ASSERT_EQ(waveOutSetVolume(device, 0x4000FFFF), MMSYSERR_NOERROR);
    waveOutGetVolume(device, &volume);
    EXPECT_EQ(volume, 0x4000FFFFu);
    waveOutGetVolume(other, &volume);
    EXPECT_EQ(volume, 0xFFFFFFFFu);
    int16_t samples[4] = { 20000, 20000, -20000, -20000 };
    Header header(std::string(reinterpret_cast<char*>(samples), sizeof samples));
    waveOutPrepareHeader(device, &header.h, sizeof(WAVEHDR));
    waveOutWrite(device, &header.h, sizeof(WAVEHDR));
    ASSERT_TRUE(events.wait_count(MM_WOM_DONE, 1));
    waveOutClose(device);
    waveOutClose(other);
    std::string data = wav_data(out);
    ASSERT_EQ(data.size(), sizeof samples);
    int16_t played[4];
    std::memcpy(played, data.data(), sizeof played);
    EXPECT_EQ(played[0], 20000);
    // 20000 * 16384 / 65535 gives 5000. Integer division drops the fraction towards zero, so the
    // negative sample becomes -5000.
    EXPECT_EQ(played[1], 20000 * 0x4000 / 65535);
    EXPECT_EQ(played[2], -20000);
    EXPECT_EQ(played[3], -20000 * 0x4000 / 65535);
}

TEST(WaveOut, StaleAndForeignHandlesFailCleanly)
{
    set_audio("null");
    Events events;
    WAVEFORMATEX f = pcm(1, 16, 8000);
    HWAVEOUT closed = open_out(events, f);
    waveOutClose(closed);
    HWAVEIN input = nullptr;
    ASSERT_EQ(waveInOpen(&input, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Four kinds of wrong handle: null, one already closed, a live handle of the input side, and a
    // number no open returned.
    const HWAVEOUT handles[] = { nullptr, closed, reinterpret_cast<HWAVEOUT>(input),
        reinterpret_cast<HWAVEOUT>(uintptr_t(0xDEADBEEF)) };
    Header header(std::string(10, '\0'));
    for (HWAVEOUT h : handles) {
        MMTIME time {};
        DWORD volume;
        EXPECT_EQ(waveOutPrepareHeader(h, &header.h, sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutWrite(h, &header.h, sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutUnprepareHeader(h, &header.h, sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutPause(h), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutRestart(h), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutReset(h), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutGetPosition(h, &time, sizeof time), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutSetVolume(h, 0), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutGetVolume(h, &volume), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutClose(h), MMSYSERR_INVALHANDLE);
        // The counter-check: the same value works as an input handle just for the third entry.
        // That handle is alive, so the output calls above must refuse it for its kind.
        EXPECT_EQ(waveInStart(reinterpret_cast<HWAVEIN>(h)),
            h == handles[2] ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE);
    }
    waveInReset(input);
    EXPECT_EQ(waveInClose(input), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(input), MMSYSERR_INVALHANDLE);
}

TEST(WaveOut, SdlBackEndPlaysThroughTheHostOutput)
{
    // SDL's dummy driver stands in for a sound card.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    set_audio("sdl");
    Events events;
    WAVEFORMATEX f = pcm(1, 16, 11025);
    HWAVEOUT device = nullptr;
    // Opened directly and not through open_out, whose check would record a failure where a host
    // without SDL audio should lead to a skip.
    MMRESULT result = waveOutOpen(
        &device, WAVE_MAPPER, &f, DWORD_PTR(&Events::callback), events.instance(), CALLBACK_FUNCTION);
    if (result == MMSYSERR_NODRIVER)
        GTEST_SKIP() << "SDL audio is not available";
    ASSERT_EQ(result, MMSYSERR_NOERROR);
    Header header(ramp(2205 * 2)); // 200 ms
    waveOutPrepareHeader(device, &header.h, sizeof(WAVEHDR));
    waveOutWrite(device, &header.h, sizeof(WAVEHDR));
    EXPECT_TRUE(events.wait_count(MM_WOM_DONE, 1));
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST(WaveDevice, InjectedFailures)
{
    // A number after an operation is how many times it fails before it works again: one open, one
    // prepare, two starts. The counts carry over between devices, as the later waveInOpen succeeds
    // once the output has used up the open failure.
    set_audio("null:fail=open:1,fail=prepare:1,fail=start:2");
    WAVEFORMATEX f = pcm(1, 16, 8000);
    HWAVEOUT out = nullptr;
    Events events;
    EXPECT_EQ(waveOutOpen(
                  &out, WAVE_MAPPER, &f, DWORD_PTR(&Events::callback), events.instance(), CALLBACK_FUNCTION),
        MMSYSERR_ALLOCATED);
    EXPECT_EQ(events.snapshot().size(), 0u); // no OPEN for a failed open
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    Header header(std::string(10, '\0'));
    EXPECT_EQ(waveOutPrepareHeader(out, &header.h, sizeof(WAVEHDR)), MMSYSERR_NOMEM);
    // A failed prepare leaves the header untouched, so the same one can be tried again.
    EXPECT_EQ(header.h.dwFlags, 0u);
    EXPECT_EQ(waveOutPrepareHeader(out, &header.h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    waveOutUnprepareHeader(out, &header.h, sizeof(WAVEHDR));
    waveOutClose(out);
    HWAVEIN in = nullptr;
    ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInStart(in), MMSYSERR_NOMEM);
    EXPECT_EQ(waveInStart(in), MMSYSERR_NOMEM);
    EXPECT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    waveInReset(in);
    waveInClose(in);

    // Without a number the failure does not run out, so each attempt is refused.
    set_audio("file:fail=open");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    // A missing input file is noticed at the open, not later when recording starts.
    set_audio("file:in=/nonexistent/input.wav");
    EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
}

// An opened input with its headers prepared and queued but not started, so a test decides when
// recording begins. Nothing is closed on destruction: a test has to end with finish() or its own
// waveInClose, or the device could still report to a dead events member.
struct InputRun {
    std::vector<std::unique_ptr<Header>> headers;
    Events events;
    HWAVEIN device = nullptr;

    InputRun(const WAVEFORMATEX& f, int count, size_t size)
    {
        EXPECT_EQ(waveInOpen(&device, WAVE_MAPPER, &f, DWORD_PTR(&Events::callback), events.instance(),
                      CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
        for (int i = 0; i < count; ++i) {
            // The filler differs from 16-bit silence, so zeros found later were written by the
            // device and are not left over from the start.
            headers.push_back(std::make_unique<Header>(std::string(size, '\x7f')));
            EXPECT_EQ(waveInPrepareHeader(device, &headers.back()->h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
            EXPECT_EQ(waveInAddBuffer(device, &headers.back()->h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
    }

    // What the headers recorded, in the order the device reported them.
    std::string recorded()
    {
        // Follows the reports and not the headers list, so a wrong order shows up as wrong data.
        // Taking dwBytesRecorded bytes leaves out the unfilled end of a partly used buffer.
        std::string all;
        for (const Event& e : events.snapshot())
            if (e.message == MM_WIM_DATA) {
                auto* h = reinterpret_cast<WAVEHDR*>(e.param);
                all.append(h->lpData, h->dwBytesRecorded);
            }
        return all;
    }

    void finish()
    {
        // The reset comes first because it hands back headers still queued; unpreparing or closing
        // with some in the queue would give WAVERR_STILLPLAYING.
        EXPECT_EQ(waveInReset(device), MMSYSERR_NOERROR);
        for (auto& h : headers)
            EXPECT_EQ(waveInUnprepareHeader(device, &h->h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
    }
};

TEST(WaveIn, RecordsTheInputFileThenSilence)
{
    std::string dir = folder();
    WAVEFORMATEX f = pcm(2, 16, 8000);
    std::string input = ramp(12000);
    write_wav(dir + "/in.wav", f, input);
    set_audio("file:in=" + dir + "/in.wav,pace=immediate");
    // The 12000 bytes of input fill three of the four 4000-byte headers. The fourth must come back
    // full of zeros instead of staying queued.
    InputRun run(f, 4, 4000);
    auto seen = run.events.snapshot();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, UINT(MM_WIM_OPEN));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(run.events.count(MM_WIM_DATA), 0u); // nothing before start
    ASSERT_EQ(waveInStart(run.device), MMSYSERR_NOERROR);
    ASSERT_TRUE(run.events.wait_count(MM_WIM_DATA, 4));
    std::string got = run.recorded();
    EXPECT_EQ(got.substr(0, input.size()), input);
    EXPECT_EQ(got.substr(input.size()), std::string(4000, '\0'));
    for (auto& h : run.headers) {
        EXPECT_EQ(h->h.dwBytesRecorded, 4000u);
        EXPECT_EQ(h->h.dwFlags, DWORD(WHDR_PREPARED | WHDR_DONE));
    }
    // No reset is needed here, as all four headers have already come back.
    EXPECT_EQ(waveInClose(run.device), MMSYSERR_NOERROR);
    EXPECT_EQ(run.events.snapshot().back().message, UINT(MM_WIM_CLOSE));
}

TEST(WaveIn, ConvertsTheInputFileToTheOpenedFormat)
{
    std::string dir = folder();
    WAVEFORMATEX file_format = pcm(1, 16, 8000);
    int16_t samples[4] = { 1000, -1000, 256, -32768 };
    write_wav(dir + "/in.wav", file_format, std::string(reinterpret_cast<char*>(samples), sizeof samples));
    set_audio("file:in=" + dir + "/in.wav,pace=immediate");
    // The file is mono at 8000 Hz and the device stereo at 16000 Hz, so each sample becomes two
    // frames of two bytes: 4 samples fill the 16-byte header.
    InputRun run(pcm(2, 8, 16000), 1, 16);
    waveInStart(run.device);
    ASSERT_TRUE(run.events.wait_count(MM_WIM_DATA, 1));
    std::string got = run.recorded();
    // 8-bit samples are unsigned around 128, and the high byte of the 16-bit value is kept: 1000
    // gives 3 + 128 = 131, -1000 gives -4 + 128 = 124, 256 gives 129 and -32768 gives 0.
    const unsigned char expected[16]
        = { 131, 131, 131, 131, 124, 124, 124, 124, 129, 129, 129, 129, 0, 0, 0, 0 };
    EXPECT_EQ(got, std::string(reinterpret_cast<const char*>(expected), 16));
    run.finish();
}

TEST(WaveIn, GeneratorsFillTheHeaders)
{
    struct Case {
        const char* source;
        bool silent;
    };
    for (Case c : { Case { "silence", true }, Case { "tone:440", false }, Case { "noise", false } }) {
        set_audio(std::string("file:in=") + c.source + ",pace=immediate");
        InputRun run(pcm(1, 16, 8000), 1, 3200);
        waveInStart(run.device);
        ASSERT_TRUE(run.events.wait_count(MM_WIM_DATA, 1));
        std::string got = run.recorded();
        EXPECT_EQ(got.size(), 3200u);
        // Compares both ways: silence must be all zeros, and the tone and the noise must not be.
        EXPECT_EQ(got == std::string(3200, '\0'), c.silent) << c.source;
        run.finish();
    }
}

TEST(WaveIn, StopReturnsThePartlyFilledHeaderAndResetTheRest)
{
    set_audio("file:in=tone:300,pace=realtime");
    InputRun run(pcm(1, 16, 8000), 3, 16000); // one second each
    waveInStart(run.device);
    // At real-time pace this records roughly 4800 of the first header's 16000 bytes, so the stop
    // falls in the middle of a buffer.
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(waveInStop(run.device), MMSYSERR_NOERROR);
    auto seen = run.events.snapshot();
    // Stopping hands back just the header being filled; the untouched ones stay queued, so the
    // close below is refused.
    ASSERT_EQ(run.events.count(MM_WIM_DATA), 1u);
    WAVEHDR& first = run.headers[0]->h;
    EXPECT_GT(first.dwBytesRecorded, 0u);
    EXPECT_LT(first.dwBytesRecorded, 16000u);
    // Even a header cut short holds whole 2-byte samples.
    EXPECT_EQ(first.dwBytesRecorded % 2, 0u);
    EXPECT_TRUE(first.dwFlags & WHDR_DONE);
    EXPECT_TRUE(run.headers[1]->h.dwFlags & WHDR_INQUEUE);
    EXPECT_EQ(waveInClose(run.device), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveInReset(run.device), MMSYSERR_NOERROR);
    EXPECT_EQ(run.events.count(MM_WIM_DATA), 3u);
    // Headers that the reset returns unused are marked done with no bytes recorded.
    EXPECT_EQ(run.headers[2]->h.dwBytesRecorded, 0u);
    EXPECT_EQ(run.headers[2]->h.dwFlags, DWORD(WHDR_PREPARED | WHDR_DONE));
    run.finish();
}

TEST(WaveIn, InjectedOverrunLosesOneHeaderOfInput)
{
    std::string dir = folder();
    WAVEFORMATEX f = pcm(1, 8, 8000);
    std::string input = ramp(1000);
    write_wav(dir + "/in.wav", f, input);
    set_audio("file:in=" + dir + "/in.wav,pace=immediate,overrun=2");
    InputRun run(f, 4, 100);
    waveInStart(run.device);
    ASSERT_TRUE(run.events.wait_count(MM_WIM_DATA, 4));
    // Input bytes 200 to 299, one header's worth after the second header, are dropped. The third
    // header goes on at byte 300, so four full headers still arrive and the loss shows only in the
    // data.
    EXPECT_EQ(run.recorded(), input.substr(0, 200) + input.substr(300, 200));
    run.finish();
}

TEST(SndPlaySound, PlaysADeviceFileThroughTheOutput)
{
    std::string out = folder() + "/played.wav";
    set_audio("file:out=" + out + ",pace=immediate");
    WAVEFORMATEX f = pcm(1, 16, 11025);
    std::string data = ramp(2205 * 2);
    write_wav(test_support::temp_device_root() + "/Beep.wav", f, data);
    // The leading backslash stands for the device's root folder, and the name is found although
    // its case differs from the file's. SND_SYNC returns after the sound has played, so the output
    // can be read at once.
    EXPECT_TRUE(sndPlaySoundW(u"\\beep.wav", SND_SYNC | SND_NODEFAULT));
    EXPECT_EQ(wav_data(out), data);
    EXPECT_FALSE(sndPlaySoundW(u"\\missing.wav", SND_SYNC | SND_NODEFAULT));

    std::string async_out = folder() + "/async.wav";
    set_audio("file:out=" + async_out + ",pace=immediate");
    EXPECT_TRUE(sndPlaySoundW(u"\\Beep.wav", SND_ASYNC | SND_NODEFAULT));
    // Reads the data length from the output's header, or 0 while the file is missing or too short.
    // An asynchronous sound gives no report to wait for, so the loop below polls this for about
    // 2.5 seconds.
    auto header_size = [&] {
        std::string file = read_file(async_out);
        uint32_t size = 0;
        if (file.size() >= 44)
            std::memcpy(&size, file.data() + 40, 4);
        return size;
    };
    for (int i = 0; i < 500 && header_size() < data.size(); ++i)
        std::this_thread::sleep_for(5ms);
    // Compared after the header shows the full length, because wav_data also checks that length
    // against the file's size.
    EXPECT_EQ(wav_data(async_out), data);
}

TEST(SndPlaySound, ANullNameStopsTheSoundInProgress)
{
    set_audio("null");
    WAVEFORMATEX f = pcm(1, 16, 8000);
    write_wav(test_support::temp_device_root() + "/Long.wav", f, std::string(160000, '\0')); // ten seconds
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(sndPlaySoundW(u"\\Long.wav", SND_ASYNC));
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(sndPlaySoundW(nullptr, 0));
    // A synchronous sound after it plays at once: the long one no longer holds anything.
    write_wav(test_support::temp_device_root() + "/Short.wav", f, std::string(160, '\0'));
    EXPECT_TRUE(sndPlaySoundW(u"\\Short.wav", SND_SYNC));
    // The limit lies well below the long sound's ten seconds, so waiting for that sound to finish
    // would fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

} // namespace
