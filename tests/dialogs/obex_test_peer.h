// A scripted OBEX peer on loopback for the beaming client's tests: it answers CONNECT and PUT
// packets as its script says and keeps what it received.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace obex_test {

struct Script {
    std::vector<uint8_t> connect_reply; // sent as it stands
    bool one_byte_pieces = false; // every reply sent a byte at a time
    uint8_t continue_code = 0x90; // reply to a PUT packet without the final bit
    uint8_t final_code = 0xA0; // reply to the last PUT packet
    int close_after_puts = -1; // closes the connection after receiving that many PUT packets
    bool silent = false; // reads, never answers
};

// The usual CONNECT reply announcing a maximum packet length.
std::vector<uint8_t> connect_reply(uint16_t maximum, uint8_t code = 0xA0);

class Peer {
public:
    explicit Peer(Script script);
    ~Peer(); // ends the connection and the thread

    int port() const { return m_port; }
    // Waits for the peer's connection to end; the packets it received in order.
    const std::vector<std::vector<uint8_t>>& packets();
    // The data of the Body and End-of-Body headers of the PUT packets, joined.
    std::vector<uint8_t> body();
    // Stops waiting for a connection that has not come (the client is done), then as packets().
    const std::vector<std::vector<uint8_t>>& finish();

private:
    void serve();

    Script m_script;
    int m_listener = -1;
    std::atomic<int> m_connection { -1 };
    int m_port = 0;
    std::thread m_thread;
    std::vector<std::vector<uint8_t>> m_packets;
};

} // namespace obex_test
