// Peer of the full-volume tests: copies one file into a folder of the device, answering yes to
// every question, and prints each copy error. Exit code 0 when the copy reported success.
// Arguments: source and target folder as device paths.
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

class YesOperations : public FileOperations {
public:
    int ask_overwrite(const std::u16string&, const std::u16string&) override { return answer_yes; }
    int ask_overwrite_read_only(const std::u16string&, const std::u16string&) override { return answer_yes; }
    bool on_copy_error(const std::u16string& source, const std::u16string&) override
    {
        std::string name;
        for (char16_t c : source)
            name += char(c);
        std::printf("copy_error %s\n", name.c_str());
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    YesOperations operations;
    return operations.copy_all({ wide(argv[1]) }, wide(argv[2])) ? 0 : 1;
}
