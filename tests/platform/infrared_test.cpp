// Infrared sockets: start-up, the device list, IAS queries, connections to loopback peers the
// test listens for, short transfers and shutdowns that wake blocked calls. The device calls are
// named with their namespace here, where the host's socket calls are in sight too.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../../platform/src/net/infrared.h"
#include "win/winsock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <string>
#include <vector>

namespace {

// A loopback TCP listener standing for a peer's OBEX service.
class LoopbackPeer {
public:
    // Once listen has run, the kernel completes connections by itself. A test can therefore
    // connect first and call accept_one afterwards on the same thread.
    LoopbackPeer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, so bind picks a free one, and getsockname below reads back which.
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<::sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<::sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackPeer()
    {
        for (int fd : m_accepted)
            ::close(fd);
        ::close(m_listener);
    }
    int port() const { return m_port; }
    // Blocks until a connection is there. The descriptor is recorded so that the destructor can
    // close it.
    int accept_one()
    {
        int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        m_accepted.push_back(fd);
        return fd;
    }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_accepted;
};

// A loopback port nothing listens on.
int closed_port()
{
    LoopbackPeer peer;
    // The port is read before peer is destroyed, and the destructor then closes the listener, so
    // the returned port was free a moment ago and now refuses connections.
    return peer.port();
}

// The simulated neighbourhood has three devices with ids 1, 2 and 3 in list order: two that listen
// and one whose port is closed. The listeners are members, so their ports are known before SetUp
// hands out the list.
class Infrared : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(0x0101, &data), 0);
        EXPECT_EQ(data.wVersion, 0x0101);
        // The second name is 36 bytes long, more than the 22 a device record holds, to show how it
        // is cut.
        platform::set_infrared_peers({ { "Desktop", m_first.port() },
            { "A name of more than twenty-two bytes", m_second.port() }, { "Gone", closed_port() } });
        m_socket = wsock::socket(AF_IRDA, SOCK_STREAM, 0);
        ASSERT_NE(m_socket, INVALID_SOCKET);
    }
    void TearDown() override
    {
        // Tests may have replaced m_socket, so whichever one is current gets closed.
        if (m_socket != INVALID_SOCKET)
            closesocket(m_socket);
        // Balances the WSAStartup in SetUp. The start-up test expects calls to fail as not
        // initialised, so no count may be left over.
        WSACleanup();
    }

    SOCKADDR_IRDA address_of(uint32_t id, const std::string& service)
    {
        SOCKADDR_IRDA address = {};
        address.irdaAddressFamily = AF_IRDA;
        // The id is copied as it lies in memory, and the tests read it back from the device list
        // in the same way.
        std::memcpy(address.irdaDeviceID, &id, 4);
        std::memcpy(address.irdaServiceName, service.c_str(),
            std::min(service.size(), sizeof address.irdaServiceName - 1));
        return address;
    }
    // The length is a parameter so that a test can pass 31, one byte less than the structure's 32.
    int connect_to(const SOCKADDR_IRDA& address, int length = sizeof(SOCKADDR_IRDA))
    {
        return wsock::connect(m_socket, reinterpret_cast<const wsock::sockaddr*>(&address), length);
    }
    void connect_first()
    {
        // The selector name is "LSAP-SEL" followed by the peer's port, so a peer on port 40000 is
        // reached as "LSAP-SEL40000".
        ASSERT_EQ(connect_to(address_of(1, "LSAP-SEL" + std::to_string(m_first.port()))), 0);
        m_peer_fd = m_first.accept_one();
        ASSERT_GE(m_peer_fd, 0);
    }

    LoopbackPeer m_first, m_second;
    SOCKET m_socket = INVALID_SOCKET;
    int m_peer_fd = -1;
};

} // namespace

TEST(InfraredStartup, VersionsCleanupAndSocketsBeforeStartup)
{
    WSADATA data;
    // WSAStartup returns its error directly. Neither refused call may count as a start, which the
    // socket call below confirms.
    EXPECT_EQ(WSAStartup(0x0000, &data), WSAVERNOTSUPPORTED);
    EXPECT_EQ(WSAStartup(0x0101, nullptr), WSAEFAULT);
    // Cleared so that the error read next must come from the socket call.
    WSASetLastError(0);
    EXPECT_EQ(wsock::socket(AF_IRDA, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0202);
    // Each case changes one field of the valid triple AF_IRDA, SOCK_STREAM, 0, so the error shows
    // which field was refused.
    struct Case {
        int af, type, protocol;
        int error;
    } cases[] = {
        { 2, SOCK_STREAM, 0, WSAEAFNOSUPPORT },
        { AF_IRDA, 2, 0, WSAESOCKTNOSUPPORT },
        { AF_IRDA, SOCK_STREAM, 6, WSAEPROTONOSUPPORT },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.af << " " << c.type << " " << c.protocol);
        EXPECT_EQ(wsock::socket(c.af, c.type, c.protocol), INVALID_SOCKET);
        EXPECT_EQ(WSAGetLastError(), c.error);
    }
    EXPECT_EQ(WSACleanup(), 0);
    // One successful start allows one cleanup; the second finds nothing to undo.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
}

TEST_F(Infrared, DeviceListFillsWhatTheCallersLengthHolds)
{
    // The list is a 4-byte count followed by 28-byte records, and only whole records are written.
    // All three need 88 bytes: 256 holds them, 87 is one byte short and gives two, and 31 gives
    // none. Having room for no record is still a success.
    struct Case {
        int length;
        ULONG count;
    } cases[] = { { 256, 3 }, { 4 + 28 * 2, 2 }, { 4 + 28 * 3 - 1, 2 }, { 4 + 27, 0 }, { 4, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // The buffer is larger than any length passed and filled with 0x55, so a write past the
        // last record shows up.
        std::vector<char> buffer(256 + 64, char(0x55));
        int length = c.length;
        ASSERT_EQ(wsock::getsockopt(m_socket, SOL_IRLMP, IRLMP_ENUMDEVICES, buffer.data(), &length), 0);
        DEVICELIST list;
        std::memcpy(&list.numDevice, buffer.data(), 4);
        EXPECT_EQ(list.numDevice, c.count);
        // The length comes back as the bytes really used, for example 60 for two records.
        EXPECT_EQ(length, int(4 + 28 * c.count));
        EXPECT_EQ(buffer[4 + 28 * c.count], char(0x55)); // nothing written past the records
        for (ULONG i = 0; i < c.count; ++i) {
            IRDA_DEVICE_INFO info;
            std::memcpy(&info, buffer.data() + 4 + 28 * i, sizeof info);
            uint32_t id;
            std::memcpy(&id, info.irdaDeviceID, 4);
            EXPECT_EQ(id, i + 1);
            // The cut name fills all 22 bytes and has no terminator, so the read must be bounded
            // by strnlen.
            std::string name(info.irdaDeviceName, strnlen(info.irdaDeviceName, 22));
            const char* expected[] = { "Desktop", "A name of more than tw", "Gone" };
            EXPECT_EQ(name, expected[i]);
        }
    }
    // Three bytes cannot hold even the count, which is an error and not an empty list.
    int length = 3;
    char small[4];
    EXPECT_EQ(wsock::getsockopt(m_socket, SOL_IRLMP, IRLMP_ENUMDEVICES, small, &length), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

TEST_F(Infrared, OptionErrors)
{
    char buffer[256];
    int length = sizeof buffer;
    // Each case spoils one argument of a valid call: the level, the option, the length pointer or
    // the socket.
    struct Case {
        SOCKET s;
        int level, option;
        bool null_length;
        int error;
    } cases[] = {
        { m_socket, 0, IRLMP_ENUMDEVICES, false, WSAENOPROTOOPT },
        { m_socket, SOL_IRLMP, 99, false, WSAENOPROTOOPT },
        { m_socket, SOL_IRLMP, IRLMP_ENUMDEVICES, true, WSAEFAULT },
        { SOCKET(0x7fff0000), SOL_IRLMP, IRLMP_ENUMDEVICES, false, WSAENOTSOCK },
        { INVALID_SOCKET, SOL_IRLMP, IRLMP_ENUMDEVICES, false, WSAENOTSOCK },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.option << " " << c.error);
        EXPECT_EQ(wsock::getsockopt(c.s, c.level, c.option, buffer, c.null_length ? nullptr : &length),
            SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), c.error);
    }
}

TEST_F(Infrared, IasQueryAnswersTheObexPort)
{
    // A missing class or attribute is a successful query whose type says so. Only a device id
    // outside the list, here 4 or 0, makes the call itself fail.
    struct Case {
        uint32_t id;
        const char* class_name;
        const char* attribute;
        int result;
        ULONG type;
        LONG value;
    } cases[] = {
        { 2, "OBEX", "IrDA:TinyTP:LsapSel", 0, IAS_ATTRIB_INT, m_second.port() },
        { 1, "OBEX", "IrDA:TinyTP:LsapSel", 0, IAS_ATTRIB_INT, m_first.port() },
        { 1, "OBEX", "Parameters", 0, IAS_ATTRIB_NO_ATTRIB, 0 },
        { 1, "IrXfer", "IrDA:TinyTP:LsapSel", 0, IAS_ATTRIB_NO_CLASS, 0 },
        { 4, "OBEX", "IrDA:TinyTP:LsapSel", SOCKET_ERROR, 0, 0 },
        { 0, "OBEX", "IrDA:TinyTP:LsapSel", SOCKET_ERROR, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.class_name << " " << c.attribute);
        IAS_QUERY query = {};
        std::memcpy(query.irdaDeviceID, &c.id, 4);
        std::strcpy(query.irdaClassName, c.class_name);
        std::strcpy(query.irdaAttribName, c.attribute);
        // A value no case expects, so an answer that was never written cannot pass.
        query.irdaAttribute.irdaAttribInt = 12345;
        int length = sizeof query;
        ASSERT_EQ(
            wsock::getsockopt(m_socket, SOL_IRLMP, IRLMP_IAS_QUERY, reinterpret_cast<char*>(&query), &length),
            c.result);
        if (c.result == 0) {
            EXPECT_EQ(query.irdaAttribType, c.type);
            EXPECT_EQ(query.irdaAttribute.irdaAttribInt, c.value);
        } else {
            EXPECT_EQ(WSAGetLastError(), WSAEHOSTUNREACH);
        }
    }
    IAS_QUERY query = {};
    // One byte less than the structure is refused outright.
    int length = sizeof query - 1;
    EXPECT_EQ(
        wsock::getsockopt(m_socket, SOL_IRLMP, IRLMP_IAS_QUERY, reinterpret_cast<char*>(&query), &length),
        SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

TEST_F(Infrared, ConnectReachesOnlyTheListedPeersOwnSelector)
{
    std::string first = "LSAP-SEL" + std::to_string(m_first.port());
    std::string second = "LSAP-SEL" + std::to_string(m_second.port());
    SOCKADDR_IRDA wrong_family = address_of(1, first);
    wrong_family.irdaAddressFamily = 2;
    // Most cases alter one part of a working address. The last uses the third device's correct
    // selector, so its refusal comes from the closed port and not from a mismatch.
    struct Case {
        const char* what;
        SOCKADDR_IRDA address;
        int length;
        int error;
    } cases[] = {
        { "another device's selector", address_of(1, second), 32, WSAECONNREFUSED },
        { "a selector of no peer", address_of(1, "LSAP-SEL1"), 32, WSAECONNREFUSED },
        { "a service name", address_of(1, "OBEX"), 32, WSAECONNREFUSED },
        { "unlisted device", address_of(7, first), 32, WSAEHOSTUNREACH },
        { "wrong family", wrong_family, 32, WSAEAFNOSUPPORT },
        { "short address", address_of(1, first), 31, WSAEFAULT },
        { "peer not listening",
            address_of(3, "LSAP-SEL" + std::to_string(platform::infrared_peers()[2].port)), 32,
            WSAECONNREFUSED },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(connect_to(c.address, c.length), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), c.error);
        // A refused connection leaves a socket that a new one replaces.
        closesocket(m_socket);
        m_socket = wsock::socket(AF_IRDA, SOCK_STREAM, 0);
    }
    // Each device reaches its own peer.
    ASSERT_EQ(connect_to(address_of(2, second)), 0);
    int fd = m_second.accept_one();
    ASSERT_GE(fd, 0);
    // A byte read at the second listener shows that device 2 led there, which a successful connect
    // alone would not.
    ASSERT_EQ(wsock::send(m_socket, "2", 1, 0), 1);
    char byte = 0;
    ASSERT_EQ(::read(fd, &byte, 1), 1);
    EXPECT_EQ(byte, '2');
}

TEST_F(Infrared, SendAndReceiveMayBeShortAndEndWithThePeer)
{
    connect_first();
    ASSERT_EQ(::write(m_peer_fd, "abc", 3), 3);
    char buffer[100];
    int got = 0;
    // A stream may deliver three bytes in several pieces, so the loop adds them up. Each call gets
    // only the room that is left.
    while (got < 3) {
        int n = wsock::recv(m_socket, buffer + got, sizeof buffer - got, 0);
        ASSERT_GT(n, 0);
        got += n;
    }
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(wsock::send(m_socket, "hello", 5, 0), 5);
    char echo[5];
    ASSERT_EQ(::recv(m_peer_fd, echo, 5, MSG_WAITALL), 5);
    EXPECT_EQ(std::string(echo, 5), "hello");
    // The negative length must be refused before the null buffer matters.
    EXPECT_EQ(wsock::send(m_socket, nullptr, -1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

    ::close(m_peer_fd);
    // The peer has read everything sent to it before closing, so the stream ends in order and recv
    // returns 0 without an error.
    EXPECT_EQ(wsock::recv(m_socket, buffer, sizeof buffer, 0), 0); // the peer's end of stream
    EXPECT_EQ(wsock::recv(SOCKET(0x7fff0000), buffer, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST_F(Infrared, ShutdownWakesABlockedReceive)
{
    connect_first();
    // The receive may start before or after the shutdown, and both orders must give the same
    // error, so no delay is needed. The error is read inside the task because it is kept per
    // thread.
    auto waiting = std::async(std::launch::async, [this] {
        char buffer[16];
        int n = wsock::recv(m_socket, buffer, sizeof buffer, 0);
        return std::make_pair(n, WSAGetLastError());
    });
    ASSERT_EQ(wsock::shutdown(m_socket, SD_RECEIVE), 0);
    auto [n, error] = waiting.get();
    // A local shutdown is an error here, unlike the 0 that reports the peer's end of stream.
    EXPECT_EQ(n, SOCKET_ERROR);
    EXPECT_EQ(error, WSAESHUTDOWN);
    // Sending still works after a receive shutdown.
    EXPECT_EQ(wsock::send(m_socket, "x", 1, 0), 1);
}

TEST_F(Infrared, ShutdownOfBothWakesABlockedSend)
{
    connect_first(); // the peer never reads, so the send fills the buffers and blocks
    auto sending = std::async(std::launch::async, [this] {
        std::vector<char> block(65536, 'x');
        int n;
        // Repeats until a send fails. Once the buffers are full the call blocks, and the shutdown
        // has to wake it.
        while ((n = wsock::send(m_socket, block.data(), int(block.size()), 0)) > 0) { }
        return std::make_pair(n, WSAGetLastError());
    });
    ASSERT_EQ(wsock::shutdown(m_socket, SD_BOTH), 0);
    auto [n, error] = sending.get();
    EXPECT_EQ(n, SOCKET_ERROR);
    EXPECT_EQ(error, WSAESHUTDOWN);
    char byte;
    EXPECT_EQ(wsock::recv(m_socket, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAESHUTDOWN);
    // 3 lies past SD_BOTH, the highest valid way to shut down.
    EXPECT_EQ(wsock::shutdown(m_socket, 3), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}
