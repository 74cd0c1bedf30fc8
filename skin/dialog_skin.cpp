// The dialog skin, made on first use and kept until the process ends.
#include "skin/dialog_skin.h"

#include "foundation/path.h"
#include "skin/form_impl.h"
#include "skin/skin.h"

Skin& dialog_skin()
{
    static Skin* skin = nullptr;
    if (!skin) {
        const std::u16string path = combine_path(
            combine_path(combine_path(u"%app_path%", u"skins"), u"settings"), u"settings.skin");
        skin = new Skin(path, get_screen_size(), SkinPair { 0, 0 });
    }
    return *skin;
}
