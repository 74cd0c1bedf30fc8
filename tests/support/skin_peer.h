// The start every skinned peer program shares: it is called "PEER SKIN LOG", makes the application
// with the program's controls and resources, loads the skin for the screen, and hands both the skin
// and the open log to the peer's own part. Exit codes: 2 for bad arguments, 1 when the log or the
// skin cannot be opened, otherwise 0 after the peer's part returns.
#pragma once

#include "controls/plain_controls.h"
#include "foundation/application.h"
#include "skin/skin.h"
#include "tools/resources/program_resources.h"

#include <cstdio>
#include <string>

template <class Run> int run_skin_peer(int argc, char** argv, const char* peer, Run run)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SKIN LOG\n", peer);
        return 2;
    }
    FILE* log = std::fopen(argv[2], "w");
    if (!log)
        return 1;
    Application application(nullptr, u"Wavorium");
    register_program_resources();
    register_plain_controls();
    const std::string path = argv[1];
    Skin skin(std::u16string(path.begin(), path.end()), get_screen_size(), { 0, 0 });
    if (!skin.is_valid()) {
        std::fclose(log);
        return 1;
    }
    run(skin, log);
    std::fclose(log);
    return 0;
}
