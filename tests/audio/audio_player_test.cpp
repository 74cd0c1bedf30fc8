// PlayerPCM: its tables, and playback through the file device (what is played is what comes out).
#include "audio/file_reader_wav.h"
#include "audio/player_pcm.h"

#include "audio_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace audio_test;
using namespace std::chrono_literals;

namespace {

// The data of a canonical WAV file as the file device writes it.
std::string played(const std::string& path)
{
    std::string file = read_host(path);
    // A missing file reads as an empty string, and under 44 bytes the header is incomplete. Both
    // count as no data, so tests can poll from the start without substr throwing.
    return file.size() < 44 ? std::string() : file.substr(44);
}

// Call this before the player opens its device. The whole setting is replaced, so options of an
// earlier test do not carry over.
void use_file_device(const std::string& out, const char* pace = "immediate")
{
    std::string value = "file:out=" + out + ",pace=" + pace;
    setenv("WAVORIUM_AUDIO", value.c_str(), 1);
}

TEST(PlayerPCM, BufferSizeAndVolumeTables)
{
    struct SizeCase {
        AudioFormat format;
        int32_t bytes;
    };
    // A buffer holds a fifth of a second: 44100 * 4 / 5 = 35280 bytes for 16-bit stereo, and 11025
    // / 5 = 2205 for 8-bit mono.
    for (SizeCase c : { SizeCase { { 2, 16, 44100 }, 35280 }, SizeCase { { 1, 8, 11025 }, 2205 },
             SizeCase { { 1, 16, 8000 }, 3200 } })
        EXPECT_EQ(PlayerPCM::buffer_size_for(c.format), c.bytes);
    struct VolumeCase {
        double level, stored;
        uint32_t word;
    };
    PlayerPCM player;
    // Levels are clamped to 0 to 1, scaled to 16 bits with the fraction dropped, and put into both
    // halves of the word. 0.5 * 65535 = 32767.5 becomes 0x7FFF, which gives 0x7FFF7FFF.
    for (VolumeCase c : { VolumeCase { 1.5, 1.0, 0xFFFFFFFF }, VolumeCase { 0.5, 0.5, 0x7FFF7FFF },
             VolumeCase { -1, 0.0, 0 }, VolumeCase { 0.25, 0.25, 0x3FFF3FFF } }) {
        EXPECT_EQ(PlayerPCM::volume_word(c.level), c.word) << c.level;
        player.set_volume(c.level);
        EXPECT_EQ(player.get_volume(), c.stored) << c.level;
    }
}

TEST(PlayerPCM, PlaysAWavFileSampleIdentical)
{
    std::string out = host_path("played.wav");
    use_file_device(out);
    std::string data = ramp16(44100 * 2, 7); // one second of stereo
    write_host(host_path("song.wav"), pcm_wav(2, 16, 44100, data));
    FileReaderPCM reader(device_path("song.wav"));
    ASSERT_TRUE(reader.is_open());
    PlayerPCM player;
    connect<AudioBuffer>(&reader, &player);
    EXPECT_TRUE(player.play());
    ASSERT_TRUE(eventually([&] { return played(out).size() >= data.size(); }));
    // The wait above ends as soon as enough data is there; this pause gives surplus data time to
    // show up, so the comparison below would catch it.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(player.stop());
    EXPECT_EQ(played(out), data);
    connect<AudioBuffer>(&reader, nullptr);
}

TEST(PlayerPCM, VolumeReachesTheDevice)
{
    std::string out = host_path("quiet.wav");
    use_file_device(out);
    std::string data;
    for (int i = 0; i < 8000; ++i)
        data += le16(20000);
    ListSource source;
    source.buffers.push_back(buffer_of(data, { 1, 16, 8000 }));
    PlayerPCM player;
    // The volume is set before play, so it has to be kept and applied once a device is in use,
    // from the very first sample.
    player.set_volume(0.5);
    connect<AudioBuffer>(&source, &player);
    player.play();
    ASSERT_TRUE(eventually([&] { return played(out).size() >= data.size(); }));
    std::string got = played(out);
    // 20000 * 32767 / 65535 is 9999.8 and integer division makes it 9999; the product stays below
    // the int limit.
    EXPECT_EQ(int16_t(u16_at(got, 0)), int16_t(20000 * 0x7FFF / 65535));
    connect<AudioBuffer>(&source, nullptr);
}

TEST(PlayerPCM, FormatChangeReopensTheDevice)
{
    // {n} stands for the device number, so a reopened device writes a new file and the change of
    // format can be seen as a second file.
    std::string pattern = host_path("part{n}.wav");
    setenv("WAVORIUM_AUDIO", ("file:out=" + pattern + ",pace=immediate").c_str(), 1);
    ListSource source;
    std::string mono = ramp16(22050 / 2, 3); // half a second at 22050 mono
    std::string stereo = ramp16(44100 * 2 / 4, 5); // a quarter second at 44100 stereo
    // The mono data is split into 10000 and 12050 bytes of the same format; both must land in one
    // file, since only a different format may reopen the device.
    source.buffers.push_back(buffer_of(mono.substr(0, 10000), { 1, 16, 22050 }));
    source.buffers.push_back(buffer_of(mono.substr(10000), { 1, 16, 22050 }));
    source.buffers.push_back(buffer_of(stereo, { 2, 16, 44100 }));
    PlayerPCM player;
    connect<AudioBuffer>(&source, &player);
    player.play();
    // Device numbers count every output device of this process; find the two newest files.
    std::vector<std::string> files;
    ASSERT_TRUE(eventually([&] {
        // The lambda runs once per poll, so the list is rebuilt each time instead of collecting
        // the same names again.
        files.clear();
        for (int n = 1; n < 20; ++n) {
            std::string f = host_path("part" + std::to_string(n) + ".wav");
            if (file_exists(f))
                files.push_back(f);
        }
        // The size test comes first because files[1] exists only with two files.
        return files.size() == 2 && played(files[1]).size() == stereo.size();
    }));
    std::string first = read_host(files[0]);
    // In a canonical WAV header the channel count is at byte 22, the sample rate at byte 24, and
    // the data starts at byte 44.
    EXPECT_EQ(u16_at(first, 22), 1);
    EXPECT_EQ(u32_at(first, 24), 22050u);
    EXPECT_EQ(first.substr(44), mono);
    std::string second = read_host(files[1]);
    EXPECT_EQ(u16_at(second, 22), 2);
    EXPECT_EQ(u32_at(second, 24), 44100u);
    EXPECT_EQ(second.substr(44), stereo);
    connect<AudioBuffer>(&source, nullptr);
}

TEST(PlayerPCM, EndOfDataLeavesItIdleAndPlayPullsAgain)
{
    std::string out = host_path("again.wav");
    use_file_device(out);
    ListSource source;
    // 1000 samples are 2000 bytes, less than the 3200 of one player buffer at this format, so a
    // partly filled buffer must be played too.
    source.buffers.push_back(buffer_of(ramp16(1000), { 1, 16, 8000 })); // ends inside the first header
    PlayerPCM player;
    connect<AudioBuffer>(&source, &player);
    player.play();
    ASSERT_TRUE(eventually([&] { return played(out).size() == 2000u; }));
    // Pull 1 gets the buffer and pull 2 finds the list empty. Waiting for a third keeps the new
    // buffer from being taken by the first playback.
    ASSERT_TRUE(eventually([&] { return source.pulls() >= 3; })); // idle again: it pulled after the close
    // From here the player's thread may be pulling, so the buffer goes in through add, which
    // locks, and not straight into the vector.
    source.add(buffer_of(ramp16(500, 11), { 1, 16, 8000 }));
    player.play();
    // The 1000 new bytes follow the first 2000 in the same file.
    ASSERT_TRUE(eventually([&] { return played(out).size() == 3000u; }));
    EXPECT_EQ(played(out), ramp16(1000) + ramp16(500, 11));
    connect<AudioBuffer>(&source, nullptr);
}

TEST(PlayerPCM, PauseThenPlayAndStopThenPlay)
{
    std::string out = host_path("paced.wav");
    // Paced output is needed here: ten buffers of one second each would be written at once
    // otherwise, leaving nothing to pause.
    use_file_device(out, "realtime");
    ListSource source;
    for (int i = 0; i < 10; ++i)
        source.buffers.push_back(buffer_of(ramp16(8000, i + 1), { 1, 16, 8000 }));
    PlayerPCM player;
    connect<AudioBuffer>(&source, &player);
    player.play();
    ASSERT_TRUE(eventually([&] { return played(out).size() > 0; }));
    EXPECT_TRUE(player.pause());
    EXPECT_TRUE(player.is_paused());
    // Data already under way may still arrive just after the pause; the size is taken once that
    // has settled and must then stand still for 300 ms.
    std::this_thread::sleep_for(100ms);
    size_t paused_at = played(out).size();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(played(out).size(), paused_at);
    EXPECT_TRUE(player.play());
    EXPECT_FALSE(player.is_paused());
    ASSERT_TRUE(eventually([&] { return played(out).size() > paused_at; }));
    // Stop and play at once: a new device starts without waiting for the old one.
    player.stop();
    player.play();
    // 16000 bytes are one second of 16-bit mono at 8000 Hz, so the new device must really be
    // playing, not just flushing a remainder.
    ASSERT_TRUE(eventually([&] { return played(out).size() > paused_at + 16000; }));
    player.stop();
    connect<AudioBuffer>(&source, nullptr);
}

TEST(PlayerPCM, AFailedOpenStaysSilentAndTheNextPlayRecovers)
{
    std::string out = host_path("retry.wav");
    // The fail option makes the first open fail and lets the later one succeed.
    setenv("WAVORIUM_AUDIO", ("file:out=" + out + ",pace=immediate,fail=open:1").c_str(), 1);
    ListSource source;
    source.buffers.push_back(buffer_of(ramp16(800), { 1, 16, 8000 }));
    source.buffers.push_back(buffer_of(ramp16(800, 2), { 1, 16, 8000 }));
    PlayerPCM player;
    connect<AudioBuffer>(&source, &player);
    player.play();
    // A fixed sleep, because the expected result is that nothing happens and there is no condition
    // to wait for.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(file_exists(out));
    player.stop();
    std::this_thread::sleep_for(50ms);
    player.play();
    ASSERT_TRUE(eventually([&] { return played(out).size() == 1600u; }));
    EXPECT_EQ(played(out), ramp16(800, 2)); // the first buffer went with the failed device
    connect<AudioBuffer>(&source, nullptr);
}

// The player fetches its data by pulling, so a push into it ends the process with exit code 3.
// EXPECT_EXIT runs the statement in a child process, which keeps the test run alive.
TEST(PlayerPCMDeathTest, OnDataIsABrokenInvariant)
{
    EXPECT_EXIT(
        {
            PlayerPCM player;
            player.on_data(AudioBuffer());
        },
        ::testing::ExitedWithCode(3), "");
}

} // namespace
