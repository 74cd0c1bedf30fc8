// ZipStoredReader: walks the local headers of a ZIP archive and reads its stored entries.
#pragma once

#include "foundation/file.h"

#include <cstdint>
#include <string>

// Offers each stored (uncompressed, unencrypted) entry of an archive as a stream, in the order
// the entries are stored, up to the first entry that is not stored. The central directory is
// never read. Reads and skips stay inside the current entry.
class ZipStoredReader : public ReadStream, public WriteStream {
public:
    explicit ZipStoredReader(const std::u16string& path);
    virtual ~ZipStoredReader() = default;

    // Moves to the next entry and returns its name; empty when there is no further usable entry.
    std::u16string next_entry();

    uint32_t read(void* buffer, uint32_t count) override;
    int32_t skip(int32_t distance) override;
    bool is_open() const override;
    // The current entry's size.
    uint32_t size() override;
    // Sets the position inside the entry.
    bool seek(uint32_t position) override;
    uint32_t position() override;
    // The current entry's data start in the archive.
    virtual uint32_t data_offset();
    // The archive is read only: writes nothing.
    uint32_t write(const void* buffer, uint32_t count) override;

private:
    uint32_t remaining() const { return m_position < m_size ? m_size - m_position : 0; }

    File m_file;
    uint32_t m_next_header { 0 };
    bool m_walk_ended { false };
    uint32_t m_data_start { 0 };
    uint32_t m_size { 0 };
    uint32_t m_position { 0 };
};
