// Peer of the beaming form's real-peer test: opens the form on the device's dialog skin for one
// file with two devices in range, the infrared peer at PORT ("Desktop") and a scripted peer of
// its own ("Fake"), taps device ROW and "btnBeam", and reports what the scripted peer received.
//   beam_form PORT DEVICE_PATH ROW
// Prints "fake_received N" (the bytes of the file the scripted peer got, compared with the file)
// and "beam_error" when the form showed its failure message. Exit code 0 when the form ended
// without one.
#include "../../../platform/src/net/infrared.h"
#include "foundation/application.h"
#include "foundation/file.h"
#include "obex_test_peer.h"
#include "scripted_beam.h"
#include "skin/skin.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    std::u16string path;
    for (const char* c = argv[2]; *c; ++c)
        path.push_back(char16_t(uint8_t(*c)));
    obex_test::Script script;
    script.connect_reply = obex_test::connect_reply(2048);
    obex_test::Peer fake(script);
    platform::set_infrared_peers({ { "Desktop", std::atoi(argv[1]) }, { "Fake", fake.port() } });
    Application application(nullptr, u"BeamPeer");
    Skin skin(u"\\skins\\settings\\settings.skin", SkinPair { 240, 320 }, SkinPair { 240, 268 });
    if (!skin.is_valid())
        return 3;
    int errors = 0;
    {
        ScriptedBeam form(nullptr, skin, path);
        form.row = std::atoi(argv[3]);
        form.run_form();
        errors = form.errors.load();
    }
    std::vector<uint8_t> received = fake.finish().empty() ? std::vector<uint8_t> {} : fake.body();
    File file(path, File::mode_read);
    std::vector<uint8_t> bytes(file.size());
    if (!bytes.empty())
        file.read(bytes.data(), uint32_t(bytes.size()));
    if (!received.empty() && received != bytes)
        std::printf("fake_received_other_bytes\n");
    std::printf("fake_received %zu\n", received.size());
    if (errors)
        std::printf("beam_error\n");
    return errors ? 1 : 0;
}
