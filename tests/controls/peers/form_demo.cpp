// A program with one skinned form (buttons, a label, a panel, an OK button, a menu bar with a
// drop-down) that writes the events its form receives to a log file, one line each.
#include "controls/control_button.h"
#include "controls/plain_controls.h"
#include "foundation/application.h"
#include "skin/form.h"
#include "skin/form_impl.h"
#include "skin/menu.h"
#include "skin/skin.h"
#include "skin_peer.h"
#include "tools/resources/program_resources.h"

#include <cstdio>
#include <string>

namespace {

// Shows a form whose controls come mostly from the skin, with the menu added in main. The callback
// in main turns on gestures for one button, builds the menu objects, writes "ready" and stays in
// do_modal until the form closes. Clicks, commands, pop-ups and holds reach the form's overrides,
// which log through note(), flushed line by line so that a reader can follow along.
std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

class DemoForm : public Form {
public:
    DemoForm(Skin& skin, FILE* log)
        : Form(nullptr, skin, u"Main", nullptr)
        , m_log(log)
    {
    }

    void note(const std::string& line)
    {
        std::fprintf(m_log, "%s\n", line.c_str());
        std::fflush(m_log);
    }
    // The click is logged before close() is called, so its line stands ahead of "closed", which
    // main writes once do_modal has returned.
    void on_click(Control* sender, const ClickEvent&) override
    {
        note("click " + narrow(sender->name()));
        if (sender->name() == u"btnOk")
            close();
    }
    bool execute_command(const std::u16string& name) override
    {
        note("command " + narrow(name));
        return true;
    }
    // The two entries are not given when the menu is built; they are appended when the drop-down
    // is about to show.
    void on_menu_popup(MenuItem& item) override
    {
        note("popup " + narrow(item.id));
        item.children.append(MenuItem(u"Alpha", u"Alpha"));
        item.children.append(MenuItem(u"Beta", u"Beta"));
    }
    // Logs the point first and then leaves the hold to the base class, so its usual handling still
    // takes place.
    void on_hold_down(SkinPair point, int32_t flag) override
    {
        note("hold " + std::to_string(point.first) + "," + std::to_string(point.second));
        Form::on_hold_down(point, flag);
    }

private:
    FILE* m_log;
};

} // namespace

int main(int argc, char** argv)
{
    return run_skin_peer(argc, argv, "form_demo", [](Skin& skin, FILE* log) {
        DemoForm form(skin, log);
        // The button was made from the skin, so it is found by name among the form's children.
        for (Control* child : form.children())
            if (child->name() == u"btnHold")
                child->set_gestures(true);
        // The menu objects are locals declared after the form: they last through do_modal and are
        // destroyed before the form they refer to.
        ControlMenuMain menu(form, u"MenuMain", KIND_NONE);
        ControlMenuItem hello(form, u"Hi", 1, u"Hi", u"");
        ControlMenuPopup drop(form, u"Menu", 2, u"Menu", u"");
        form.note("ready");
        form.do_modal();
        form.note("closed");
    });
}
