// The beaming client against scripted peers on loopback: the packets it sends, the replies it
// accepts and refuses, cancelling, and the device search.
#include "obex_test_peer.h"

#include "../../platform/src/net/infrared.h"
#include "dialogs/beam_connector.h"
#include "foundation/file.h"
#include "win/files.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace {

using Bytes = std::vector<uint8_t>;

// Drives a beaming client through search, connection and file transfer against peers that answer
// from a script on a local port, and checks the bytes that arrive. Most tests go through beam():
// it starts a peer, lists its port as an infrared device, lets a connector find it, connect and
// send a file, and then collects what both sides saw. The order matters, since a device must be
// listed before the search and found before connecting. The wire tests fix the packet layout that
// the expected sizes in the transfer tests rest on.
Bytes pattern(size_t size)
{
    Bytes data(size);
    // The i / 251 term breaks the 256-byte period of i * 7: byte 0 is 0 but byte 256 is 1, so a
    // block lost, repeated or shifted by 256 bytes shows up in the comparison.
    for (size_t i = 0; i < size; ++i)
        data[i] = uint8_t(i * 7 + i / 251);
    return data;
}

// A device file of the given bytes; its device path.
std::u16string device_file(const std::u16string& name, const Bytes& data)
{
    // The result is ignored because the call fails when the directory is already there, as it is
    // after the first file.
    CreateDirectoryW(u"\\Temp", nullptr);
    std::u16string path = u"\\Temp\\" + name;
    File file(path, File::mode_write);
    if (!data.empty())
        file.write(data.data(), uint32_t(data.size()));
    // Closed before the path is handed out, so the reader finds the complete file. Empty data
    // skips only the write; opening has already made the file.
    file.close();
    return path;
}

// Points the device list at the peers, finds them and connects to the first.
std::unique_ptr<BeamConnector> connected(std::vector<int> ports, bool* connect_result)
{
    std::vector<platform::InfraredPeer> peers;
    for (size_t i = 0; i < ports.size(); ++i)
        peers.push_back({ "Peer " + std::to_string(i + 1), ports[i] });
    // The peer list belongs to the platform, not to one connector, so each test sets its own
    // before searching.
    platform::set_infrared_peers(peers);
    auto connector = std::make_unique<BeamConnector>();
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(connector->discover());
    EXPECT_EQ(connector->devices().size(), ports.size());
    *connect_result = connector->connect(0);
    return connector;
}

// The defaults describe a transfer that never began, so a refused connection leaves sent false
// without a call to send_file.
struct Sent {
    bool connected = false;
    bool sent = false;
    uint16_t peer_maximum = 0;
    double progress = -1;
    std::vector<Bytes> packets;
    Bytes body;
};

// Beams a file to a peer playing the script and gathers what the peer saw.
Sent beam(const obex_test::Script& script, const std::u16string& path)
{
    obex_test::Peer peer(script);
    Sent result;
    {
        // The connector lives only in this block, so it is gone before the peer's packets and body
        // are read.
        auto connector = connected({ peer.port() }, &result.connected);
        if (result.connected)
            result.sent = connector->send_file(path);
        result.peer_maximum = connector->peer_maximum();
        result.progress = connector->get_progress();
        // Checked on every run: the connector's own state must agree with the results of connect
        // and send_file.
        EXPECT_EQ(connector->is_ok(), result.connected && result.sent);
    }
    result.packets = peer.packets();
    result.body = peer.body();
    return result;
}

obex_test::Script plain(uint16_t maximum = 2048)
{
    obex_test::Script script;
    script.connect_reply = obex_test::connect_reply(maximum);
    return script;
}

} // namespace

TEST(ObexWire, PutPacketOfAFiveCharacterName)
{
    Bytes data = pattern(4);
    Bytes packet = obex::put_packet(obex::put_headers(u"a.txt", 4), data.data(), 4, true);
    // The 26 bytes before the data are 3 for the packet header, 15 for the name (3 plus six
    // two-byte units with the closing zero), 5 for the length and 3 for the body header.
    Bytes head = { 0x82, 0x00, 26 + 4, 0x01, 0x00, 0x0F, 0, 'a', 0, '.', 0, 't', 0, 'x', 0, 't', 0, 0, 0xC3,
        0, 0, 0, 4, 0x49, 0x00, 0x07 };
    ASSERT_EQ(packet.size(), head.size() + 4);
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + long(head.size())), head);
    EXPECT_EQ(packet[18], 0xC3); // Length header
    EXPECT_EQ(packet[23], 0x49); // End-of-Body
    EXPECT_EQ(Bytes(packet.begin() + 26, packet.end()), data);
    EXPECT_EQ(obex::connect_request(), (Bytes { 0x80, 0x00, 0x07, 0x10, 0x00, 0x08, 0x00 }));
}

TEST(ObexWire, FilesSplitIntoPacketsThePeerAccepts)
{
    // Each data size is the used maximum less the 26 header bytes: 2048 - 26 = 2022, which leaves
    // 978 of 3000. An empty file still takes one final packet, and an exact fit is not followed by
    // an empty one.
    struct Case {
        const char* what;
        size_t size;
        uint16_t announced;
        uint16_t used;
        std::vector<size_t> data_per_packet;
    } cases[] = {
        { "3000 B to a 2048 B peer", 3000, 2048, 2048, { 2022, 978 } },
        { "4096 counts as 2048", 3000, 4096, 2048, { 2022, 978 } },
        { "512 B peer", 1200, 512, 512, { 486, 486, 228 } },
        { "the OBEX minimum", 300, 255, 255, { 229, 71 } },
        { "empty file", 0, 2048, 2048, { 0 } },
        { "exactly one packet", 2022, 2048, 2048, { 2022 } },
        { "one byte", 1, 2048, 2048, { 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data = pattern(c.size);
        // The name must stay five characters long, since each further character adds two bytes to
        // every packet and changes the split.
        Sent sent = beam(plain(c.announced), device_file(u"a.txt", data));
        ASSERT_TRUE(sent.connected);
        EXPECT_TRUE(sent.sent);
        EXPECT_EQ(sent.peer_maximum, c.used);
        EXPECT_DOUBLE_EQ(sent.progress, 1.0); // also for an empty file
        // One more than the PUT packets, for the CONNECT. Fatal on a mismatch because the loop
        // below indexes the list.
        ASSERT_EQ(sent.packets.size(), 1 + c.data_per_packet.size());
        EXPECT_EQ(sent.packets[0], obex::connect_request());
        for (size_t i = 0; i < c.data_per_packet.size(); ++i) {
            const Bytes& packet = sent.packets[1 + i];
            bool last = i + 1 == c.data_per_packet.size();
            size_t data_bytes = c.data_per_packet[i];
            // The high bit marks the final PUT; the body header must change to End-of-Body in the
            // same packet.
            EXPECT_EQ(packet[0], last ? 0x82 : 0x02);
            EXPECT_EQ(packet.size(), 26 + data_bytes);
            EXPECT_LE(packet.size(), c.used);
            EXPECT_EQ(packet[23], last ? 0x49 : 0x48);
            // The header's length counts its own three bytes as well as the data, high byte first.
            EXPECT_EQ(size_t(packet[24]) << 8 | packet[25], data_bytes + 3);
            uint32_t length
                = uint32_t(packet[19]) << 24 | uint32_t(packet[20]) << 16 | packet[21] << 8 | packet[22];
            EXPECT_EQ(length, c.size); // every packet repeats the Length header
        }
        EXPECT_EQ(sent.body, data);
    }
}

TEST(BeamConnector, HostilePeersFailOrSucceedWithoutHarm)
{
    auto with_reply = [](Bytes reply) {
        obex_test::Script script;
        script.connect_reply = std::move(reply);
        return script;
    };
    // One-byte pieces make the client gather a reply over several reads instead of taking the
    // first read for the whole.
    obex_test::Script pieces = plain();
    pieces.one_byte_pieces = true;
    obex_test::Script refused_put = plain();
    refused_put.final_code = 0xCD;
    obex_test::Script continue_at_end = plain();
    // A continue code after the final packet must count as failure, since the peer has not
    // confirmed the file.
    continue_at_end.final_code = 0x90;
    obex_test::Script refused_first = plain();
    refused_first.continue_code = 0xC3;
    obex_test::Script closes = plain();
    closes.close_after_puts = 1;
    // The bad lengths are shorter than the 3-byte packet header or longer than what the peer
    // sends, and 254 is one below the smallest maximum OBEX allows. The 12-byte reply is valid: an
    // extra header after the maximum must not spoil the connection.
    struct Case {
        const char* what;
        obex_test::Script script;
        bool connects, sends;
    } cases[] = {
        { "CONNECT refused 0xC3", with_reply(obex_test::connect_reply(2048, 0xC3)), false, false },
        { "length 0", with_reply({ 0xA0, 0x00, 0x00, 0x10, 0x00, 0x08, 0x00 }), false, false },
        { "length 2", with_reply({ 0xA0, 0x00, 0x02, 0x10, 0x00, 0x08, 0x00 }), false, false },
        { "length 0xFFFF", with_reply({ 0xA0, 0xFF, 0xFF, 0x10, 0x00, 0x08, 0x00 }), false, false },
        { "a 3-byte CONNECT reply", with_reply({ 0xA0, 0x00, 0x03 }), false, false },
        { "maximum 0", with_reply(obex_test::connect_reply(0)), false, false },
        { "maximum 254", with_reply(obex_test::connect_reply(254)), false, false },
        { "a Connection ID after the maximum",
            with_reply({ 0xA0, 0x00, 0x0C, 0x10, 0x00, 0x04, 0x00, 0xCB, 0x00, 0x00, 0x00, 0x01 }), true,
            true },
        { "replies in 1-byte pieces", pieces, true, true },
        { "last PUT refused 0xCD", refused_put, true, false },
        { "last PUT answered continue", continue_at_end, true, false },
        { "first PUT refused", refused_first, true, false },
        { "closed mid-transfer", closes, true, false },
    };
    // Two PUTs at a maximum of 2048: the longer name makes the headers 38 bytes, so 2010 bytes go
    // first and 990 follow. The scripts that refuse or close after the first PUT need that second
    // one.
    Bytes data = pattern(3000);
    std::u16string path = device_file(u"hostile.bin", data);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sent sent = beam(c.script, path);
        EXPECT_EQ(sent.connected, c.connects);
        EXPECT_EQ(sent.sent, c.sends);
        // After a failure the peer may hold part of the file, so only a successful transfer is
        // compared.
        if (c.sends)
            EXPECT_EQ(sent.body, data);
    }
}

TEST(BeamConnector, RefusesWhatCannotBeSentWhole)
{
    obex_test::Peer peer(plain(255));
    bool connected_ok = false;
    auto connector = connected({ peer.port() }, &connected_ok);
    ASSERT_TRUE(connected_ok);
    // A name whose headers fill a 255-byte packet leaves no room for data.
    std::u16string long_name(120, u'n');
    // The name header takes 3 + 121 * 2 = 245 bytes and the rest 11, together 256, one more than
    // the packet may hold. The refusal must come before any PUT is sent, as the packet count below
    // shows.
    EXPECT_FALSE(connector->send_file(device_file(long_name, pattern(10))));
    EXPECT_FALSE(connector->is_ok());
    EXPECT_FALSE(BeamConnector::is_sendable(u"\\Temp\\missing.bin"));
    EXPECT_FALSE(BeamConnector::is_sendable(u"\\Temp"));
    connector.reset();
    EXPECT_EQ(peer.packets().size(), 1u); // the CONNECT only
}

TEST(BeamConnector, NoTransferAfterAFailedConnection)
{
    obex_test::Peer peer(plain());
    platform::set_infrared_peers({ { "Nobody", 1 } }); // nothing listens on port 1
    BeamConnector connector;
    // The search succeeds although nobody answers on the port: a listed device is found without
    // being contacted.
    ASSERT_TRUE(connector.discover());
    ASSERT_EQ(connector.devices().size(), 1u);
    EXPECT_FALSE(connector.connect(0));
    EXPECT_FALSE(connector.is_ok());
    EXPECT_FALSE(connector.send_file(device_file(u"x.bin", pattern(10))));
    // Only one device was found, so index 5 must be refused and not used to read past the list.
    EXPECT_FALSE(connector.connect(5));
}

TEST(BeamConnector, CancelWakesATransferWaitingForASilentPeer)
{
    obex_test::Script silent = plain();
    silent.silent = true;
    obex_test::Peer peer(silent);
    platform::set_infrared_peers({ { "Silent", peer.port() } });
    BeamConnector connector;
    ASSERT_TRUE(connector.discover());
    auto connecting = std::async(std::launch::async, [&] { return connector.connect(0); });
    // The cancel may arrive before connect has started or while it waits for the reply. Both must
    // end in false, so the request has to be remembered, not just wake a waiting call.
    connector.cancel();
    // Waits for the other thread, which uses the connector by reference; a cancel that failed to
    // end the connect would hang the test here.
    EXPECT_FALSE(connecting.get());
    connector.cancel(); // a second call does nothing
    EXPECT_FALSE(connector.send_file(device_file(u"y.bin", pattern(10))));
    // Cancelling lasts: this connector refuses later searches and transfers too.
    EXPECT_FALSE(connector.discover());
}

TEST(BeamConnector, SearchListsEachPeerWithItsOwnSelector)
{
    obex_test::Peer first(plain()), second(plain());
    platform::set_infrared_peers(
        { { "First", first.port() }, { "A very long device name here", second.port() } });
    BeamConnector connector;
    ASSERT_TRUE(connector.discover());
    ASSERT_EQ(connector.devices().size(), 2u);
    EXPECT_EQ(connector.devices()[0].name, u"First");
    EXPECT_EQ(connector.devices()[1].name, u"A very long device nam"); // 22 bytes at most
    // The selector carries the peer's port, so two devices stay distinct whatever their names are.
    EXPECT_EQ(std::string(connector.devices()[1].address.irdaServiceName),
        "LSAP-SEL" + std::to_string(second.port()));
    // A finished search reads as complete through the same progress value that a transfer uses.
    EXPECT_DOUBLE_EQ(connector.get_progress(), 1.0);
    ASSERT_TRUE(connector.connect(1));
    EXPECT_TRUE(connector.send_file(device_file(u"z.bin", pattern(5))));
}
