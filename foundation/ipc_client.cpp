// The client mutex and the client side of one command.
#include "foundation/ipc_client.h"

#include "foundation/ipc_sender.h"
#include "win/kernel.h"
#include "win/sync.h"
#include "win/user.h"

IpcCommandMutex::IpcCommandMutex()
    : m_handle(CreateMutexW(nullptr, FALSE, ipc_client_mutex_name))
{
}

IpcCommandMutex::~IpcCommandMutex()
{
    close();
}

bool IpcCommandMutex::wait()
{
    if (!m_handle)
        return false;
    // Every client has a window of the receivers' class, and the client holding the mutex sends to
    // each of them: a client waiting here keeps answering what is sent to its thread, or both
    // would wait for each other for ever.
    DWORD result;
    while ((result = MsgWaitForMultipleObjects(1, &m_handle, FALSE, INFINITE, QS_SENDMESSAGE))
        == WAIT_OBJECT_0 + 1) {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    }
    // An abandoned mutex is owned all the same; it is released by close().
    m_owned = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    return result == WAIT_OBJECT_0;
}

void IpcCommandMutex::release()
{
    if (m_handle && m_owned) {
        ReleaseMutex(m_handle);
        m_owned = false;
    }
}

void IpcCommandMutex::close()
{
    release();
    if (m_handle) {
        CloseHandle(m_handle);
        m_handle = nullptr;
    }
}

bool run_ipc_command(int command_id, IpcArgument& request, const std::function<bool(IpcChannel&)>& read_reply)
{
    IpcCommandMutex mutex;
    if (!mutex.wait())
        return false;
    IpcChannel& channel = get_ipc_channel();
    uint32_t used_before = 0;
    bool restorable = channel.used_length(used_before);
    bool result = false;
    if (push_ipc_argument(channel, &request)) {
        if (find_ipc_sender(ipc_receiver_class_name).send(command_id))
            result = read_reply(channel);
    }
    if (restorable)
        channel.restore_used_length(used_before);
    return result;
}
