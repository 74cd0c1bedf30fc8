// Socket handle helpers: validity and closing.
#include "foundation/socket.h"

bool socket_is_valid(SOCKET socket)
{
    return socket != INVALID_SOCKET;
}

void close_socket(SOCKET socket)
{
    if (socket_is_valid(socket))
        closesocket(socket);
}
