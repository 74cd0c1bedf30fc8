// Fuzz target: the MP3 sync search, frame reader, seeking and libmad decoding over any bytes.
#include "audio/decoder_mp3.h"
#include "audio/file_reader_mp3.h"

#include <algorithm>
#include <cstring>

namespace {

// The input as a stream, without a file in between.
class MemoryStream : public ReadStream {
public:
    MemoryStream(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(uint32_t(size))
    {
    }
    // Relies on m_position never passing m_size, which skip and seek both keep true; otherwise the
    // unsigned subtraction would wrap. At the end it copies nothing and returns 0.
    uint32_t read(void* buffer, uint32_t count) override
    {
        uint32_t n = std::min(count, m_size - m_position);
        std::memcpy(buffer, m_data + m_position, n);
        m_position += n;
        return n;
    }
    // Clamps the target to the stream and returns the distance really moved: at position 8 of 10,
    // a skip of 5 moves 2. The sum is made in 64 bits so it cannot overflow.
    int32_t skip(int32_t distance) override
    {
        int64_t to = std::clamp<int64_t>(int64_t(m_position) + distance, 0, m_size);
        int32_t moved = int32_t(to - m_position);
        m_position = uint32_t(to);
        return moved;
    }
    bool is_open() const override { return true; }
    uint32_t size() override { return m_size; }
    // A position equal to the size is accepted; a larger one is refused and leaves the position as
    // it was.
    bool seek(uint32_t position) override
    {
        if (position > m_size)
            return false;
        m_position = position;
        return true;
    }
    uint32_t position() override { return m_position; }

private:
    // Borrowed from the caller, so the input must outlive the stream.
    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_position = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1000000)
        return 0;
    Mp3Header header;
    // Tries up to 64 offsets with four bytes still left at each; 5 bytes of input give offsets 0
    // and 1.
    for (size_t i = 0; i + 4 <= size && i < 64; ++i)
        parse_mp3_header(data + i, header);
    MemoryStream stream(data, size);
    FileReaderMP3 reader(stream);
    DecoderMP3 decoder;
    connect<Mp3FrameBuffer>(&reader, &decoder);
    // An empty result alone does not end the loop, since the reader may still have data; the count
    // of 200 bounds the work.
    for (int i = 0; i < 200; ++i)
        if (decoder.get_data(4096).empty() && reader.is_eof())
            break;
    reader.time_to_bytes(1.5);
    reader.bytes_to_time(reader.size());
    // Three little-endian bytes less 0x400000 give targets on both sides of zero: 00 00 40 gives
    // 0, and 00 00 00 gives -4194304.
    int32_t seek_to = size >= 4 ? int32_t(data[0] | data[1] << 8 | data[2] << 16) - 0x400000 : -1;
    reader.seek(seek_to);
    reader.get_data(1);
    reader.seek(reader.size() / 2);
    reader.pump(3000);
    reader.seek(reader.size() + 10);
    reader.get_data(1);
    connect<Mp3FrameBuffer>(&reader, nullptr);
    return 0;
}
