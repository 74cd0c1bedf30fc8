// Fuzz target: the remote commands' requests as the main program pops them, from any bytes on the
// shared command stack (its used length included), and the splitting of a request's fields. The
// first byte picks the command (0 to 8), the rest is the mapping as another process left it; the
// same bytes as UTF-16 text, with a start and a maximum from the first two units, go through
// split_field.
#include "app/remote_commands.h"
#include "foundation/ipc_channel.h"
#include "fuzz_device.h"
#include "win/kernel.h"
#include "win/sync.h"

#include <cstring>

namespace {

const char16_t mapping_name[] = u"fuzz-remote-requests";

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

void check_split(const uint8_t* data, size_t size)
{
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * 2);
    if (text.size() < 2)
        return;
    const size_t start = text[0] % (text.size() + 2);
    const size_t maximum = text[1] % 260;
    std::u16string field(maximum, u'?');
    const size_t clamped = std::min(start, text.size());
    const size_t next = split_field(text, clamped, field);
    if (field.size() > maximum || next > text.size() || next < clamped)
        __builtin_trap();
    if (text.compare(clamped, field.size(), field) != 0 || field.find(u',') != std::u16string::npos)
        __builtin_trap(); // the field is the text from the start up to a comma
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > ipc_data_size + 5)
        return 0;
    check_split(data + 1, size - 1);
    Mapping& m = mapping();
    if (!m.bytes || !m.channel->is_mapped())
        return 0;
    std::memset(m.bytes, 0, ipc_data_size + 4);
    std::memcpy(m.bytes, data + 1, size - 1);
    RemoteRequest request;
    if (pop_remote_request(*m.channel, data[0] % 9, request)) {
        if (request.path.size() > 200)
            __builtin_trap(); // a path field is cut to 200 units
    }
    uint32_t used = 0;
    if (m.channel->used_length(used) && used > ipc_data_size)
        __builtin_trap(); // the channel never trusts a used length beyond its data
    return 0;
}
