// Beams one device file to the infrared peer at a loopback port: beam_client PORT DEVICE_PATH.
// Exit code 0 when the transfer succeeded, 1 when it failed, 2 on bad arguments.
#include "../../../platform/src/net/infrared.h"
#include "dialogs/beam_connector.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    platform::set_infrared_peers({ { "Desktop", std::atoi(argv[1]) } });
    std::u16string path;
    for (const char* c = argv[2]; *c; ++c)
        path.push_back(char16_t(uint8_t(*c)));
    BeamConnector connector;
    if (!connector.discover() || connector.devices().empty())
        return 1;
    if (!connector.connect(0))
        return 1;
    return connector.send_file(path) ? 0 : 1;
}
