// Peer of the cross-volume move test: moves one device file to another path with MoveFileW, so
// that the test can fail the writes of the copy. Exit code 0 when the move reported success.
#include <string>

#include "win/files.h"

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    std::u16string from(argv[1], argv[1] + std::char_traits<char>::length(argv[1]));
    std::u16string to(argv[2], argv[2] + std::char_traits<char>::length(argv[2]));
    return MoveFileW(from.c_str(), to.c_str()) ? 0 : 1;
}
