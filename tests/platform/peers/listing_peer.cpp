// Lists a folder that it makes unreadable first, for the listing tests that must not run as root.
//
// Its one argument is the device folder to make, take every right from and list; the exit status
// is the error FindFirstFileW gave (0 when it listed something).
#include "win/files.h"
#include "win/kernel.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    if (argc != 2 || !std::getenv("WAVORIUM_DEVICE"))
        return 100;
    const std::string folder = argv[1]; // ASCII, under the device root, '\\' separated
    std::u16string device(folder.begin(), folder.end());
    if (!CreateDirectoryW(device.c_str(), nullptr))
        return 101;
    std::string host = std::string(std::getenv("WAVORIUM_DEVICE")) + folder;
    for (char& c : host)
        if (c == '\\')
            c = '/';
    if (::chmod(host.c_str(), 0) != 0)
        return 102;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((device + u"\\*").c_str(), &data);
    DWORD error = find == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
    ::chmod(host.c_str(), 0700);
    RemoveDirectoryW(device.c_str());
    return int(error);
}
