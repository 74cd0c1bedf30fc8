// The nine remote commands: the request texts and the replies, over one run of the client side
// of the command channel each.
#include "today_plugin/remote_commands.h"

#include "foundation/ipc_client.h"

namespace {

std::u16string flag(bool show)
{
    return show ? u"y" : u"n";
}

// Takes digits from the low end and puts each in front: -42 gives "2", then "42", then "-42". The
// loop body runs once even for 0, giving "0". Negating in unsigned arithmetic keeps the smallest
// int64_t from overflowing.
std::u16string number(int64_t value)
{
    std::u16string digits;
    const bool negative = value < 0;
    uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    do {
        digits.insert(digits.begin(), char16_t(u'0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    return negative ? u"-" + digits : digits;
}

// Sends a request text and reads the bool reply.
bool send_text(int command_id, const std::u16string& request)
{
    // Counts the whole text with commas and flag, so a play request leaves 197 UTF-16 units for
    // the path.
    if (request.size() > remote_request_limit)
        return false;
    IpcStringArgument argument(request);
    return run_ipc_command(command_id, argument, read_bool_reply);
}

} // namespace

bool read_bool_reply(IpcChannel& channel)
{
    IpcBoolArgument reply(false);
    // The value is looked at only after a successful pop, so a failed one reads as false.
    return pop_ipc_argument(channel, &reply) && reply.value();
}

// The two pops must follow the order of the reply: the bool, then the record. A false bool ends
// the reading there, and status is assigned only at the very end.
bool read_status_reply(IpcChannel& channel, PlayerStatus& status)
{
    IpcBoolArgument answered(false);
    if (!pop_ipc_argument(channel, &answered) || !answered.value())
        return false;
    IpcRecordArgument record;
    if (!pop_ipc_argument(channel, &record))
        return false;
    status = record.status();
    return true;
}

bool remote_play(const std::u16string& path, bool show)
{
    return send_text(REMOTE_PLAY, path + u"," + flag(show));
}

bool remote_record(const std::u16string& path, int32_t format_index, bool show)
{
    // Fields are joined by commas with the flag last: path "a", index 0 and show false give
    // "a,0,n".
    return send_text(REMOTE_RECORD, path + u"," + number(format_index) + u"," + flag(show));
}

bool remote_record_start(const std::u16string& path, bool show)
{
    return send_text(REMOTE_RECORD_START, path + u"," + flag(show));
}

bool remote_record_append(const std::u16string& path, bool show)
{
    return send_text(REMOTE_RECORD_APPEND, path + u"," + flag(show));
}

bool remote_record_insert(const std::u16string& path, int32_t position, bool show)
{
    return send_text(REMOTE_RECORD_INSERT, path + u"," + number(position) + u"," + flag(show));
}

bool remote_pause(bool show)
{
    return send_text(REMOTE_PAUSE, flag(show));
}

bool remote_stop(bool show)
{
    return send_text(REMOTE_STOP, flag(show));
}

bool remote_step(int32_t step, bool show)
{
    return send_text(REMOTE_STEP, number(step) + u"," + flag(show));
}

bool remote_get_status(PlayerStatus* destination, bool show)
{
    if (!destination)
        return false;
    // This request carries a bare bool instead of text, so it does not go through send_text.
    IpcBoolArgument request(show);
    PlayerStatus status {};
    // The reader fills the local status through the captured reference; the caller's record is
    // written only once the whole command has succeeded.
    const bool answered = run_ipc_command(
        REMOTE_GET_STATUS, request, [&](IpcChannel& channel) { return read_status_reply(channel, status); });
    if (answered)
        *destination = status;
    return answered;
}
