// Fuzz target: the Today item's reply reads, the bool of every command and the bool-then-record
// of the status, from any bytes on the shared command stack (its used length included). The
// first byte picks the reader; the rest is the mapping as another process left it.
#include "fuzz_command_stack.h"
#include "today_plugin/remote_commands.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > ipc_data_size + 5)
        return 0;
    fuzz_support::CommandStack& m = fuzz_support::command_stack(u"fuzz-remote-replies");
    if (!m.usable())
        return 0;
    m.fill(data + 1, size - 1);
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
    fuzz_support::check_used_length(m);
    return 0;
}
