// The media player control: which files it plays, its states, seeking, waveOut output and its host window.
#include "win/mediaplayer.h"

#include "temp_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string root()
{
    return test_support::temp_device_root();
}

// Widens char by char, so names must be ASCII. "v2.wma" becomes \v2.wma, the device's name for the
// file that root() + "/v2.wma" names on the host.
std::u16string device(const std::string& name)
{
    std::u16string path = u"\\";
    for (char c : name)
        path += char16_t(c);
    return path;
}

// A file that can't be opened reads as an empty string, so callers need a check of their own
// against comparing nothing with nothing.
std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes a file in the device root with ffmpeg from a 440 Hz sine of `seconds`.
std::string make_audio(const std::string& name, const std::string& options, double seconds = 2)
{
    std::string path = root() + "/" + name;
    // The options stand after the input, so ffmpeg applies them to the output file. The single
    // quotes keep a path with spaces one shell word, and -y overwrites a file left by an earlier
    // run.
    std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:duration="
        + std::to_string(seconds) + " " + options + " '" + path + "'";
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so doesn't compile in
    // a function that returns one.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

// ffmpeg's own decoding of a file to 16-bit samples.
std::string ffmpeg_decode(const std::string& path)
{
    std::string out = path + ".raw";
    std::string command
        = "ffmpeg -hide_banner -loglevel error -y -i '" + path + "' -f s16le -acodec pcm_s16le '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return read_all(out);
}

// The data chunk of a WAV file.
std::string wav_data(const std::string& path)
{
    std::string wav = read_all(path);
    // The chunks start after the 12 bytes of "RIFF", size and "WAVE". Each has a 4-byte name and a
    // 4-byte size before its contents.
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        uint32_t size;
        std::memcpy(&size, wav.data() + at + 4, 4);
        // The size is cut to what the file holds, so a header that claims more than was written
        // still gives the bytes present.
        if (wav.compare(at, 4, "data") == 0)
            return wav.substr(at + 8, std::min<size_t>(size, wav.size() - at - 8));
        // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return {};
}

// Sum of the squared 16-bit samples: 3 and -4 give 25. Silence of the right length gives 0, which
// a comparison of sizes alone would miss. An odd last byte is left out.
double energy(const std::string& pcm)
{
    double sum = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        int16_t s;
        std::memcpy(&s, pcm.data() + i, 2);
        sum += double(s) * s;
    }
    return sum;
}

// Owns one reference to a new control and gives it back on scope exit, also when a failed ASSERT
// leaves the test early. Don't copy it: both copies would release the same reference.
struct Player {
    IMediaPlayer* player = nullptr;
    Player()
    {
        EXPECT_EQ(CoCreateInstance(CLSID_MediaPlayer, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaPlayer,
                      reinterpret_cast<void**>(&player)),
            S_OK);
    }
    ~Player()
    {
        if (player)
            player->Release();
    }
    // Hands back the control's result unchecked, since some tests expect a refusal. The string is
    // freed here whichever way the call went.
    HRESULT open(const std::string& name)
    {
        std::u16string path = device(name);
        BSTR text = SysAllocStringLen(path.data(), UINT(path.size()));
        HRESULT result = player->put_FileName(text);
        SysFreeString(text);
        return result;
    }
    LONG state()
    {
        LONG s = -1;
        EXPECT_EQ(player->get_PlayState(&s), S_OK);
        return s;
    }
    double position()
    {
        double p = -1;
        EXPECT_EQ(player->get_CurrentPosition(&p), S_OK);
        return p;
    }
    // Polls every 5 ms and tests the state before the deadline, so a state already reached returns
    // true at once, even if it is left over from before the caller's last action.
    bool wait_state(LONG wanted, std::chrono::milliseconds limit = 10s)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (state() != wanted) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
};

class MediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("WAVORIUM_AUDIO", "null", 1); }
    // Tests that write to a file replace the variable for the whole process; this keeps that
    // setting from reaching whatever runs next.
    void TearDown() override { setenv("WAVORIUM_AUDIO", "null", 1); }
};

// Neither the extension nor the container is enough: mp3.wma has the right name over MP3 data, and
// adpcm.asf is real ASF with a stream of another codec.
TEST_F(MediaPlayerTest, OpensOnlyAsfFilesWithAWmaStream)
{
    make_audio("v2.wma", "-c:a wmav2 -b:a 64k");
    make_audio("v1.wma", "-c:a wmav1 -b:a 64k");
    make_audio("pcm.wav", "-c:a pcm_s16le");
    make_audio("adpcm.asf", "-c:a adpcm_ms -f asf");
    make_audio("mp3.wma", "-c:a libmp3lame -f mp3");
    std::ofstream(root() + "/noise.wma", std::ios::binary) << std::string(4000, '\x5A');
    // Opening the stream for output is enough to create the file with no bytes in it.
    std::ofstream(root() + "/empty.wma", std::ios::binary);
    struct Case {
        const char* name;
        bool plays;
    } cases[] = {
        { "v2.wma", true },
        { "v1.wma", true },
        { "pcm.wav", false },
        { "adpcm.asf", false },
        { "mp3.wma", false },
        { "noise.wma", false },
        { "empty.wma", false },
        { "missing.wma", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new control for each case, so an error or duration can't carry over from the one
        // before.
        Player p;
        HRESULT result = p.open(c.name);
        VARIANT_BOOL error = 0;
        ASSERT_EQ(p.player->get_HasError(&error), S_OK);
        LONG ready = -1;
        ASSERT_EQ(p.player->get_ReadyState(&ready), S_OK);
        double duration = -1;
        ASSERT_EQ(p.player->get_Duration(&duration), S_OK);
        if (c.plays) {
            EXPECT_EQ(result, S_OK);
            EXPECT_EQ(error, VARIANT_FALSE);
            // Without a host window nothing needs to hand the load notification back.
            EXPECT_EQ(ready, mpReadyComplete);
            EXPECT_NEAR(duration, 2.0, 0.1);
            LONG bandwidth = 0;
            EXPECT_EQ(p.player->get_Bandwidth(&bandwidth), S_OK);
            EXPECT_NEAR(bandwidth, 64000, 8000);
        } else {
            // A negative HRESULT is a failure; which one is left open. Play must then fail too and
            // leave the control stopped.
            EXPECT_LT(result, 0);
            EXPECT_EQ(error, VARIANT_TRUE);
            EXPECT_NE(ready, mpReadyComplete);
            EXPECT_EQ(duration, 0.0);
            EXPECT_LT(p.player->Play(), 0);
            EXPECT_EQ(p.state(), mpStopped);
        }
    }
}

TEST_F(MediaPlayerTest, PlaysTheDecodedAudioThroughWaveOutAndStopsAtTheEnd)
{
    std::string file = make_audio("play.wma", "-c:a wmav2 -b:a 64k");
    std::string out = root() + "/played.wav";
    setenv("WAVORIUM_AUDIO", ("file:out=" + out + ",pace=immediate").c_str(), 1);
    Player p;
    // Without this, opening the file could start playback, and the stopped state checked before
    // Play would not hold.
    ASSERT_EQ(p.player->put_AutoStart(VARIANT_FALSE), S_OK);
    ASSERT_EQ(p.open("play.wma"), S_OK);
    EXPECT_EQ(p.state(), mpStopped);
    ASSERT_EQ(p.player->Play(), S_OK);
    // This relies on Play having left the stopped state by the time it returns; otherwise the wait
    // would end before anything was played.
    ASSERT_TRUE(p.wait_state(mpStopped));
    // Back at the start once it has ended.
    EXPECT_EQ(p.position(), 0.0);
    std::string played = wav_data(out);
    std::string expected = ffmpeg_decode(file);
    // Two seconds of mono 16-bit sound at 44100 Hz are about 176400 bytes. This guards the checks
    // below, which would pass with a tolerance of 0 if both sides were empty.
    ASSERT_GT(expected.size(), 100000u);
    EXPECT_NEAR(double(played.size()), double(expected.size()), expected.size() * 0.01);
    EXPECT_NEAR(energy(played), energy(expected), energy(expected) * 0.02);
}

TEST_F(MediaPlayerTest, SeekingBeforePlayStartsThereAndPlaysTheRest)
{
    std::string file = make_audio("seek.wma", "-c:a wmav2 -b:a 64k");
    std::string out = root() + "/seek.wav";
    setenv("WAVORIUM_AUDIO", ("file:out=" + out + ",pace=immediate").c_str(), 1);
    Player p;
    ASSERT_EQ(p.player->put_AutoStart(VARIANT_FALSE), S_OK);
    ASSERT_EQ(p.open("seek.wma"), S_OK);
    ASSERT_EQ(p.player->put_CurrentPosition(1.5), S_OK);
    EXPECT_DOUBLE_EQ(p.position(), 1.5);
    ASSERT_EQ(p.player->Play(), S_OK);
    ASSERT_TRUE(p.wait_state(mpStopped));
    // Bytes to seconds: 2 bytes a sample, 44100 samples a second, so 88200 bytes are one second.
    double seconds = double(wav_data(out).size()) / 2 / 44100;
    double total = double(ffmpeg_decode(file).size()) / 2 / 44100;
    // Measured against ffmpeg's decoded length rather than a flat 2 seconds, as coding can change
    // the length a little. A seek that was ignored would be off by 1.5 seconds.
    EXPECT_NEAR(seconds, total - 1.5, 0.03);
}

TEST_F(MediaPlayerTest, PauseHoldsThePositionAndPlayGoesOn)
{
    // Four seconds, so that the seek to 3.0 further down leaves sound to play while the state is
    // checked.
    make_audio("pause.wma", "-c:a wmav2 -b:a 64k", 4);
    Player p;
    ASSERT_EQ(p.player->put_AutoStart(VARIANT_FALSE), S_OK);
    ASSERT_EQ(p.open("pause.wma"), S_OK);
    // Pause of a stopped control leaves it stopped.
    ASSERT_EQ(p.player->Pause(), S_OK);
    EXPECT_EQ(p.state(), mpStopped);
    ASSERT_EQ(p.player->Play(), S_OK);
    EXPECT_EQ(p.state(), mpPlaying);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(p.player->Pause(), S_OK);
    EXPECT_EQ(p.state(), mpPaused);
    double held = p.position();
    // Wide bounds around the 300 ms slept: playback takes a moment to start, and a sleep can
    // overrun on a busy machine.
    EXPECT_GT(held, 0.1);
    EXPECT_LT(held, 1.5);
    std::this_thread::sleep_for(300ms);
    EXPECT_NEAR(p.position(), held, 0.001);
    ASSERT_EQ(p.player->Play(), S_OK);
    EXPECT_EQ(p.state(), mpPlaying);
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(p.position(), held + 0.1);
    // A seek while playing goes on playing from there.
    ASSERT_EQ(p.player->put_CurrentPosition(3.0), S_OK);
    EXPECT_GE(p.position(), 3.0);
    EXPECT_LT(p.position(), 3.15);
    std::this_thread::sleep_for(200ms);
    EXPECT_GE(p.position(), 3.0);
    EXPECT_EQ(p.state(), mpPlaying);
    ASSERT_EQ(p.player->Stop(), S_OK);
    EXPECT_EQ(p.state(), mpStopped);
    // Stop keeps the position where it was, unlike reaching the end, which puts it back to 0.
    double stopped = p.position();
    EXPECT_GE(stopped, 3.0);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(p.position(), stopped);
}

LRESULT CALLBACK plain_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return DefWindowProcW(window, message, wparam, lparam);
}

TEST_F(MediaPlayerTest, HostWindowCreatesTheControlAndHandsBackItsLoadNotification)
{
    make_audio("host.wma", "-c:a wmav2 -b:a 64k");
    ASSERT_TRUE(AtlAxWinInit());
    // A repeated call must succeed as well.
    ASSERT_TRUE(AtlAxWinInit());
    WNDCLASSW window_class {};
    window_class.lpfnWndProc = plain_procedure;
    window_class.lpszClassName = u"MediaPlayerTestParent";
    RegisterClassW(&window_class);
    HWND parent = CreateWindowExW(
        0, u"MediaPlayerTestParent", u"", 0, 0, 0, 240, 30, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // Only a class the platform makes can be hosted.
    for (const char16_t* text : { u"{00000000-0000-0000-0000-000000000001}", u"not a class", u"" })
        EXPECT_EQ(CreateWindowExW(
                      0, ATLAXWIN_CLASS, text, WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr),
            nullptr);
    // The window text names the class of the control to create. For a child window the menu
    // argument is its id, here 1000.
    HWND host
        = CreateWindowExW(0, ATLAXWIN_CLASS, u"{22D6F312-B0F6-11D0-94AB-0080C74C7E95}", WS_CHILD | WS_VISIBLE,
            0, 254, 240, 14, parent, reinterpret_cast<HMENU>(intptr_t(1000)), nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    IUnknown* control = nullptr;
    ASSERT_EQ(AtlAxGetControl(host, &control), S_OK);
    IMediaPlayer* player = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IMediaPlayer, reinterpret_cast<void**>(&player)), S_OK);
    // QueryInterface gave player a reference of its own, so this one can go.
    control->Release();
    std::u16string path = device("host.wma");
    BSTR text = SysAllocStringLen(path.data(), UINT(path.size()));
    ASSERT_EQ(player->put_FileName(text), S_OK);
    SysFreeString(text);
    LONG ready = -1;
    player->get_ReadyState(&ready);
    // With a host the file isn't ready on return from put_FileName: it stays loading until the
    // posted notification has been dispatched to the host window.
    EXPECT_EQ(ready, mpReadyLoading);
    MSG message;
    int handed = 0;
    // The range leaves paints and other system messages out of the count. PeekMessageW doesn't
    // wait, so the notification must already be in the queue here.
    while (PeekMessageW(&message, nullptr, WM_USER, 65000, PM_REMOVE)) {
        EXPECT_EQ(message.hwnd, host);
        DispatchMessageW(&message);
        ++handed;
    }
    EXPECT_EQ(handed, 1);
    player->get_ReadyState(&ready);
    EXPECT_EQ(ready, mpReadyComplete);
    // Destroying the parent destroys the host, its child, so the old handle no longer leads to a
    // control.
    DestroyWindow(parent);
    EXPECT_EQ(AtlAxGetControl(host, &control), E_FAIL);
    // The caller's reference keeps the control usable after its host is gone.
    double duration = 0;
    EXPECT_EQ(player->get_Duration(&duration), S_OK);
    EXPECT_NEAR(duration, 2.0, 0.1);
    player->Release();
}

} // namespace
