// A plain program that copies one folder of a device into another with the file-operations
// engine (no questions: the target must not exist yet). The device folder comes from
// WAVORIUM_DEVICE. Usage: bench_copy_all SOURCE TARGET_FOLDER (device paths).
#include <cstdio>
#include <string>

#include "dialogs/file_operations.h"

namespace {

std::u16string wide(const char* text)
{
    std::u16string out;
    for (; *text; ++text)
        out += char16_t(*text);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_copy_all SOURCE TARGET_FOLDER\n");
        return 2;
    }
    FileOperations operations;
    return operations.copy_all({ wide(argv[1]) }, wide(argv[2])) ? 0 : 1;
}
