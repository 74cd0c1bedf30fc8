// A program with one form of the folder and file controls (a folder combo, a folder tree and a file
// list over the storage card), a calendar, a date and a time picker, an equalizer and the clock,
// that writes the events its form receives to a log file, one line each.
#include "controls/control_clock.h"
#include "controls/control_date_time.h"
#include "controls/control_equalizer.h"
#include "controls/control_folder_combo.h"
#include "controls/control_list_files.h"
#include "controls/control_tree.h"
#include "controls/plain_controls.h"
#include "foundation/application.h"
#include "foundation/date_time.h"
#include "skin/form.h"
#include "skin/form_impl.h"
#include "skin/skin.h"
#include "skin_peer.h"
#include "tools/resources/program_resources.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

// Puts each control into a known state, then reports how the user's actions change it. The
// constructor sets paths, keys, dates and a band; main logs the tree's row count and the band as
// starting values before "ready", and reads the three dates after do_modal returns, while the
// controls still exist. Most events arrive in the form's handlers, which tell controls apart by
// the sender, but the tree reports its row count through a callback of its own. Text is narrowed
// unit by unit, which suits ASCII only.
std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// The folder tree, telling how many rows it shows after each expander tap and key.
class LoggedTree : public ControlTreeFolders {
public:
    // The callback is called without a test, and an empty std::function would throw, so a real one
    // must be given. The form passes a lambda that holds its own address, so the tree must not
    // outlive the form.
    LoggedTree(ControlContainer* container, const std::u16string& name, std::function<void(int)> rows)
        : ControlTreeFolders(container, name, KIND_FORM_TEMPLATE)
        , m_rows(std::move(rows))
    {
    }
    // The base class acts first, so the count already includes the rows that the tap opened or
    // closed.
    void on_indent_click(const GridCellEvent& cell) override
    {
        ControlTreeFolders::on_indent_click(cell);
        m_rows(row_count());
    }
    // Reports after every key, even one that the tree did not handle or that changed no row, and
    // passes the base class's answer on unchanged.
    bool on_key_down(int32_t key) override
    {
        const bool handled = ControlTreeFolders::on_key_down(key);
        m_rows(row_count());
        return handled;
    }

private:
    std::function<void(int)> m_rows;
};

// Pads to two digits, so 3 becomes "03"; a longer number is kept whole as far as the buffer's
// seven characters reach.
std::string two(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

class DemoForm : public Form {
public:
    DemoForm(Skin& skin, FILE* log)
        : Form(nullptr, skin, u"Main", nullptr)
        , m_log(log)
    {
        combo = std::make_unique<ControlFolderCombo>(this, u"combo", KIND_FORM_TEMPLATE);
        combo->set_text(u"\\Storage Card\\Beta\\Inner\\Deep");
        tree = std::make_unique<LoggedTree>(
            this, u"tree", [this](int rows) { note("tree rows " + std::to_string(rows)); });
        tree->set_root(u"\\Storage Card");
        files = std::make_unique<ControlListFiles>(this, u"files", KIND_FORM_TEMPLATE);
        // Keys come before set_folder, because the listing takes in only what is registered at
        // that moment. The "Folder" key is what lets subfolders appear among the sound files.
        add_sound_extensions(*files);
        files->add_icon(u"Folder");
        files->set_sort_mode(1);
        files->set_folder(u"\\Storage Card");
        calendar = std::make_unique<ControlDateTime>(this, u"calendar", KIND_FORM_TEMPLATE);
        date = std::make_unique<ControlDateTime>(this, u"date", KIND_FORM_TEMPLATE);
        time = std::make_unique<ControlDateTime>(this, u"time", KIND_FORM_TEMPLATE);
        // One moment serves all three controls; each shows and changes its own part, and
        // note_dates reads them separately.
        const DateTime day = DateTime::from_fields(DateTimeFields { 2026, 3, 14, 9, 26, 53 });
        calendar->set_date(day);
        date->set_date(day);
        time->set_date(day);
        eq = std::make_unique<ControlEqualizer>(this, u"eq", KIND_FORM_TEMPLATE);
        eq->set_band(u"Eq1", 200, 0, 0.5);
        clock = std::make_unique<ControlClock>(this, u"Clock", KIND_GLOBAL);
        clock->set_times(65, 3725);
    }
    // Releases the controls in the reverse order of their making, while the members that the
    // handlers and the tree's callback use still exist.
    ~DemoForm() override
    {
        clock.reset();
        eq.reset();
        time.reset();
        date.reset();
        calendar.reset();
        files.reset();
        tree.reset();
        combo.reset();
    }

    void note(const std::string& line)
    {
        std::fprintf(m_log, "%s\n", line.c_str());
        std::fflush(m_log);
    }
    // The position is that of the first band and the figures are those of "Eq1", so the line
    // describes one band only while Eq1 comes first. An equalizer without bands must not get here,
    // as front() needs an element. Values are rounded, not cut: a gain of -2.6 is written as -3.
    void note_band()
    {
        const SkinPair at = eq->bands().front().position();
        note("band " + std::to_string(at.first) + " " + std::to_string(at.second) + " "
            + std::to_string(int(std::lround(eq->band_frequency(u"Eq1")))) + " Hz "
            + std::to_string(int(std::lround(eq->band_gain(u"Eq1")))) + " dB");
    }
    // Month, day and time parts are padded and the year is not, so 2026, 3, 14 is written as
    // 2026-03-14.
    void note_dates()
    {
        const DateTimeFields d = calendar->date().to_fields(), p = date->date().to_fields(),
                             t = time->date().to_fields();
        note("calendar " + std::to_string(d.year) + "-" + two(d.month) + "-" + two(d.day));
        note("date " + std::to_string(p.year) + "-" + two(p.month) + "-" + two(p.day));
        note("time " + two(t.hour) + ":" + two(t.minute) + ":" + two(int(t.second)));
    }

    // The equalizer's click is written as the band's new values, which say more than the control's
    // name.
    void on_click(Control* sender, const ClickEvent&) override
    {
        if (sender == eq.get())
            note_band();
        else
            note("click " + narrow(sender->name()));
    }
    // A member is null until its control is fully built, so an event raised inside a control's own
    // constructor matches none of these and writes nothing.
    void on_selection_changed(Control* sender) override
    {
        if (sender == combo.get())
            note("combo " + narrow(combo->text_part().text()));
        else if (sender == tree.get())
            note("tree select " + std::to_string(tree->current_row()));
        else if (sender == files.get())
            note("files select " + narrow(files->current_item().name));
    }
    void on_cell_up(Control* sender, const GridCellEvent& cell) override
    {
        // Tap-and-hold on a file renames it in place.
        if (sender == files.get() && cell.row >= 0 && cell.row < files->row_count()) {
            note("files hold " + narrow(files->entries()[size_t(cell.row)].name));
            // The editor gets the present name before it opens, so the user changes that name and
            // does not start from an empty field. The row was checked against both ends above,
            // since a negative one turned into size_t would index far outside the entries.
            files->name_editor().set_text(files->entries()[size_t(cell.row)].name);
            files->start_inplace_edit(&files->name_editor(), 2, cell.row);
        }
    }
    // Only tells how the edit ended and what the editor holds; no file is renamed here.
    void on_edit_end(Control* sender, const GridEditEnd& end) override
    {
        if (sender == files.get())
            note(std::string("files rename ") + (end.accepted ? "accepted " : "cancelled ")
                + narrow(files->name_editor().text()));
    }
    void on_dropdown_closed(Control* sender) override { note("closed " + narrow(sender->name())); }

    std::unique_ptr<ControlFolderCombo> combo;
    std::unique_ptr<LoggedTree> tree;
    std::unique_ptr<ControlListFiles> files;
    std::unique_ptr<ControlDateTime> calendar, date, time;
    std::unique_ptr<ControlEqualizer> eq;
    std::unique_ptr<ControlClock> clock;

private:
    FILE* m_log;
};

} // namespace

int main(int argc, char** argv)
{
    return run_skin_peer(argc, argv, "files_demo", [](Skin& skin, FILE* log) {
        DemoForm form(skin, log);
        // Later "tree rows" lines can be compared with this count, which is taken before any tap.
        form.note("tree rows " + std::to_string(form.tree->row_count()));
        form.note_band();
        form.note("ready");
        form.do_modal();
        form.note_dates();
        form.note("closed");
    });
}
