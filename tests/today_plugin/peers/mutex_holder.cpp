// A client that dies holding the command channel's client mutex: it takes the mutex, sets
// "today-mutex-taken" and ends without releasing it.
#include "foundation/ipc_channel.h"
#include "win/kernel.h"
#include "win/sync.h"

int main()
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, ipc_client_mutex_name);
    if (!mutex || WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0)
        return 2;
    SetEvent(CreateEventW(nullptr, TRUE, FALSE, u"today-mutex-taken"));
    return 0;
}
