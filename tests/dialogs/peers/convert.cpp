// Peer of the full-volume conversion test: converts one sound file to MP3 on the dialog skin of
// the device and prints "convert_error" when the form reports the error. Exit code 0 when the
// conversion finished. Arguments: source and target as device paths.
#include "dialogs/form_convert.h"
#include "foundation/application.h"
#include "skin/skin.h"

#include <cstdio>
#include <string>

namespace {

std::u16string wide(const char* text)
{
    std::u16string out;
    for (; *text; ++text)
        out += char16_t(*text);
    return out;
}

class ReportingConvert : public FormConvert {
public:
    using FormConvert::FormConvert;

protected:
    void show_error() override
    {
        std::printf("convert_error\n");
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    Application application(nullptr, u"ConvertPeer");
    Skin skin(u"\\skins\\settings\\settings.skin", SkinPair { 240, 320 }, SkinPair { 240, 268 });
    if (!skin.is_valid())
        return 3;
    bool finished = false;
    {
        ReportingConvert form(nullptr, skin, wide(argv[1]), wide(argv[2]));
        form.run_form();
        finished = form.is_finished();
    }
    return finished ? 0 : 1;
}
