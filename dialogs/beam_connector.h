// The beaming client: finds infrared devices, connects to a device's OBEX service and pushes one
// file with CONNECT and PUT packets. It runs on a worker thread; the form reads its progress and
// may cancel it from the user-interface thread.
#pragma once

#include "dialogs/obex_packets.h"
#include "foundation/critical_section.h"
#include "win/winsock.h"

#include <atomic>
#include <string>
#include <vector>

struct IrdaDevice {
    SOCKADDR_IRDA address {};
    std::u16string name;
};

// One socket start-up (version 1.1), ended by the destructor only when it succeeded.
class WinsockStartup {
public:
    WinsockStartup();
    ~WinsockStartup();
    WinsockStartup(const WinsockStartup&) = delete;
    WinsockStartup& operator=(const WinsockStartup&) = delete;

    bool is_started() const { return m_started; }

private:
    bool m_started = false;
};

class BeamConnector {
public:
    BeamConnector();
    ~BeamConnector();
    BeamConnector(const BeamConnector&) = delete;
    BeamConnector& operator=(const BeamConnector&) = delete;

    // Lists the devices in range with an OBEX service; true also when none was found.
    bool discover();
    // Opens the OBEX connection to a listed device.
    bool connect(int device_index);
    // Pushes the file over the connection made by `connect`.
    bool send_file(const std::u16string& path);
    // Stops the work in progress; a blocked send or receive returns. A second call does nothing.
    void cancel();

    // Whether a file can be beamed at all (it exists, is not a folder, and its size fits the
    // 32-bit Length header); checked before connecting.
    static bool is_sendable(const std::u16string& path);

    double get_progress();
    bool is_ok() const { return m_usable.load(); }
    const std::vector<IrdaDevice>& devices() const { return m_devices; }
    uint16_t peer_maximum() const { return m_peer_maximum; }

private:
    bool is_cancelled();
    void set_progress(double progress);
    // Logs the text with the last socket error and clears usable.
    bool fail(const char* text);
    bool send_all(const std::vector<uint8_t>& bytes);
    // Reads one reply whole; false on a socket failure, the peer's end or a bad length.
    bool read_reply(obex::ReplyReader& reader);

    std::atomic<bool> m_usable { true };
    double m_progress = 0; // under m_lock
    bool m_cancelled = false; // under m_lock
    WinsockStartup m_startup;
    SOCKET m_socket = INVALID_SOCKET; // replaced under m_lock
    std::vector<IrdaDevice> m_devices;
    uint16_t m_peer_maximum = obex::client_maximum;
    bool m_connected = false;
    CriticalSection m_lock;
};
