// The shared-memory byte stack, the channel arguments and the process channel.
#include "foundation/ipc_channel.h"

#include "win/kernel.h"
#include "win/sync.h"

#include <cstring>
#include <vector>

namespace {

// Keeps a last-in, first-out byte stack in named shared memory, so that processes can hand each
// other command arguments and replies. Arguments turn their values into little-endian bytes and
// push them; a reader pops the pieces in the opposite order. The used length in the first 4 bytes
// of the mapping is what all sides share, so push and pop read it afresh on each call. Nothing
// here locks: callers must serialise a whole command, as run_ipc_command does with its mutex. The
// process's one channel sits in a function-local static, built on first use.
std::unique_ptr<IpcChannel>& current_channel()
{
    static std::unique_ptr<IpcChannel> channel;
    return channel;
}

// Writes the lowest byte first: 0x12345678 becomes 78 56 34 12.
void put_u32(unsigned char* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t get_u32(const unsigned char* bytes)
{
    // The top byte is widened to uint32_t before the shift, because 128 or more moved up 24 bits
    // would not fit the int it is promoted to.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

bool push_u32(IpcChannel& channel, uint32_t value)
{
    unsigned char bytes[4];
    put_u32(bytes, value);
    return channel.push(bytes, 4);
}

bool pop_u32(IpcChannel& channel, uint32_t& value)
{
    unsigned char bytes[4];
    if (!channel.pop(bytes, 4))
        return false;
    value = get_u32(bytes);
    return true;
}

bool push_i32(IpcChannel& channel, int32_t value)
{
    return push_u32(channel, static_cast<uint32_t>(value));
}

bool pop_i32(IpcChannel& channel, int32_t& value)
{
    uint32_t raw = 0;
    if (!pop_u32(channel, raw))
        return false;
    value = static_cast<int32_t>(raw);
    return true;
}

// Goes out as a single push, so either the whole text lands on the stack or none of it.
bool push_units(IpcChannel& channel, const char16_t* units, std::size_t count)
{
    std::vector<unsigned char> bytes(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[2 * i] = static_cast<unsigned char>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
    }
    return channel.push(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool pop_units(IpcChannel& channel, char16_t* units, std::size_t count)
{
    std::vector<unsigned char> bytes(count * 2);
    if (!channel.pop(bytes.data(), static_cast<uint32_t>(bytes.size())))
        return false;
    for (std::size_t i = 0; i < count; ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return true;
}

} // namespace

// IpcChannel --------------------------------------------------------------------------------

bool IpcChannel::push(const void*, uint32_t)
{
    return false;
}

bool IpcChannel::pop(void*, uint32_t)
{
    return false;
}

bool IpcChannel::used_length(uint32_t&)
{
    return false;
}

bool IpcChannel::restore_used_length(uint32_t)
{
    return false;
}

// SharedMemoryChannel -----------------------------------------------------------------------

SharedMemoryChannel::SharedMemoryChannel(uint32_t capacity, const std::u16string& mapping_name)
    : IpcChannel(capacity)
    , m_mapping_name(mapping_name)
{
    // Without room for the 4-byte header nothing is mapped; m_view stays null and every later
    // stack operation answers false.
    if (capacity < 4)
        return;
    m_mapping = CreateFileMappingW(
        INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, capacity, m_mapping_name.c_str());
    if (!m_mapping)
        return;
    // Must come straight after the creation: a later system call may overwrite the last error,
    // which alone tells a new mapping from one that was already there.
    m_existed = GetLastError() == ERROR_ALREADY_EXISTS;
    m_view = static_cast<unsigned char*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, capacity));
    if (!m_view)
        return;
    // Only a new mapping is zeroed; doing it to an existing one would drop what other processes
    // have on the stack.
    if (!m_existed)
        write_used(0);
    uint32_t used = 0;
    m_top = m_view + 4 + (read_used(used) ? used : 0);
}

SharedMemoryChannel::~SharedMemoryChannel()
{
    if (m_view)
        UnmapViewOfFile(m_view);
    if (m_mapping)
        CloseHandle(m_mapping);
}

bool SharedMemoryChannel::read_used(uint32_t& used) const
{
    if (!m_view)
        return false;
    used = get_u32(m_view);
    // Another process may have written anything there: a length beyond the data area is refused.
    return used <= data_capacity();
}

// Checks nothing itself: callers must have made sure that the view exists and that the length fits
// the data area.
void SharedMemoryChannel::write_used(uint32_t used)
{
    put_u32(m_view, used);
    m_top = m_view + 4 + used;
}

bool SharedMemoryChannel::clear()
{
    if (!m_view)
        return false;
    write_used(0);
    return true;
}

bool SharedMemoryChannel::push(const void* bytes, uint32_t count)
{
    uint32_t used = 0;
    if (!read_used(used))
        return false;
    // Added in 64 bits so that a huge count cannot wrap round and pass. With 1024 data bytes and
    // 1020 used, 4 more fit and 8 are refused, leaving the stack unchanged.
    if (static_cast<uint64_t>(used) + count > data_capacity())
        return false;
    if (count)
        std::memcpy(m_view + 4 + used, bytes, count);
    write_used(used + count);
    return true;
}

bool SharedMemoryChannel::pop(void* buffer, uint32_t count)
{
    uint32_t used = 0;
    if (!read_used(used) || used < count)
        return false;
    // The popped bytes are the last ones pushed, in their original order: with 10 used and 4
    // wanted, the length drops to 6 and data bytes 6 to 9 are copied out.
    used -= count;
    write_used(used);
    if (count)
        std::memcpy(buffer, m_view + 4 + used, count);
    return true;
}

bool SharedMemoryChannel::used_length(uint32_t& used)
{
    return read_used(used);
}

bool SharedMemoryChannel::restore_used_length(uint32_t used)
{
    // Moves the length only, up or down; the data bytes stay as they are.
    if (!m_view || used > data_capacity())
        return false;
    write_used(used);
    return true;
}

// PlayerStatus ------------------------------------------------------------------------------

void PlayerStatus::set_path(const std::u16string& text)
{
    // One unit is kept back for the terminator: a text of 300 units keeps its first 259, and the
    // cleared rest of the array ends it.
    std::size_t length = text.size() < 259 ? text.size() : 259;
    std::memset(path, 0, sizeof path);
    std::memcpy(path, text.data(), length * sizeof(char16_t));
}

std::u16string PlayerStatus::path_text() const
{
    std::size_t length = 0;
    // The bound comes first, so a path without a terminator stops at 260 units instead of running
    // into the next field.
    while (length < 260 && path[length] != u'\0')
        ++length;
    return std::u16string(path, length);
}

PlayerStatus default_player_status()
{
    PlayerStatus status;
    std::memset(&status, 0, sizeof status);
    status.format_kind = 2;
    status.stereo = 2;
    return status;
}

// Arguments ---------------------------------------------------------------------------------

bool IpcBoolArgument::read(IpcChannel& channel)
{
    unsigned char byte = 0;
    if (!channel.pop(&byte, 1))
        return false;
    m_value = byte != 0;
    return true;
}

bool IpcBoolArgument::write(IpcChannel& channel)
{
    unsigned char byte = m_value ? 1 : 0;
    return channel.push(&byte, 1);
}

bool IpcIntArgument::read(IpcChannel& channel)
{
    return pop_i32(channel, m_value);
}

bool IpcIntArgument::write(IpcChannel& channel)
{
    return push_i32(channel, m_value);
}

bool IpcStringArgument::read(IpcChannel& channel)
{
    uint32_t count = 0;
    if (!pop_u32(channel, count))
        return false;
    // Checked before the string is sized, so a damaged count cannot ask for a huge allocation. By
    // now the count is off the stack; a failed read does not put it back.
    if (count % 2 != 0 || count > channel.data_capacity())
        return false;
    std::u16string units(count / 2, u'\0');
    if (!pop_units(channel, units.data(), units.size()))
        return false;
    std::size_t end = units.find(u'\0');
    if (end != std::u16string::npos)
        units.resize(end);
    m_text = std::move(units);
    return true;
}

bool IpcStringArgument::write(IpcChannel& channel)
{
    if (!m_text)
        return false;
    const std::u16string& text = *m_text;
    // The count goes on last so that the reader meets it first. For "ab" 6 bytes of text are
    // pushed, then the number 6, 10 bytes in all; the reader pops 6, takes 3 units and cuts at the
    // terminator.
    if (!push_units(channel, text.c_str(), text.size() + 1))
        return false;
    return push_u32(channel, static_cast<uint32_t>((text.size() + 1) * 2));
}

IpcRecordArgument::IpcRecordArgument()
    : m_status(default_player_status())
{
}

bool IpcRecordArgument::write(IpcChannel& channel)
{
    const PlayerStatus& s = m_status;
    // The chain stops at the first refused push and leaves the earlier pieces on the stack; the
    // caller has to restore the used length.
    return push_i32(channel, s.state) && push_units(channel, s.path, 260) && push_i32(channel, s.data_size)
        && push_i32(channel, s.data_position) && push_i32(channel, s.format_kind)
        && push_i32(channel, s.sample_rate) && push_i32(channel, s.bits) && push_i32(channel, s.bit_rate)
        && push_i32(channel, s.stereo) && push_i32(channel, s.position_ms);
}

bool IpcRecordArgument::read(IpcChannel& channel)
{
    // The 20 bytes from the format kind to stereo are one piece on the stack: popped whole.
    PlayerStatus& s = m_status;
    // Five pushes of 4 bytes lie in push order from the low end, so the format kind is at offset 0
    // and stereo at 16.
    unsigned char format_bytes[20];
    if (!pop_i32(channel, s.position_ms) || !channel.pop(format_bytes, 20))
        return false;
    s.format_kind = static_cast<int32_t>(get_u32(format_bytes));
    s.sample_rate = static_cast<int32_t>(get_u32(format_bytes + 4));
    s.bits = static_cast<int32_t>(get_u32(format_bytes + 8));
    s.bit_rate = static_cast<int32_t>(get_u32(format_bytes + 12));
    s.stereo = static_cast<int32_t>(get_u32(format_bytes + 16));
    if (!pop_i32(channel, s.data_position) || !pop_i32(channel, s.data_size)
        || !pop_units(channel, s.path, 260))
        return false;
    // The sender may have filled all 260 units; this keeps the promise that the path is
    // terminated.
    s.path[259] = u'\0';
    return pop_i32(channel, s.state);
}

// The process channel -----------------------------------------------------------------------

IpcChannel& get_ipc_channel()
{
    auto& channel = current_channel();
    if (!channel)
        channel = std::make_unique<IpcChannel>(0);
    return *channel;
}

void set_ipc_channel(std::unique_ptr<IpcChannel> channel)
{
    // Null is ignored so that a failed creation cannot remove the working channel;
    // delete_ipc_channel is the way to remove it. References from get_ipc_channel end when the
    // channel is replaced.
    if (!channel)
        return;
    current_channel() = std::move(channel);
}

void delete_ipc_channel()
{
    current_channel().reset();
}

void reset_ipc_channel(uint32_t capacity)
{
    set_ipc_channel(std::make_unique<IpcChannel>(capacity));
}

void create_shared_memory_channel(uint32_t data_size, const std::u16string& mapping_name)
{
    // The 4 extra bytes hold the used length. The new channel is built before the old one is
    // destroyed, so reusing the current name joins the same mapping with its contents.
    set_ipc_channel(std::make_unique<SharedMemoryChannel>(data_size + 4, mapping_name));
}

bool push_ipc_argument(IpcChannel& channel, IpcArgument* argument)
{
    return argument && argument->write(channel);
}

bool pop_ipc_argument(IpcChannel& channel, IpcArgument* argument)
{
    return argument && argument->read(channel);
}
