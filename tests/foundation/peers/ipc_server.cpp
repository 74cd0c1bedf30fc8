// A receiver process of the command channel for the tests: handlers for ids 0 to 8 that answer
// with every kind of argument.
#include "foundation/ipc_channel.h"
#include "foundation/ipc_client.h"
#include "foundation/ipc_sender.h"
#include "foundation/text.h"

#include "win/kernel.h"
#include "win/sync.h"
#include "win/user.h"

#include <cstring>
#include <string>

namespace {

std::string g_mode;

// Echoes text requests: id 0 answers a text, ids 1 and 8 an integer, the others a bool only.
class TestHandler : public IpcHandler {
public:
    explicit TestHandler(int id)
        : m_id(id)
    {
    }

    int invoke() override
    {
        IpcChannel& channel = get_ipc_channel();
        if (m_id == 7)
            return status(channel);
        IpcStringArgument request;
        if (!pop_ipc_argument(channel, &request))
            return 0;
        std::u16string text = request.text();
        if (m_id == 6 && g_mode == "hang")
            Sleep(INFINITE);
        if (m_id == 0) {
            IpcStringArgument reply(u"echo:" + text);
            if (!push_ipc_argument(channel, &reply))
                return 0;
        } else if (m_id == 1) {
            IpcIntArgument reply(static_cast<int32_t>(text.size()));
            if (!push_ipc_argument(channel, &reply))
                return 0;
        } else if (m_id == 8) {
            int32_t step = 0;
            read_int(step, text.data(), text.data() + text.size());
            IpcIntArgument reply(step * 2);
            if (!push_ipc_argument(channel, &reply))
                return 0;
        }
        IpcBoolArgument result(text != u"fail");
        return push_ipc_argument(channel, &result) ? 1 : 0;
    }

private:
    int status(IpcChannel& channel)
    {
        IpcBoolArgument show;
        if (!pop_ipc_argument(channel, &show))
            return 0;
        PlayerStatus status = default_player_status();
        status.state = show.value() ? 3 : 2;
        // A shown request gets a path longer than the record holds.
        status.set_path(show.value() ? std::u16string(300, u'p') : u"\\My Documents\\take 1.wav");
        status.data_size = 100000;
        status.data_position = 5000;
        status.format_kind = 1;
        status.sample_rate = 22050;
        status.bits = 16;
        status.bit_rate = 0;
        status.stereo = 0;
        status.position_ms = 1234;
        IpcRecordArgument record(status);
        IpcBoolArgument result(true);
        return push_ipc_argument(channel, &record) && push_ipc_argument(channel, &result) ? 1 : 0;
    }

    int m_id;
};

} // namespace

// Modes (the command line): empty or "-hide" serves; "hang" never answers command 6; "probe"
// ends with the channel's used length as its exit code; "client" is a second client that, once
// ready, waits for the client mutex (while another client holds it) and ends when it has it.
int main(int argc, char** argv)
{
    g_mode = argc > 1 ? argv[1] : "";
    open_ipc();
    if (g_mode == "probe") {
        uint32_t used = 0;
        if (!get_ipc_channel().used_length(used))
            return 255;
        return static_cast<int>(used);
    }
    if (g_mode == "client") {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"foundation-ipc-server-ready");
        SetEvent(ready);
        IpcCommandMutex mutex;
        return mutex.wait() ? 0 : 1;
    }
    static TestHandler* handlers[9];
    for (int id = 0; id <= 8; ++id) {
        handlers[id] = new TestHandler(id);
        register_ipc_handler(id, handlers[id]);
    }
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"foundation-ipc-server-ready");
    SetEvent(ready);
    // Serves until the test sets the quit event, and never longer than a minute.
    HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, u"foundation-ipc-server-quit");
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 60000) {
        DWORD woke = MsgWaitForMultipleObjects(1, &quit, FALSE, 1000, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0)
            break;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return 0;
}
