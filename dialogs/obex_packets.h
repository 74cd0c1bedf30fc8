// The OBEX exchange of the beaming client as bytes: the CONNECT request, PUT packets with their
// Name, Length and Body headers, and replies read whole from whatever pieces arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace obex {

constexpr uint8_t code_success = 0xA0;
constexpr uint8_t code_continue = 0x90;
// The largest packet this client accepts, and so the largest reply it reads.
constexpr uint16_t client_maximum = 2048;
// The smallest maximum packet length a peer may announce.
constexpr uint16_t peer_minimum = 255;

// The 7-byte CONNECT request announcing the client's maximum.
std::vector<uint8_t> connect_request();

// The headers every PUT packet of a file repeats: Name (UTF-16, high byte first, terminated) and
// Length (32 bits). The Body header follows them, at offset 3 + the size of this block.
std::vector<uint8_t> put_headers(const std::u16string& name, uint32_t size);

// The data bytes one PUT packet can carry under a peer maximum with these headers (0 or less
// when the headers leave no room).
int put_data_room(uint16_t peer_maximum, size_t headers_size);

// A whole PUT packet: opcode (final bit on the last), length, the headers, Body or End-of-Body.
std::vector<uint8_t> put_packet(
    const std::vector<uint8_t>& headers, const uint8_t* data, size_t count, bool final);

// Reads one reply whole: the 3-byte head, then the rest the length announces. The caller asks
// `wanted` for how many bytes it may read next into `space`, then reports them with `add`.
class ReplyReader {
public:
    enum class Status { more, complete, bad_length };

    // minimum_length: 7 for a CONNECT reply, else 3.
    explicit ReplyReader(uint16_t minimum_length);

    size_t wanted() const;
    uint8_t* space();
    // count must not exceed wanted().
    Status add(size_t count);

    Status status() const { return m_status; }
    uint8_t code() const { return m_packet[0]; }
    // The whole reply once complete.
    const std::vector<uint8_t>& packet() const { return m_packet; }

private:
    uint16_t m_minimum;
    size_t m_filled = 0;
    std::vector<uint8_t> m_packet;
    Status m_status = Status::more;
};

// The peer maximum of a complete CONNECT reply: 0 when the code is not success or the maximum is
// below the OBEX minimum, the client's maximum when it is larger.
uint16_t connect_reply_maximum(const std::vector<uint8_t>& reply);

} // namespace obex
