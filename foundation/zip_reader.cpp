// Walking the local headers of a ZIP archive and reading its stored entries.
#include "foundation/zip_reader.h"

#include "foundation/text.h"

namespace {

// Steps through an archive from one local header to the next and exposes the data of the current
// stored entry as a stream of its own. next_entry() checks a header, records where the data
// starts, its size and the following header, and returns the name; it has to succeed before
// reading makes sense. read, skip and seek then translate positions within the entry into archive
// positions. The walk and the entry access share one file, so each seeks before it reads.
constexpr uint32_t local_header_signature = 0x04034B50;
constexpr uint16_t method_stored = 0;
constexpr uint16_t flag_encrypted = 0x0001;

uint32_t read_u32(File& file)
{
    unsigned char bytes[4];
    if (file.read(bytes, 4) != 4)
        return 0;
    // Little-endian: 50 4B 03 04 gives 0x04034B50. The top byte is cast first because a value of
    // 0x80 or more would otherwise be shifted into the sign bit of an int.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

uint16_t read_u16(File& file)
{
    unsigned char bytes[2];
    if (file.read(bytes, 2) != 2)
        return 0;
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

} // namespace

ZipStoredReader::ZipStoredReader(const std::u16string& path)
    : m_file(path, File::mode_read)
{
}

std::u16string ZipStoredReader::next_entry()
{
    if (m_walk_ended || !m_file.is_open())
        return {};
    uint32_t header = m_next_header;
    uint32_t archive_size = m_file.size();
    if (header >= archive_size || !m_file.seek(header))
        return {};
    if (read_u32(m_file) != local_header_signature)
        return {};

    // Version, flags, method, time, date and CRC-32.
    unsigned char fixed[14];
    if (m_file.read(fixed, sizeof fixed) != sizeof fixed)
        return {};
    // The two version bytes come first, so the flags are at offset 2 and the method at offset 4.
    uint16_t flags = static_cast<uint16_t>(fixed[2] | (fixed[3] << 8));
    uint16_t method = static_cast<uint16_t>(fixed[4] | (fixed[5] << 8));

    uint32_t compressed_size = read_u32(m_file);
    uint32_t uncompressed_size = read_u32(m_file);
    uint16_t name_length = read_u16(m_file);
    uint16_t extra_length = read_u16(m_file);

    std::string name(name_length, '\0');
    if (m_file.read(name.data(), name_length) != name_length)
        return {};
    // Only the returned name is cut at a zero byte; the position check below still uses the full
    // name_length.
    std::size_t zero = name.find('\0');
    if (zero != std::string::npos)
        name.resize(zero);
    if (m_file.skip(extra_length) != extra_length)
        return {};

    // A compressed or encrypted entry ends the walk; every later call finds the same header.
    if (compressed_size != uncompressed_size || method != method_stored || (flags & flag_encrypted))
        return {};

    uint64_t data_start = m_file.position();
    // Computed in 64 bits so that a large size cannot wrap round. With a header at 0, a five-byte
    // name, no extra field and 100 data bytes, the data starts at 35 and the next header is at
    // 135.
    uint64_t next_header = data_start + uncompressed_size;
    // An entry whose data would run past the end of the archive ends the walk too.
    if (data_start != static_cast<uint64_t>(header) + 30 + name_length + extra_length || next_header <= header
        || next_header > archive_size) {
        m_walk_ended = true;
        return {};
    }
    // The entry's state changes only after every check has passed, so a failed call leaves the
    // previous entry selected.
    m_data_start = static_cast<uint32_t>(data_start);
    m_size = uncompressed_size;
    m_position = 0;
    m_next_header = static_cast<uint32_t>(next_header);

    std::u16string wide_name;
    narrow_to_wide(name.data(), name.size(), wide_name);
    return wide_name;
}

uint32_t ZipStoredReader::read(void* buffer, uint32_t count)
{
    uint32_t wanted = count < remaining() ? count : remaining();
    if (wanted == 0)
        return 0;
    // next_entry() moves the same file, so the place is set again from the entry's own position.
    if (!m_file.seek(m_data_start + m_position))
        return 0;
    uint32_t got = m_file.read(buffer, wanted);
    m_position += got;
    return got;
}

int32_t ZipStoredReader::skip(int32_t distance)
{
    // Held in 64 bits so that the unsigned position can be negated for the lower limit: at
    // position 10, a distance of -50 becomes -10.
    int64_t wanted = distance;
    if (wanted > static_cast<int64_t>(remaining()))
        wanted = remaining();
    // Never back before the entry's start.
    if (wanted < -static_cast<int64_t>(m_position))
        wanted = -static_cast<int64_t>(m_position);
    if (wanted == 0)
        return 0;
    if (!m_file.seek(static_cast<uint32_t>(m_data_start + m_position)))
        return 0;
    int32_t moved = m_file.skip(static_cast<int32_t>(wanted));
    // Advances by the distance the file reports, which may differ from the one requested.
    m_position = static_cast<uint32_t>(static_cast<int64_t>(m_position) + moved);
    return moved;
}

bool ZipStoredReader::is_open() const
{
    return m_file.is_open();
}

uint32_t ZipStoredReader::size()
{
    return m_size;
}

bool ZipStoredReader::seek(uint32_t position)
{
    // Added in 64 bits, so a sum beyond the 32-bit file range is refused before the position
    // changes.
    uint64_t target = static_cast<uint64_t>(m_data_start) + position;
    if (target > 0xFFFFFFFFu)
        return false;
    m_position = position;
    return m_file.seek(static_cast<uint32_t>(target));
}

uint32_t ZipStoredReader::position()
{
    return m_position;
}

uint32_t ZipStoredReader::data_offset()
{
    return m_data_start;
}

// Entries are read-only, so zero bytes are reported as written.
uint32_t ZipStoredReader::write(const void*, uint32_t)
{
    return 0;
}
