// WMA files through open_media_file: detection order, milliseconds, seeking, pause, the end, one reader at a
// time.
#include "audio/file_reader_wma.h"
#include "audio/media_file.h"
#include "foundation/log.h"
#include "foundation/registry.h"

#include "audio_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace audio_test;

namespace {

using namespace std::chrono_literals;

// A WMA file of a 440 Hz sine made by ffmpeg in the device root.
std::string make_wma(const std::string& name, double seconds = 2, const std::string& codec = "wmav2")
{
    // With the log level at error and stderr joined to stdout, a successful run prints nothing, so
    // an empty result is the success check.
    std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:duration="
        + std::to_string(seconds) + " -c:a " + codec + " -b:a 64k -f asf '" + host_path(name) + "' 2>&1";
    EXPECT_EQ(run(command), "");
    return name;
}

// Walks the chunks of a WAV file and returns the bytes of the first "data" chunk, or an empty
// string when there is none.
std::string wav_data(const std::string& path)
{
    std::string wav = read_host(path);
    // The first chunk follows the 12 bytes of "RIFF", the file size and "WAVE".
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        uint32_t size = u32_at(wav, at + 4);
        // The size is cut to the bytes that are there, so a header that claims more than the file
        // holds still yields its samples.
        if (wav.compare(at, 4, "data") == 0)
            return wav.substr(at + 8, std::min<size_t>(size, wav.size() - at - 8));
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return {};
}

// Sums the squares of the 16-bit samples and leaves out an odd last byte. The sum is a double
// because a few loud samples, each near 1.07e9 when squared, would overflow a 32-bit integer.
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

// Selects the null audio device before and after each test, so the file output chosen by
// TheSoundGoesOutThroughWaveOut does not carry over to the next one.
class Wma : public ::testing::Test {
protected:
    void SetUp() override { setenv("WAVORIUM_AUDIO", "null", 1); }
    void TearDown() override { setenv("WAVORIUM_AUDIO", "null", 1); }
};

// Both names hold the same bytes, so an equal outcome shows that the content decides and not the
// extension. Later parts give the WMA reader files that it must leave to others or refuse.
TEST_F(Wma, OpensByContentOnlyAfterTheOtherReadersRefused)
{
    make_wma("a.wma");
    write_host(host_path("renamed.mp3"), read_host(host_path("a.wma")));
    for (const char* name : { "a.wma", "renamed.mp3" }) {
        SCOPED_TRACE(name);
        // Destroyed at the end of each pass. The next name could not open otherwise, since only
        // one WMA reader can be open at a time.
        std::unique_ptr<MediaFile> file = open_media_file(device_path(name), nullptr);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->format_id(), u"WMA");
        EXPECT_FALSE(file->uses_player());
        EXPECT_FALSE(file->is_paused());
        FileReader* reader = file->reader();
        ASSERT_NE(reader, nullptr);
        // The unit of size and position is the millisecond, so two seconds are about 2000.
        EXPECT_NEAR(reader->size(), 2000, 100);
        EXPECT_NEAR(reader->length_seconds(), 2.0, 0.1);
        EXPECT_EQ(reader->position(), 0);
        EXPECT_FALSE(reader->is_eof());
        EXPECT_EQ(reader->channels(), 1);
        EXPECT_EQ(reader->bits(), 16);
        EXPECT_EQ(reader->rate(), 44100);
        EXPECT_NEAR(reader->bit_rate(), 64000, 8000);
        // 1.2345 s is 1234.5 ms, and the half is dropped.
        EXPECT_EQ(reader->time_to_bytes(1.2345), 1234);
        EXPECT_DOUBLE_EQ(reader->bytes_to_time(1500), 1.5);
        // The control plays the sound itself, so no samples pass through the reader: pumping fails
        // and the output gives empty buffers with a default format, although the file is open.
        EXPECT_FALSE(reader->pump(100));
        EXPECT_FALSE(reader->pump_seconds(1));
        EXPECT_TRUE(file->output()->get_data(16384).empty());
        EXPECT_EQ(file->output()->get_data(16384).format, AudioFormat());
        EXPECT_TRUE(open_media_file(device_path(name), nullptr) == nullptr)
            << "a second reader while one lives";
        // A WMA file has no bookmark reader.
        BookmarkList list;
        EXPECT_TRUE(open_media_file(device_path(name), &list) == nullptr);
    }
    // The other readers come first: a WAV file named .wma is a WAV file, also while a WMA reader
    // is alive; a file nobody plays is null.
    write_host(host_path("pcm.wma"), pcm_wav(1, 16, 8000, std::string(1600, '\0')));
    write_host(host_path("junk.wma"), std::string(5000, '\x33'));
    std::unique_ptr<MediaFile> wma = open_media_file(device_path("a.wma"), nullptr);
    ASSERT_TRUE(wma);
    std::unique_ptr<MediaFile> pcm = open_media_file(device_path("pcm.wma"), nullptr);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->format_id(), u"PCM");
    // Released before the junk file is tried. With a WMA reader still alive, that file would be
    // refused for the wrong reason.
    wma.reset();
    EXPECT_TRUE(open_media_file(device_path("junk.wma"), nullptr) == nullptr);
    // An ASF file whose audio is not WMA is refused by the control.
    run("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=duration=1 -c:a adpcm_ms -f asf '"
        + host_path("adpcm.asf") + "' 2>&1");
    EXPECT_TRUE(open_media_file(device_path("adpcm.asf"), nullptr) == nullptr);
    // Every WMA flavour the control decodes.
    make_wma("v1.wma", 1, "wmav1");
    std::unique_ptr<MediaFile> v1 = open_media_file(device_path("v1.wma"), nullptr);
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->format_id(), u"WMA");
}

// Follows one file through play, pause, seek and the end. The order matters: the exact position
// checks after the seeks rely on the pause before them.
TEST_F(Wma, PlaysPausesSeeksAndReportsTheEndInMilliseconds)
{
    make_wma("play.wma", 3);
    std::unique_ptr<MediaFile> file = open_media_file(device_path("play.wma"), nullptr);
    ASSERT_TRUE(file);
    FileReader* reader = file->reader();
    int32_t size = reader->size();
    EXPECT_NEAR(size, 3000, 100);
    // Opened and loaded, but not playing.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(reader->position(), 0);
    // A newly opened file does not count as paused, yet it stands still; this call is what starts
    // it.
    EXPECT_TRUE(file->set_paused(false));
    EXPECT_FALSE(file->is_paused());
    EXPECT_TRUE(eventually([&] { return reader->position() > 100; }));
    EXPECT_TRUE(file->set_paused(true));
    EXPECT_TRUE(file->is_paused());
    std::this_thread::sleep_for(50ms);
    // Read only after a short wait, so that the pause has taken effect. The position may then move
    // by at most 1 ms in the next 250 ms.
    int32_t held = reader->position();
    std::this_thread::sleep_for(250ms);
    EXPECT_NEAR(reader->position(), held, 1);
    // A pause is not the end.
    EXPECT_FALSE(reader->is_eof());
    // Seeking to half the size sets the control to half the duration.
    reader->seek(size / 2);
    EXPECT_NEAR(reader->position(), size / 2, 1);
    // Half the size in milliseconds, divided by 1000 for seconds, is size / 2000.
    EXPECT_NEAR(reader->position_seconds(), size / 2000.0, 0.002);
    reader->seek_seconds(2.0);
    EXPECT_EQ(reader->position(), 2000);
    EXPECT_TRUE(file->set_paused(false));
    EXPECT_FALSE(file->is_paused());
    // Passing 2100 shows that playing went on from the seek to 2000.
    EXPECT_TRUE(eventually([&] { return reader->position() > 2100; }));
    EXPECT_FALSE(reader->is_eof());
    // At the end the control stops and goes back to 0; the reader keeps reporting its end.
    ASSERT_TRUE(eventually([&] { return reader->is_eof(); }, 5000ms));
    EXPECT_EQ(reader->position(), size);
    std::this_thread::sleep_for(100ms);
    // Asked again after a delay, because the control's own position is back at 0 by now and the
    // reader must not follow it.
    EXPECT_EQ(reader->position(), size);
    EXPECT_TRUE(reader->is_eof());
}

// Plays into a WAV file in place of a device and compares the result with ffmpeg's decoding of the
// same input.
TEST_F(Wma, TheSoundGoesOutThroughWaveOut)
{
    make_wma("out.wma");
    std::string out = host_path("played.wav");
    // Set before the file is opened, so that the player created for it finds this output.
    setenv("WAVORIUM_AUDIO", ("file:out=" + out + ",pace=immediate").c_str(), 1);
    {
        // The inner scope destroys the file, and with it the player, before the WAV is read back.
        std::unique_ptr<MediaFile> file = open_media_file(device_path("out.wma"), nullptr);
        ASSERT_TRUE(file);
        file->set_paused(false);
        ASSERT_TRUE(eventually([&] { return file->reader()->is_eof(); }));
    }
    // The samples come through stdout, so stderr is not joined here as it is in make_wma; a
    // message would end up among them.
    std::string expected = run(
        "ffmpeg -hide_banner -loglevel error -i '" + host_path("out.wma") + "' -f s16le -acodec pcm_s16le -");
    std::string played = wav_data(out);
    // Two seconds of mono 16-bit sound at 44100 Hz are about 176400 bytes. Without this check a
    // failed ffmpeg run and an empty recording would match.
    ASSERT_GT(expected.size(), 100000u);
    EXPECT_NEAR(double(played.size()), double(expected.size()), expected.size() * 0.01);
    // Length alone would accept silence, so the energy must agree as well, within 2 percent.
    EXPECT_NEAR(energy(played), energy(expected), energy(expected) * 0.02);
}

// Finds the player's host window by its title. A missing window is reported but does not stop the
// caller, and rect starts out as zeros.
RECT host_rect()
{
    RECT rect {};
    HWND window = FindWindowW(nullptr, u"Windows Media");
    EXPECT_NE(window, nullptr);
    GetWindowRect(window, &rect);
    return rect;
}

// The place counter outlives the readers and moves on by one for each of them, so the test works
// with places relative to the first one it sees.
TEST_F(Wma, EachReaderTakesTheNextOfFourWindowPlaces)
{
    make_wma("w.wma", 1);
    int first = -1;
    for (int i = 0; i < 5; ++i) {
        FileReaderWMA reader(device_path("w.wma"));
        ASSERT_TRUE(reader.is_open());
        RECT rect = host_rect();
        // Earlier tests may have used up places, so the start is read from the first window: a top
        // of 126 is place (126 - 26) / 50 = 2.
        if (first < 0)
            first = (rect.top - 26) / 50;
        // From place 2 the five readers take 2, 3, 0, 1 and 2 again.
        int slot = (first + i) % 4;
        // The tops are 26, 76, 126 and 176, and each window is 30 high.
        EXPECT_EQ(rect.top, 26 + 50 * slot) << i;
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.right, 240);
        EXPECT_EQ(rect.bottom, 56 + 50 * slot);
        HWND window = FindWindowW(nullptr, u"Windows Media");
        EXPECT_FALSE(IsWindowVisible(window));
        EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    }
    EXPECT_EQ(FindWindowW(nullptr, u"Windows Media"), nullptr);
    // A reader made while another lives takes a place too, without a window.
    auto one = std::make_unique<FileReaderWMA>(device_path("w.wma"));
    int top = host_rect().top;
    {
        // This reader is refused while the first lives, but its calls must still work: they return
        // fixed figures and it keeps its own pause state.
        FileReaderWMA two(device_path("w.wma"));
        EXPECT_FALSE(two.is_open());
        EXPECT_EQ(two.size(), 1000);
        EXPECT_EQ(two.bit_rate(), 0);
        EXPECT_EQ(two.position(), 0);
        EXPECT_TRUE(two.set_paused(true));
        EXPECT_TRUE(two.is_paused());
    }
    // The first reader has to go before the third is made, or the third would get no window and
    // the lookup would find the old one.
    one.reset();
    auto three = std::make_unique<FileReaderWMA>(device_path("w.wma"));
    // Two places further, one for the refused reader and one for this one: a top of 176 is place
    // 3, and (3 + 2) % 4 = 1 gives 76.
    EXPECT_EQ(host_rect().top, 26 + 50 * (((top - 26) / 50 + 2) % 4));
}

// Global because the window procedure is a plain function with no access to the test object.
int g_private_seen = 0;

LRESULT CALLBACK counting_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_USER + 100)
        ++g_private_seen;
    return DefWindowProcW(window, message, wparam, lparam);
}

// The reader's constructor handles messages while it waits for the control. Input meant for the
// application must stay in the queue during that time, while private messages must get through.
TEST_F(Wma, WaitingForThePlayerDispatchesOnlyPrivateMessages)
{
    make_wma("wait.wma", 1);
    WNDCLASSW window_class {};
    window_class.lpfnWndProc = counting_procedure;
    window_class.lpszClassName = u"WmaTestCounter";
    RegisterClassW(&window_class);
    HWND window
        = CreateWindowExW(0, u"WmaTestCounter", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Both messages are posted before the reader is made, so they are already queued when its wait
    // begins.
    PostMessageW(window, WM_KEYDOWN, 0x41, 0);
    PostMessageW(window, WM_USER + 100, 0, 0);
    {
        FileReaderWMA reader(device_path("wait.wma"));
        EXPECT_TRUE(reader.is_open());
    }
    EXPECT_EQ(g_private_seen, 1);
    MSG message;
    // The filter lets only WM_KEYDOWN through, so this succeeds only if the wait left the key in
    // the queue.
    EXPECT_TRUE(PeekMessageW(&message, window, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    DestroyWindow(window);
}

TEST_F(Wma, TheHostLogsItsCreationAndTheWait)
{
    make_wma("log.wma", 1);
    // Logging is switched on before the reader exists, so its creation is recorded, and off again
    // below so that later tests do not log.
    ASSERT_TRUE(reg_set_dword(u"HKEY_CURRENT_USER\\Software\\Tesmar", u"Log", 1));
    {
        FileReaderWMA reader(device_path("log.wma"));
        EXPECT_TRUE(reader.is_open());
    }
    // Written out before the file is read, since lines could still be held in memory.
    get_log().flush();
    ASSERT_TRUE(reg_set_dword(u"HKEY_CURRENT_USER\\Software\\Tesmar", u"Log", 0));
    std::string bytes;
    std::error_code error;
    // With the error code argument a missing folder gives an empty loop and no exception; the size
    // check below then fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(host_path("Temp"), error))
        if (entry.path().extension() == ".txt")
            bytes = read_host(entry.path().string());
    ASSERT_GE(bytes.size(), 2u);
    std::string text;
    // Narrows 16-bit little-endian text from the third byte on: the low byte is kept, and a
    // character with a high byte becomes '?'.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += bytes[i + 1] ? '?' : bytes[i];
    size_t at = 0;
    for (const char* line :
        { "WMAWindow::OnCreate Begin\n", "WMAWindow::OnCreate End\n", "WMAWindow::Play Begin\n",
            "Begin waiting for player GetForegroundWindow()=", "\nm_wndView.m_hWnd=", "\nm_hWnd=", "\nHwnd=",
            " Message=", " wParam=", " lParam=", "End waiting for player\n" }) {
        // Each search starts where the last match ended, so the pieces must come in this order,
        // while other text may stand between them.
        size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in " << text;
        at = found + std::strlen(line);
    }
}

} // namespace
