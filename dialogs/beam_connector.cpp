// The beaming client over infrared sockets. Replies are read whole and their codes checked; the
// peer's maximum packet length is kept within what OBEX allows and what this client sends.
#include "dialogs/beam_connector.h"

#include "foundation/file.h"
#include "foundation/file_info.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "win/kernel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int device_list_size = 256;
// With the 200 ms sleep after each empty answer, ten tries add about two seconds of waiting before
// the search settles for no devices.
constexpr int device_list_tries = 10;
constexpr int connect_attempts = 10;
constexpr size_t device_record_size = sizeof(IRDA_DEVICE_INFO);

} // namespace

WinsockStartup::WinsockStartup()
{
    WSADATA data;
    m_started = WSAStartup(0x0101, &data) == 0;
}

WinsockStartup::~WinsockStartup()
{
    // WSACleanup must pair with a successful WSAStartup, so a failed start-up is not undone.
    if (m_started)
        WSACleanup();
}

BeamConnector::BeamConnector() = default;

BeamConnector::~BeamConnector()
{
    // This body runs before the members are destroyed, so the socket is closed while m_startup
    // still keeps Winsock running.
    if (m_socket != INVALID_SOCKET)
        closesocket(m_socket);
}

bool BeamConnector::is_cancelled()
{
    ScopedLock guard(&m_lock);
    return m_cancelled;
}

void BeamConnector::set_progress(double progress)
{
    ScopedLock guard(&m_lock);
    m_progress = progress;
}

double BeamConnector::get_progress()
{
    ScopedLock guard(&m_lock);
    return m_progress;
}

bool BeamConnector::fail(const char* text)
{
    // Takes no lock, so discover can call it while holding m_lock. The constant false result lets
    // callers log and return in one statement.
    get_log() << text << WSAGetLastError() << u"\n";
    m_usable = false;
    return false;
}

void BeamConnector::cancel()
{
    ScopedLock guard(&m_lock);
    if (m_cancelled)
        return;
    // Nothing in the class clears this flag again, so a cancelled connector stays cancelled and a
    // new attempt needs a new object.
    m_cancelled = true;
    // The socket is shut down but not closed: the worker may be inside a call on it, and its
    // handle stays valid until discover or the destructor closes it.
    if (m_socket != INVALID_SOCKET)
        shutdown(m_socket, SD_BOTH);
}

bool BeamConnector::discover()
{
    // A new search recovers from an earlier failure, but it replaces the socket, so connect has to
    // be called again before send_file.
    m_usable = true;
    m_connected = false;
    {
        // Closing and replacing the socket under the lock keeps cancel from shutting down a handle
        // that has just been closed.
        ScopedLock guard(&m_lock);
        if (m_cancelled)
            return false;
        if (m_socket != INVALID_SOCKET)
            closesocket(m_socket);
        m_socket = socket(AF_IRDA, SOCK_STREAM, 0);
        if (m_socket == INVALID_SOCKET)
            return fail("socket WSAGetLastError() ");
    }

    char list[device_list_size];
    ULONG count = 0;
    for (int attempt = 0; attempt < device_list_tries; ++attempt) {
        set_progress(0.1 * attempt);
        if (is_cancelled())
            return false;
        // Zeroing the buffer makes the count read as 0 if the call writes nothing, which leads to
        // another try.
        std::memset(list, 0, sizeof list);
        int length = device_list_size; // each try may return the whole list
        if (getsockopt(m_socket, SOL_IRLMP, IRLMP_ENUMDEVICES, list, &length) == SOCKET_ERROR) {
            set_progress(0);
            return fail("getsockopt WSAGetLastError() ");
        }
        // The buffer starts with the count, followed by the records; memcpy is used because a char
        // array need not be aligned for either.
        std::memcpy(&count, list, sizeof count);
        if (count != 0)
            break;
        Sleep(200);
    }
    // Never more records than the buffer holds, whatever the count says.
    count = std::min<ULONG>(count, (sizeof list - sizeof(ULONG)) / device_record_size);

    m_devices.clear();
    for (ULONG i = 0; i < count; ++i) {
        if (is_cancelled())
            return false;
        IRDA_DEVICE_INFO info;
        std::memcpy(&info, list + sizeof(ULONG) + i * device_record_size, sizeof info);
        // Asks the device's information service for the selector of its OBEX class; the answer
        // comes back in the same structure.
        IAS_QUERY query;
        std::memset(&query, 0, sizeof query);
        std::memcpy(query.irdaDeviceID, info.irdaDeviceID, sizeof query.irdaDeviceID);
        std::strcpy(query.irdaClassName, "OBEX");
        std::strcpy(query.irdaAttribName, "IrDA:TinyTP:LsapSel");
        int length = sizeof query;
        if (getsockopt(m_socket, SOL_IRLMP, IRLMP_IAS_QUERY, reinterpret_cast<char*>(&query), &length)
            == SOCKET_ERROR) {
            set_progress(0);
            return fail("getsockopt1 WSAGetLastError() ");
        }
        // A device without an OBEX selector cannot take a file.
        if (query.irdaAttribType != IAS_ATTRIB_INT)
            continue;
        IrdaDevice device;
        device.address.irdaAddressFamily = AF_IRDA;
        std::memcpy(device.address.irdaDeviceID, info.irdaDeviceID, sizeof info.irdaDeviceID);
        // The selector becomes the service name, so 3 gives "LSAP-SEL3" and connect addresses that
        // selector directly.
        std::snprintf(device.address.irdaServiceName, sizeof device.address.irdaServiceName, "LSAP-SEL%d",
            int(query.irdaAttribute.irdaAttribInt));
        // The name ends at a zero byte or at the end of the field. Going through uint8_t keeps
        // byte 0xE9 as U+00E9; a signed char would widen to 0xFFE9.
        for (size_t k = 0; k < sizeof info.irdaDeviceName && info.irdaDeviceName[k]; ++k)
            device.name.push_back(char16_t(uint8_t(info.irdaDeviceName[k])));
        m_devices.push_back(device);
    }
    set_progress(1);
    return true;
}

bool BeamConnector::send_all(const std::vector<uint8_t>& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may accept just part of the data: if 200 of 300 bytes go out, the next call starts
        // at offset 200 with 100 left.
        int n
            = send(m_socket, reinterpret_cast<const char*>(bytes.data() + sent), int(bytes.size() - sent), 0);
        if (n == SOCKET_ERROR || n == 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

bool BeamConnector::read_reply(obex::ReplyReader& reader)
{
    while (reader.status() == obex::ReplyReader::Status::more) {
        // A stream can deliver a reply in pieces, so the reader is fed until it stops asking for
        // more. A result of 0 means that the peer has closed the connection.
        int n = recv(m_socket, reinterpret_cast<char*>(reader.space()), int(reader.wanted()), 0);
        if (n == SOCKET_ERROR || n == 0)
            return false;
        reader.add(size_t(n));
    }
    return reader.status() == obex::ReplyReader::Status::complete;
}

bool BeamConnector::connect(int device_index)
{
    m_connected = false;
    if (is_cancelled() || !m_usable)
        return false;
    if (device_index < 0 || size_t(device_index) >= m_devices.size()) {
        // No socket call has failed here, so the error is set by hand for fail to log instead of a
        // stale one.
        WSASetLastError(WSAEINVAL);
        set_progress(0);
        return fail("connect WSAGetLastError() ");
    }
    const IrdaDevice& device = m_devices[size_t(device_index)];
    bool connected = false;
    // Retries follow one another without a pause, and the first success ends the loop.
    for (int attempt = 0; attempt < connect_attempts && !connected; ++attempt) {
        set_progress(0.1 * attempt);
        if (is_cancelled())
            return false;
        connected
            = ::connect(m_socket, reinterpret_cast<const sockaddr*>(&device.address), sizeof device.address)
            != SOCKET_ERROR;
    }
    if (!connected) {
        set_progress(0);
        return fail("connect WSAGetLastError() ");
    }
    if (!send_all(obex::connect_request())) {
        set_progress(0);
        return fail("send WSAGetLastError() ");
    }
    if (is_cancelled())
        return false;
    obex::ReplyReader reader(7);
    if (!read_reply(reader)) {
        set_progress(0);
        return fail("recv WSAGetLastError() ");
    }
    // A maximum of 0 counts as a refusal; other values are kept for send_file to work out its
    // packet size.
    uint16_t maximum = obex::connect_reply_maximum(reader.packet());
    if (maximum == 0) {
        get_log() << u"CONNECT refused: code " << int(reader.code()) << u"\n";
        set_progress(0);
        return fail("recv WSAGetLastError() ");
    }
    m_peer_maximum = maximum;
    m_connected = true;
    set_progress(1);
    return true;
}

bool BeamConnector::is_sendable(const std::u16string& path)
{
    FileInfo info(path);
    return info.exists() && !info.is_directory() && info.size() <= 0xffffffffull;
}

bool BeamConnector::send_file(const std::u16string& path)
{
    if (!m_connected || !m_usable || is_cancelled())
        return false;
    if (!is_sendable(path)) {
        get_log() << u"cannot beam " << path << u"\n";
        m_usable = false;
        return false;
    }
    File file(path, File::mode_read);
    uint32_t size = file.size();
    // The size goes into the headers, so a file whose 32-bit size differs from the one FileInfo
    // reports is turned down before anything is sent.
    if (!file.is_open() || uint64_t(size) != FileInfo(path).size()) {
        get_log() << u"cannot open " << path << u"\n";
        m_usable = false;
        return false;
    }
    std::vector<uint8_t> headers = obex::put_headers(path_file_name(path), size);
    // The same headers are passed to put_packet for each packet, so one calculation of the room
    // left for data serves the whole file.
    int room = obex::put_data_room(m_peer_maximum, headers.size());
    // An empty file needs no room. For other files a positive room guarantees that each pass of
    // the loop below moves forward.
    if (size > 0 && room <= 0) {
        get_log() << u"no room for data in packets of " << int(m_peer_maximum) << u" bytes\n";
        m_usable = false;
        return false;
    }

    std::vector<uint8_t> data;
    uint32_t position = 0;
    bool final = false;
    // Runs at least once, so an empty file still sends one final packet. With 2500 bytes and room
    // for 1000, the packets carry 1000, 1000 and 500 bytes, and the third is final.
    while (!final) {
        // A cancel noticed here leaves m_usable set, while one that breaks a send or receive ends
        // in fail, which clears it.
        if (is_cancelled())
            return false;
        uint32_t count = std::min<uint32_t>(size - position, room > 0 ? uint32_t(room) : 0);
        data.resize(count);
        if (count && file.read(data.data(), count) != count) {
            get_log() << u"read failed in " << path << u"\n";
            m_usable = false;
            return false;
        }
        position += count;
        final = position == size;
        set_progress(size ? double(position) / size : 1.0);
        if (!send_all(obex::put_packet(headers, data.data(), count, final)))
            return fail("send WSAGetLastError() ");
        obex::ReplyReader reader(3);
        if (!read_reply(reader))
            return fail("recv1 WSAGetLastError() ");
        // Each packet waits for its reply: "continue" before the last one and "success" after it.
        // Success that comes early is treated as a refusal too.
        uint8_t expected = final ? obex::code_success : obex::code_continue;
        if (reader.code() != expected) {
            get_log() << u"PUT refused: code " << int(reader.code()) << u"\n";
            m_usable = false;
            return false;
        }
    }
    set_progress(1);
    return true;
}
