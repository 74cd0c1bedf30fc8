// The beaming form against scripted peers on loopback: the user's taps on a device and on
// "btnBeam" reach that device, hostile replies end in the failure message (or succeed where they
// are well-formed), closing the form during a silent transfer returns, and a file too large for
// the Length header fails before anything is sent.
#include "../../platform/src/net/infrared.h"
#include "dialog_test_support.h"
#include "foundation/application.h"
#include "foundation/file.h"
#include "obex_test_peer.h"
#include "scripted_beam.h"
#include "skin/skin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

using namespace dialog_test;

namespace {

using Bytes = std::vector<uint8_t>;

// Byte i is i * 11 + i / 257 cut to eight bits. The product alone would repeat every 256 bytes;
// the quotient shifts later stretches, so byte 1 is 11 but byte 257 is 12, and a block lost or
// sent twice shows up in a comparison.
Bytes pattern(size_t size)
{
    Bytes data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = uint8_t(i * 11 + i / 257);
    return data;
}

// Gives a script that differs from the defaults only in its CONNECT reply; tests change their copy
// further. A packet of at most 2048 bytes cannot hold the fixture's 3000-byte file, so a transfer
// under the default takes several.
obex_test::Script plain(uint16_t maximum = 2048)
{
    obex_test::Script script;
    script.connect_reply = obex_test::connect_reply(maximum);
    return script;
}

class BeamFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_dialog_skin(); }
    void SetUp() override
    {
        application = std::make_unique<Application>(nullptr, u"BeamFormTest");
        skin = std::make_unique<Skin>(
            u"\\skins\\settings\\settings.skin", SkinPair { 240, 320 }, SkinPair { 240, 268 });
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(skin->is_valid());
        std::filesystem::create_directories(host("beam"));
        write_host(host("beam/song.bin"), std::string(data.begin(), data.end()));
    }
    void TearDown() override
    {
        // The skin goes before the application, the reverse of the order in SetUp.
        skin.reset();
        application.reset();
        std::filesystem::remove_all(host("beam"));
    }

    // Runs the form over the peers' ports; the number of failure messages it showed.
    int beam(const std::vector<int>& ports, int32_t row = 0, bool close_when_sending = false,
        const std::u16string& path = u"\\beam\\song.bin")
    {
        std::vector<platform::InfraredPeer> peers;
        for (size_t i = 0; i < ports.size(); ++i)
            peers.push_back({ "Peer " + std::to_string(i + 1), ports[i] });
        // The list is set before the form exists and replaces the one from an earlier call. Its
        // order is that of ports, so row 1 means ports[1].
        platform::set_infrared_peers(peers);
        ScriptedBeam form(nullptr, *skin, path);
        form.row = row;
        form.close_when_sending = close_when_sending;
        form.run_form();
        // Without this check a form that never got its tap would also report zero errors and pass
        // the success cases.
        EXPECT_TRUE(form.tapped);
        return form.errors.load();
    }

    const Bytes data = pattern(3000);
    std::unique_ptr<Application> application;
    std::unique_ptr<Skin> skin;
};

TEST_F(BeamFormTest, EachListEntryReachesItsOwnDevice)
{
    for (int32_t row : { 0, 1 }) {
        SCOPED_TRACE(row);
        // Both peers listen during each run, so a file sent to the wrong one is received there and
        // noticed instead of failing to connect.
        obex_test::Peer first(plain()), second(plain());
        EXPECT_EQ(beam({ first.port(), second.port() }, row), 0);
        obex_test::Peer& chosen = row == 0 ? first : second;
        obex_test::Peer& other = row == 0 ? second : first;
        EXPECT_EQ(chosen.body(), data);
        EXPECT_TRUE(other.finish().empty());
    }
}

TEST_F(BeamFormTest, HostileRepliesEndInTheMessageOrSucceedWhenWellFormed)
{
    auto with_reply = [](Bytes reply) {
        obex_test::Script script;
        script.connect_reply = std::move(reply);
        return script;
    };
    obex_test::Script pieces = plain();
    pieces.one_byte_pieces = true;
    obex_test::Script refused_put = plain();
    // This refusal answers the last PUT, so a body sent in full must still count as a failure.
    refused_put.final_code = 0xCD;
    obex_test::Script closes = plain();
    closes.close_after_puts = 1;
    // The length field covers the whole reply: 0x000C is 12, seven bytes up to the maximum plus a
    // five-byte Connection ID header. The replies of length 0, 2 and 0xFFFF really hold seven
    // bytes. 254 is one below the smallest maximum OBEX permits, 255.
    struct Case {
        const char* what;
        obex_test::Script script;
        bool fails;
    } cases[] = {
        { "CONNECT refused 0xC3", with_reply(obex_test::connect_reply(2048, 0xC3)), true },
        { "length 0", with_reply({ 0xA0, 0x00, 0x00, 0x10, 0x00, 0x08, 0x00 }), true },
        { "length 2", with_reply({ 0xA0, 0x00, 0x02, 0x10, 0x00, 0x08, 0x00 }), true },
        { "length 0xFFFF", with_reply({ 0xA0, 0xFF, 0xFF, 0x10, 0x00, 0x08, 0x00 }), true },
        { "maximum 0", with_reply(obex_test::connect_reply(0)), true },
        { "maximum 254", with_reply(obex_test::connect_reply(254)), true },
        { "maximum 4096", plain(4096), false },
        { "a Connection ID after the maximum",
            with_reply({ 0xA0, 0x00, 0x0C, 0x10, 0x00, 0x04, 0x00, 0xCB, 0x00, 0x00, 0x00, 0x01 }), false },
        { "replies in 1-byte pieces", pieces, false },
        { "last PUT refused 0xCD", refused_put, true },
        { "closed mid-transfer", closes, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        obex_test::Peer peer(c.script);
        EXPECT_EQ(beam({ peer.port() }), c.fails ? 1 : 0);
        if (!c.fails) {
            EXPECT_EQ(peer.body(), data);
        }
    }
}

TEST_F(BeamFormTest, ClosingTheFormDuringASilentTransferReturnsWithoutAMessage)
{
    obex_test::Script silent = plain();
    silent.silent = true;
    obex_test::Peer peer(silent);
    // Zero is expected because closing is the user's choice, not a failed transfer. A form that
    // kept waiting for the peer would never return from run_form.
    EXPECT_EQ(beam({ peer.port() }, 0, true), 0);
}

TEST_F(BeamFormTest, AFileTooLargeForTheLengthHeaderFailsBeforeConnecting)
{
    // A sparse file of 4 GiB.
    write_host(host("beam/huge.bin"), "");
    // The largest size four bytes can hold is 4294967295, and this file is one byte longer. The
    // cast comes before the shift because shifting a 32-bit int by 32 is undefined.
    ASSERT_EQ(truncate(host("beam/huge.bin").c_str(), off_t(1) << 32), 0);
    obex_test::Peer peer(plain());
    EXPECT_EQ(beam({ peer.port() }, 0, false, u"\\beam\\huge.bin"), 1);
    EXPECT_TRUE(peer.finish().empty());
}

} // namespace
