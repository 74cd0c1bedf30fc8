// The receiver window with its dispatch maps, the senders, the program launcher and init_ipc.
#include "foundation/ipc_sender.h"

#include "foundation/ipc_channel.h"
#include "foundation/text.h"
#include "win/kernel.h"
#include "win/registry.h"
#include "win/sync.h"
#include "win/user.h"

#include <map>
#include <memory>
#include <vector>

namespace {

// Carries a numbered command to other processes by sending a window message to the top-level
// windows of a given class until one answers with a non-zero result. A WindowIpcSender serves both
// directions: its window receives commands, and its send searches for other windows, tries to
// start the installed program when nobody answers, and searches again. The message holds only the
// command id; arguments and replies travel on the process channel. Incoming ids are looked up in
// the tables of one process-wide state, which has no lock of its own. init_ipc sets up channel and
// sender, and close_ipc takes them down.
struct StoredMessage {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

// The process-wide state of the channel library.
struct IpcState {
    // Null until first needed, and again once only the placeholder at index 0 would be left.
    std::unique_ptr<std::vector<std::unique_ptr<IpcSender>>> senders;
    std::u16string receiver_class_name;
    std::map<int, IpcFunction> functions;
    // Not owned: a handler must stay alive for as long as it is registered.
    std::map<int, IpcHandler*> handlers;
    std::map<int, StoredMessage> messages;
    std::map<int, HANDLE> events;
};

IpcState& state()
{
    static IpcState ipc;
    return ipc;
}

std::vector<std::unique_ptr<IpcSender>>& sender_list()
{
    auto& senders = state().senders;
    if (!senders) {
        senders = std::make_unique<std::vector<std::unique_ptr<IpcSender>>>();
        // The first entry is a plain IpcSender, whose send always fails. Lookups fall back on it,
        // so callers get a sender even when no name matches.
        senders->push_back(std::make_unique<IpcSender>(u"default", u"", u"", false));
    }
    return *senders;
}

struct SendSearch {
    const std::u16string* class_name;
    HWND own_window;
    int command_id;
    bool answered;
};

BOOL CALLBACK send_to_receiver(HWND window, LPARAM lparam)
{
    auto* search = reinterpret_cast<SendSearch*>(lparam);
    // Skips the sender's own window, so that it does not answer its own command.
    if (window == search->own_window)
        return TRUE;
    char16_t class_name[256] = {};
    GetClassNameW(window, class_name, 256);
    // Compared in lower case because Windows ignores case in window class names.
    if (to_lower(class_name) != to_lower(*search->class_name))
        return TRUE;
    // SendMessageW returns only after the receiver's window procedure has, so a reply pushed there
    // is already on the channel. Zero counts as no answer and the search moves on to the next
    // window.
    if (SendMessageW(window, WM_IPC_COMMAND, static_cast<WPARAM>(search->command_id), 0) != 0) {
        search->answered = true;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// Senders -----------------------------------------------------------------------------------

IpcSender::IpcSender(const std::u16string& class_name, const std::u16string& application_key,
    const std::u16string& executable, bool start_visible)
    : m_class_name(class_name)
    , m_application_key(application_key)
    , m_executable(executable)
    , m_start_visible(start_visible)
{
}

bool IpcSender::send(int)
{
    return false;
}

WindowIpcSender::WindowIpcSender(const std::u16string& class_name, const std::u16string& application_key,
    const std::u16string& executable, bool start_visible, HINSTANCE instance)
    : IpcSender(class_name, application_key, executable, start_visible)
    , m_instance(instance)
{
    WNDCLASSW window_class {};
    window_class.lpfnWndProc = &ipc_window_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = this->class_name().c_str();
    // A class registered before (by an earlier sender of this name) stays in use.
    RegisterClassW(&window_class);
    // With no parent this is a top-level window, which EnumWindows can find; a message-only window
    // would be missed. Commands run on the thread that creates it, so that thread must keep
    // processing messages.
    m_window = CreateWindowExW(
        0, this->class_name().c_str(), u"", WS_DISABLED, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
}

WindowIpcSender::~WindowIpcSender()
{
    // Windows lets only the creating thread destroy a window, so the sender must end on the thread
    // that built it.
    if (m_window)
        DestroyWindow(m_window);
}

bool WindowIpcSender::send_to_receivers(int command_id)
{
    SendSearch search { &class_name(), m_window, command_id, false };
    // The result is read from the search record, because EnumWindows also returns false when the
    // callback stops it after an answer.
    EnumWindows(&send_to_receiver, reinterpret_cast<LPARAM>(&search));
    return search.answered;
}

bool WindowIpcSender::send(int command_id)
{
    if (send_to_receivers(command_id))
        return true;
    // The launch result is not looked at: the second search runs either way and decides the
    // outcome.
    launch_installed_program(*this);
    return send_to_receivers(command_id);
}

bool launch_installed_program(const IpcSender& sender)
{
    // An empty key or program name switches launching off for this sender.
    if (sender.application_key().empty() || sender.executable().empty())
        return false;
    std::u16string key_path = u"Software\\Apps\\" + sender.application_key();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // At most 258 characters and the terminator.
    char16_t folder[260] = {};
    DWORD type = 0;
    // 518 bytes are 259 units, one fewer than the buffer holds. A longer value makes the query
    // fail, and nothing is started.
    DWORD size = 518;
    LONG read = RegQueryValueExW(key, u"InstlDir", nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_SZ)
        return false;
    // Registry text may come without a terminator, so one is set after the bytes returned: 20
    // bytes put it at index 10, the full 518 at index 259.
    folder[size / 2 < 259 ? size / 2 : 259] = u'\0';
    std::u16string program = std::u16string(folder) + u"\\" + sender.executable();
    // The start path must fit the system's 260-character buffer with its terminator.
    if (program.size() > 259)
        return false;
    std::u16string arguments = sender.start_visible() ? u"" : u"-hide";
    // CreateProcessW may write into its command line, so it gets a modifiable copy and not the
    // string literal.
    std::vector<char16_t> command_line(arguments.begin(), arguments.end());
    command_line.push_back(u'\0');
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!CreateProcessW(program.c_str(), sender.start_visible() ? nullptr : command_line.data(), nullptr,
            nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    // Closing these handles does not end the program; keeping them would leak two handles at each
    // launch.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Time for the program to open its channel and register its handlers.
    Sleep(5000);
    return true;
}

void append_ipc_sender(IpcSender* sender)
{
    if (!sender)
        return;
    std::unique_ptr<IpcSender> owned(sender);
    // Removal comes first, or the new sender could be the one found and deleted under that name.
    // It may also drop the whole list, which sender_list then rebuilds with its placeholder.
    remove_ipc_sender(owned->class_name());
    sender_list().push_back(std::move(owned));
}

void remove_ipc_sender(const std::u16string& class_name)
{
    auto& senders = state().senders;
    if (!senders)
        return;
    // Starts past the placeholder, which must stay at index 0. Leaving the loop right after the
    // erase matters, as the iterator is no longer valid.
    for (auto it = senders->begin() + 1; it != senders->end(); ++it) {
        if ((*it)->class_name() == class_name) {
            senders->erase(it);
            break;
        }
    }
    if (senders->size() <= 1)
        senders.reset();
}

IpcSender& find_ipc_sender(const std::u16string& class_name)
{
    auto& senders = sender_list();
    for (auto& sender : senders) {
        if (sender && sender->class_name() == class_name)
            return *sender;
    }
    return *senders.front();
}

void add_ipc_sender(const std::u16string& class_name, const std::u16string& application_key,
    const std::u16string& executable, bool start_visible)
{
    append_ipc_sender(new IpcSender(class_name, application_key, executable, start_visible));
}

void create_window_ipc_sender(const std::u16string& class_name, const std::u16string& application_key,
    const std::u16string& executable, bool start_visible, HINSTANCE instance)
{
    append_ipc_sender(new WindowIpcSender(class_name, application_key, executable, start_visible, instance));
}

// Dispatch ----------------------------------------------------------------------------------

void register_ipc_handler(int command_id, IpcHandler* handler)
{
    // Null removes the entry, so the dispatcher can invoke what it finds without a check.
    if (handler)
        state().handlers[command_id] = handler;
    else
        state().handlers.erase(command_id);
}

void register_ipc_function(int command_id, IpcFunction function)
{
    if (function)
        state().functions[command_id] = function;
    else
        state().functions.erase(command_id);
}

void register_ipc_message(int command_id, HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // A later registration for the same id replaces the earlier one.
    state().messages[command_id] = StoredMessage { window, message, wparam, lparam };
}

void register_ipc_event(int command_id, HANDLE event)
{
    // The handle is only stored, not closed here; it must stay open while it is registered.
    state().events[command_id] = event;
}

LRESULT ipc_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message != WM_IPC_COMMAND)
        return DefWindowProcW(window, message, wparam, lparam);
    IpcState& ipc = state();
    int id = static_cast<int>(wparam);
    // The first table that knows the id wins: functions, handlers, messages, then events. The
    // result goes back to the sending process, so a function returning 0 looks unanswered there,
    // and the command is offered to the next window.
    if (auto found = ipc.functions.find(id); found != ipc.functions.end())
        return found->second();
    if (auto found = ipc.handlers.find(id); found != ipc.handlers.end())
        return found->second->invoke();
    if (auto found = ipc.messages.find(id); found != ipc.messages.end()) {
        const StoredMessage& stored = found->second;
        return SendMessageW(stored.window, stored.message, stored.wparam, stored.lparam);
    }
    if (auto found = ipc.events.find(id); found != ipc.events.end())
        return SetEvent(found->second);
    return 0;
}

// Opening and closing -----------------------------------------------------------------------

bool init_ipc(const std::u16string& application_key, const std::u16string& executable, bool start_visible,
    const std::u16string& receiver_class_name, uint32_t data_size)
{
    // The channel comes before the window, because commands can arrive as soon as the window
    // exists and their arguments are on the channel.
    create_shared_memory_channel(data_size, ipc_shared_memory_name);
    state().receiver_class_name = receiver_class_name;
    create_window_ipc_sender(
        receiver_class_name, application_key, executable, start_visible, GetModuleHandleW(nullptr));
    return true;
}

bool open_ipc()
{
    return init_ipc(u"Tesmar Wavorium", u"Wavorium.exe", false, ipc_receiver_class_name, ipc_data_size);
}

void close_ipc()
{
    // The window goes first, so no command can reach this process after its channel is deleted.
    remove_ipc_sender(state().receiver_class_name);
    delete_ipc_channel();
}
