// The program's process entry: the platform passes the command line as the one argument.
#include "app/win_main.h"

#include "foundation/text.h"
#include "win/kernel.h"
#include "win/user.h"

#include <string>

int main(int argc, char** argv)
{
    std::u16string command_line;
    if (argc > 1)
        convert_to_wide(argv[1], command_line);
    return WinMain(GetModuleHandleW(nullptr), nullptr, command_line.data(), SW_SHOW);
}
