// The client side of one command of the channel: the client mutex and the push, send and pop.
#pragma once

#include "foundation/ipc_channel.h"

#include <functional>

// The named client mutex that serialises whole commands among all client threads and processes.
class IpcCommandMutex {
public:
    // Creates or opens the mutex, not owned.
    IpcCommandMutex();
    ~IpcCommandMutex();
    IpcCommandMutex(const IpcCommandMutex&) = delete;
    IpcCommandMutex& operator=(const IpcCommandMutex&) = delete;

    // Waits without time limit; false when there is no handle or the mutex was not taken
    // (an abandoned mutex counts as failure).
    bool wait();
    void release();
    // Releases when held, then closes the handle.
    void close();

private:
    HANDLE m_handle;
    bool m_owned { false };
};

// Runs one command: under the client mutex pushes the request on the process channel, sends the
// command id to the receiver class and, when a receiver answered, lets read_reply pop the reply.
// The stack's used length is put back to its value before the push at the end of every command,
// answered or not, so an unanswered request never stays behind. The result is read_reply's.
bool run_ipc_command(
    int command_id, IpcArgument& request, const std::function<bool(IpcChannel&)>& read_reply);
