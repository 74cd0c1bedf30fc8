// A process that needs the device's shell: connects to it (starting it when none runs), writes
// the shell's process id into the file it was given, and stays connected until it is ended.
#include "../../../platform/src/screen/shell_connection.h"

#include <cstdio>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const int fd = platform::connect_device_shell(20000);
    if (fd < 0)
        return 3;
    ucred shell {};
    socklen_t length = sizeof shell;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &shell, &length) != 0)
        return 4;
    const std::string temp = std::string(argv[1]) + ".new";
    if (FILE* out = std::fopen(temp.c_str(), "w")) {
        std::fprintf(out, "%d\n", int(shell.pid));
        std::fclose(out);
        std::rename(temp.c_str(), argv[1]);
    }
    for (;;)
        ::pause();
}
