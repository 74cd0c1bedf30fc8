// A program that lists one folder in a file list and answers what it saw in its exit code: the
// number of entries, or 200 when the list did not keep the folder.
#include "controls/control_list_files.h"
#include "foundation/application.h"
#include "skin/form.h"
#include "skin/skin.h"

#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 201;
    const std::string skin_path = argv[1], folder_path = argv[2];
    Application application(nullptr, u"ListFolder");
    Skin skin(std::u16string(skin_path.begin(), skin_path.end()), { 240, 320 }, { 0, 0 });
    if (!skin.is_valid())
        return 202;
    Form form(nullptr, skin, u"Files", nullptr);
    ControlListFiles list(&form, u"files", KIND_FORM_TEMPLATE);
    add_sound_extensions(list);
    const std::u16string folder(folder_path.begin(), folder_path.end());
    list.set_folder(folder);
    if (list.folder() != folder)
        return 200;
    return list.row_count();
}
