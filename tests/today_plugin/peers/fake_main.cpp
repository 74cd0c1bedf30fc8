// A stand-in for the main program on the command channel: a top-level window of the main
// window's class and a receiver that answers the nine commands from the mapping
// "today-fake-main" (fake_main_shared.h), counting them and keeping the last request. It sets
// "today-fake-main-ready" once it answers and ends on WM_CLOSE.
#include "fake_main_shared.h"
#include "foundation/ipc_channel.h"
#include "foundation/ipc_sender.h"
#include "win/kernel.h"
#include "win/sync.h"
#include "win/user.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// View of the mapping, set in main before the handlers are registered, since they use it without a
// null check. Each request goes from the channel through a Handler, which records it here and
// builds its reply from the values held here.
FakeMainShared* g_shared = nullptr;

void keep_request(const std::u16string& text)
{
    // last_request holds 256 units, so 255 leave room for the terminator; a text of 300 is cut to
    // its first 255.
    const size_t n = std::min<size_t>(text.size(), 255);
    std::copy_n(text.begin(), n, g_shared->last_request);
    g_shared->last_request[n] = 0;
}

class Handler : public IpcHandler {
public:
    explicit Handler(int id)
        : m_id(id)
    {
    }

    int invoke() override
    {
        IpcChannel& channel = get_ipc_channel();
        // Counted before the argument is popped, so a request whose argument cannot be read counts
        // too. The id indexes counts, so it must stay within 0 to 8.
        ++g_shared->counts[m_id];
        if (m_id == 7) {
            IpcBoolArgument show;
            if (!pop_ipc_argument(channel, &show))
                return 0;
            keep_request(show.value() ? u"show" : u"hide");
            if (show.value())
                ++g_shared->shows;
            if (g_shared->succeed) {
                PlayerStatus status = default_player_status();
                status.state = g_shared->state;
                status.position_ms = g_shared->position_ms;
                status.set_path(std::u16string(g_shared->path));
                // The record is pushed before the bool, which therefore lies on top of the stack
                // and is popped first; after a false no record follows.
                IpcRecordArgument record(status);
                push_ipc_argument(channel, &record);
            }
        } else {
            IpcStringArgument request;
            if (!pop_ipc_argument(channel, &request))
                return 0;
            keep_request(request.text());
        }
        IpcBoolArgument reply(g_shared->succeed != 0);
        push_ipc_argument(channel, &reply);
        return 1;
    }

private:
    int m_id;
};

LRESULT CALLBACK main_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_CLOSE) {
        // Not passed to DefWindowProcW, which would destroy the window; the quit message ends
        // main's loop, and the handlers are then unregistered.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

} // namespace

int main()
{
    HANDLE mapping = CreateFileMappingW(
        INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(FakeMainShared), fake_main_mapping);
    g_shared = mapping ? static_cast<FakeMainShared*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0))
                       : nullptr;
    if (!g_shared)
        return 2;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = main_proc;
    wc.lpszClassName = u"FaceterClass_Wavorium";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(
        0, u"FaceterClass_Wavorium", u"Wavorium", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd)
        return 3;
    open_ipc();
    // Owns the handlers, while the channel gets raw pointers; unique_ptr keeps their addresses
    // fixed as the vector grows.
    std::vector<std::unique_ptr<Handler>> handlers;
    for (int id = 0; id < 9; ++id) {
        handlers.push_back(std::make_unique<Handler>(id));
        register_ipc_handler(id, handlers.back().get());
    }
    // Set only after the window and all nine handlers exist. Manual reset keeps it signalled for a
    // late waiter.
    SetEvent(CreateEventW(nullptr, TRUE, FALSE, fake_main_ready));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    // Unregistered before the vector destroys them, so no registered pointer dangles.
    for (int id = 0; id < 9; ++id)
        register_ipc_handler(id, nullptr);
    return 0;
}
