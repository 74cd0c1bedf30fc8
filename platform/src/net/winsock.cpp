// Socket handles are host socket descriptors; closing refuses anything that is not a socket.
#include "win/winsock.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {
thread_local int t_wsa_error = 0;
}

int closesocket(SOCKET s)
{
    struct stat st;
    if (s == INVALID_SOCKET || s > SOCKET(0x7fffffff) || ::fstat(int(s), &st) != 0 || !S_ISSOCK(st.st_mode)) {
        t_wsa_error = WSAENOTSOCK;
        return SOCKET_ERROR;
    }
    ::close(int(s));
    return 0;
}

int WSAGetLastError()
{
    return t_wsa_error;
}

void WSASetLastError(int error)
{
    t_wsa_error = error;
}
