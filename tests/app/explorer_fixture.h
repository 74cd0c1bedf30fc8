// The explorer panel over a small main skin of the test's own and the product's dialog skin, on a
// Document of the test's device, with a script that answers the modal forms the panel opens.
#pragma once

#include "../controls/controls_fixture.h"
#include "app/panel_file_explorer.h"
#include "controls/control_text.h"
#include "dialogs/file_operations.h"
#include "document/document.h"
#include "foundation/path.h"
#include "foundation/text.h"
#include "skin/dialog_skin.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace explorer_test {

using namespace controls_test;
namespace fs = std::filesystem;

// Gives explorer tests a real panel, Document and skins on a temporary device, and replaces what
// would need a person or another program. ExplorerTest compiles the skin below once per suite and
// empties the device folder \x around each test; a test then makes its files and calls open(),
// which stores the start location before it builds the panel. File operations asked of the panel
// run for real but are journaled, and their questions get a preset answer. ModalScript presses the
// buttons of modal forms from a timer, because the command that opened a form does not return
// until the form closes.
inline const char* const g_main_skin = R"(skin "Test"
workarea 240 268
bitmap icon
font small "9 0 0 0 Tahoma"
form Main
  point Size 240 268
  control PanelFileExplorer Explorer
    point Position 0 0
    point Size 240 268
    string FormTemplate "Explorer"
  end
end
form Explorer
  point Size 240 268
  control cmbFolder FolderCombo
    point Position 0 0
    point Size 200 20
    string ButtonKind "DropButton"
    int ButtonWidth 20
    point DropdownSize 0 200
    string DropdownForm "Popup"
    string EditKind "FolderText"
    string TreeKind "PopupTree"
  end
  control btnFolderUp Auto.Button
    point Position 200 0
    point Size 40 20
  end
  control btnSortName State
    point Position 0 20
    point Size 80 20
  end
  control btnSortDate State
    point Position 80 20
    point Size 80 20
  end
  control btnSortSize State
    point Position 160 20
    point Size 80 20
  end
  control lstFilelist Files
    point Position 0 40
    point Size 240 100
    int ItemHeight 20
    int IconWidth 10
    int NameWidth 100
    int DateWidth 60
    int SizeWidth -1
    int IndentWidth 2
    string EditInListKind "NameEdit"
    picture IconFolder icon
    picture Iconwav icon
  end
  control lstPlaylist Files
    point Position 0 40
    point Size 240 100
    int ItemHeight 20
    int IconWidth 10
    int NameWidth 100
    int DateWidth 60
    int SizeWidth -1
    int IndentWidth 2
    string EditInListKind "NameEdit"
  end
end
form Popup
  point Size 100 200
end
section DropButton
  string Action "NOTHING"
end
section FolderText
  font Normal small
end
section PopupTree
  point Size 100 200
  string AnchorX "BOTH_SIDE"
  string AnchorY "BOTH_SIDE"
  int ItemHeight 20
  int BranchWidth 8
end
section NameEdit
  font Normal small
end
)";

// What the panel did through the file-operations engine, and the engine's questions answered by
// the test.
struct OperationsJournal {
    // One line per call or question, in the order they happened: the form name first, then the
    // operation, then its paths, as in "Form delete_all \x\a.wav \x\b.wav".
    std::vector<std::string> calls;
    // Returned for both kinds of question, so a test that needs a refusal sets it before it runs
    // the command.
    int answer = FileOperations::answer_yes;
};

// Each operation is written down and then passed to the base class, so files on the test device
// really change. The two questions are the exception: they stop here and return the preset answer,
// so no form opens for them.
class JournalOperations : public FileOperations {
public:
    // Keeps a reference to the journal, so the panel that owns the journal has to outlive this
    // object.
    JournalOperations(OperationsJournal& journal, const std::u16string& form)
        : m_journal(journal)
        , m_form(to_narrow(form))
    {
    }
    bool delete_all(const std::vector<std::u16string>& paths) override
    {
        // Logged before the work starts, so a question asked during the operation stands after it
        // in the journal.
        log("delete_all", paths);
        return FileOperations::delete_all(paths);
    }
    bool copy_all(const std::vector<std::u16string>& paths, const std::u16string& folder) override
    {
        log("copy_all " + to_narrow(folder), paths);
        return FileOperations::copy_all(paths, folder);
    }
    bool move_all(const std::vector<std::u16string>& paths, const std::u16string& folder) override
    {
        log("move_all " + to_narrow(folder), paths);
        return FileOperations::move_all(paths, folder);
    }
    bool rename(const std::u16string& path, const std::u16string& new_name) override
    {
        m_journal.calls.push_back(m_form + " rename " + to_narrow(path) + " " + to_narrow(new_name));
        return FileOperations::rename(path, new_name);
    }
    int ask_overwrite(const std::u16string& source, const std::u16string& target) override
    {
        // The quotes keep an empty source path visible in the journal as ''.
        m_journal.calls.push_back(m_form + " ask_overwrite '" + to_narrow(source) + "' " + to_narrow(target));
        return m_journal.answer;
    }
    int ask_delete_read_only(const std::u16string& path) override
    {
        m_journal.calls.push_back(m_form + " ask_delete_read_only " + to_narrow(path));
        return m_journal.answer;
    }

private:
    void log(const std::string& what, const std::vector<std::u16string>& paths)
    {
        std::string line = m_form + " " + what;
        for (const std::u16string& path : paths)
            line += " " + to_narrow(path);
        m_journal.calls.push_back(line);
    }

    OperationsJournal& m_journal;
    std::string m_form;
};

// The panel with the test in place of the engine's user interface and of the device's programs.
class TestPanel : public PanelFileExplorer {
public:
    using PanelFileExplorer::PanelFileExplorer;

    // These members are built after the base panel, so neither they nor the overrides below take
    // part in the base constructor. A test changes the flags once open() has returned.
    OperationsJournal operations;
    std::vector<std::string> started;
    bool real_operations = false;
    bool real_programs = false;

protected:
    std::shared_ptr<FileOperations> make_file_operations(const std::u16string& form) override
    {
        if (real_operations)
            return PanelFileExplorer::make_file_operations(form);
        // Each engine made here writes to the same journal, so the calls of several commands add
        // up until the test clears them.
        return std::make_shared<JournalOperations>(operations, form);
    }
    bool start_program(const std::u16string& program, const std::u16string& line) override
    {
        if (real_programs)
            return PanelFileExplorer::start_program(program, line);
        // Reports success without starting anything; the program and its command line are joined
        // by one space.
        started.push_back(to_narrow(program) + " " + to_narrow(line));
        return true;
    }
};

// Answers the modal forms that open while it lives, in order: each step names the button to
// press (or "close" to close the form's window) and the step records the form it met.
class ModalScript {
public:
    // What a form showed when it was met. Caption and message stay empty if the form has no text
    // control named frmCaption or frmMessage.
    struct Met {
        std::string form;
        std::string caption;
        std::string message;
    };

    ModalScript(std::initializer_list<const char*> buttons)
        : m_buttons(buttons.begin(), buttons.end())
    {
        // Set before the timer starts, since the callback gets no object pointer and finds the
        // script through this static. It holds one script, so two must not live at the same time.
        s_current = this;
        // A timer without a window: its callback runs from the thread's message loop, which a
        // modal form keeps turning while the test waits inside the command.
        m_timer = SetTimer(nullptr, 0, 10, &ModalScript::tick);
    }
    ~ModalScript()
    {
        // The timer stops before the static is cleared; the callback also returns on a null
        // script.
        KillTimer(nullptr, m_timer);
        s_current = nullptr;
    }

    std::vector<Met> met;
    // Skin forms that run by themselves: left alone and not counted.
    std::vector<std::string> left_alone;
    // Forms that opened with no step left; they were closed.
    int unexpected = 0;

private:
    // Searches the form's direct children alone, and skips a child of the right name that is not a
    // text control.
    static std::string label(Form& form, const char16_t* name)
    {
        for (Control* c : form.children())
            if (c->name() == name)
                if (auto* text = dynamic_cast<ControlText*>(c))
                    return to_narrow(text->text());
        return std::string();
    }

    // Handles at most one form per tick. A form that is not yet visible is left for a later tick,
    // and one already handled is skipped while it stays the modal form.
    static VOID CALLBACK tick(HWND, UINT, UINT_PTR, DWORD)
    {
        ModalScript* self = s_current;
        Form* form = Form::modal_form();
        if (!self || !form || form == self->m_last || !form->is_window_visible())
            return;
        // Marked before anything is pressed, because a click may open another modal form whose
        // message loop runs this callback again before the click returns.
        self->m_last = form;
        const std::string name = to_narrow(form->template_name());
        for (const std::string& alone : self->left_alone)
            if (alone == name)
                return;
        self->met.push_back(
            { to_narrow(form->template_name()), label(*form, u"frmCaption"), label(*form, u"frmMessage") });
        // With steps left the front one replaces this default. With none left the form is counted
        // as unexpected and closed, so that a surprise form fails a test instead of hanging it.
        std::string button = "close";
        if (self->m_buttons.empty())
            ++self->unexpected;
        else {
            button = self->m_buttons.front();
            self->m_buttons.pop_front();
        }
        for (Control* c : form->children()) {
            if (button != "close" && to_narrow(c->name()) == button) {
                form->on_click(c, ClickEvent {});
                // Returns at once, since the click may have closed the form whose children are
                // being walked.
                return;
            }
        }
        // Reached for "close", for a script that has run out, and for a button name that the form
        // does not have.
        form->close();
    }

    std::deque<std::string> m_buttons;
    Form* m_last = nullptr;
    UINT_PTR m_timer = 0;
    static inline ModalScript* s_current = nullptr;
};

// Counts the Document's notifications.
class ChangeCounter : public DocumentListener {
public:
    void on_document_changed(const DocumentChange&) override { ++count; }
    int count = 0;
};

class ExplorerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The control kinds have to be known before a form is built from the skin.
        register_plain_controls();
        fs::create_directories(host("skins"));
        // Written before the skin is compiled, because the skin source names this bitmap.
        skinc_test::write_bmp(host("skins/icon.bmp"), 6, 6, 200, 200, 0);
        compile("main", g_main_skin);
        // The program's folder, with the dialog skin where the program finds it.
        const fs::path built = fs::path(WAVORIUM_BINARY_DIR) / "data/skins/settings";
        const fs::path dialogs = host_of(u"%app_path%\\skins\\settings");
        fs::create_directories(dialogs);
        // A derived fixture runs this suite setup again on the same device folder, so existing
        // copies are overwritten rather than treated as an error.
        for (const char* file : { "settings.skin", "dialog.bmp", "dialog_x2.bmp" })
            fs::copy_file(built / file, dialogs / file, fs::copy_options::overwrite_existing);
    }

    // The host path of a device path.
    static std::string host_of(const std::u16string& device_path)
    {
        // Variables such as %app_path% are expanded first, then separators are turned: \x\a.wav
        // becomes the temporary root followed by /x/a.wav.
        std::string path = to_narrow(expand_path(device_path));
        for (char& c : path)
            if (c == '\\')
                c = '/';
        return test_support::temp_device_root() + path;
    }
    static std::string settings_host_path() { return host_of(settings_file_path()); }

    void SetUp() override
    {
        // Settings saved by an earlier test would otherwise be there for the Document that open()
        // creates.
        fs::remove(settings_host_path());
        fs::remove_all(host("x"));
        fs::create_directories(host("x"));
        skin = std::make_unique<Skin>(device_skin("main"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        ASSERT_TRUE(skin->is_valid());
        // The panel is not made here: a test first puts its files in \x and then calls open().
        form = std::make_unique<JournalForm>(*skin, u"Main");
    }

    void TearDown() override
    {
        // Users go before what they use: the panel sits on the form, and the form on the skin. The
        // explicit resets also let the check below see which forms remain once the panel is gone.
        panel.reset();
        form.reset();
        skin.reset();
        document.reset();
        // Every form that a command opened is gone with it.
        for (Form* left : Form::forms())
            ADD_FAILURE() << "form left: " << to_narrow(left->template_name());
        // A read-only entry could make remove_all fail. The iterator enters a folder when it
        // advances, so a folder gets its permissions back before it is read.
        for (const auto& entry : fs::recursive_directory_iterator(host("x")))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(host("x"));
    }

    // The Document, with the explorer's stored location, then the panel.
    void open(const std::u16string& folder = u"\\x", SortOrder sort = sort_name)
    {
        // An existing Document keeps its settings, so folder and sort have no effect on a second
        // call unless the test resets the document first.
        if (!document) {
            document = std::make_unique<Document>();
            Settings settings = document->settings();
            settings.explorer_folder = folder;
            settings.sort = sort;
            document->set_settings(settings);
        }
        // The new panel is constructed before the assignment destroys an old one; a test that
        // reopens resets the panel first so that two never share the form.
        panel = std::make_unique<TestPanel>(form.get(), u"PanelFileExplorer");
    }

    static void file(const std::string& name, const std::string& bytes = "")
    {
        // The name may hold subfolders, as in "sub/inner.wav"; missing ones are created.
        fs::create_directories(fs::path(host("x/" + name)).parent_path());
        std::ofstream(host("x/" + name), std::ios::binary) << bytes;
    }
    static void folder(const std::string& name) { fs::create_directories(host("x/" + name)); }
    static bool exists(const std::string& name) { return fs::exists(host("x/" + name)); }

    // An M3U playlist file of device paths.
    static void playlist(const std::string& name, std::initializer_list<std::string> paths)
    {
        std::string text = "#EXTM3U\n";
        for (const std::string& path : paths)
            text += "#EXTINF:0,\n" + path + "\n";
        file(name, text);
    }

    // The device paths in a playlist file, read back as written.
    static std::vector<std::string> playlist_paths(const std::string& name)
    {
        // Widens the name character by character, which is right for the plain ASCII names used in
        // these tests.
        Playlist* read = load_playlist(u"\\x\\" + std::u16string(name.begin(), name.end()));
        std::vector<std::string> paths;
        if (!read)
            return { "unreadable" };
        // Turns a failed load into an ordinary comparison failure that shows the word.
        for (const PlaylistItem& item : read->items())
            paths.push_back(to_narrow(item.path));
        // The loaded playlist belongs to this function, so its paths are copied out before it is
        // released.
        delete_playlist(read);
        return paths;
    }

    std::vector<std::string> names(ControlListFiles& list)
    {
        std::vector<std::string> out;
        for (const FileItem& item : list.entries())
            out.push_back(narrow(item.name));
        return out;
    }
    std::vector<std::string> listed() { return names(panel->file_list()); }

    // Selects the rows of the named entries only.
    void select(ControlListFiles& list, std::initializer_list<std::string> wanted)
    {
        // Cleared first so that the result is exactly the wanted set. A name that is not listed
        // selects nothing and raises no error.
        list.clear();
        for (size_t i = 0; i < list.entries().size(); ++i)
            for (const std::string& name : wanted)
                if (narrow(list.entries()[i].name) == name)
                    list.select(int32_t(i), true);
    }

    // Declared so that implicit destruction, which runs in reverse, follows the same order as
    // TearDown.
    std::unique_ptr<Document> document;
    std::unique_ptr<Skin> skin;
    std::unique_ptr<JournalForm> form;
    std::unique_ptr<TestPanel> panel;
};

} // namespace explorer_test
