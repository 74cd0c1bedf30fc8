// Receivers and senders of the command channel: the receiver window, its dispatch maps and init_ipc.
#pragma once

#include "win/types.h"

#include <string>

// A named way to reach receivers; the base fails to send.
class IpcSender {
public:
    IpcSender(const std::u16string& class_name, const std::u16string& application_key,
        const std::u16string& executable, bool start_visible);
    IpcSender(const IpcSender&) = delete;
    IpcSender& operator=(const IpcSender&) = delete;

    virtual bool send(int command_id);
    virtual ~IpcSender() = default;

    const std::u16string& class_name() const { return m_class_name; }
    const std::u16string& application_key() const { return m_application_key; }
    const std::u16string& executable() const { return m_executable; }
    bool start_visible() const { return m_start_visible; }

private:
    std::u16string m_class_name;
    std::u16string m_application_key;
    std::u16string m_executable;
    bool m_start_visible;
};

// A sender that also owns this process's hidden, disabled receiver window of its class.
class WindowIpcSender : public IpcSender {
public:
    WindowIpcSender(const std::u16string& class_name, const std::u16string& application_key,
        const std::u16string& executable, bool start_visible, HINSTANCE instance);
    ~WindowIpcSender() override;

    // Sends WM_USER+1 with the id to every other receiver window of the class until one answers
    // nonzero; when none does, starts the installed program and tries once more.
    bool send(int command_id) override;

    HWND window() const { return m_window; }

private:
    bool send_to_receivers(int command_id);

    HINSTANCE m_instance;
    HWND m_window { nullptr };
};

// The handler of one command id; invoke() runs inside the receiver's window procedure and
// answers nonzero when it has pushed its reply.
class IpcHandler {
public:
    virtual ~IpcHandler() = default;
    virtual int invoke() = 0;
};

using IpcFunction = int (*)();

// The message that carries a command id to a receiver window.
inline constexpr UINT WM_IPC_COMMAND = 0x0400 + 1;

// Dispatch entries of the receiver window, one per id and map; registering again replaces the
// entry. Handlers stay owned by the caller; a null handler or function withdraws the entry.
void register_ipc_handler(int command_id, IpcHandler* handler);
void register_ipc_function(int command_id, IpcFunction function);
void register_ipc_message(int command_id, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void register_ipc_event(int command_id, HANDLE event);

// The receiver window procedure: WM_USER+1 looks its id up in the function, handler, message and
// event maps in this order; 0 when none has it.
LRESULT ipc_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The process's sender list, headed by a plain sender named "default".
void append_ipc_sender(IpcSender* sender);
void remove_ipc_sender(const std::u16string& class_name);
// The sender of exactly that class name, else the "default" head.
IpcSender& find_ipc_sender(const std::u16string& class_name);
void add_ipc_sender(const std::u16string& class_name, const std::u16string& application_key,
    const std::u16string& executable, bool start_visible);
void create_window_ipc_sender(const std::u16string& class_name, const std::u16string& application_key,
    const std::u16string& executable, bool start_visible, HINSTANCE instance);

// Reads "InstlDir" of "HKEY_LOCAL_MACHINE\Software\Apps\" + the sender's application key, starts
// the folder + "\" + executable with "-hide" (nothing when start-visible) and, when it started,
// sleeps 5 seconds so that it can open its channel.
bool launch_installed_program(const IpcSender& sender);

// Installs the shared-memory channel of data size + 4 bytes, remembers the receiver class and
// creates this process's window sender of that class; always true.
bool init_ipc(const std::u16string& application_key, const std::u16string& executable, bool start_visible,
    const std::u16string& receiver_class_name, uint32_t data_size);
// init_ipc("Tesmar Wavorium", "Wavorium.exe", false, receiver class, 1024).
bool open_ipc();
// Removes the sender of the remembered receiver class and deletes the process channel.
void close_ipc();
