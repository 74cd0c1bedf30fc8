// The byte stack of the inter-process command channel, its serialisable arguments and PlayerStatus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "win/types.h"

// Names of the shared objects, the same in every process.
inline constexpr char16_t ipc_shared_memory_name[] = u"6BB6FB49-A344-4ab3-A510-C8B2FEFB1E20";
inline constexpr char16_t ipc_receiver_class_name[] = u"84FC44F5-FCD6-4847-8E8E-8B9576D2F96D";
inline constexpr char16_t ipc_client_mutex_name[] = u"A691B5F0-B69E-408a-A464-FD7321481987";
inline constexpr uint32_t ipc_data_size = 1024;

// The process's byte stack. The base is the null channel: every operation fails.
class IpcChannel {
public:
    explicit IpcChannel(uint32_t capacity = 0)
        : m_capacity(capacity)
    {
    }
    virtual ~IpcChannel() = default;
    IpcChannel(const IpcChannel&) = delete;
    IpcChannel& operator=(const IpcChannel&) = delete;

    virtual bool clear() { return false; }
    virtual bool push(const void* bytes, uint32_t count);
    virtual bool pop(void* buffer, uint32_t count);
    // The number of data bytes on the stack, and putting it back to an earlier value.
    virtual bool used_length(uint32_t& used);
    virtual bool restore_used_length(uint32_t used);

    // Bytes, the 4-byte header included.
    uint32_t capacity() const { return m_capacity; }
    uint32_t data_capacity() const { return m_capacity > 4 ? m_capacity - 4 : 0; }

private:
    uint32_t m_capacity;
};

// The byte stack in named shared memory: a 4-byte used length, then the data bytes. A new
// mapping starts with the used length 0; an existing one keeps what it holds.
class SharedMemoryChannel : public IpcChannel {
public:
    SharedMemoryChannel(uint32_t capacity, const std::u16string& mapping_name);
    ~SharedMemoryChannel() override;

    bool clear() override;
    bool push(const void* bytes, uint32_t count) override;
    bool pop(void* buffer, uint32_t count) override;
    bool used_length(uint32_t& used) override;
    bool restore_used_length(uint32_t used) override;

    bool is_mapped() const { return m_view != nullptr; }
    bool existed() const { return m_existed; }

private:
    // The used length from the header; false when it cannot be trusted.
    bool read_used(uint32_t& used) const;
    void write_used(uint32_t used);

    std::u16string m_mapping_name;
    HANDLE m_mapping { nullptr };
    unsigned char* m_view { nullptr };
    unsigned char* m_top { nullptr };
    bool m_existed { false };
};

// The status record of command 7: 556 bytes, little-endian, copied by value.
struct PlayerStatus {
    // 1 idle, 2 playing, 3 recording, 4 playback paused, 5 recording paused.
    int32_t state;
    // The current item's path, always terminated.
    char16_t path[260];
    // Audio data size in bytes and the position in it; -1 when idle.
    int32_t data_size;
    int32_t data_position;
    // 1 for "PCM", "ADPCM" and "GSM", 0 for "mp3", 2 for others and when idle.
    int32_t format_kind;
    int32_t sample_rate;
    int32_t bits;
    // kbit/s.
    int32_t bit_rate;
    // 1 two channels, 0 one; 2 when idle.
    int32_t stereo;
    int32_t position_ms;

    // Cuts the path to 259 units and terminates it.
    void set_path(const std::u16string& text);
    std::u16string path_text() const;
};
static_assert(sizeof(PlayerStatus) == 556);
static_assert(offsetof(PlayerStatus, state) == 0);
static_assert(offsetof(PlayerStatus, path) == 4);
static_assert(offsetof(PlayerStatus, data_size) == 524);
static_assert(offsetof(PlayerStatus, data_position) == 528);
static_assert(offsetof(PlayerStatus, format_kind) == 532);
static_assert(offsetof(PlayerStatus, sample_rate) == 536);
static_assert(offsetof(PlayerStatus, bits) == 540);
static_assert(offsetof(PlayerStatus, bit_rate) == 544);
static_assert(offsetof(PlayerStatus, stereo) == 548);
static_assert(offsetof(PlayerStatus, position_ms) == 552);

// The record a receiving side starts from: state 0, empty path, format kind 2, stereo 2, all
// else 0.
PlayerStatus default_player_status();

// A value that pushes and pops itself; a reader pops exactly what the writer pushed.
class IpcArgument {
public:
    virtual ~IpcArgument() = default;
    virtual bool read(IpcChannel& channel) = 0;
    virtual bool write(IpcChannel& channel) = 0;
};

// One byte, 0 false, 1 true.
class IpcBoolArgument : public IpcArgument {
public:
    explicit IpcBoolArgument(bool value = false)
        : m_value(value)
    {
    }
    bool read(IpcChannel& channel) override;
    bool write(IpcChannel& channel) override;
    bool value() const { return m_value; }

private:
    bool m_value;
};

// A signed 32-bit integer, 4 bytes little-endian.
class IpcIntArgument : public IpcArgument {
public:
    explicit IpcIntArgument(int32_t value = 0)
        : m_value(value)
    {
    }
    bool read(IpcChannel& channel) override;
    bool write(IpcChannel& channel) override;
    int32_t value() const { return m_value; }

private:
    int32_t m_value;
};

// A wide text: its UTF-16LE units with the terminator, then the byte count on top. Without a
// text it refuses to write. A popped count must be even and fit the data area; the text read
// ends at its first terminator.
class IpcStringArgument : public IpcArgument {
public:
    IpcStringArgument() = default;
    explicit IpcStringArgument(const std::u16string& text)
        : m_text(text)
    {
    }
    bool read(IpcChannel& channel) override;
    bool write(IpcChannel& channel) override;
    bool has_text() const { return m_text.has_value(); }
    std::u16string text() const { return m_text.value_or(std::u16string()); }

private:
    std::optional<std::u16string> m_text;
};

// A PlayerStatus in six pieces: state, path, data size, data position, the 20 bytes from the
// format kind to stereo, position in ms; popped in the reverse order.
class IpcRecordArgument : public IpcArgument {
public:
    IpcRecordArgument();
    explicit IpcRecordArgument(const PlayerStatus& status)
        : m_status(status)
    {
    }
    bool read(IpcChannel& channel) override;
    bool write(IpcChannel& channel) override;
    const PlayerStatus& status() const { return m_status; }

private:
    PlayerStatus m_status;
};

// The process channel: the current one, or a null channel installed on first use.
IpcChannel& get_ipc_channel();
// Deletes the current channel and installs the given one; null changes nothing.
void set_ipc_channel(std::unique_ptr<IpcChannel> channel);
void delete_ipc_channel();
// Installs a null channel of that capacity in place of the current one.
void reset_ipc_channel(uint32_t capacity);
// A shared-memory channel of data size + 4 bytes becomes the current channel.
void create_shared_memory_channel(uint32_t data_size, const std::u16string& mapping_name);

// The argument's write or read; false for a null argument.
bool push_ipc_argument(IpcChannel& channel, IpcArgument* argument);
bool pop_ipc_argument(IpcChannel& channel, IpcArgument* argument);
