// The server side of the remote commands 0 to 8: the handler objects, the splitting of a
// request's fields and the status record of command 7.
#pragma once

#include "foundation/ipc_channel.h"
#include "foundation/ipc_sender.h"

#include <cstddef>
#include <cstdint>
#include <string>

class Document;
class MainForm;

// The handler registered for one command id: calls its function with the main form.
class CommandDelegate : public IpcHandler {
public:
    using Function = bool (*)(MainForm&);
    CommandDelegate(MainForm& context, Function function)
        : m_context(context)
        , m_function(function)
    {
    }
    int invoke() override { return m_function(m_context) ? 1 : 0; }

private:
    MainForm& m_context;
    Function m_function;
    uint32_t m_spare = 0;
};

// Creates the handlers of commands 0 to 8 for the form, once, and registers them in that order.
void register_remote_commands(MainForm& form);

// Copies the units of the request from start into the field until a comma, the end of the
// request or the field's length on entry (its maximum); the field is cut to what was copied.
// The index after the comma that ended the field, else the index after the last unit copied.
size_t split_field(const std::u16string& request, size_t start, std::u16string& field);

// The fields of a command's request: the path, the number (format, insert position or step)
// and the show flag (exactly "y"; command 7's bool), as far as the command has them.
struct RemoteRequest {
    std::u16string path;
    int32_t number = 0;
    bool show = false;
};

// Pops the request of the command (0 to 8) from the channel and splits it into its fields; false
// when it could not be popped.
bool pop_remote_request(IpcChannel& channel, int command_id, RemoteRequest& request);

// The next field of a request from the index, at most the maximum length; the index moves past it.
std::u16string next_field(const std::u16string& request, size_t& index, size_t maximum);

// The format id and MP3 bit rate of command 1's format number; false for a number outside 0..8.
bool remote_record_format(int32_t number, std::u16string& format_id, int32_t& bit_rate);

// A decimal number field; 0 when it is not a number.
int32_t field_number(const std::u16string& field);

// The status of command 7 from the Document.
PlayerStatus fill_player_status(Document& document);
