// WAV headers, the three readers and the three writers, on files written here and by sox and ffmpeg.
#include "audio/adpcm_codec.h"
#include "audio/file_reader_wav.h"
#include "audio/file_writer_wav.h"
#include "audio/media_file.h"

#include "audio_test_support.h"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

using namespace audio_test;

namespace {

// Builds WAV files byte by byte, opens them with the PCM, ADPCM and GSM readers, then feeds
// buffers to the matching writers and reads the results back. The two fmt builders supply the
// ADPCM and GSM format bodies, which the tests wrap with chunk() and riff() and often damage or
// cut on purpose. Sizes and positions are in bytes for PCM but in whole blocks for ADPCM and GSM.
// host_path() and device_path() name the same file, one for the test and one for the code under
// test.
std::string adpcm_fmt(int channels, int bits, int coefficient_count, int block = 256, int rate = 8000)
{
    int spb = adpcm_samples_per_block(block, channels);
    // The byte rate is the block size spread over the samples it decodes to: 256 × 8000 / 500 =
    // 4096 for a mono block. The extension size counts the two 16-bit fields after it plus four
    // bytes per pair, so seven pairs give 32 and a fmt body of 50 bytes.
    std::string s = le16(2) + le16(uint16_t(channels)) + le32(uint32_t(rate))
        + le32(uint32_t(block * rate / spb)) + le16(uint16_t(block)) + le16(uint16_t(bits))
        + le16(uint16_t((coefficient_count + 1) * 4)) + le16(uint16_t(spb))
        + le16(uint16_t(coefficient_count));
    const int16_t pairs[7][2]
        = { { 256, 0 }, { 512, -256 }, { 0, 0 }, { 192, 64 }, { 240, 0 }, { 460, -208 }, { 392, -232 } };
    for (int i = 0; i < coefficient_count; ++i)
        s += le16(uint16_t(pairs[i % 7][0])) + le16(uint16_t(pairs[i % 7][1]));
    return s;
}

std::string gsm_fmt(int rate)
{
    // A block of 65 bytes holds 320 samples, so 8000 samples a second need 8000 / 320 × 65 = 1625
    // bytes. That figure stays fixed for another rate, which leaves the rate field as the only
    // difference.
    return le16(49) + le16(1) + le32(uint32_t(rate)) + le32(1625) + le16(65) + le16(0) + le16(2) + le16(320);
}

struct HeaderCase {
    const char* what;
    std::string file;
    bool pcm, adpcm, gsm; // which reader accepts it
};

TEST(WavHeader, WhichReaderAcceptsWhichFile)
{
    std::string data = ramp16(100);
    std::string fact = chunk("fact", le32(1000));
    std::string fmt18 = pcm_fmt(1, 16, 8000) + le16(0);
    std::string zero_channels = pcm_fmt(1, 16, 8000);
    // Offset 2 is the low byte of the little-endian channel count. The value 1 fits in it, so
    // clearing one byte zeroes the field; the same goes for block align (2) at 12 and bits (16) at
    // 14.
    zero_channels[2] = 0;
    std::string zero_align = pcm_fmt(1, 16, 8000);
    zero_align[12] = 0;
    std::string zero_bits = pcm_fmt(1, 16, 8000);
    zero_bits[14] = 0;
    std::string small_block = adpcm_fmt(2, 4, 7);
    small_block[12] = 13; // block align 13 < 7 × 2
    // The block align was 256, whose high byte is 1. Without this line the field would read 256 +
    // 13 = 269 and the block would be large enough.
    small_block[13] = 0;
    // Chunk order counts: data ahead of fmt is refused, while unknown chunks between the two are
    // skipped, including the pad byte after an odd length such as that of "abc". The size
    // 0xFFFFFFF0 is 16 below 2^32, so an offset summed in 32 bits would wrap back into the file
    // instead of passing its end.
    const HeaderCase cases[] = {
        { "plain PCM", pcm_wav(1, 16, 8000, data), true, false, false },
        { "fmt of 18", riff(chunk("fmt ", fmt18) + chunk("data", data)), true, false, false },
        { "chunk between",
            riff(chunk("fmt ", pcm_fmt(2, 16, 8000)) + chunk("LIST", "abcde") + chunk("data", data)), true,
            false, false },
        { "data before fmt", riff(chunk("data", data) + chunk("fmt ", pcm_fmt(1, 16, 8000))), false, false,
            false },
        { "not RIFF", "RIFX" + pcm_wav(1, 16, 8000, data).substr(4), false, false, false },
        { "no data", riff(chunk("fmt ", pcm_fmt(1, 16, 8000))), false, false, false },
        { "zero channels", riff(chunk("fmt ", zero_channels) + chunk("data", data)), false, false, false },
        { "zero block align", riff(chunk("fmt ", zero_align) + chunk("data", data)), false, false, false },
        { "zero bits", riff(chunk("fmt ", zero_bits) + chunk("data", data)), false, false, false },
        { "zero rate", riff(chunk("fmt ", pcm_fmt(1, 16, 0)) + chunk("data", data)), false, false, false },
        { "fmt too short", riff("fmt " + le32(12) + pcm_fmt(1, 16, 8000) + chunk("data", data)), false, false,
            false },
        { "ADPCM mono", riff(chunk("fmt ", adpcm_fmt(1, 4, 7)) + fact + chunk("data", data)), false, true,
            false },
        { "ADPCM 3 channels", riff(chunk("fmt ", adpcm_fmt(3, 4, 7)) + fact + chunk("data", data)), false,
            false, false },
        { "ADPCM 8 bits", riff(chunk("fmt ", adpcm_fmt(1, 8, 7)) + fact + chunk("data", data)), false, false,
            false },
        { "ADPCM 6 pairs", riff(chunk("fmt ", adpcm_fmt(1, 4, 6)) + fact + chunk("data", data)), false, false,
            false },
        { "ADPCM block below 7 × channels", riff(chunk("fmt ", small_block) + fact + chunk("data", data)),
            false, false, false },
        { "ADPCM without fact", riff(chunk("fmt ", adpcm_fmt(1, 4, 7)) + chunk("data", data)), false, false,
            false },
        { "GSM", riff(chunk("fmt ", gsm_fmt(8000)) + fact + chunk("data", data)), false, false, true },
        { "GSM at 11025", riff(chunk("fmt ", gsm_fmt(11025)) + fact + chunk("data", data)), false, false,
            false },
        { "odd chunk with its pad byte",
            riff(chunk("fmt ", pcm_fmt(1, 8, 8000)) + chunk("odd!", "abc") + chunk("data", data)), true,
            false, false },
        { "chunk size past the end",
            riff(chunk("fmt ", pcm_fmt(1, 8, 8000)) + "huge" + le32(0xFFFFFFF0u) + chunk("data", data)),
            false, false, false },
    };
    int n = 0;
    for (const HeaderCase& c : cases) {
        std::string name = "h" + std::to_string(n++) + ".wav";
        write_host(host_path(name), c.file);
        EXPECT_EQ(FileReaderPCM(device_path(name)).is_open(), c.pcm) << c.what;
        EXPECT_EQ(FileReaderADPCM(device_path(name)).is_open(), c.adpcm) << c.what;
        EXPECT_EQ(FileReaderGSM(device_path(name)).is_open(), c.gsm) << c.what;
    }
    // A reader on a path that doesn't exist can still be asked for data: it reports its end and
    // returns an empty buffer, so a pull loop stops at once.
    FileReaderPCM missing(device_path("nothing-here.wav"));
    EXPECT_FALSE(missing.is_open());
    EXPECT_TRUE(missing.is_eof());
    EXPECT_EQ(missing.get_data(100).size(), 0u);
}

TEST(FileReaderPCM, UnitsSeekAndRead)
{
    write_host(host_path("s.wav"), pcm_wav(2, 16, 8000, ramp16(2000)));
    FileReaderPCM reader(device_path("s.wav"));
    ASSERT_TRUE(reader.is_open());
    EXPECT_EQ(reader.size(), 4000);
    EXPECT_EQ(reader.bit_rate(), 8000 * 4 * 8);
    // The conversion is not limited to the file: half a second is 0.5 × 32000 = 16000 bytes
    // although only 4000 are there.
    EXPECT_EQ(reader.time_to_bytes(0.5), 16000);
    EXPECT_DOUBLE_EQ(reader.length_seconds(), 0.125);
    struct Case {
        int32_t to, at;
    };
    // Targets are bytes, rounded down to a frame of 4, so 1001 becomes 1000 and 3 becomes 0.
    // Negative targets stop at 0, and the size itself is a valid position.
    for (Case c : { Case { 1001, 1000 }, Case { -5, 0 }, Case { 3, 0 }, Case { 4000, 4000 } }) {
        reader.seek(c.to);
        EXPECT_EQ(reader.position(), c.at) << c.to;
    }
    reader.seek(1000);
    AudioBuffer b = reader.get_data(10);
    // get_data() counts frames while seek() counts bytes, so 10 frames bring 40 bytes.
    EXPECT_EQ(b.size(), 40u);
    EXPECT_EQ(bytes_of(b.bytes), ramp16(2000).substr(1000, 40));
    EXPECT_EQ(b.format, (AudioFormat { 2, 16, 8000 }));
    reader.seek(3990); // whole frames: from 3988
    EXPECT_EQ(reader.get_data(100).size(), 12u);
    EXPECT_TRUE(reader.is_eof());

    write_host(host_path("m.wav"), pcm_wav(1, 16, 8000, ramp16(10)));
    EXPECT_EQ(FileReaderPCM(device_path("m.wav")).time_to_bytes(0.5), 8000);
}

TEST(FileReaderPCM, SizeIsWhatTheFileHolds)
{
    struct Case {
        const char* what;
        int channels;
        size_t samples; // 16-bit samples on disk
        size_t extra; // bytes of a cut frame after them
        uint32_t declared; // the data chunk's size field
        int32_t size; // bytes, whole frames
    };
    // The declared size counts only as far as the disk bears it out, in whole frames, and a
    // declared 0 gives way to what is there. In the cut row 40000 stereo samples and 3 bytes make
    // 80003, so the size is 80000. In the last row the data ends at 600 and the other 400 bytes
    // stay unread.
    const Case cases[] = {
        { "data size 0", 1, 500, 0, 0, 1000 },
        { "streaming writer's 0xFFFFFFFF", 1, 500, 0, 0xFFFFFFFFu, 1000 },
        { "negative size", 2, 600, 0, 0x80000000u, 1200 },
        { "three frames, twelve seconds claimed", 1, 3, 0, 192000, 6 },
        { "cut inside a frame", 2, 40000, 3, 8000000, 80000 },
        { "more than one pull, claimed too long", 1, 20000, 1, 1000000, 40000 },
        { "exact size", 1, 500, 0, 1000, 1000 },
        { "shorter than the file", 1, 500, 0, 600, 600 },
    };
    for (const Case& c : cases) {
        std::string data = ramp16(c.samples) + std::string(c.extra, '\x55');
        std::string file = pcm_wav(c.channels, 16, 8000, data);
        // Byte 40 is the data size field of a 44-byte PCM header. Patching it after pcm_wav() lets
        // the claim differ from the bytes really written.
        std::memcpy(&file[40], &c.declared, 4);
        // An odd data length brings a pad byte with it. Cutting the string at 44 + data.size()
        // removes that byte, so the file ends exactly where the case says.
        write_host(host_path("z.wav"), file.substr(0, 44 + data.size()));
        FileReaderPCM reader(device_path("z.wav"));
        ASSERT_TRUE(reader.is_open()) << c.what;
        EXPECT_EQ(reader.size(), c.size) << c.what;
        EXPECT_DOUBLE_EQ(reader.length_seconds(), double(c.size) / (2 * c.channels) / 8000) << c.what;
        std::string got;
        // One pull of 16384 mono frames is 32768 bytes, so the row of 40000 bytes needs two, and
        // the size limit has to hold across them.
        for (AudioBuffer b = reader.get_data(16384); !b.empty(); b = reader.get_data(16384))
            got += bytes_of(b.bytes);
        EXPECT_EQ(got, data.substr(0, size_t(c.size))) << c.what;
        EXPECT_TRUE(reader.is_open()) << c.what;
        EXPECT_TRUE(reader.is_eof()) << c.what;
    }
}

// The read system calls this process has made so far.
long read_calls()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    // Reading by whitespace splits each "name: value" line and leaves the colon in the key.
    // Without the entry the result is -1, which ReadAheadInLargeBlocks rules out before it relies
    // on a difference.
    while (io >> key >> value)
        if (key == "syscr:")
            return value;
    return -1;
}

TEST(FileReaders, ReadAheadInLargeBlocks)
{
    // Five minutes at 8000 samples a second, pulled as a player pulls: a few dozen reads, not one
    // per block.
    struct Case {
        const char* name;
        const char* encoding;
    };
    const Case cases[] = { { "long_pcm.wav", "-e signed -b 16" }, { "long_adpcm.wav", "-e ms-adpcm" },
        { "long_gsm.wav", "-e gsm-full-rate" } };
    for (const Case& c : cases) {
        run("sox -n -r 8000 -c 1 " + std::string(c.encoding) + " '" + host_path(c.name)
            + "' synth 300 sine 440 2>&1");
        std::unique_ptr<MediaFile> file = open_media_file(device_path(c.name), nullptr);
        ASSERT_TRUE(file) << c.name;
        // Taken after opening, so parsing the header is not measured. The counter covers the whole
        // process and can include reads of /proc/self/io itself.
        long before = read_calls();
        ASSERT_GE(before, 0);
        size_t bytes = 0;
        for (AudioBuffer b = file->output()->get_data(16384); !b.empty(); b = file->output()->get_data(16384))
            bytes += b.size();
        long reads = read_calls() - before;
        EXPECT_EQ(bytes, size_t(300 * 8000 * 2)) << c.name;
        // One read per block would be far above this bound: 2400000 GSM samples at 320 a block are
        // 7500 blocks.
        EXPECT_LT(reads, 200) << c.name;
    }
}

TEST(FileReaders, TheAdpcmReaderRefusesOtherHeadersInAFewReads)
{
    // A GSM file's bytes read as an ADPCM extension claim 24934 coefficient pairs ("fa").
    std::string file = riff(
        chunk("fmt ", gsm_fmt(8000)) + chunk("fact", le32(3200)) + chunk("data", std::string(650, '\0')));
    write_host(host_path("g.wav"), file);
    long before = read_calls();
    FileReaderADPCM reader(device_path("g.wav"));
    EXPECT_FALSE(reader.is_open());
    // 24934 pairs of four bytes would be 99736 bytes, in a file of 710. The bound fails if the
    // reader follows that count pair by pair before it turns the header down.
    EXPECT_LT(read_calls() - before, 40);
    EXPECT_TRUE(FileReaderGSM(device_path("g.wav")).is_open());
}

TEST(FileReaders, BlocksCountWhatTheFileHolds)
{
    // ADPCM and GSM data chunks that claim more than is there, or 0xFFFFFFFF: the whole blocks on
    // disk, as far as the fact count reaches.
    struct Case {
        const char* what;
        bool gsm;
        uint32_t declared;
        size_t on_disk; // bytes
        uint32_t fact;
        int32_t size;
    };
    // An ADPCM block is 256 bytes for 500 samples, a GSM block 65 bytes for 320. In the first row
    // both the claimed 2560 bytes and the fact count of 5000 allow ten blocks, so the 1024 bytes
    // on disk decide: four. The loose 20 and 7 bytes are partial blocks and don't count.
    const Case cases[] = {
        { "ADPCM claims ten blocks, holds four", false, 2560, 1024, 5000, 4 },
        { "ADPCM 0xFFFFFFFF", false, 0xFFFFFFFFu, 1024 + 20, 5000, 4 },
        { "GSM claims a minute, holds three blocks", true, 65 * 1500, 65 * 3 + 7, 320 * 1500, 3 },
        { "GSM 0xFFFFFFFF", true, 0xFFFFFFFFu, 650, 3200, 10 },
    };
    for (const Case& c : cases) {
        std::string fmt = c.gsm ? chunk("fmt ", gsm_fmt(8000)) : chunk("fmt ", adpcm_fmt(1, 4, 7));
        // The data header is written by hand and the payload added outside riff(), so that the
        // claimed size and the stored bytes can be set independently.
        std::string file = riff(fmt + chunk("fact", le32(c.fact)) + "data" + le32(c.declared))
            + std::string(c.on_disk, '\x11');
        write_host(host_path("b.wav"), file);
        std::unique_ptr<FileReader> reader;
        int32_t read = 0;
        if (c.gsm) {
            auto gsm = std::make_unique<FileReaderGSM>(device_path("b.wav"));
            for (ByteBuffer b = gsm->get_data(100); b.size(); b = gsm->get_data(100))
                read += int32_t(b.size() / 65);
            reader = std::move(gsm);
        } else {
            auto adpcm = std::make_unique<FileReaderADPCM>(device_path("b.wav"));
            for (BlockBuffer b = adpcm->get_data(100); b.size(); b = adpcm->get_data(100))
                read += int32_t(b.size() / 256);
            reader = std::move(adpcm);
        }
        ASSERT_TRUE(reader->is_open()) << c.what;
        EXPECT_EQ(reader->size(), c.size) << c.what;
        EXPECT_EQ(read, c.size) << c.what;
        EXPECT_TRUE(reader->is_eof()) << c.what;
    }
}

TEST(FileReaderPCM, PumpPushesChunksToItsConsumer)
{
    write_host(host_path("p.wav"), pcm_wav(1, 16, 8000, ramp16(12000)));
    FileReaderPCM reader(device_path("p.wav"));
    Collector<AudioBuffer> out;
    connect<AudioBuffer>(&reader, &out);
    EXPECT_TRUE(reader.pump(0));
    EXPECT_TRUE(reader.pump(22000)); // 11000 frames: 5000 + 5000 + 1000
    ASSERT_EQ(out.received.size(), 3u);
    EXPECT_EQ(out.received[0].frames(), 5000);
    EXPECT_EQ(out.all_bytes(), ramp16(12000).substr(0, 22000));
    EXPECT_FALSE(reader.pump(4000)); // only 2000 bytes are left
    // After the short pump not even one frame is left, while a request for nothing still succeeds
    // at the end.
    EXPECT_FALSE(reader.pump(2));
    EXPECT_TRUE(reader.pump_seconds(0));
}

TEST(FileReaderADPCM, ReadsWholeBlocksAndResumesAtACutBlock)
{
    // The data chunk holds three 256-byte blocks, the third cut short on disk; fact says four.
    std::string blocks(256 * 2 + 100, '\x11');
    std::string file
        = riff(chunk("fmt ", adpcm_fmt(1, 4, 7)) + chunk("fact", le32(2000)) + "data" + le32(768)) + blocks;
    write_host(host_path("a.wav"), file);
    FileReaderADPCM reader(device_path("a.wav"));
    ASSERT_TRUE(reader.is_open());
    EXPECT_EQ(reader.size(), 2); // four by the fact count, three in the data chunk, two on disk
    EXPECT_EQ(reader.bits(), 16);
    EXPECT_EQ(reader.wave_header().coefficient_count, 7);
    EXPECT_EQ(reader.wave_header().samples_per_block, 500);
    // Despite their names these convert between seconds and blocks: 0.2 × 8000 = 1600 samples are
    // 3.2 blocks, cut to 3, and 2 blocks are 1000 samples or 0.125 seconds.
    EXPECT_EQ(reader.time_to_bytes(0.2), 3);
    EXPECT_DOUBLE_EQ(reader.bytes_to_time(2), 0.125);
    BlockBuffer b = reader.get_data(5);
    // Five blocks are asked for and only the two complete ones come back. The 100 bytes of the
    // third must not be consumed, or the resumed read would start inside a block.
    EXPECT_EQ(b.size(), 512u);
    EXPECT_EQ(b.block_size, 256);
    EXPECT_EQ(b.format, (AudioFormat { 1, 4, 8000 }));
    EXPECT_EQ(reader.position(), 2);
    // Append the rest of the cut block: the next read starts at that block again.
    write_host(host_path("a.wav"), file + std::string(156, '\x22'));
    // The size follows the file while the same reader stays open: 768 bytes are now there, as the
    // data chunk declares.
    EXPECT_EQ(reader.size(), 3);
    BlockBuffer again = reader.get_data(5);
    EXPECT_EQ(again.size(), 256u);
    EXPECT_EQ(reader.position(), 3);
    EXPECT_EQ(bytes_of(again.bytes).substr(0, 100), std::string(100, '\x11'));
}

TEST(FileReaderGSM, FactOfZeroIsAtItsEnd)
{
    std::string file
        = riff(chunk("fmt ", gsm_fmt(8000)) + chunk("fact", le32(0)) + chunk("data", std::string(650, '\0')));
    write_host(host_path("g.wav"), file);
    FileReaderGSM reader(device_path("g.wav"));
    ASSERT_TRUE(reader.is_open());
    // The fact count wins over the ten blocks in the data chunk, so a file of zero samples opens
    // but has nothing to pump.
    EXPECT_EQ(reader.size(), 0);
    EXPECT_TRUE(reader.is_eof());
    EXPECT_FALSE(reader.pump(1));
}

TEST(FileReaders, ReadFilesWrittenBySoxAndFfmpeg)
{
    fixtures();
    FileReaderPCM pcm(device_path("fx/pcm_ffmpeg.wav")); // LIST chunk before data
    ASSERT_TRUE(pcm.is_open());
    EXPECT_EQ(pcm.size(), int32_t(1.3 * 8000) * 2);
    for (const char* name : { "adpcm_sox_mono.wav", "adpcm_ffmpeg_mono.wav" }) {
        FileReaderADPCM adpcm(device_path(std::string("fx/") + name));
        ASSERT_TRUE(adpcm.is_open()) << name;
        // Lengths come from whole blocks, so the last block can shift the result. For GSM below, a
        // block lasts 320 / 8000 = 0.04 seconds, within the tolerance of 0.05.
        EXPECT_NEAR(adpcm.length_seconds(), 1.3, 0.26) << name;
    }
    FileReaderGSM gsm(device_path("fx/gsm_ffmpeg.wav"));
    ASSERT_TRUE(gsm.is_open());
    EXPECT_NEAR(gsm.length_seconds(), 1.3, 0.05);
}

// Pushes buffers through a writer and destroys it.
template <class Writer, class Payload>
void write_all(
    const std::u16string& path, bool append, const std::vector<Payload>& buffers, bool* ok = nullptr)
{
    Writer writer(path, append);
    Collector<Payload> after;
    connect<Payload>(&writer, &after);
    for (const Payload& b : buffers)
        writer.on_data(b);
    // This also holds for a refused append, where is_ok() is false: a writer without a usable file
    // must not interrupt the chain behind it.
    EXPECT_EQ(after.received.size(), buffers.size()); // everything passes through
    if (ok)
        *ok = writer.is_ok();
}

TEST(FileWriterPCM, NewFileHeader)
{
    FileWriterPCM* writer = new FileWriterPCM(device_path("w.wav"), false);
    writer->on_data(buffer_of(ramp16(8000), { 1, 16, 8000 }));
    EXPECT_EQ(writer->bytes_written(), 16000);
    EXPECT_EQ(writer->bit_rate(), 128000);
    EXPECT_TRUE(writer->is_ok());
    writer->on_data(buffer_of(ramp16(8), { 2, 16, 8000 })); // another format: skipped, still ok
    EXPECT_TRUE(writer->is_ok());
    delete writer;
    std::string file = read_host(host_path("w.wav"));
    // The skipped stereo buffer adds nothing to the 44 header bytes and the 16000 of the first
    // buffer. The RIFF size at offset 4 leaves out the first 8 bytes of the file, hence 36 +
    // 16000.
    ASSERT_EQ(file.size(), 44u + 16000u);
    EXPECT_EQ(u32_at(file, 4), 36u + 16000u);
    EXPECT_EQ(u32_at(file, 40), 16000u);
    EXPECT_EQ(u16_at(file, 32), 2);
    EXPECT_EQ(u32_at(file, 28), 16000u);
    EXPECT_EQ(file.substr(44), ramp16(8000));
}

TEST(FileWriterADPCM, NewFileHeader)
{
    BlockBuffer block(ByteBuffer::with_copy(256 * 3, std::string(768, '\0').data()), { 1, 4, 8000 }, 256);
    write_all<FileWriterADPCM, BlockBuffer>(device_path("a.wav"), false, { block });
    std::string file = read_host(host_path("a.wav"));
    // The header is 12 bytes of RIFF, 58 of fmt with its seven pairs, 12 of fact and 8 of data
    // header, 90 together. The fact count is 3 blocks × 500 samples.
    ASSERT_EQ(file.size(), 90u + 768u);
    EXPECT_EQ(u16_at(file, 38), 500); // samples per block
    EXPECT_EQ(u32_at(file, 28), 4096u); // bytes per second
    EXPECT_EQ(u32_at(file, 78), 1500u); // fact
    EXPECT_EQ(u32_at(file, 86), 768u); // data size
    EXPECT_EQ(u32_at(file, 4), 82u + 768u);
    EXPECT_EQ(file.substr(82, 4), "data");
    FileReaderADPCM reader(device_path("a.wav"));
    EXPECT_TRUE(reader.is_open());
    EXPECT_EQ(reader.size(), 3);
}

TEST(FileWriterGSM, NewFileHeader)
{
    write_all<FileWriterGSM, ByteBuffer>(
        device_path("g.wav"), false, { ByteBuffer::with_copy(195, std::string(195, 'g').data()) });
    std::string file = read_host(host_path("g.wav"));
    ASSERT_EQ(file.size(), 255u);
    // 195 bytes are 3 blocks, so the fact count is 3 × 320 = 960. The data size sits at 56, at the
    // end of a 60-byte header.
    EXPECT_EQ(u32_at(file, 56), 195u);
    EXPECT_EQ(u32_at(file, 48), 960u);
    EXPECT_EQ(u32_at(file, 4), 247u);
    EXPECT_TRUE(FileReaderGSM(device_path("g.wav")).is_open());
}

TEST(FileWriterWAV, NoBufferNoFileAndAppendToANonWavFile)
{
    {
        // The inner scope destroys the writer before the check. A file is not made by the
        // constructor alone, so an unused writer leaves nothing behind.
        FileWriterPCM writer(device_path("never.wav"), false);
    }
    EXPECT_FALSE(file_exists(host_path("never.wav")));
    write_host(host_path("text.wav"), "not a sound");
    bool ok = true;
    write_all<FileWriterPCM, AudioBuffer>(
        device_path("text.wav"), true, { buffer_of("abcd", { 1, 16, 8000 }) }, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(read_host(host_path("text.wav")), "not a sound");
    write_all<FileWriterPCM, AudioBuffer>(
        device_path("missing.wav"), true, { buffer_of("abcd", { 1, 16, 8000 }) }, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(read_host(host_path("missing.wav")), "");
}

TEST(FileWriterWAV, AppendRemovesWhatFollowsTheData)
{
    write_host(host_path("ap.wav"), pcm_wav(1, 16, 8000, ramp16(100)) + chunk("LIST", "trailing info"));
    write_all<FileWriterPCM, AudioBuffer>(
        device_path("ap.wav"), true, { buffer_of(ramp16(50, 3), { 1, 16, 8000 }) });
    std::string file = read_host(host_path("ap.wav"));
    // The 200 old bytes and the 100 new ones have to be contiguous, so the LIST chunk is dropped
    // instead of ending up in the middle of the audio.
    EXPECT_EQ(file.size(), 44u + 300u);
    EXPECT_EQ(u32_at(file, 40), 300u);
    EXPECT_EQ(u32_at(file, 4), 36u + 300u);
    EXPECT_EQ(file.substr(44), ramp16(100) + ramp16(50, 3));
}

TEST(FileWriterWAV, AppendKeepsTheLayoutOfAFfmpegFile)
{
    // A copy: the shared fixture stays as made for the other tests of this process.
    std::string before = read_host(fixtures() + "/pcm_ffmpeg.wav");
    write_host(host_path("appended_ffmpeg.wav"), before);
    // data_offset is the first audio byte, and the data size field fills the 4 bytes before it. An
    // offset above 44 means that there is more than a plain header for the append to preserve.
    uint32_t offset = FileReaderPCM(device_path("appended_ffmpeg.wav")).wave_header().data_offset;
    ASSERT_GT(offset, 44u);
    write_all<FileWriterPCM, AudioBuffer>(
        device_path("appended_ffmpeg.wav"), true, { buffer_of(ramp16(1000), { 1, 16, 8000 }) });
    std::string after = read_host(host_path("appended_ffmpeg.wav"));
    EXPECT_EQ(after.substr(0, 4), before.substr(0, 4));
    // Covers byte 8 up to the data size field, since 8 + (offset - 12) = offset - 4. Bytes 4 to 7
    // are left out because the RIFF size has to change.
    EXPECT_EQ(after.substr(8, offset - 12), before.substr(8, offset - 12)); // fmt and LIST unchanged
    EXPECT_EQ(u32_at(after, offset - 4), u32_at(before, offset - 4) + 2000);
    EXPECT_EQ(u32_at(after, 4), after.size() - 8);
    std::string soxi = run("soxi -s '" + host_path("appended_ffmpeg.wav") + "' 2>/dev/null");
    EXPECT_EQ(std::atoi(soxi.c_str()), 10400 + 1000);
}

TEST(FileWriterWAV, AppendToARecordingCutShortKeepsItsData)
{
    // A crashed recording: data size 0, 1001 bytes of 16-bit data (the odd byte is dropped).
    std::string file = pcm_wav(1, 16, 8000, ramp16(500) + "x");
    std::memset(&file[40], 0, 4);
    file.resize(file.size() - 1); // no pad byte was written either
    write_host(host_path("cut.wav"), file);
    write_all<FileWriterPCM, AudioBuffer>(
        device_path("cut.wav"), true, { buffer_of(ramp16(10, 9), { 1, 16, 8000 }) });
    std::string after = read_host(host_path("cut.wav"));
    // The new samples start at byte 1000, over the odd byte; placed after it, they would be split
    // across sample boundaries. 1000 + 10 × 2 = 1020.
    EXPECT_EQ(u32_at(after, 40), 1020u);
    EXPECT_EQ(after.substr(44), ramp16(500) + ramp16(10, 9));

    // The same for ADPCM blocks, whose fact count is rebuilt.
    std::string adpcm = riff(chunk("fmt ", adpcm_fmt(1, 4, 7)) + chunk("fact", le32(0)) + chunk("data", ""))
        + std::string(256 * 2 + 10, '\x33');
    write_host(host_path("cut_a.wav"), adpcm);
    BlockBuffer block(ByteBuffer::with_copy(256, std::string(256, '\x44').data()), { 1, 4, 8000 }, 256);
    write_all<FileWriterADPCM, BlockBuffer>(device_path("cut_a.wav"), true, { block });
    FileReaderADPCM reader(device_path("cut_a.wav"));
    ASSERT_TRUE(reader.is_open());
    // Two whole old blocks and the new one make 3, and the 10 loose bytes are gone. A fact count
    // still at 0 would hold the size at 0.
    EXPECT_EQ(reader.size(), 3);
    EXPECT_EQ(reader.wave_header().data_size, 768u);
}

TEST(FileWriterWAV, StopsBeforeTheDataPassesTwoGigabytes)
{
    // A sparse file whose data chunk is just short of the limit.
    uint32_t data_size = 0x7FFFFFFFu - 99;
    data_size -= data_size % 2;
    std::string header = pcm_wav(1, 16, 8000, "").substr(0, 44);
    std::memcpy(&header[40], &data_size, 4);
    write_host(host_path("big.wav"), header);
    // Extending with truncate() leaves a hole, so the file takes up hardly any disk space where
    // sparse files are supported.
    ASSERT_EQ(truncate(host_path("big.wav").c_str(), off_t(44) + data_size), 0);
    FileWriterPCM writer(device_path("big.wav"), true);
    EXPECT_TRUE(writer.is_ok());
    writer.on_data(buffer_of(ramp16(40), { 1, 16, 8000 }));
    EXPECT_TRUE(writer.is_ok());
    // The first 80 bytes end at 2147483628, below 2147483647. Another 80 would reach 2147483708,
    // which no longer fits a signed 32-bit size, so this buffer is refused. bytes_written() then
    // shows the data already in the file plus the first buffer alone.
    writer.on_data(buffer_of(ramp16(40), { 1, 16, 8000 }));
    EXPECT_FALSE(writer.is_ok());
    EXPECT_EQ(writer.bytes_written(), int32_t(data_size + 80));
}

} // namespace
