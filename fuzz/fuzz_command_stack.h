// The shared command stack a remote-command fuzz target works on: the channel our code reads and a
// second view of the same mapping through which each input is laid down as another process left it.
#pragma once

#include "foundation/ipc_channel.h"
#include "fuzz_device.h"
#include "win/kernel.h"
#include "win/sync.h"

#include <cstdint>
#include <cstring>

namespace fuzz_support {

struct CommandStack {
    HANDLE handle = nullptr;
    uint8_t* bytes = nullptr;
    SharedMemoryChannel* channel = nullptr;

    bool usable() const { return bytes && channel->is_mapped(); }

    // The mapping as the bytes leave it, zeros after them.
    void fill(const uint8_t* data, size_t size)
    {
        std::memset(bytes, 0, ipc_data_size + 4);
        std::memcpy(bytes, data, size);
    }
};

// The process's command stack of that mapping name, made at the first call (with the device).
inline CommandStack& command_stack(const char16_t* mapping_name)
{
    static CommandStack m = [mapping_name] {
        device();
        CommandStack made;
        made.channel = new SharedMemoryChannel(ipc_data_size + 4, mapping_name);
        made.handle = CreateFileMappingW(
            INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, ipc_data_size + 4, mapping_name);
        made.bytes = static_cast<uint8_t*>(MapViewOfFile(made.handle, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        return made;
    }();
    return m;
}

// The channel never trusts a used length beyond its data.
inline void check_used_length(const CommandStack& m)
{
    uint32_t used = 0;
    if (m.channel->used_length(used) && used > ipc_data_size)
        __builtin_trap();
}

} // namespace fuzz_support
