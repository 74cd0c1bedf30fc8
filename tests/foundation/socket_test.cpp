// Socket handle helpers: only valid sockets are closed, and closing really closes.
// The host's socket header comes first: the device's own socket header gives way to it.
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/socket.h"

#include <gtest/gtest.h>

TEST(Socket, InvalidValueIsNotValidAndClosingItDoesNothing)
{
    EXPECT_FALSE(socket_is_valid(INVALID_SOCKET));
    WSASetLastError(0);
    close_socket(INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), 0); // nothing was asked of the system
}

TEST(Socket, ClosingAValidSocketReleasesIt)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    SOCKET s = SOCKET(fds[0]);
    EXPECT_TRUE(socket_is_valid(s));
    close_socket(s);
    // The peer sees the end of the stream once its partner is closed.
    char byte;
    EXPECT_EQ(::read(fds[1], &byte, 1), 0);
    ::close(fds[1]);
}

TEST(Socket, ClosesocketRefusesWhatIsNotASocket)
{
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    EXPECT_EQ(closesocket(SOCKET(pipe_fds[0])), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
}
