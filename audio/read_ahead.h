// ReadAhead: a file read in large blocks and handed out in the small pieces the readers ask for.
#pragma once

#include "foundation/file.h"

#include <cstdint>
#include <vector>

// Positions are file offsets. A read that the block holds, and any seek, cost no host call; a
// read past the block fills it again from the file with one read (and a seek only where the file
// is not already there). A file that grows is read further when the block runs out.
class ReadAhead {
public:
    static constexpr uint32_t block_size = 64 * 1024;

    explicit ReadAhead(File& file);

    // Starts at the file's present position and forgets the block.
    void reset();
    uint32_t read(void* buffer, uint32_t count);
    void seek(uint32_t position) { m_position = position; }
    uint32_t position() const { return m_position; }

private:
    File& m_file;
    std::vector<uint8_t> m_block;
    uint32_t m_block_start = 0; // file offset of the block's first byte
    uint32_t m_block_valid = 0;
    uint32_t m_position = 0;
    uint32_t m_file_position = 0; // where the file itself stands
};
