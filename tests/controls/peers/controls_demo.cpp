// A program with one form of skinned controls made by name (a bar, an edit, a list of 10,000
// strings with its scroll bar, a combo near the bottom and three tab pages) that writes the
// events its form receives to a log file, one line each.
#include "controls/control_dropdown.h"
#include "controls/control_edit.h"
#include "controls/control_grid.h"
#include "controls/control_tab.h"
#include "controls/control_track.h"
#include "controls/plain_controls.h"
#include "foundation/application.h"
#include "skin/form.h"
#include "skin/form_impl.h"
#include "skin/skin.h"
#include "skin_peer.h"
#include "tools/resources/program_resources.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Lets another process follow a running form through its log. The callback in main builds the
// form, writes "ready", stays in do_modal until the form closes and then writes "closed". In
// between, the handlers compare the sender with the controls that the form owns and turn the event
// into text, which goes out through note(). Text is narrowed by cutting each UTF-16 unit to one
// char, which is right for ASCII only.
std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

class DemoForm : public Form {
public:
    // The log is stored before the body runs, so a handler called while the controls are being
    // filled can already write.
    DemoForm(Skin& skin, FILE* log)
        : Form(nullptr, skin, u"Main", nullptr)
        , m_log(log)
    {
        bar = std::make_unique<ControlProgress>(this, u"bar", KIND_FORM_TEMPLATE);
        edit = std::make_unique<ControlEdit>(this, u"edit", KIND_FORM_TEMPLATE);
        list = std::make_unique<ControlListStrings>(this, u"list", KIND_FORM_TEMPLATE);
        for (int i = 0; i < 10000; ++i) {
            const std::string text = "Item " + std::to_string(i);
            list->strings.push_back(std::u16string(text.begin(), text.end()));
        }
        // The strings were pushed straight into the vector, which tells the list nothing, so it is
        // refreshed once after all 10,000 are in.
        list->refresh();
        tabs = std::make_unique<ControlTab>(this, u"tabs", KIND_FORM_TEMPLATE);
        for (const char16_t* name : { u"pageOne", u"pageTwo", u"pageThree" })
            pages.push_back(std::make_unique<ControlTabPage>(*tabs, name, KIND_FORM_TEMPLATE, nullptr));
        combo = std::make_unique<ControlComboStrings>(this, u"combo", KIND_FORM_TEMPLATE);
        combo->strings = { u"Red", u"Green", u"Blue" };
        combo->select(0);
        list->set_focus();
    }
    // The pages go before the tab control they were built on, and every control goes before the
    // Form base, whose destructor runs after this body.
    ~DemoForm() override
    {
        pages.clear();
        tabs.reset();
        combo.reset();
        list.reset();
        edit.reset();
        bar.reset();
    }

    // Each line is flushed at once, so a reader of the log sees it while the form is still open.
    void note(const std::string& line)
    {
        std::fprintf(m_log, "%s\n", line.c_str());
        std::fflush(m_log);
    }
    void on_click(Control* sender, const ClickEvent&) override { note("click " + narrow(sender->name())); }
    // Moves the bar along during a drag without logging; only the release writes a line.
    void on_slider(Control*, double value) override { bar->set_value(value); }
    void on_slider_release(Control* sender) override
    {
        // Rounds to a whole percentage: 0.426 gives 42.6 + 0.5, cut to 43.
        if (sender == bar.get())
            note("bar " + std::to_string(int(bar->value() * 100 + 0.5)));
    }
    void on_text_changed(Control*) override { note("text " + narrow(edit->text())); }
    void on_scroll(Control* sender) override
    {
        if (sender == &list->vertical_bar())
            note("scroll " + std::to_string(list->first_visible_row()));
    }
    void on_selection_changed(Control* sender) override
    {
        if (sender == list.get())
            note("select " + std::to_string(list->current().second));
        else if (sender == combo.get())
            note("combo " + narrow(combo->text_part().text()));
    }
    void on_cell_down(Control* sender, const GridCellEvent& cell) override
    {
        if (sender == &tabs->header())
            note("tab " + std::to_string(cell.column));
    }
    void on_cell_up(Control* sender, const GridCellEvent& cell) override
    {
        if (sender == list.get())
            note("hold " + std::to_string(cell.row));
    }
    void on_dropdown_closed(Control* sender) override { note("closed " + narrow(sender->name())); }

    std::unique_ptr<ControlProgress> bar;
    std::unique_ptr<ControlEdit> edit;
    std::unique_ptr<ControlListStrings> list;
    std::unique_ptr<ControlTab> tabs;
    std::vector<std::unique_ptr<ControlTabPage>> pages;
    std::unique_ptr<ControlComboStrings> combo;

private:
    FILE* m_log;
};

} // namespace

int main(int argc, char** argv)
{
    // The form is local to the callback, so it is gone before run_skin_peer gets back the skin and
    // the log that it lent.
    return run_skin_peer(argc, argv, "controls_demo", [](Skin& skin, FILE* log) {
        DemoForm form(skin, log);
        form.note("ready");
        form.do_modal();
        form.note("closed");
    });
}
