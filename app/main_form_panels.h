// The four switchable panels of the main window. Until the file explorer is part of the program,
// a small stand-in with its name and operations takes its place: it shows one file at a time and
// hands the Document a play list of it.
#pragma once

#include "controls/control_panel.h"
#include "document/document.h"
#include "foundation/path.h"
#include "skin/form.h"

#include <string>
#include <vector>

#if __has_include("app/panel_file_explorer.h")
#include "app/panel_file_explorer.h"
#else
class PanelFileExplorer : public ControlPanel {
public:
    PanelFileExplorer(ControlContainer* container, const std::u16string& name)
        : ControlPanel(container, name, KIND_FORM_TEMPLATE, nullptr)
    {
        const Settings& settings = Document::instance()->settings();
        m_folder
            = settings.explorer_folder.empty() ? expand_path(u"%my_documents%") : settings.explorer_folder;
    }

    std::u16string current_folder() const { return m_folder; }
    void select_path(const std::u16string& path)
    {
        if (path.empty())
            return;
        m_folder = path_folder(path);
        m_selected = path;
        PlaylistItem item;
        item.path = path;
        Document& document = *Document::instance();
        document.set_playlist(m_folder, std::vector<PlaylistItem> { item }, 0, false);
        document.set_can_play(true);
        document.set_can_record(true);
    }
    bool play_selection(bool, int32_t start)
    {
        return !m_selected.empty() && Document::instance()->play_item(0, start);
    }
    bool on_key(int32_t) { return false; }
    void refresh() { }
    bool execute_command(const std::u16string&) override { return false; }

private:
    std::u16string m_folder;
    std::u16string m_selected;
};
#endif

#include "app/panel_equalizer.h"
#include "app/panel_levels.h"
#include "app/panel_more_controls.h"
