// Fuzz target: the Today item's reply reads, the bool of every command and the bool-then-record
// of the status, from any bytes on the shared command stack (its used length included). The
// first byte picks the reader; the rest is the mapping as another process left it.
#include "foundation/ipc_channel.h"
#include "fuzz_device.h"
#include "today_plugin/remote_commands.h"
#include "win/kernel.h"
#include "win/sync.h"

#include <cstring>

namespace {

const char16_t mapping_name[] = u"fuzz-remote-replies";

struct Mapping {
    HANDLE handle = nullptr;
    uint8_t* bytes = nullptr;
    SharedMemoryChannel* channel = nullptr;
};

Mapping& mapping()
{
    static Mapping m = [] {
        fuzz_support::device();
        Mapping made;
        made.channel = new SharedMemoryChannel(ipc_data_size + 4, mapping_name);
        made.handle = CreateFileMappingW(
            INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, ipc_data_size + 4, mapping_name);
        made.bytes = static_cast<uint8_t*>(MapViewOfFile(made.handle, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        return made;
    }();
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > ipc_data_size + 5)
        return 0;
    Mapping& m = mapping();
    if (!m.bytes || !m.channel->is_mapped())
        return 0;
    std::memset(m.bytes, 0, ipc_data_size + 4);
    std::memcpy(m.bytes, data + 1, size - 1);
    if (data[0] & 1) {
        PlayerStatus status {};
        std::memset(&status, 0x5A, sizeof status);
        const PlayerStatus before = status;
        if (read_status_reply(*m.channel, status)) {
            // A record read from the stack is terminated within its path.
            bool terminated = false;
            for (char16_t unit : status.path)
                terminated = terminated || unit == 0;
            if (!terminated)
                __builtin_trap();
        } else if (std::memcmp(&status, &before, sizeof status) != 0) {
            __builtin_trap(); // a failed read leaves the destination as it was
        }
    } else {
        read_bool_reply(*m.channel);
    }
    uint32_t used = 0;
    if (m.channel->used_length(used) && used > ipc_data_size)
        __builtin_trap(); // the channel never trusts a used length beyond its data
    return 0;
}
