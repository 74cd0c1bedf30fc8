// Shows the main skin's form "Main" with every control the main window makes by name, in its panels
// and clock too, filled with fixed values so that its screens can be compared picture by picture.
// A tap on "btnMode" shows the next panel (as the main window does); "btnStop" disables the buttons
// that are disabled while nothing plays. Its texts come from "\\English.lng". Writes "ready", then
// "panel N" on each switch and "stopped", to the log.
#include "controls/control_button.h"
#include "controls/control_clock.h"
#include "controls/control_dropdown.h"
#include "controls/control_equalizer.h"
#include "controls/control_folder_combo.h"
#include "controls/control_list_files.h"
#include "controls/control_panel.h"
#include "controls/control_text.h"
#include "controls/control_track.h"
#include "controls/plain_controls.h"
#include "foundation/application.h"
#include "skin/form.h"
#include "skin/form_impl.h"
#include "skin/menu.h"
#include "skin/skin.h"
#include "skin_peer.h"
#include "tools/resources/program_resources.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Hands the new control to the owning list and returns the same pointer with its own type, so that
// a call can set values on it in the same expression. The pointer stays good until its entry is
// removed; growth of the vector moves the unique_ptr, not the control.
template <typename T> T* make(std::vector<std::unique_ptr<Control>>& owned, T* control)
{
    owned.emplace_back(control);
    return control;
}

// The constructor builds the whole tree of controls and on_click then only switches visibility and
// enabled state. The raw pointers it keeps all point into m_owned.
class ViewForm : public Form {
public:
    ViewForm(Skin& skin, FILE* log)
        : Form(nullptr, skin, u"Main", nullptr)
        , m_log(log)
    {
        const int32_t k = KIND_FORM_TEMPLATE;
        // The order of these names fixes the panel indexes: 0 to 3 here are the states of
        // "btnMode" that show_panel receives, and the blocks below fetch their containers by the
        // same numbers.
        for (const char16_t* name :
            { u"PanelFileExplorer", u"PanelLevels", u"PanelEqualizer", u"PanelMoreControls" })
            m_panels.push_back(make(m_owned, new ControlPanel(this, name, k, nullptr)));

        // The controls of a panel take its container as parent, not the form, so the panels have
        // to be made first.
        ControlContainer& explorer = m_panels[0]->container();
        auto* folder = make(m_owned, new ControlFolderCombo(&explorer, u"cmbFolder", k));
        folder->set_text(u"\\My Documents");
        auto* files = make(m_owned, new ControlListFiles(&explorer, u"lstFilelist", k));
        auto* playlist = make(m_owned, new ControlPlaylist(&explorer, u"lstPlaylist", k));
        add_sound_extensions(*files);
        add_playlist_extension(*files);
        files->add_icon(u"Folder");
        files->set_sort_mode(1);
        files->set_folder(u"\\My Documents");
        // Both lists belong to the same panel; the playlist is hidden so that the file list is the
        // one in the picture.
        playlist->set_visible(false);
        const char16_t* sorts[] = { u"btnSortName", u"btnSortDate", u"btnSortSize" };
        for (int i = 0; i < 3; ++i)
            make(m_owned, new ControlState(3, &explorer, sorts[i], k))->set_state(i == 0 ? 1 : 0);

        ControlContainer& levels = m_panels[1]->container();
        for (const char16_t* name : { u"pbVAS", u"pbInput", u"pbOutput" })
            make(m_owned, new ControlProgress(&levels, name, k))->set_value(0.6);
        // These meters hold two values, set well apart (0.8 and 0.3) so that both can be told from
        // each other in the picture.
        for (const char16_t* name : { u"pbVASLeft", u"pbVASRight" }) {
            auto* meter = make(m_owned, new ControlProgress2(&levels, name, k));
            meter->set_value(0.8);
            meter->set_value2(0.3);
        }
        for (const char16_t* name : { u"pbInputLeft", u"pbOutputLeft", u"pbInputRight", u"pbOutputRight" })
            make(m_owned, new ControlProgress(&levels, name, k))->set_value(0.45);
        for (const char16_t* name :
            { u"chkVAS", u"chkInput", u"chkOutput", u"chkVASInd", u"chkInputInd", u"chkOutputInd" }) {
            auto* check = make(m_owned, new ControlCheck(&levels, name, k));
            const std::u16string n = name;
            check->set_checked(n == u"chkVAS" || n == u"chkVASInd");
            // The comparison is true for names ending in "Ind": "chkVASInd" has 9 characters and
            // the match is at 6. For "chkInput" rfind gives npos, which is not 5. With "chkOutput"
            // added by name, only "chkVAS" and "chkInput" stay enabled, so checked and unchecked
            // boxes both appear in either state. A name of two characters would wrap 2 - 3 round
            // to npos and match by mistake.
            if (n == u"chkOutput" || n.rfind(u"Ind") == n.size() - 3)
                check->set_enabled(false);
        }

        ControlContainer& equalizer = m_panels[2]->container();
        auto* curve = make(m_owned, new ControlEqualizer(&equalizer, u"Equalizer", k));
        curve->set_band(u"Eq1", 100, 6, 0.5);
        curve->set_band(u"Eq2", 1000, -4, 0.5);
        // The first two boxes are checked to agree with the two bands given to the curve. The name
        // is turned into a string because comparing two char16_t pointers would compare addresses.
        for (const char16_t* name : { u"chkEq1", u"chkEq2", u"chkEq3" })
            make(m_owned, new ControlCheck(&equalizer, name, k))
                ->set_checked(std::u16string(name) != u"chkEq3");

        ControlContainer& more = m_panels[3]->container();
        make(m_owned, new ControlProgress(&more, u"pbPlaybackSpeed", k))->set_value(1.0 / 3.0);
        for (const char16_t* name : { u"cmbNoise", u"cmbLimiter", u"cmbBooster" }) {
            auto* combo = make(m_owned, new ControlComboStrings(&more, name, k));
            // The list is filled before select, so that the entry to be selected exists.
            combo->strings = { u"Off", u"Low", u"Medium", u"High" };
            combo->select(1);
        }
        make(m_owned, new ControlCheck(&more, u"chkTone", k))->set_checked(true);

        // These three and the two state buttons after them go into m_buttons, the set that
        // "btnStop" disables.
        const char16_t* buttons[] = { u"btnNewMark", u"btnRewind", u"btnForward" };
        for (const char16_t* name : buttons)
            m_buttons.push_back(make(m_owned, new ControlButton(this, name, k)));
        m_buttons.push_back(make(m_owned, new ControlState(2, this, u"btnPlay", k)));
        m_buttons.push_back(make(m_owned, new ControlState(2, this, u"btnRecord", k)));
        m_stop = make(m_owned, new ControlButton(this, u"btnStop", k));
        // The name also occurs in the levels panel, but this one has the form itself as parent.
        make(m_owned, new ControlProgress(this, u"pbOutput", k))->set_value(0.7);
        make(m_owned, new ControlBookmarkBar(this, u"pbPosition", k))->set_value(0.4);
        m_mode = make(m_owned, new ControlState(4, this, u"btnMode", k));
        make(m_owned, new ControlBlinker(this, u"checkRec", k));
        make(m_owned, new ControlBlinker(this, u"checkPlay", k));
        auto* stereo = make(m_owned, new ControlCheck(this, u"checkStereo", k));
        stereo->set_enabled(false);
        stereo->set_checked(true);
        auto* speed = make(m_owned, new ControlSpeed(this, u"frmSpeed", k));
        speed->set_enabled(false);
        speed->set_value(1.0);
        make(m_owned, new ControlCheck(this, u"checkVAS", k))->set_enabled(false);
        make(m_owned, new ControlText(this, u"frmInfo", k))->set_text(u"44 kHz 16 bit 128 kbps");
        make(m_owned, new ControlText(this, u"frmTitle", k))->set_text(u"Meeting notes.wav");
        make(m_owned, new ControlClock(this, u"Clock", k))->set_times(75, 125);
        make(m_owned, new ControlButton(this, u"btnClockMode", k));
        make(m_owned, new ControlMenuMain(*this, u"MainMenu", k));
        // Comes last, when every panel exists, and hides the three panels other than the file
        // explorer.
        show_panel(0);
    }
    ~ViewForm() override
    {
        // Removes the controls from the back, so those inside a panel go before the panel that
        // holds them. Left to the vector's destructor, the order would not be guaranteed.
        while (!m_owned.empty())
            m_owned.pop_back();
    }

    void note(const std::string& line)
    {
        // Flushed line by line, so that whoever follows the log sees each step while the form is
        // still open.
        std::fprintf(m_log, "%s\n", line.c_str());
        std::fflush(m_log);
    }
    // Shows the panel with this index and hides the others; an index outside 0 to 3 hides all of
    // them.
    void show_panel(int32_t index)
    {
        for (size_t i = 0; i < m_panels.size(); ++i)
            m_panels[i]->set_visible(int32_t(i) == index);
    }
    void on_click(Control* sender, const ClickEvent&) override
    {
        // The handler does not advance the state itself: it takes the one the control has when the
        // click arrives. State 2, for example, shows "PanelEqualizer" and logs "panel 2".
        if (sender == m_mode) {
            show_panel(m_mode->state());
            note("panel " + std::to_string(m_mode->state()));
        } else if (sender == m_stop) {
            // "btnMode" is not in this set, so the panels can still be switched afterwards.
            // Nothing in this class enables the buttons again.
            for (Control* button : m_buttons)
                button->set_enabled(false);
            m_stop->set_enabled(false);
            note("stopped");
        }
    }

private:
    // Borrowed from the caller and not closed here; it has to outlive the form.
    FILE* m_log;
    // Sole owner of the controls, in creation order, which the destructor relies on.
    std::vector<std::unique_ptr<Control>> m_owned;
    std::vector<ControlPanel*> m_panels;
    std::vector<Control*> m_buttons;
    ControlButton* m_stop = nullptr;
    ControlState* m_mode = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    return run_skin_peer(argc, argv, "main_skin_view", [](Skin& skin, FILE* log) {
        // The texts are loaded before the form is built, so that they are there when its controls
        // are made.
        skin.load_texts(u"\\English.lng");
        ViewForm form(skin, log);
        form.show(true);
        // Written once the form is shown and before the modal loop starts, so it stands ahead of
        // the lines that taps add.
        form.note("ready");
        form.do_modal();
    });
}
