// The read-ahead block: copies out of it, refills and reads past it.
#include "audio/read_ahead.h"

#include <algorithm>
#include <cstring>

// Serves reads from one block of file data, tracking the caller's position apart from the file's
// own. Each pass copies what the block holds or refills it at the caller's position. Whoever moves
// the file directly must call reset, or the tracked offset is wrong.
ReadAhead::ReadAhead(File& file)
    : m_file(file)
{
}

void ReadAhead::reset()
{
    m_position = m_file_position = m_file.position();
    m_block_start = m_position;
    m_block_valid = 0;
}

uint32_t ReadAhead::read(void* buffer, uint32_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        // 64 bits, so that a block ending at 4 GB does not wrap to 0.
        uint64_t block_end = uint64_t(m_block_start) + m_block_valid;
        if (m_position >= m_block_start && m_position < block_end) {
            uint32_t n = uint32_t(std::min<uint64_t>(count - done, block_end - m_position));
            std::memcpy(out + done, m_block.data() + (m_position - m_block_start), n);
            m_position += n;
            done += n;
            continue;
        }
        if (m_file_position != m_position && !m_file.seek(m_position))
            break;
        m_file_position = m_position;
        uint32_t wanted = count - done;
        if (wanted >= block_size) {
            // Large reads go straight to the caller.
            uint32_t got = m_file.read(out + done, wanted);
            m_position += got;
            m_file_position = m_position;
            done += got;
            // A short large read is returned as it is, without another try.
            break;
        }
        if (m_block.empty())
            m_block.resize(block_size);
        uint32_t got = m_file.read(m_block.data(), block_size);
        m_block_start = m_position;
        m_block_valid = got;
        m_file_position = m_position + got;
        // End of data or a failed read; the block is now empty, so a later read asks the file
        // again.
        if (got == 0)
            break;
    }
    return done;
}
