// The maker of skin-only controls: push buttons, text labels, pictures and panels by type name.
#include "controls/plain_controls.h"

#include "controls/control_button.h"
#include "controls/control_panel.h"
#include "controls/control_text.h"
#include "skin/control_container.h"

namespace {

// Names are compared whole and case-sensitively, and a match returns a raw pointer to a new
// control built with the given container, name and kind.
Control* make_plain_control(
    const std::u16string& type_name, ControlContainer& container, const std::u16string& name, int32_t kind)
{
    if (type_name == u"Auto.Button")
        return new ControlButton(&container, name, kind);
    if (type_name == u"Auto.Frame")
        return new ControlText(&container, name, kind);
    if (type_name == u"Auto.Picture")
        return new ControlPicture(&container, name, kind);
    if (type_name == u"Auto.Panel")
        return new ControlPanel(&container, name, kind, nullptr);
    // An unlisted name, even "auto.button" in lower case, gives null instead of a default control.
    return nullptr;
}

} // namespace

void register_plain_controls()
{
    set_auto_control_maker(make_plain_control);
}
