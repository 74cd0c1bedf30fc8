// Fuzz target: OBEX replies read whole from pieces of any size, and the peer maximum taken from
// a CONNECT reply. The first byte picks the reply kind and the piece sizes; the rest is the peer's
// stream.
#include "dialogs/obex_packets.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 10000)
        return 0;
    uint8_t control = data[0];
    uint16_t minimum = (control & 1) ? 7 : 3;
    size_t piece = size_t(control >> 1) % 16 + 1;
    const uint8_t* stream = data + 1;
    size_t left = size - 1;
    obex::ReplyReader reader(minimum);
    size_t taken = 0;
    while (reader.status() == obex::ReplyReader::Status::more && left > 0) {
        size_t n = std::min({ piece, left, reader.wanted() });
        if (n == 0)
            __builtin_trap(); // a reader still wanting more must want at least a byte
        std::memcpy(reader.space(), stream, n);
        reader.add(n);
        stream += n;
        left -= n;
        taken += n;
    }
    if (reader.status() == obex::ReplyReader::Status::complete) {
        const std::vector<uint8_t>& packet = reader.packet();
        size_t length = size_t(packet[1]) << 8 | packet[2];
        if (packet.size() != length || length < minimum || length > obex::client_maximum || taken != length)
            __builtin_trap();
        if (minimum == 7) {
            uint16_t maximum = obex::connect_reply_maximum(packet);
            if (maximum != 0 && (maximum < obex::peer_minimum || maximum > obex::client_maximum))
                __builtin_trap();
        }
    }
    return 0;
}
