// FileOperationUi: the file-operations engine's questions, errors and progress shown in forms.
#include "app/file_operation_ui.h"

#include "dialogs/message_forms.h"
#include "document/recording_names.h"
#include "foundation/file_info.h"
#include "foundation/path.h"
#include "skin/form.h"
#include "skin/form_impl.h"
#include "skin/skin.h"

namespace {

// A count and not a flag because of the nesting: rename makes it 1, a deletion inside it 2, and
// the end of the deletion leaves 1, where a flag would already read as idle.
int g_running = 0;

// Marks an operation as running for its scope; operations nest (a rename deletes its target).
class RunningOperation {
public:
    RunningOperation() { ++g_running; }
    ~RunningOperation() { --g_running; }
    // A copy would lower the count a second time when destroyed.
    RunningOperation(const RunningOperation&) = delete;
    RunningOperation& operator=(const RunningOperation&) = delete;
};

// Keeps a folder that happens to have a bookmark file's name from being taken for one.
bool is_plain_file(const std::u16string& path)
{
    FileInfo info(path);
    return info.exists() && !info.is_directory();
}

} // namespace

FileOperationUi::FileOperationUi(Form* parent, Skin& skin, const std::u16string& confirm_form)
    : m_parent(parent)
    , m_skin(skin)
    , m_confirm_form(confirm_form)
    , m_progress(parent, skin)
{
    // The progress form lives as long as this object but is visible only inside run_with_progress.
    m_progress.show(false);
}

FileOperationUi::~FileOperationUi() = default;

bool FileOperationUi::is_operation_running()
{
    return g_running > 0;
}

std::vector<std::u16string> FileOperationUi::with_bookmarks(const std::vector<std::u16string>& paths)
{
    // Searches the caller's selection, not the list being built, so a bookmark file that comes
    // later in the selection is found as well.
    auto listed = [&](const std::u16string& candidate) {
        for (const std::u16string& path : paths)
            if (path_equal(path, candidate))
                return true;
        return false;
    };
    std::vector<std::u16string> out;
    for (const std::u16string& path : paths) {
        out.push_back(path);
        // A folder has no bookmark file of its own to add.
        if (FileInfo(path).is_directory())
            continue;
        // A bookmark file that was selected itself is handled once, where it stands.
        std::u16string bookmarks = bookmark_file_name(path);
        // The disk is asked first, so the search through the selection runs only for bookmark
        // files that exist. Selecting just "a.mp3" gives it and its bookmark file; selecting both
        // gives the same two, not three.
        if (is_plain_file(bookmarks) && !listed(bookmarks))
            out.push_back(bookmarks);
    }
    return out;
}

// Wraps one engine call: counts it as running, shows the progress form under the texts of `key`
// and passes the call's result through unchanged.
template <class Run> bool FileOperationUi::run_with_progress(const char16_t* key, Run run)
{
    RunningOperation running;
    const std::u16string message_key = key;
    m_progress.caption().set_text(m_skin.text(message_key + u"_caption"));
    m_progress.message().set_text(m_skin.text(message_key));
    m_progress.show(true);
    bool result;
    {
        // The inner scope enables the other forms again before the progress form is hidden. The
        // parent could not become the active window while still disabled.
        ModalDisabler disabled(&m_progress);
        result = run();
    }
    m_progress.show(false);
    if (m_parent)
        ::bring_to_front(m_parent->hwnd());
    return result;
}

bool FileOperationUi::delete_all(const std::vector<std::u16string>& paths)
{
    const std::vector<std::u16string> selection = with_bookmarks(paths);
    // The qualified name calls the engine's own version; a plain delete_all would be dispatched
    // back to this override and never end. The same holds for copying, moving and renaming below.
    return run_with_progress(u"on_progress_delete", [&] { return FileOperations::delete_all(selection); });
}

bool FileOperationUi::copy_all(const std::vector<std::u16string>& paths, const std::u16string& folder)
{
    const std::vector<std::u16string> selection = with_bookmarks(paths);
    return run_with_progress(
        u"on_progress_copy", [&] { return FileOperations::copy_all(selection, folder); });
}

bool FileOperationUi::move_all(const std::vector<std::u16string>& paths, const std::u16string& folder)
{
    const std::vector<std::u16string> selection = with_bookmarks(paths);
    return run_with_progress(
        u"on_progress_move", [&] { return FileOperations::move_all(selection, folder); });
}

bool FileOperationUi::rename(const std::u16string& path, const std::u16string& new_name)
{
    // Renaming shows no progress form and so does not pass through run_with_progress; it has to
    // count itself as running.
    RunningOperation running;
    // Without the strip, "\Music\Old\" would count as its own folder and the new name would land
    // inside it. The folder must end in a separator, as the name is simply appended.
    const std::u16string folder = path_folder(strip_trailing_slash(path));
    const std::u16string target = folder + new_name;
    // The result alone does not prove a rename, so the disk is looked at afterwards. Where the old
    // and new path are equal, the source still exists after a success, hence the separate test for
    // that.
    const bool result = FileOperations::rename(path, new_name);
    // Moved, unless the user declined to replace an existing target (the source is still there).
    const bool moved
        = result && FileInfo(target).exists() && (path_equal(path, target) || !FileInfo(path).exists());
    // Derived from the old path, because the bookmark file has not moved yet.
    const std::u16string bookmarks = bookmark_file_name(path);
    if (moved && is_plain_file(bookmarks)) {
        FileInfo old_bookmarks(bookmarks);
        const bool was_read_only = old_bookmarks.is_read_only();
        // Cleared so that the attribute cannot hinder the move, and set again only if the move
        // fails. The new name keeps the sound file's extension: "b.wav" gets "b.wav.bm".
        old_bookmarks.set_read_only(false);
        // Staying under its old name, it keeps its attribute too.
        if (!FileInfo(bookmarks).move_to(folder + new_name + u".bm") && was_read_only)
            FileInfo(bookmarks).set_read_only(true);
    }
    return result;
}

// A null pointer leaves its placeholder in the text. The texts come from the parent's skin where
// there is a parent, although the forms are built with m_skin.
std::u16string FileOperationUi::text(
    const std::u16string& key, const std::u16string* source, const std::u16string* target) const
{
    Skin& skin = m_parent ? m_parent->skin() : m_skin;
    std::u16string out = skin.text(key);
    if (source)
        out = replace_all(out, u"%src%", *source);
    if (target)
        out = replace_all(out, u"%dst%", *target);
    return out;
}

// Each question needs two skin texts, `key` and `key` with "_caption", and both get the same
// replacements. The engine acts on the code returned.
int FileOperationUi::ask(
    const std::u16string& key, const std::u16string* source, const std::u16string* target)
{
    FormMessage form(m_parent, m_skin, m_confirm_form);
    form.set_texts(text(key + u"_caption", source, target), text(key, source, target));
    return form.show();
}

// Does not return until the form is closed, so the engine waits meanwhile.
void FileOperationUi::report(
    const std::u16string& key, const std::u16string* source, const std::u16string* target)
{
    FormError form(m_parent, m_skin);
    form.set_texts(text(key + u"_caption", source, target), text(key, source, target));
    form.do_modal();
}

// Shows the full path, while the other questions show only a file name.
int FileOperationUi::ask_delete_read_only(const std::u16string& path)
{
    return ask(u"on_delete_read_only", &path, nullptr);
}

int FileOperationUi::ask_overwrite(const std::u16string&, const std::u16string& target)
{
    const std::u16string name = path_file_name(target);
    return ask(u"on_overwrite", nullptr, &name);
}

int FileOperationUi::ask_overwrite_read_only(const std::u16string&, const std::u16string& target)
{
    const std::u16string name = path_file_name(target);
    return ask(u"on_overwrite_read_only", nullptr, &name);
}

int FileOperationUi::ask_move_read_only(const std::u16string& source, const std::u16string&)
{
    const std::u16string name = path_file_name(source);
    return ask(u"on_move_read_only", &name, nullptr);
}

void FileOperationUi::on_recursive_operation_error(const std::u16string& source, const std::u16string& target)
{
    report(u"on_recursive_operation_error", &source, &target);
}

void FileOperationUi::on_self_operation_error(const std::u16string& source, const std::u16string& target)
{
    report(u"on_self_operation_error", &source, &target);
}

// The false tells the engine to stop instead of going on with the next item; copying and moving
// answer alike.
bool FileOperationUi::on_delete_error(const std::u16string& path)
{
    const std::u16string name = path_file_name(path);
    report(u"on_delete_error", &name, nullptr);
    return false;
}

bool FileOperationUi::on_copy_error(const std::u16string& source, const std::u16string&)
{
    const std::u16string name = path_file_name(source);
    report(u"on_copy_error", &name, nullptr);
    return false;
}

bool FileOperationUi::on_move_error(const std::u16string& source, const std::u16string&)
{
    const std::u16string name = path_file_name(source);
    report(u"on_move_error", &name, nullptr);
    return false;
}

// Called by the engine from within its work, so the forms stay alive only as often as it calls.
bool FileOperationUi::on_progress(
    const std::u16string& path, const std::u16string&, double file_fraction, double total_fraction)
{
    m_progress.progress_file().set_value(file_fraction);
    m_progress.progress_total().set_value(total_fraction);
    m_progress.file_name().set_text(path.empty() ? std::u16string() : path_file_name(path));
    // Messages are handled before the flag is read, so a tap on Cancel that is already waiting
    // counts in this very call. Other handlers can run here too, which is what
    // is_operation_running lets them detect.
    Form::pump_messages();
    return !m_progress.cancelled();
}
