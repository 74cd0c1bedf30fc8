// The scripted OBEX peer (host sockets: tests only).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "obex_test_peer.h"

namespace obex_test {

namespace {

// Serves one OBEX client on a loopback port from its own thread, replying as the script says and
// storing each complete packet. The constructor listens before it starts the thread, so port() is
// usable at once. The thread fills m_packets without a lock, so the accessors join it before they
// read. That makes packets() and body() wait for the connection to end; if the client may never
// have connected, call finish() first.
bool read_exactly(int fd, uint8_t* data, size_t count)
{
    size_t got = 0;
    while (got < count) {
        ssize_t n = ::recv(fd, data + got, count - got, 0);
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

bool write_all(int fd, const std::vector<uint8_t>& bytes, bool one_byte_pieces)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        size_t piece = one_byte_pieces ? 1 : bytes.size() - sent;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the test process.
        ssize_t n = ::send(fd, bytes.data() + sent, piece, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

} // namespace

std::vector<uint8_t> connect_reply(uint16_t maximum, uint8_t code)
{
    // The length 7 counts the whole reply, and the maximum goes high byte first: 2048 becomes 0x08
    // 0x00.
    return { code, 0x00, 0x07, 0x10, 0x00, uint8_t(maximum >> 8), uint8_t(maximum) };
}

Peer::Peer(Script script)
    : m_script(std::move(script))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listener, reinterpret_cast<::sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 4);
    // The port was left at 0, so the system chose one; it is read back here.
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<::sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

Peer::~Peer()
{
    // Wakes an accept or a read the client never ends.
    ::shutdown(m_listener, SHUT_RDWR);
    int connection = m_connection.load();
    if (connection >= 0)
        ::shutdown(connection, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listener);
}

void Peer::serve()
{
    int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    m_connection = fd;
    int puts = 0;
    for (;;) {
        std::vector<uint8_t> packet(3);
        if (!read_exactly(fd, packet.data(), 3))
            break;
        size_t length = size_t(packet[1]) << 8 | packet[2];
        // The length includes the 3 header bytes; a smaller value would make length - 3 below wrap
        // around.
        if (length < 3)
            break;
        packet.resize(length);
        if (!read_exactly(fd, packet.data() + 3, length - 3))
            break;
        m_packets.push_back(packet);
        if (m_script.silent)
            continue;
        std::vector<uint8_t> reply;
        if (packet[0] == 0x80) {
            reply = m_script.connect_reply;
        } else {
            ++puts;
            // The packet is already stored but gets no reply. The default -1 never matches.
            if (puts == m_script.close_after_puts)
                break;
            // The top bit marks the last packet: 0x02 gets the continue code, 0x82 the final one.
            reply = { (packet[0] & 0x80) ? m_script.final_code : m_script.continue_code, 0x00, 0x03 };
        }
        if (!write_all(fd, reply, m_script.one_byte_pieces))
            break;
    }
    m_connection = -1;
    ::close(fd);
}

const std::vector<std::vector<uint8_t>>& Peer::packets()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_packets;
}

const std::vector<std::vector<uint8_t>>& Peer::finish()
{
    ::shutdown(m_listener, SHUT_RDWR);
    return packets();
}

std::vector<uint8_t> Peer::body()
{
    std::vector<uint8_t> data;
    for (const auto& packet : packets()) {
        if ((packet[0] & 0x7f) != 0x02)
            continue;
        // Skip the headers before the Body: Name (length-prefixed) and Length (5 bytes).
        size_t offset = 3;
        while (offset + 3 <= packet.size()) {
            uint8_t id = packet[offset];
            // Ids with both top bits set carry a 4-byte value, 5 bytes in all; for the others the
            // length counts its own 3-byte prefix, so 0x0103 means 256 bytes of data.
            size_t length = (id & 0xC0) == 0xC0 ? 5 : size_t(packet[offset + 1]) << 8 | packet[offset + 2];
            if (id == 0x48 || id == 0x49)
                data.insert(
                    data.end(), packet.begin() + long(offset + 3), packet.begin() + long(offset + length));
            offset += length;
        }
    }
    return data;
}

} // namespace obex_test
