// Sockets: the handle type, its invalid value and closing (the infrared family comes with beaming).
#pragma once
#include "win/types.h"

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)

#define WSAEBADF 10009L
#define WSAENOTSOCK 10038L

// Closes a socket; SOCKET_ERROR with WSAENOTSOCK for anything that is not an open socket.
WINBASEAPI int closesocket(SOCKET s);
WINBASEAPI int WSAGetLastError();
WINBASEAPI void WSASetLastError(int error);
