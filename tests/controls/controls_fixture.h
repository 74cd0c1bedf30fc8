// The skin and the form that the control tests build their controls in, with a journal of the
// events that reach the form.
#pragma once

#include "../tools/skinc_support.h"
#include "controls/plain_controls.h"
#include "skin/control.h"
#include "skin/form.h"
#include "skin/skin.h"
#include "temp_device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace controls_test {

inline std::string host(const std::string& relative)
{
    return test_support::temp_device_root() + "/" + relative;
}

inline std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// Compiles a skin source (and its bitmaps, already written) into the device's "skins" folder.
inline void compile(const std::string& name, const std::string& source)
{
    std::filesystem::create_directories(host("skins"));
    skinc_test::write_text(host("skins/" + name + ".src"), source);
    auto run = skinc_test::run_compiler(
        host("skins/" + name + ".src") + " -o " + host("skins/" + name + ".skin") + " --no-asks -q");
    ASSERT_EQ(run.status, 0) << run.output;
}

inline std::u16string device_skin(const std::string& name)
{
    return u"\\skins\\" + std::u16string(name.begin(), name.end()) + u".skin";
}

// A form that writes the events of its controls into a journal.
class JournalForm : public Form {
public:
    JournalForm(Skin& skin, const std::u16string& name)
        : Form(nullptr, skin, name, nullptr)
    {
    }

    void on_click(Control* sender, const ClickEvent& click) override
    {
        events.push_back("click " + narrow(sender->name()) + " " + std::to_string(click.tap) + " "
            + std::to_string(click.point.first) + "," + std::to_string(click.point.second));
    }
    void on_slider_release(Control* sender) override { events.push_back("press " + narrow(sender->name())); }
    void on_selection_changed(Control* sender) override
    {
        events.push_back("selected " + narrow(sender->name()));
    }

    // The skin-only child of that name, in this form or in one of its panels.
    template <typename T> T* find(const std::u16string& name, ControlContainer* in = nullptr)
    {
        ControlContainer& where = in ? *in : *this;
        for (Control* c : where.children()) {
            if (c->name() == name)
                return dynamic_cast<T*>(c);
            if (ControlContainer* inner = c->get_panel_container())
                if (T* found = find<T>(name, inner))
                    return found;
        }
        return nullptr;
    }

    std::vector<std::string> events;
};

} // namespace controls_test
