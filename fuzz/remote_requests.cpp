// Fuzz target: the remote commands' requests as the main program pops them, from any bytes on the
// shared command stack (its used length included), and the splitting of a request's fields. The
// first byte picks the command (0 to 8), the rest is the mapping as another process left it; the
// same bytes as UTF-16 text, with a start and a maximum from the first two units, go through
// split_field.
#include "app/remote_commands.h"
#include "fuzz_command_stack.h"

#include <cstring>

namespace {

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
    fuzz_support::CommandStack& m = fuzz_support::command_stack(u"fuzz-remote-requests");
    if (!m.usable())
        return 0;
    m.fill(data + 1, size - 1);
    RemoteRequest request;
    if (pop_remote_request(*m.channel, data[0] % 9, request)) {
        if (request.path.size() > 200)
            __builtin_trap(); // a path field is cut to 200 units
    }
    fuzz_support::check_used_length(m);
    return 0;
}
