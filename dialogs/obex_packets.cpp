// OBEX packets of the beaming client; all multi-byte fields are big-endian.
#include "dialogs/obex_packets.h"

#include <algorithm>
#include <cstring>

namespace obex {

namespace {

// Overwrites two bytes that must already exist; 0x1234 becomes 12 34.
void put16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value)
{
    bytes[offset] = uint8_t(value >> 8);
    bytes[offset + 1] = uint8_t(value);
}

} // namespace

std::vector<uint8_t> connect_request()
{
    // Opcode, packet length 7, protocol version 1.0, flags, then the maximum: 2048 goes out as 08
    // 00.
    return { 0x80, 0x00, 0x07, 0x10, 0x00, uint8_t(client_maximum >> 8), uint8_t(client_maximum & 0xff) };
}

std::vector<uint8_t> put_headers(const std::u16string& name, uint32_t size)
{
    std::vector<uint8_t> headers;
    // Counts the header's id and length (3 bytes) and the terminator (2). A name of 5 units gives
    // 5 + 10 = 15, sent as 00 0F.
    size_t name_length = 5 + 2 * name.size();
    headers.push_back(0x01);
    headers.push_back(uint8_t(name_length >> 8));
    headers.push_back(uint8_t(name_length));
    for (char16_t unit : name) {
        headers.push_back(uint8_t(unit >> 8));
        headers.push_back(uint8_t(unit));
    }
    headers.push_back(0);
    headers.push_back(0);
    // Length is a fixed four-byte header, so no length field follows its id.
    headers.push_back(0xC3);
    for (int shift = 24; shift >= 0; shift -= 8)
        headers.push_back(uint8_t(size >> shift));
    return headers;
}

int put_data_room(uint16_t peer_maximum, size_t headers_size)
{
    int maximum = std::min<int>(peer_maximum, client_maximum);
    // The first 3 bytes are opcode and packet length, the last 3 the Body header's id and length.
    // A peer maximum of 1024 with 40 bytes of headers leaves 978. The cap keeps the cast to int in
    // range.
    return maximum - 3 - int(std::min<size_t>(headers_size, 0x10000)) - 3;
}

std::vector<uint8_t> put_packet(
    const std::vector<uint8_t>& headers, const uint8_t* data, size_t count, bool final)
{
    std::vector<uint8_t> packet(3 + headers.size() + 3 + count);
    packet[0] = final ? 0x82 : 0x02;
    // Both length fields hold 16 bits, so count must stay within put_data_room.
    put16(packet, 1, uint16_t(packet.size()));
    std::copy(headers.begin(), headers.end(), packet.begin() + 3);
    size_t body = 3 + headers.size();
    packet[body] = final ? 0x49 : 0x48;
    put16(packet, body + 1, uint16_t(count + 3));
    // An empty body may come with a null pointer.
    if (count)
        std::memcpy(packet.data() + body + 3, data, count);
    return packet;
}

ReplyReader::ReplyReader(uint16_t minimum_length)
    : m_minimum(minimum_length)
    , m_packet(3)
{
}

size_t ReplyReader::wanted() const
{
    return m_status == Status::more ? m_packet.size() - m_filled : 0;
}

uint8_t* ReplyReader::space()
{
    return m_packet.data() + m_filled;
}

ReplyReader::Status ReplyReader::add(size_t count)
{
    if (m_status != Status::more)
        return m_status;
    m_filled += std::min(count, wanted());
    if (m_filled < m_packet.size())
        return m_status;
    if (m_filled == 3) {
        // The head is complete. A length of 7 leaves 4 bytes wanted; a length of 3 completes the
        // reply at once.
        size_t length = size_t(m_packet[1]) << 8 | m_packet[2];
        if (length < m_minimum || length > client_maximum)
            return m_status = Status::bad_length;
        // May move the storage, so the caller must ask for space again.
        m_packet.resize(length);
        if (length > 3)
            return m_status;
    }
    return m_status = Status::complete;
}

uint16_t connect_reply_maximum(const std::vector<uint8_t>& reply)
{
    if (reply.size() < 7 || reply[0] != code_success)
        return 0;
    // A peer announcing 20 00 (8192) is cut to 2048 below.
    uint16_t maximum = uint16_t(reply[5] << 8 | reply[6]);
    if (maximum < peer_minimum)
        return 0;
    return std::min(maximum, client_maximum);
}

} // namespace obex
