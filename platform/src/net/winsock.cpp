// Socket handles are host socket descriptors. Infrared sockets are loopback TCP sockets: the
// device list is the device's infrared peers, an IAS query for the OBEX service answers a peer's
// port as its selector, and a connection to "LSAP-SEL<port>" of a listed peer opens 127.0.0.1:port.
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "net/infrared.h"
#include "win/winsock.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace {

// Emulates the Winsock calls for infrared stream sockets on top of host TCP sockets. A program
// starts the library, creates a socket, lists the peers, asks one for its selector and connects
// with it; the listing's ids are positions in the peer list and lead back to the port. A registry
// under one mutex holds the startup count, the sockets made here with their shutdown flags, and an
// optional replacement for the configured peers. Errors are kept per thread, as each call reports
// failure by its return value and leaves the reason here.
thread_local int t_wsa_error = 0;

// Remembers what this side shut down, because the host's results alone do not tell a local
// shutdown from the peer closing.
struct SocketState {
    bool shut_receive = false;
    bool shut_send = false;
};

struct Registry {
    std::mutex lock;
    int startups = 0;
    std::map<int, SocketState> sockets; // the infrared sockets this process made
    // Kept apart from the list so that an empty replacement still hides the configured peers.
    bool peers_set = false;
    std::vector<platform::InfraredPeer> peers;
};

Registry& registry()
{
    // Allocated once and never destroyed, so socket calls made during process exit still find a
    // valid mutex.
    static Registry* r = new Registry;
    return *r;
}

// Lets a call record its error and return in one statement. Functions that return a SOCKET call it
// for the record and return INVALID_SOCKET themselves.
int fail(int error)
{
    t_wsa_error = error;
    return SOCKET_ERROR;
}

int wsa_error_of(int host_error)
{
    switch (host_error) {
    case EINTR:
        return WSAEINTR;
    case EBADF:
        return WSAENOTSOCK;
    case EFAULT:
        return WSAEFAULT;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case ECONNRESET:
    // A send on a broken connection gives EPIPE, which Winsock callers know as a reset.
    case EPIPE:
        return WSAECONNRESET;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case EISCONN:
        return WSAEISCONN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case EHOSTUNREACH:
    case ENETUNREACH:
        return WSAEHOSTUNREACH;
    default:
        return WSAENETDOWN;
    }
}

bool started()
{
    std::lock_guard<std::mutex> guard(registry().lock);
    return registry().startups > 0;
}

// The state of an infrared socket of this process, or nothing.
std::optional<SocketState> infrared_socket(SOCKET s)
{
    // Handles above the int range are turned away before the cast, which could otherwise make them
    // match some other descriptor.
    if (s == INVALID_SOCKET || s > SOCKET(0x7fffffff))
        return std::nullopt;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.sockets.find(int(s));
    if (it == r.sockets.end())
        return std::nullopt;
    // The result is a copy made under the lock. After a blocking call it can be out of date, so
    // send and recv ask again.
    return it->second;
}

uint32_t device_id_of(const unsigned char id[4])
{
    uint32_t value;
    // The bytes are read in host order, just as enumerate_devices() writes them. Copying avoids
    // any demand on the alignment of the field.
    std::memcpy(&value, id, 4);
    return value;
}

// The peer of a device id (1..n), or nothing.
std::optional<platform::InfraredPeer> peer_of(uint32_t id)
{
    std::vector<platform::InfraredPeer> peers = platform::infrared_peers();
    // Ids start at 1, so id 2 is peers[1], and an all-zero id names no peer.
    if (id < 1 || id > peers.size())
        return std::nullopt;
    return peers[id - 1];
}

// A text of a fixed-size field: up to its first zero, or the whole field.
std::string field_text(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

int enumerate_devices(char* optval, int* optlen)
{
    // The size is compared as an int, so a negative length fails here too instead of becoming a
    // huge unsigned one.
    if (*optlen < int(sizeof(ULONG)))
        return fail(WSAEFAULT);
    std::vector<platform::InfraredPeer> peers = platform::infrared_peers();
    // Only whole records that fit behind the count are reported. With space for two and three
    // peers known, the count is 2 and the call still succeeds.
    size_t room = (size_t(*optlen) - sizeof(ULONG)) / sizeof(IRDA_DEVICE_INFO);
    ULONG count = ULONG(std::min(room, peers.size()));
    std::memcpy(optval, &count, sizeof count);
    for (ULONG i = 0; i < count; ++i) {
        IRDA_DEVICE_INFO info = {};
        uint32_t id = i + 1;
        std::memcpy(info.irdaDeviceID, &id, 4);
        const std::string& name = peers[i].name;
        // The record was zeroed, so a short name is padded with zeros; one that fills the field
        // has no terminator.
        std::memcpy(info.irdaDeviceName, name.data(), std::min(name.size(), sizeof info.irdaDeviceName));
        std::memcpy(optval + sizeof(ULONG) + i * sizeof info, &info, sizeof info);
    }
    *optlen = int(sizeof(ULONG) + count * sizeof(IRDA_DEVICE_INFO));
    return 0;
}

// The caller's buffer carries the question in and the answer out. An unknown class or attribute is
// a successful call whose type says so; only an unknown device is an error. For a peer on port
// 5001 the answer is 5001, and connect() then expects "LSAP-SEL5001".
int query_ias(char* optval, int* optlen)
{
    if (*optlen < int(sizeof(IAS_QUERY)))
        return fail(WSAEFAULT);
    IAS_QUERY query;
    std::memcpy(&query, optval, sizeof query);
    std::optional<platform::InfraredPeer> peer = peer_of(device_id_of(query.irdaDeviceID));
    if (!peer)
        return fail(WSAEHOSTUNREACH);
    std::memset(&query.irdaAttribute, 0, sizeof query.irdaAttribute);
    if (field_text(query.irdaClassName, sizeof query.irdaClassName) != "OBEX") {
        query.irdaAttribType = IAS_ATTRIB_NO_CLASS;
    } else if (field_text(query.irdaAttribName, sizeof query.irdaAttribName) != "IrDA:TinyTP:LsapSel") {
        query.irdaAttribType = IAS_ATTRIB_NO_ATTRIB;
    } else {
        query.irdaAttribType = IAS_ATTRIB_INT;
        query.irdaAttribute.irdaAttribInt = peer->port;
    }
    std::memcpy(optval, &query, sizeof query);
    *optlen = int(sizeof query);
    return 0;
}

} // namespace

namespace platform {

std::vector<InfraredPeer> infrared_peers()
{
    Registry& r = registry();
    {
        // The lock covers only the override and is released before the settings are fetched. The
        // mutex is not recursive, so callers must not hold it.
        std::lock_guard<std::mutex> guard(r.lock);
        if (r.peers_set)
            return r.peers;
    }
    return device_settings().infrared_peers;
}

void set_infrared_peers(std::vector<InfraredPeer> peers)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.peers = std::move(peers);
    r.peers_set = true;
}

} // namespace platform

// Errors are returned directly rather than through WSAGetLastError, which a program may not use
// before startup succeeds. The low byte is the major version: 0x0101 is echoed back, while major 2
// or above is answered with 2.2.
int WSAStartup(WORD version_requested, LPWSADATA data)
{
    int major = version_requested & 0xff;
    if (major < 1)
        return WSAVERNOTSUPPORTED;
    if (!data)
        return WSAEFAULT;
    std::memset(data, 0, sizeof *data);
    data->wVersion = major >= 2 ? WORD(0x0202) : version_requested;
    data->wHighVersion = 0x0202;
    std::strcpy(data->szDescription, "Wavorium sockets");
    std::strcpy(data->szSystemStatus, "Running");
    data->iMaxSockets = 100;
    std::lock_guard<std::mutex> guard(registry().lock);
    // Startups are counted, and each needs its own WSACleanup; socket calls work until the count
    // is back to 0.
    ++registry().startups;
    return 0;
}

int WSACleanup()
{
    std::lock_guard<std::mutex> guard(registry().lock);
    if (registry().startups == 0)
        return fail(WSANOTINITIALISED);
    --registry().startups;
    return 0;
}

SOCKET wsock::socket(int af, int type, int protocol)
{
    if (!started()) {
        fail(WSANOTINITIALISED);
        return INVALID_SOCKET;
    }
    if (af != AF_IRDA) {
        fail(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    if (type != SOCK_STREAM) {
        fail(WSAESOCKTNOSUPPORT);
        return INVALID_SOCKET;
    }
    if (protocol != 0) {
        fail(WSAEPROTONOSUPPORT);
        return INVALID_SOCKET;
    }
    // The close-on-exec flag keeps the descriptor out of programs that this process starts.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fail(wsa_error_of(errno));
        return INVALID_SOCKET;
    }
    std::lock_guard<std::mutex> guard(registry().lock);
    // Assignment rather than insertion, so a descriptor number the host hands out again starts
    // with clear flags.
    registry().sockets[fd] = SocketState {};
    return SOCKET(fd);
}

int wsock::getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen)
{
    if (!started())
        return fail(WSANOTINITIALISED);
    if (!infrared_socket(s))
        return fail(WSAENOTSOCK);
    if (!optval || !optlen)
        return fail(WSAEFAULT);
    if (level != SOL_IRLMP)
        return fail(WSAENOPROTOOPT);
    if (optname == IRLMP_ENUMDEVICES)
        return enumerate_devices(optval, optlen);
    if (optname == IRLMP_IAS_QUERY)
        return query_ias(optval, optlen);
    return fail(WSAENOPROTOOPT);
}

int wsock::connect(SOCKET s, const sockaddr* name, int namelen)
{
    if (!started())
        return fail(WSANOTINITIALISED);
    if (!infrared_socket(s))
        return fail(WSAENOTSOCK);
    if (!name || namelen < int(sizeof(SOCKADDR_IRDA)))
        return fail(WSAEFAULT);
    SOCKADDR_IRDA address;
    // The name may be unaligned, so it is copied before its fields are read.
    std::memcpy(&address, name, sizeof address);
    if (address.irdaAddressFamily != AF_IRDA)
        return fail(WSAEAFNOSUPPORT);
    std::optional<platform::InfraredPeer> peer = peer_of(device_id_of(address.irdaDeviceID));
    if (!peer)
        return fail(WSAEHOSTUNREACH);
    // Only the peer's own selector, its decimal port, leads anywhere.
    std::string service = field_text(address.irdaServiceName, sizeof address.irdaServiceName);
    if (service != "LSAP-SEL" + std::to_string(peer->port))
        return fail(WSAECONNREFUSED);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(peer->port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int result;
    do
        result = ::connect(int(s), reinterpret_cast<const ::sockaddr*>(&to), sizeof to);
    while (result != 0 && errno == EINTR);
    if (result != 0)
        return fail(wsa_error_of(errno));
    return 0;
}

// May accept fewer bytes than asked for, as the host call does; the caller sends the rest.
int wsock::send(SOCKET s, const char* buf, int len, int flags)
{
    if (!started())
        return fail(WSANOTINITIALISED);
    std::optional<SocketState> state = infrared_socket(s);
    if (!state)
        return fail(WSAENOTSOCK);
    if (state->shut_send)
        return fail(WSAESHUTDOWN);
    if (len < 0 || flags != 0)
        return fail(WSAEINVAL);
    if (len > 0 && !buf)
        return fail(WSAEFAULT);
    ssize_t n;
    // Without MSG_NOSIGNAL a broken connection would raise SIGPIPE, which ends the process by
    // default, instead of returning an error.
    do
        n = ::send(int(s), buf, size_t(len), MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        // errno is saved first, since the lookup below may change it. The state is read again
        // because another thread may have shut the socket down while this one was blocked.
        int error = errno;
        state = infrared_socket(s);
        return fail(state && state->shut_send ? WSAESHUTDOWN : wsa_error_of(error));
    }
    return int(n);
}

int wsock::recv(SOCKET s, char* buf, int len, int flags)
{
    if (!started())
        return fail(WSANOTINITIALISED);
    std::optional<SocketState> state = infrared_socket(s);
    if (!state)
        return fail(WSAENOTSOCK);
    if (state->shut_receive)
        return fail(WSAESHUTDOWN);
    if (len < 0 || flags != 0)
        return fail(WSAEINVAL);
    if (len > 0 && !buf)
        return fail(WSAEFAULT);
    ssize_t n;
    do
        n = ::recv(int(s), buf, size_t(len), 0);
    while (n < 0 && errno == EINTR);
    int error = errno;
    // A shutdown while it waited ends the wait; that is no end of the peer's stream.
    state = infrared_socket(s);
    // Bytes that did arrive are still delivered. Only an empty or failed result is turned into
    // WSAESHUTDOWN, so 0 keeps its meaning that the peer has finished.
    if (state && state->shut_receive && n <= 0)
        return fail(WSAESHUTDOWN);
    if (n < 0)
        return fail(wsa_error_of(error));
    return int(n);
}

int wsock::shutdown(SOCKET s, int how)
{
    if (!started())
        return fail(WSANOTINITIALISED);
    if (how < SD_RECEIVE || how > SD_BOTH)
        return fail(WSAEINVAL);
    {
        // The flags are set before the host call, so a thread that it wakes from recv or send
        // already finds them. The lock is given up first, leaving other sockets usable meanwhile.
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = (s == INVALID_SOCKET || s > SOCKET(0x7fffffff)) ? r.sockets.end() : r.sockets.find(int(s));
        if (it == r.sockets.end())
            return fail(WSAENOTSOCK);
        if (how != SD_SEND)
            it->second.shut_receive = true;
        if (how != SD_RECEIVE)
            it->second.shut_send = true;
    }
    int host_how = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : SHUT_RDWR;
    if (::shutdown(int(s), host_how) != 0)
        return fail(wsa_error_of(errno));
    return 0;
}

int closesocket(SOCKET s)
{
    struct stat st;
    // The test is for any host socket, not just those in the registry; files and pipes are refused
    // and stay open.
    if (s == INVALID_SOCKET || s > SOCKET(0x7fffffff) || ::fstat(int(s), &st) != 0 || !S_ISSOCK(st.st_mode)) {
        t_wsa_error = WSAENOTSOCK;
        return SOCKET_ERROR;
    }
    {
        // The entry goes before the descriptor is closed. In the other order another thread could
        // receive the same number for a new socket and have its fresh entry erased.
        std::lock_guard<std::mutex> guard(registry().lock);
        registry().sockets.erase(int(s));
    }
    ::close(int(s));
    return 0;
}

int WSAGetLastError()
{
    // Successful calls do not clear the value, so it means something only right after a failure on
    // the same thread.
    return t_wsa_error;
}

void WSASetLastError(int error)
{
    t_wsa_error = error;
}
