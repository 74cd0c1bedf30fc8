// Tests of the file-operation user interface on real folders of the test device: the questions
// and errors it shows (answered by a scripted user), the bookmark files that go with sound files,
// the progress form and its Cancel button.
#include "app/file_operation_ui.h"
#include "controls/control_text.h"
#include "controls/plain_controls.h"
#include "dialogs/message_forms.h"
#include "foundation/application.h"
#include "foundation/file.h"
#include "foundation/file_info.h"
#include "skin/form.h"
#include "skin/skin.h"
#include "temp_device.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds a small file tree under "ops", runs one delete, copy, move or rename on it through
// FileOperationUi, and compares the return value, the messages shown and the tree left behind. An
// operation blocks the test's thread while a question is open, so a ScriptedUser has to exist
// before the operation starts; its timer answers from inside the form's message loop. WatchedUi
// looks at the windows during each progress call and lets a test interfere there. Trees are
// written and read in one text notation: make_tree() creates them, tree() reads them back and
// listing() completes the expected one.
std::string host(const std::string& relative)
{
    return test_support::temp_device_root() + "/" + relative;
}

// Copies each char into one code unit without decoding, so it is right for ASCII only, which is
// enough for the paths and keys used here.
std::u16string wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The reverse of wide(), with the same limit: a code unit that does not fit in a char is cut, so
// texts compared through it have to be ASCII.
std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// The device path of a test path written with "/".
std::u16string dev(const std::string& relative)
{
    // The leading backslash makes the path absolute on the device: "ops/src/a.wav" becomes
    // \ops\src\a.wav. dev() and host() of the same relative path therefore name the same file, one
    // for the device classes and one for std::filesystem.
    std::u16string out = u"\\";
    for (char c : relative)
        out += c == '/' ? u'\\' : char16_t(c);
    return out;
}

// SetUpTestSuite writes a probe text and a probe caption for each of these. The on_progress keys
// are not among them, because the progress form takes its texts from the dialog skin.
const char* const g_keys[] = { "on_delete_read_only", "on_overwrite", "on_overwrite_read_only",
    "on_move_read_only", "on_recursive_operation_error", "on_self_operation_error", "on_delete_error",
    "on_copy_error", "on_move_error" };

// Looks at direct children only and returns the first match. Null is a normal answer: answer()
// relies on it to tell the five-way form from the yes/no form.
Control* child(ControlContainer& container, const std::u16string& name)
{
    for (Control* c : container.children())
        if (c->name() == name)
            return c;
    return nullptr;
}

std::string label(ControlContainer& form, const char16_t* name)
{
    // dynamic_cast passes null through, so a missing control and a control of another type both
    // end in the "<no ...>" text. A test then fails on a readable string instead of crashing.
    auto* text = dynamic_cast<ControlText*>(child(form, name));
    return text ? narrow(text->text()) : "<no " + narrow(name) + ">";
}

// The scripted user: a thread timer that answers every message form that runs modally with the
// next scripted button, and acknowledges every error form, writing down what each one said.
class ScriptedUser {
public:
    ScriptedUser()
    {
        // The timer callback receives no pointer to the object, so tick() finds it through this
        // static. Only one ScriptedUser may be alive at a time: a second would take over the
        // answers, and the destructor of either one clears the pointer for both. It is set before
        // the timer starts.
        s_current = this;
        m_timer = SetTimer(nullptr, 0, 5, &ScriptedUser::tick);
    }
    ~ScriptedUser()
    {
        // A tick that still arrives after KillTimer finds a null pointer in tick() and does
        // nothing.
        KillTimer(nullptr, m_timer);
        s_current = nullptr;
    }

    // Control names such as btnNo, used from the front, one for each question. Error forms take
    // none.
    std::deque<std::u16string> buttons;
    // "ask <message>" or "error <message>"; the caption goes to `captions`.
    std::vector<std::string> shown;
    std::vector<std::string> captions;
    // Whether the questions came in the five-way form.
    std::vector<bool> five_way;

private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD)
    {
        if (s_current)
            s_current->answer();
    }

    void answer()
    {
        // Each tick deals with one form at most. With no modal form, or one not yet visible, it
        // leaves everything as it is and a later tick tries again, so the script does not depend
        // on timing.
        Form* form = Form::modal_form();
        if (!form || !form->is_window_visible())
            return;
        if (auto* question = dynamic_cast<FormMessage*>(form)) {
            // The texts are written down before the form is answered, while its controls are still
            // there to read.
            shown.push_back("ask " + label(*question, u"frmMessage"));
            captions.push_back(label(*question, u"frmCaption"));
            // The btnYesAll button is what marks the five-way form.
            five_way.push_back(child(*question, u"btnYesAll") != nullptr);
            // Out of script: the user closes the form another way.
            if (buttons.empty()) {
                question->close();
                return;
            }
            // The button is looked up before its name is popped, as front() is gone afterwards. A
            // scripted button that the form lacks still uses up its place in the script and closes
            // the form, so a wrong name shows up as a failed expectation and not as a test that
            // hangs.
            Control* button = child(*question, buttons.front());
            buttons.pop_front();
            if (button)
                question->on_click(button, ClickEvent {});
            else
                question->close();
        } else if (auto* error = dynamic_cast<FormError*>(form)) {
            shown.push_back("error " + label(*error, u"frmMessage"));
            captions.push_back(label(*error, u"frmCaption"));
            error->close();
        }
    }

    static ScriptedUser* s_current;
    UINT_PTR m_timer;
};

ScriptedUser* ScriptedUser::s_current = nullptr;

// The user interface under test, watched at each progress call: what the progress form shows, and
// a hook that acts there as the user or the world would (a tap on Cancel, a file going away).
class WatchedUi : public FileOperationUi {
public:
    using FileOperationUi::FileOperationUi;

    // The argument is the number of earlier progress calls, so the first call gets 0.
    std::function<void(int call)> before_progress;
    std::vector<std::string> names; // frmFileName after each call, repeats dropped
    // Both flags start true and stay false once a single progress call finds otherwise. They are
    // sampled only inside on_progress, and the one for the parent only when `parent` is set.
    bool progress_visible_throughout = true;
    bool parent_disabled_throughout = true;
    HWND parent = nullptr;
    int calls = 0;

    bool on_progress(const std::u16string& path, const std::u16string& second, double file_fraction,
        double total_fraction) override
    {
        // The hook runs before the base method, so a file removed or a tap posted there is already
        // in effect, or already queued, when the base method handles this call.
        if (before_progress)
            before_progress(calls);
        ++calls;
        bool go_on = FileOperationUi::on_progress(path, second, file_fraction, total_fraction);
        std::string name = narrow(progress_form().file_name().text());
        // Only neighbours are compared. The many calls for one file collapse to one name, while an
        // empty name at the start and another at the end are both kept.
        if (names.empty() || names.back() != name)
            names.push_back(name);
        progress_visible_throughout = progress_visible_throughout && progress_form().is_window_visible();
        if (parent)
            parent_disabled_throughout = parent_disabled_throughout && !IsWindowEnabled(parent);
        return go_on;
    }

    // A tap on the progress form's Cancel button, as the window gets it.
    void tap_cancel()
    {
        Control* button = child(progress_form(), u"btnCancel");
        ASSERT_NE(button, nullptr);
        // The point is the middle of the button: position plus half the size, packed as x and y
        // the way a mouse message carries them.
        const LPARAM point = MAKELPARAM(button->position().first + button->size().first / 2,
            button->position().second + button->size().second / 2);
        // Posted and not sent: the tap waits in the queue until the running operation handles
        // messages, as a real one would. The press has to come before the release to count as a
        // tap.
        PostMessageW(progress_form().hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, point);
        PostMessageW(progress_form().hwnd(), WM_LBUTTONUP, 0, point);
    }
};

enum class Op { remove, copy, move, rename };

// One row of the table test. The fields are filled by position, so their order matters, and the
// two trailing ones may be left out.
struct Case {
    const char* name;
    // "path=contents" for a file (a trailing "!" makes it read-only), "path/" for a folder; under
    // the folder "ops".
    std::vector<std::string> before;
    Op op;
    // Relative to "ops" and without contents or the "!" mark; run_case() turns them into device
    // paths.
    std::vector<std::string> paths;
    // The target folder (copy, move) or the new name (rename).
    std::string target;
    // The answers in the order of the questions. All of them have to be used up, or the case
    // fails.
    std::vector<std::u16string> buttons;
    // Declining a question still counts as success, so "no" goes with true; cancelling or an error
    // goes with false.
    bool result;
    std::vector<std::string> shown;
    // Folders that hold a listed entry may be left out, since listing() adds them. An empty folder
    // has to be named.
    std::vector<std::string> after;
    // Removed when the first progress call comes (after the sizes were counted).
    std::string vanishes = "";
    // Held open while the operation runs.
    std::string held_open = "";
};

class FileOperationUiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        register_plain_controls();
        const fs::path built = fs::path(WAVORIUM_BINARY_DIR) / "data/skins/settings";
        // copy_file does not create missing folders, so the target folder has to be there first.
        fs::create_directories(host("skins/settings"));
        for (const char* file : { "settings.skin", "dialog.bmp", "dialog_x2.bmp" })
            fs::copy_file(built / file, host(std::string("skins/settings/") + file),
                fs::copy_options::overwrite_existing);
        // Texts that show their key and both placeholders, so a shown text tells which key it came
        // from and what replaced what.
        std::ofstream probe(host("probe.lng"), std::ios::binary);
        // For on_overwrite the line is on_overwrite=on_overwrite(%src%,%dst%). Shown for a target
        // a.wav it reads on_overwrite(%src%,a.wav), which proves both the key and that only %dst%
        // was filled in.
        for (const char* key : g_keys) {
            probe << key << "=" << key << "(%src%,%dst%)\r\n";
            probe << key << "_caption=" << key << "_caption(%src%,%dst%)\r\n";
        }
        fs::copy_file(fs::path(WAVORIUM_SOURCE_DIR) / "data/English.lng", host("English.lng"),
            fs::copy_options::overwrite_existing);
    }
    static void TearDownTestSuite()
    {
        // The overloads taking an error_code do not throw, so one file that cannot be removed does
        // not stop the rest of the cleanup.
        std::error_code ignored;
        fs::remove_all(host("skins/settings"), ignored);
        fs::remove(host("probe.lng"), ignored);
        fs::remove(host("English.lng"), ignored);
    }

    void SetUp() override
    {
        application = std::make_unique<Application>(nullptr, u"FileOperationUiTest");
        // The dialog skin without texts (the progress captions show their keys); the parent's
        // skin with the probe texts (the questions and errors).
        dialog = std::make_unique<Skin>(
            u"\\skins\\settings\\settings.skin", SkinPair { 240, 320 }, SkinPair { 240, 268 });
        ASSERT_TRUE(dialog->is_valid());
        main = std::make_unique<Skin>(
            u"\\skins\\settings\\settings.skin", SkinPair { 240, 320 }, SkinPair { 240, 268 });
        ASSERT_TRUE(main->load_texts(u"\\probe.lng"));
        parent = std::make_unique<Form>(nullptr, *main, u"Error", nullptr);
        parent->show(true);
        // Clears what an interrupted run may have left, because make_tree() adds to an existing
        // tree. A missing folder is no error here.
        fs::remove_all(host("ops"));
    }
    void TearDown() override
    {
        // The reverse of the order in SetUp. The form was built on *main, so it goes before that
        // skin, and the application goes last.
        parent.reset();
        main.reset();
        dialog.reset();
        application.reset();
        std::error_code ignored;
        fs::remove_all(host("ops"), ignored);
    }

    static void make_tree(const std::vector<std::string>& entries)
    {
        fs::create_directories(host("ops"));
        for (std::string entry : entries) {
            // The last character decides the kind of entry, so contents ending in "/" or "!"
            // cannot be written in this notation.
            if (entry.back() == '/') {
                fs::create_directories(host("ops/" + entry));
                continue;
            }
            // The mark is taken off before the split: "src/a.wav=A!" becomes path src/a.wav,
            // contents "A" and read-only.
            bool read_only = entry.back() == '!';
            if (read_only)
                entry.pop_back();
            const size_t equals = entry.find('=');
            const std::string path = entry.substr(0, equals);
            fs::create_directories(fs::path(host("ops/" + path)).parent_path());
            // The stream is a temporary that closes at the end of this statement, so the contents
            // are on disk before the file is made read-only below.
            std::ofstream(host("ops/" + path), std::ios::binary) << entry.substr(equals + 1);
            if (read_only) {
                ASSERT_TRUE(FileInfo(dev("ops/" + path)).set_read_only(true));
            }
        }
    }

    // A tree in the notation of make_tree as tree() lists it: every folder named, sorted.
    static std::vector<std::string> listing(const std::vector<std::string>& entries)
    {
        std::vector<std::string> out;
        for (const std::string& entry : entries) {
            out.push_back(entry);
            // A folder entry has no "=", so find() gives npos and the whole entry is taken. For a
            // file the contents are cut off, and a slash in them is not mistaken for a folder.
            const std::string path = entry.substr(0, entry.find('='));
            // "src/sub/c.wav" adds "src/" and "src/sub/". The size test skips a trailing slash, so
            // "dst/" does not add itself again.
            for (size_t slash = path.find('/'); slash != std::string::npos && slash + 1 < path.size();
                 slash = path.find('/', slash + 1))
                out.push_back(path.substr(0, slash + 1));
        }
        std::sort(out.begin(), out.end());
        // Files in the same folder each add it, and unique() removes only neighbouring duplicates,
        // so the sort has to come first.
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    // The tree under "ops" in the notation of make_tree, sorted.
    static std::vector<std::string> tree()
    {
        std::vector<std::string> out;
        const fs::path base = host("ops");
        for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator();
             ++it) {
            const std::string relative = fs::relative(it->path(), base).string();
            if (it->is_directory()) {
                out.push_back(relative + "/");
                continue;
            }
            std::ifstream in(it->path(), std::ios::binary);
            std::string entry = relative + "="
                + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // The mark goes after the contents, where make_tree() expects it, and is read through
            // the device class that also set it.
            if (FileInfo(dev("ops/" + relative)).is_read_only())
                entry += "!";
            out.push_back(entry);
        }
        // Directory iteration has no fixed order. Whole entries are sorted here and in listing(),
        // so "src/song.wav.bm=B" comes before "src/song.wav=S" in both.
        std::sort(out.begin(), out.end());
        return out;
    }

    std::unique_ptr<Application> application;
    std::unique_ptr<Skin> dialog;
    std::unique_ptr<Skin> main;
    std::unique_ptr<Form> parent;
};

bool run_case(WatchedUi& ui, const Case& c)
{
    std::vector<std::u16string> paths;
    for (const std::string& path : c.paths)
        paths.push_back(dev("ops/" + path));
    // For copy and move the target is a folder under "ops" and becomes a device path. For rename
    // it is a bare file name, passed as it is, and only the first path is used.
    switch (c.op) {
    case Op::remove:
        return ui.delete_all(paths);
    case Op::copy:
        return ui.copy_all(paths, dev("ops/" + c.target));
    case Op::move:
        return ui.move_all(paths, dev("ops/" + c.target));
    case Op::rename:
        return ui.rename(paths.at(0), wide(c.target));
    }
    return false;
}

TEST_F(FileOperationUiTest, OperationsWithScriptedAnswers)
{
    // The usual tree: a sound file with its bookmark file, two without, a folder with one inside.
    const std::vector<std::string> src
        = { "src/song.wav=S", "src/song.wav.bm=B", "src/a.wav=A", "src/b.wav=b", "src/sub/c.wav=C", "dst/" };
    // Adds entries to a copy of the usual tree, so `src` itself stays unchanged for the other
    // cases.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = src;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // A case that uses only held_open passes "" for vanishes to reach it. A few expectations are
    // easy to misread: a placeholder still visible in a message means that no value was given for
    // it; "yes to all" for a.wav also covers the old song.wav.bm, which is replaced without a
    // question; the folder src/tune.wav.bm/ is there to block the bookmark file's new name; and
    // the read-only bookmark file that follows a rename is expected without its "!" afterwards.
    const Case cases[] = {
        { "delete takes the bookmark file along", src, Op::remove, { "src/song.wav", "src/a.wav" }, "", {},
            true, {}, { "dst/", "src/", "src/b.wav=b", "src/sub/", "src/sub/c.wav=C" } },
        { "a bookmark file selected itself is deleted once", src, Op::remove,
            { "src/song.wav", "src/song.wav.bm" }, "", {}, true, {},
            { "dst/", "src/", "src/a.wav=A", "src/b.wav=b", "src/sub/", "src/sub/c.wav=C" } },
        { "deleting a read-only file asks with its full path; no keeps it",
            { "src/song.wav=S!", "src/song.wav.bm=B" }, Op::remove, { "src/song.wav" }, "", { u"btnNo" },
            true, { R"(ask on_delete_read_only(\ops\src\song.wav,%dst%))" }, { "src/", "src/song.wav=S!" } },
        { "yes deletes the read-only file", { "src/song.wav=S!", "src/song.wav.bm=B" }, Op::remove,
            { "src/song.wav" }, "", { u"btnYes" }, true,
            { R"(ask on_delete_read_only(\ops\src\song.wav,%dst%))" }, { "src/" } },
        { "cancel ends the delete", { "src/a.wav=A!", "src/b.wav=b" }, Op::remove,
            { "src/a.wav", "src/b.wav" }, "", { u"btnCancel" }, false,
            { R"(ask on_delete_read_only(\ops\src\a.wav,%dst%))" },
            { "src/", "src/a.wav=A!", "src/b.wav=b" } },
        { "a file held open gives the delete error naming it, the rest stays", src, Op::remove,
            { "src/a.wav", "src/b.wav" }, "", {}, false, { "error on_delete_error(a.wav,%dst%)" },
            { "dst/", "src/", "src/a.wav=A", "src/b.wav=b", "src/song.wav.bm=B", "src/song.wav=S", "src/sub/",
                "src/sub/c.wav=C" },
            "", "src/a.wav" },
        { "copying three sound files copies four", src, Op::copy,
            { "src/a.wav", "src/song.wav", "src/b.wav" }, "dst", {}, true, {},
            { "dst/", "dst/a.wav=A", "dst/b.wav=b", "dst/song.wav.bm=B", "dst/song.wav=S", "src/",
                "src/a.wav=A", "src/b.wav=b", "src/song.wav.bm=B", "src/song.wav=S", "src/sub/",
                "src/sub/c.wav=C" } },
        { "an existing target asks with the target's name; no keeps it", with({ "dst/a.wav=old" }), Op::copy,
            { "src/a.wav", "src/b.wav" }, "dst", { u"btnNo" }, true, { "ask on_overwrite(%src%,a.wav)" },
            { "dst/", "dst/a.wav=old", "dst/b.wav=b", "src/", "src/a.wav=A", "src/b.wav=b",
                "src/song.wav.bm=B", "src/song.wav=S", "src/sub/", "src/sub/c.wav=C" } },
        { "a read-only target asks twice; no to the second keeps it", with({ "dst/a.wav=old!" }), Op::copy,
            { "src/a.wav" }, "dst", { u"btnYes", u"btnNo" }, true,
            { "ask on_overwrite(%src%,a.wav)", "ask on_overwrite_read_only(%src%,a.wav)" },
            { "dst/", "dst/a.wav=old!", "src/", "src/a.wav=A", "src/b.wav=b", "src/song.wav.bm=B",
                "src/song.wav=S", "src/sub/", "src/sub/c.wav=C" } },
        { "yes to all replaces every later target without asking",
            with({ "dst/a.wav=old", "dst/b.wav=old", "dst/song.wav.bm=old" }), Op::copy,
            { "src/a.wav", "src/b.wav", "src/song.wav" }, "dst", { u"btnYesAll" }, true,
            { "ask on_overwrite(%src%,a.wav)" },
            { "dst/", "dst/a.wav=A", "dst/b.wav=b", "dst/song.wav.bm=B", "dst/song.wav=S", "src/",
                "src/a.wav=A", "src/b.wav=b", "src/song.wav.bm=B", "src/song.wav=S", "src/sub/",
                "src/sub/c.wav=C" } },
        { "a question closed another way answers no", with({ "dst/a.wav=old" }), Op::copy, { "src/a.wav" },
            "dst", {}, true, { "ask on_overwrite(%src%,a.wav)" },
            { "dst/", "dst/a.wav=old", "src/", "src/a.wav=A", "src/b.wav=b", "src/song.wav.bm=B",
                "src/song.wav=S", "src/sub/", "src/sub/c.wav=C" } },
        { "a folder into its own sub-folder: the recursive error with both paths, nothing copied", src,
            Op::copy, { "src" }, "src/sub", {}, false,
            { R"(error on_recursive_operation_error(\ops\src,\ops\src\sub\src))" }, src },
        { "a file into its own folder: the self error with both paths", src, Op::copy, { "src/a.wav" }, "src",
            {}, false, { R"(error on_self_operation_error(\ops\src\a.wav,\ops\src\a.wav))" }, src },
        { "a source gone before it is reached: the copy error naming it, what came before is done", src,
            Op::copy, { "src/a.wav", "src/b.wav", "src/song.wav" }, "dst", {}, false,
            { "error on_copy_error(b.wav,%dst%)" },
            { "dst/", "dst/a.wav=A", "src/", "src/a.wav=A", "src/song.wav.bm=B", "src/song.wav=S", "src/sub/",
                "src/sub/c.wav=C" },
            "src/b.wav" },
        { "moving takes the bookmark file along", src, Op::move, { "src/song.wav" }, "dst", {}, true, {},
            { "dst/", "dst/song.wav.bm=B", "dst/song.wav=S", "src/", "src/a.wav=A", "src/b.wav=b", "src/sub/",
                "src/sub/c.wav=C" } },
        { "moving a read-only source asks with its name; no to all skips the rest",
            { "src/a.wav=A!", "src/b.wav=b!", "dst/" }, Op::move, { "src/a.wav", "src/b.wav" }, "dst",
            { u"btnNoAll" }, true, { "ask on_move_read_only(a.wav,%dst%)" },
            { "dst/", "src/", "src/a.wav=A!", "src/b.wav=b!" } },
        { "a source gone gives the move error naming it", src, Op::move, { "src/a.wav", "src/b.wav" }, "dst",
            {}, false, { "error on_move_error(a.wav,%dst%)" },
            { "dst/", "src/", "src/b.wav=b", "src/song.wav.bm=B", "src/song.wav=S", "src/sub/",
                "src/sub/c.wav=C" },
            "src/a.wav" },
        { "a rename takes the bookmark file to the new name", src, Op::rename, { "src/song.wav" }, "tune.wav",
            {}, true, {},
            { "dst/", "src/", "src/a.wav=A", "src/b.wav=b", "src/sub/", "src/sub/c.wav=C",
                "src/tune.wav.bm=B", "src/tune.wav=S" } },
        { "declining to replace in a rename leaves both under their old names", with({ "src/tune.wav=T" }),
            Op::rename, { "src/song.wav" }, "tune.wav", { u"btnNo" }, true,
            { "ask on_overwrite(%src%,tune.wav)" },
            { "dst/", "src/", "src/a.wav=A", "src/b.wav=b", "src/song.wav.bm=B", "src/song.wav=S", "src/sub/",
                "src/sub/c.wav=C", "src/tune.wav=T" } },
        { "replacing in a rename deletes the old target with its bookmark file",
            with({ "src/tune.wav=T", "src/tune.wav.bm=TB" }), Op::rename, { "src/song.wav" }, "tune.wav",
            { u"btnYes" }, true, { "ask on_overwrite(%src%,tune.wav)" },
            { "dst/", "src/", "src/a.wav=A", "src/b.wav=b", "src/sub/", "src/sub/c.wav=C",
                "src/tune.wav.bm=B", "src/tune.wav=S" } },
        { "a new spelling of the name renames both", src, Op::rename, { "src/song.wav" }, "Song.wav", {},
            true, {},
            { "dst/", "src/", "src/Song.wav.bm=B", "src/Song.wav=S", "src/a.wav=A", "src/b.wav=b", "src/sub/",
                "src/sub/c.wav=C" } },
        { "a bookmark file that cannot follow stays as it was without a message",
            { "src/song.wav=S", "src/song.wav.bm=B!", "src/tune.wav.bm/" }, Op::rename, { "src/song.wav" },
            "tune.wav", {}, true, {},
            { "src/", "src/song.wav.bm=B!", "src/tune.wav.bm/", "src/tune.wav=S" } },
        { "a read-only bookmark file follows", { "src/song.wav=S", "src/song.wav.bm=B!" }, Op::rename,
            { "src/song.wav" }, "tune.wav", {}, true, {}, { "src/", "src/tune.wav.bm=B", "src/tune.wav=S" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_tree(c.before);
        {
            // Declared first in this block, so it is closed last, after the interface and the
            // scripted user are gone, but still before the tree is read and removed below.
            std::unique_ptr<File> held;
            if (!c.held_open.empty()) {
                held = std::make_unique<File>(dev("ops/" + c.held_open), File::mode_read);
                ASSERT_TRUE(held->is_open());
            }
            ScriptedUser user;
            user.buttons.assign(c.buttons.begin(), c.buttons.end());
            WatchedUi ui(parent.get(), *dialog, u"Confirm5Way");
            ui.parent = parent->hwnd();
            ui.before_progress = [&](int call) {
                // Call 0 comes before any file is handled, so the operation has already counted a
                // file that is missing when its turn comes.
                if (call == 0 && !c.vanishes.empty())
                    fs::remove(host("ops/" + c.vanishes));
            };
            EXPECT_EQ(run_case(ui, c), c.result);
            EXPECT_EQ(user.shown, c.shown);
            // Leftover answers mean that fewer questions were asked than the case expects, even if
            // the files came out right.
            EXPECT_TRUE(user.buttons.empty()) << "answers left over";
            // However the operation ended, the progress form has to be hidden, the parent usable
            // again and the running flag cleared; otherwise the next case would start from a wrong
            // state.
            EXPECT_FALSE(ui.progress_form().is_window_visible());
            EXPECT_TRUE(IsWindowEnabled(parent->hwnd()));
            EXPECT_FALSE(FileOperationUi::is_operation_running());
        }
        EXPECT_EQ(tree(), listing(c.after));
        // make_tree() does not clear anything, so files left here would turn up in the next case.
        fs::remove_all(host("ops"));
    }
}

TEST_F(FileOperationUiTest, QuestionsUseTheGivenFormAndTheCaptionKey)
{
    make_tree({ "src/a.wav=A", "dst/a.wav=old" });
    // One tree serves both rounds, because answering "no" leaves the old target in place and the
    // second copy meets the same question.
    for (const char16_t* form : { u"ConfirmYesNo", u"Confirm5Way" }) {
        SCOPED_TRACE(narrow(form));
        ScriptedUser user;
        user.buttons = { u"btnNo" };
        FileOperationUi ui(parent.get(), *dialog, form);
        EXPECT_TRUE(ui.copy_all({ dev("ops/src/a.wav") }, dev("ops/dst")));
        // An assertion, since the next line reads the first element.
        ASSERT_EQ(user.captions.size(), 1u);
        EXPECT_EQ(user.captions[0], "on_overwrite_caption(%src%,a.wav)");
        EXPECT_EQ(user.five_way, std::vector<bool> { std::u16string(form) == u"Confirm5Way" });
    }
}

TEST_F(FileOperationUiTest, ProgressShowsEachFileAndCaptionKeysOfTheGivenSkin)
{
    make_tree({ "src/song.wav=S", "src/song.wav.bm=B" });
    // There is no ScriptedUser here: deleting two writable files should ask nothing, and nobody
    // would answer if it did.
    WatchedUi ui(parent.get(), *dialog, u"ConfirmYesNo");
    ui.parent = parent->hwnd();
    EXPECT_FALSE(ui.progress_form().is_window_visible());
    EXPECT_TRUE(ui.delete_all({ dev("ops/src/song.wav") }));
    // The engine's first and last calls carry no path.
    EXPECT_EQ(ui.names, (std::vector<std::string> { "", "song.wav", "song.wav.bm", "" }));
    // Both files counted: one byte each.
    EXPECT_EQ(ui.total_bytes(), 2u);
    EXPECT_EQ(ui.done_bytes(), 2u);
    EXPECT_TRUE(ui.progress_visible_throughout);
    EXPECT_TRUE(ui.parent_disabled_throughout);
    // The dialog skin has no texts: the keys themselves show.
    EXPECT_EQ(narrow(ui.progress_form().caption().text()), "on_progress_delete_caption");
    EXPECT_EQ(narrow(ui.progress_form().message().text()), "on_progress_delete");
    // Two of two bytes done gives a full bar, which keeps its value after the form is hidden.
    EXPECT_DOUBLE_EQ(ui.progress_form().progress_total().value(), 1.0);
    EXPECT_EQ(GetForegroundWindow(), parent->hwnd());
}

TEST_F(FileOperationUiTest, CancelDuringACopyStopsAfterTheChunkAndLeavesNoPartialTarget)
{
    // Five chunks of the engine's buffer; Cancel is tapped during the second.
    const std::string big(5 * FileOperations::chunk_bytes, 'x');
    // z.wav comes second in the list, to show that Cancel ends the whole operation and not just
    // the current file.
    make_tree({ "src/big.wav=" + big, "src/z.wav=Z", "dst/" });
    ScriptedUser user;
    WatchedUi ui(parent.get(), *dialog, u"Confirm5Way");
    // Stays -1 if the copy never gets as far as the tap, so the check below tells a missed Cancel
    // from one that was ignored.
    int cancel_at = -1;
    ui.before_progress = [&](int call) {
        // Calls: the start, the file's start, then one a chunk.
        if (call == 3) {
            // Call 0 is the start, 1 the start of big.wav, 2 the first chunk and 3 the second, so
            // three chunks are still to come. The exact comparison makes it a single tap.
            cancel_at = call;
            ui.tap_cancel();
        }
    };
    // Another window is in front before the operation.
    Form other(nullptr, *main, u"Error", nullptr);
    // With this window in front, the foreground check at the end proves that the operation brought
    // the parent forward, and not merely that it had stayed there.
    other.show(true);
    EXPECT_FALSE(ui.copy_all({ dev("ops/src/big.wav"), dev("ops/src/z.wav") }, dev("ops/dst")));
    EXPECT_EQ(cancel_at, 3);
    EXPECT_TRUE(ui.progress_form().cancelled());
    // Nothing asked or reported, nothing left in the target folder.
    EXPECT_EQ(user.shown, std::vector<std::string> {});
    // Covers both files: the partly written big.wav is gone and z.wav was never started.
    EXPECT_TRUE(fs::is_empty(host("ops/dst")));
    EXPECT_EQ(fs::file_size(host("ops/src/big.wav")), big.size());
    EXPECT_FALSE(ui.progress_form().is_window_visible());
    EXPECT_EQ(GetForegroundWindow(), parent->hwnd());
}

TEST_F(FileOperationUiTest, EnglishTextsNameTheFiles)
{
    // The questions take their texts from the parent's skin and the progress form from the dialog
    // skin, so each needs the English texts loaded.
    ASSERT_TRUE(main->load_texts(u"\\English.lng"));
    ASSERT_TRUE(dialog->load_texts(u"\\English.lng"));
    // The source b.wav is read-only too, yet copying it raises no question of its own; the
    // read-only question below is about the target.
    make_tree({ "src/a.wav=A", "src/b.wav=B!", "dst/a.wav=old", "dst/b.wav=old!" });
    ScriptedUser user;
    // The first yes replaces a.wav. The second accepts replacing b.wav, and the no then declines
    // because that target is read-only; the copy still returns true.
    user.buttons = { u"btnYes", u"btnYes", u"btnNo" };
    WatchedUi ui(parent.get(), *dialog, u"Confirm5Way");
    EXPECT_TRUE(ui.copy_all({ dev("ops/src/a.wav"), dev("ops/src/b.wav") }, dev("ops/dst")));
    EXPECT_EQ(user.shown,
        (std::vector<std::string> { "ask a.wav already exists. Replace it?",
            "ask b.wav already exists. Replace it?", "ask b.wav is read-only. Replace it anyway?" }));
    EXPECT_EQ(user.captions, (std::vector<std::string> { "Replace file", "Replace file", "Read-only file" }));
    EXPECT_EQ(narrow(ui.progress_form().caption().text()), "Copy");
}

TEST_F(FileOperationUiTest, EnglishHoldsEveryKeyWithItsPlaceholders)
{
    // Key, and the placeholders its message is given.
    const std::pair<const char*, const char*> keys[] = {
        { "on_delete_read_only", "%src%" },
        { "on_overwrite", "%dst%" },
        { "on_overwrite_read_only", "%dst%" },
        { "on_move_read_only", "%src%" },
        { "on_recursive_operation_error", "%src%%dst%" },
        { "on_self_operation_error", "%src%%dst%" },
        { "on_delete_error", "%src%" },
        { "on_copy_error", "%src%" },
        { "on_move_error", "%src%" },
        { "on_progress_delete", "" },
        { "on_progress_copy", "" },
        { "on_progress_move", "" },
    };
    Skin& skin = *dialog;
    ASSERT_TRUE(skin.load_texts(u"\\English.lng"));
    for (const auto& [key, placeholders] : keys) {
        SCOPED_TRACE(key);
        const std::u16string message = skin.text(wide(key));
        // A key without a text comes back as the key itself, so a difference means that the file
        // holds the key.
        EXPECT_NE(message, wide(key));
        EXPECT_NE(skin.text(wide(key) + u"_caption"), wide(key) + u"_caption");
        // Checked in both directions: on_overwrite lists only %dst%, so its message has to contain
        // %dst% and must not contain %src%, which would be shown to the user unfilled. An empty
        // list allows neither.
        for (const char* p : { "%src%", "%dst%" })
            EXPECT_EQ(message.find(wide(p)) != std::u16string::npos,
                std::string(placeholders).find(p) != std::string::npos)
                << p;
    }
}

} // namespace
