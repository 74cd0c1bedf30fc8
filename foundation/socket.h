// Socket handle helpers: validity and closing.
#pragma once

#include "win/winsock.h"

// A socket handle is valid when it is not the invalid-socket value.
bool socket_is_valid(SOCKET socket);
// Closes the socket when it is valid; an invalid one is left alone.
void close_socket(SOCKET socket);
