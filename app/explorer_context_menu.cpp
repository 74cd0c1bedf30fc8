// The context menus of the explorer's two lists: which entries they hold, which are enabled, and
// running the chosen one.
#include "app/panel_file_explorer.h"

#include "document/recording_names.h"
#include "foundation/path.h"
#include "skin/form.h"
#include "skin/skin.h"

namespace {

// The name serves twice, as the key of the skin's text and as the command that execute_command
// receives, so a new entry needs a branch there under the same spelling.
struct Entry {
    const char16_t* name;
    bool separator_after;
    bool enabled;
};

} // namespace

// Builds the menu from the state at the moment of the call. A sender that is neither list gets a
// root without entries.
MenuItem PanelFileExplorer::context_menu(Control* sender)
{
    MenuItem root(u"", u"");
    // Returns the child as stored in the parent, not the local item, so that a submenu can be
    // filled through it.
    auto add = [this](MenuItem& parent, const Entry& entry) -> MenuItem& {
        MenuItem item(entry.name, skin().text(entry.name));
        item.enabled = entry.enabled;
        item.separator_after = entry.separator_after;
        parent.children.append(item);
        return parent.children.items().back();
    };
    if (sender == m_files.get()) {
        const size_t count = m_files->selection().size();
        const FileItem item = m_files->current_item();
        const bool any = count != 0;
        const bool one_file = count == 1 && !item.folder;
        const std::u16string extension = get_extension(item.name);
        // Paste is off in the folder the files were cut or copied from, and on again once another
        // folder is shown.
        const Entry before_beam[] = {
            { u"Cut", false, any },
            { u"Copy", false, any },
            { u"Paste", false, !m_clipboard.empty() && !path_equal(m_clipboard_folder, current_folder()) },
            { u"Delete", false, any },
            { u"Rename", true, count == 1 },
            { u"NewFolder", false, Document::instance()->settings().show_folders },
            { u"NewPlaylist", true, true },
        };
        for (const Entry& entry : before_beam)
            add(root, entry);
        // Beam is only a heading and execute_command has no branch for it. It carries the one-file
        // condition for both children. They are added before root grows again, as further entries
        // could move the one `beam` refers to.
        MenuItem& beam = add(root, { u"Beam", false, one_file });
        add(beam, { u"Infrared", false, true });
        add(beam, { u"Mail", false, true });
        const Entry after_beam[] = {
            { u"Bookmarks", false, one_file },
            { u"Id3Tags", false, count == 1 && extension == u"mp3" },
            { u"WavToMp3", true, count == 1 && extension == u"wav" },
            { u"Route", true, one_file },
            { u"Properties", true, one_file },
            { u"Refresh", true, true },
        };
        for (const Entry& entry : after_beam)
            add(root, entry);
    } else if (sender == m_playlist.get()) {
        const size_t count = m_playlist->selection().size();
        const std::u16string extension = get_extension(m_playlist->current_item().name);
        // Paste has no folder condition here because it adds entries and moves no files. It can be
        // enabled and still add nothing, when the clipboard holds no sound file.
        const Entry entries[] = {
            { u"Paste", false, !m_clipboard.empty() },
            { u"AddFile", false, true },
            { u"AddFolder", false, true },
            { u"Delete", true, count != 0 },
            { u"SelectAll", true, true },
            { u"Bookmarks", false, count == 1 },
            { u"Id3Tags", false, count == 1 && extension == u"mp3" },
            { u"Properties", true, count == 1 },
        };
        for (const Entry& entry : entries)
            add(root, entry);
    }
    return root;
}

void PanelFileExplorer::build_context_menu(Control* sender, const GridCellEvent& cell)
{
    if (sender != m_files.get() && sender != m_playlist.get())
        return;
    const MenuItem menu = context_menu(sender);
    const std::u16string chosen = menu.popup(*form(), cell.point);
    // An empty name means that the menu was closed without a choice.
    if (!chosen.empty())
        execute_command(chosen);
}
