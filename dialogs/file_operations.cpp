// FileOperations: the operations over files and folder trees, and the walker they share.
#include "dialogs/file_operations.h"

#include <algorithm>
#include <memory>

#include "foundation/file.h"
#include "foundation/file_info.h"
#include "foundation/file_system.h"
#include "foundation/path.h"
#include "win/files.h"
#include "win/kernel.h"

namespace {

constexpr uint64_t largest_copy = 0xFFFFFFFFull; // sizes and positions of a File are 32-bit

bool is_separator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// The path's name, also for a folder given with a trailing separator.
std::u16string name_of(const std::u16string& path)
{
    return path_file_name(strip_trailing_slash(path));
}

// Sums the sizes of a folder's contents, each folder counting its fixed amount.
class SizeVisitor : public FileVisitor {
public:
    uint64_t total = 0;
    bool on_file(const std::u16string& path) override
    {
        total += FileInfo(path).size();
        return true;
    }
    bool on_folder(const std::u16string& path) override
    {
        total += FileOperations::folder_bytes;
        // Sub-folders come back to on_folder, so the sum covers the whole tree. A folder with
        // files of 10 and 20 bytes and one empty sub-folder adds 1000 + 10 + 20 + 1000 = 2030.
        enumerate_files(*this, path, u"*", u"*", false);
        return true;
    }
};

// A free name in the target's folder for the copy that replaces the target once complete.
std::u16string temporary_beside(const std::u16string& target)
{
    // Being in the target's own folder, the copy is on the same volume, so the later MoveFileExW
    // is a rename and not a second copy. For "song.mp3" the names run from "~song.mp3.0" to
    // "~song.mp3.9" and go on with "~song.mp3.0_b" for n = 10.
    std::u16string folder = path_folder(target);
    std::u16string name = path_file_name(target);
    for (int n = 0;; ++n) {
        std::u16string candidate = folder + u"~" + name + u"." + std::u16string(1, char16_t(u'0' + n % 10));
        if (n >= 10)
            candidate += u"_" + std::u16string(1, char16_t(u'a' + (n / 10) % 26));
        if (!FileInfo(candidate).exists() || n > 260)
            return candidate;
    }
}

// Replaces the target by the file at `from` in one step; a read-only target loses the attribute
// for it, and gets it back when the replace fails.
bool replace_file(const std::u16string& from, const std::u16string& target)
{
    // MoveFileExW refuses to replace a read-only file, so the attribute has to go first. On false
    // the file at `from` is not removed here; that is left to the caller.
    FileInfo old_target(target);
    bool was_read_only = old_target.is_read_only();
    if (was_read_only && !old_target.set_read_only(false))
        return false;
    if (MoveFileExW(expand_path(from).c_str(), expand_path(target).c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    if (was_read_only)
        FileInfo(target).set_read_only(true);
    return false;
}

} // namespace

// Hands each file and sub-folder of a walked folder to the single-item operation of its mode.
class FileOperations::OperationVisitor : public FileVisitor {
public:
    OperationVisitor(FileOperations& operations, Mode mode, const std::u16string& target_folder)
        : m_operations(operations)
        , m_mode(mode)
        , m_target_folder(target_folder)
    {
    }

    bool stopped() const { return m_stop; }

    bool on_file(const std::u16string& path) override
    {
        bool go_on = true;
        // For Mode::remove the target folder is empty and the path built here goes unused.
        std::u16string target = combine_path(m_target_folder, path_file_name(path));
        switch (m_mode) {
        case Mode::remove:
            go_on = m_operations.delete_file(path);
            break;
        case Mode::copy:
            go_on = m_operations.copy_file(path, target);
            break;
        case Mode::move:
            go_on = m_operations.move_file(path, target);
            break;
        }
        m_stop = m_stop || !go_on;
        return go_on;
    }

    bool on_folder(const std::u16string& path) override
    {
        // A file that stopped the walk must also keep the sub-folders untouched, whether or not
        // the enumeration still hands them over.
        if (m_stop)
            return false;
        bool go_on = true;
        std::u16string target = combine_path(m_target_folder, path_file_name(path));
        switch (m_mode) {
        case Mode::remove:
            go_on = m_operations.delete_folder(path);
            break;
        case Mode::copy:
            go_on = m_operations.copy_folder(path, target);
            break;
        case Mode::move:
            go_on = m_operations.move_folder(path, target);
            break;
        }
        m_stop = !go_on;
        return go_on;
    }

private:
    bool m_stop = false;
    FileOperations& m_operations;
    Mode m_mode;
    std::u16string m_target_folder;
};

// answer_no serves here as "not asked yet", since answer() takes just the two "all" codes as
// settled. run_selection does not reset the four answers, so a "yes to all" also holds for a later
// run of the same object.
FileOperations::FileOperations()
    : m_overwrite_answer(answer_no)
    , m_delete_read_only_answer(answer_no)
    , m_overwrite_read_only_answer(answer_no)
    , m_move_read_only_answer(answer_no)
    , m_total_bytes(0)
    , m_done_bytes(0)
{
}

// The question comes as a callable, so a settled answer shows no dialog. Callers pass the field of
// their own question: "yes to all" for overwriting does not settle the read-only question.
template <class Ask> int FileOperations::answer(int& stored, Ask ask)
{
    if (stored != answer_yes_all && stored != answer_no_all)
        stored = ask();
    return stored;
}

// The recursion runs through the operation methods: the visitor's on_folder calls delete_folder,
// copy_folder or move_folder, and these call walk again for the sub-folder with a new visitor. A
// false result travels up the same way, as the visitor of the level above records it.
bool FileOperations::walk(const std::u16string& folder, Mode mode, const std::u16string& target_folder)
{
    OperationVisitor visitor(*this, mode, target_folder);
    // Files first, then the sub-folders; the walk ends at the first item that stops it.
    enumerate_files(visitor, folder, u"*", u"*", false);
    return !visitor.stopped();
}

bool FileOperations::run_selection(
    const std::vector<std::u16string>& paths, const std::u16string& folder, Mode mode)
{
    // The targets are checked before anything is touched, and the sizes are summed before the
    // first item, because fraction() divides by that total. Deleting has no target to check.
    if (mode != Mode::remove && !check_targets(paths, folder))
        return false;
    m_total_bytes = total_size(paths);
    m_done_bytes = 0;
    on_progress(u"", u"", 0.0, 0.0);
    for (const std::u16string& path : paths) {
        bool is_folder = FileInfo(path).is_directory();
        std::u16string target = combine_path(folder, name_of(path));
        bool go_on = true;
        switch (mode) {
        case Mode::remove:
            go_on = is_folder ? delete_folder(path) : delete_file(path);
            break;
        case Mode::copy:
            go_on = is_folder ? copy_folder(path, target) : copy_file(path, target);
            break;
        case Mode::move:
            go_on = is_folder ? move_folder(path, target) : move_file(path, target);
            break;
        }
        // The remaining paths are left alone; what earlier items did is not undone.
        if (!go_on)
            return false;
    }
    // fraction() stops at 0.99, so the full bar is reported here, after the last item.
    on_progress(u"", u"", 1.0, 1.0);
    return true;
}

bool FileOperations::delete_all(const std::vector<std::u16string>& paths)
{
    return run_selection(paths, u"", Mode::remove);
}

bool FileOperations::copy_all(const std::vector<std::u16string>& paths, const std::u16string& folder)
{
    return run_selection(paths, folder, Mode::copy);
}

bool FileOperations::move_all(const std::vector<std::u16string>& paths, const std::u16string& folder)
{
    return run_selection(paths, folder, Mode::move);
}

bool FileOperations::rename(const std::u16string& path, const std::u16string& new_name)
{
    std::u16string target = path_folder(strip_trailing_slash(path)) + new_name;
    FileInfo source(path);
    // A new spelling of the same name: nothing to replace, the source must not be deleted.
    if (path_equal(path, target))
        return source.move_to(target);
    bool cancel = false;
    // A plain no returns true although nothing was renamed, because the caller may go on; a cancel
    // returns false.
    if (!confirm_overwrite(cancel, path, target))
        return !cancel;
    // delete_all runs a selection of its own: it sets the byte totals anew and removes a whole
    // tree when the target is a folder.
    if (FileInfo(target).exists() && !delete_all({ target }))
        return false;
    return source.move_to(target);
}

bool FileOperations::delete_file(const std::u16string& path)
{
    if (!on_progress(path, u"", 0.5, fraction()))
        return false;
    FileInfo info(path);
    if (info.is_read_only()) {
        int code = answer(m_delete_read_only_answer, [&] { return ask_delete_read_only(path); });
        if (code == answer_cancel)
            return false;
        // True means "go on", not "deleted": a read-only file the user wants to keep stays in
        // place, and its bytes are not counted as done.
        if (code == answer_no || code == answer_no_all)
            return true;
        if (!info.set_read_only(false))
            return on_delete_error(path);
        if (!FileInfo(path).remove()) {
            FileInfo(path).set_read_only(true);
            return on_delete_error(path);
        }
    } else if (!info.remove()) {
        return on_delete_error(path);
    }
    m_done_bytes += info.size();
    return on_progress(path, u"", 1.0, fraction());
}

bool FileOperations::delete_folder(const std::u16string& path)
{
    // The contents go one by one, so that questions, errors and progress reach the single files.
    // The walk also counts as complete when the user kept some of them, and the result of removing
    // the folder is not looked at, so a folder that stays does not end the run.
    bool complete = walk(path, Mode::remove, u"");
    if (complete)
        FileInfo(path).remove();
    m_done_bytes += folder_bytes;
    if (!on_progress(path, u"", 1.0, fraction()))
        return false;
    return complete;
}

bool FileOperations::copy_folder(const std::u16string& source, const std::u16string& target)
{
    // An existing target folder is merged into: files of the same name go through
    // confirm_overwrite, and the others stay. A file in the folder's place is an error, and the
    // answer of on_copy_error then decides whether the run goes on without this folder.
    FileInfo target_info(target);
    if (!target_info.exists()) {
        std::u16string plain = strip_trailing_slash(target);
        if (!FileInfo(path_parent(plain)).create_subfolder(path_file_name(plain)))
            return on_copy_error(source, target);
    } else if (!target_info.is_directory()) {
        return on_copy_error(source, target);
    }
    bool complete = walk(source, Mode::copy, target);
    // The same amount that total_size counted for this folder, added once its contents are done.
    m_done_bytes += folder_bytes;
    if (!on_progress(source, u"", 1.0, fraction()))
        return false;
    return complete;
}

bool FileOperations::copy_file(const std::u16string& source, const std::u16string& target)
{
    if (!on_progress(source, target, 0.0, fraction()))
        return false;
    // A plain no leaves `cancel` false, and the run goes on. A cancel, in the question or during
    // the copying, sets it and makes the last line return false. A failed copy is reported, and
    // on_copy_error decides.
    bool cancel = false;
    if (confirm_overwrite(cancel, source, target) && !copy_contents(source, target, cancel)) {
        if (!on_copy_error(source, target))
            return false;
    }
    if (!on_progress(source, target, 1.0, fraction()))
        return false;
    return !cancel;
}

// The result and `cancel` belong together: true with `cancel` set means the user stopped the copy,
// which copy_file must not report as an error; false means that the copy failed.
bool FileOperations::copy_contents(const std::u16string& source, const std::u16string& target, bool& cancel)
{
    cancel = false;
    FileInfo source_info(source);
    // A larger file is refused before it is opened, as the 32-bit size and position below could
    // not hold its length.
    if (!source_info.exists() || source_info.is_directory() || source_info.size() > largest_copy)
        return false;
    File in(source, File::mode_read);
    if (!in.is_open())
        return false;
    bool replace = FileInfo(target).exists();
    // An existing target is not opened for writing. The data goes to a file beside it, so a failed
    // or cancelled copy leaves the old contents as they were.
    std::u16string written = replace ? temporary_beside(target) : target;
    File out(written, File::mode_write);
    if (!out.is_open())
        return false;

    uint32_t size = in.size();
    // The file gets its full length before any data, so a lack of space can show at once; the seek
    // then puts the writing at the start.
    bool failed = !out.truncate(size) || !out.seek(0);
    std::unique_ptr<char[]> buffer(new char[chunk_bytes]);
    uint32_t position = 0;
    // A file of 70000 bytes goes in chunks of 32768, 32768 and 4464, reported as about 0.47, 0.94
    // and 1.0. An empty file skips the loop, which also avoids a division by zero.
    while (!failed && position < size) {
        uint32_t chunk = std::min<uint32_t>(size - position, chunk_bytes);
        if (in.read(buffer.get(), chunk) != chunk || out.write(buffer.get(), chunk) != chunk) {
            failed = true;
            break;
        }
        position += chunk;
        if (!on_progress(source, target, double(position) / double(size), fraction())) {
            cancel = true;
            break;
        }
    }
    // Counted once for the whole file, also after a failure or a cancel, so the total fraction
    // stands still while the chunks are copied.
    m_done_bytes += size;
    in.close();
    // Closing comes before replace_file, which has to rename this file. A close that fails counts
    // as a failed write.
    if (!out.close())
        failed = true;
    // replace_file runs just when the copy is complete. `written` is the temporary file or, where
    // no target existed, the target itself, so a partial copy is removed in both cases.
    if (failed || cancel || (replace && !replace_file(written, target))) {
        FileInfo(written).remove();
        return cancel && !failed;
    }
    return true;
}

bool FileOperations::replace_by_move(const std::u16string& source, const std::u16string& target)
{
    std::u16string from = expand_path(source);
    std::u16string to = expand_path(target);
    FileInfo old_target(target);
    bool was_read_only = old_target.is_read_only();
    if (was_read_only && !old_target.set_read_only(false))
        return false;
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    bool done = false;
    // Without MOVEFILE_COPY_ALLOWED, MoveFileExW does not cross volumes and fails with this code.
    // It has to be read before another system call can overwrite it.
    if (GetLastError() == ERROR_NOT_SAME_DEVICE) {
        // Across volumes: a complete copy replaces the target, and only then the source goes.
        std::u16string temporary = temporary_beside(target);
        // TRUE makes CopyFileW fail instead of overwriting a file that already has the temporary
        // name.
        if (CopyFileW(from.c_str(), expand_path(temporary).c_str(), TRUE)) {
            if (MoveFileExW(expand_path(temporary).c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
                FileInfo moved(source);
                // The source can still be read-only here, as move_file asks about the attribute
                // but does not clear it, and it would block the delete.
                moved.set_read_only(false);
                done = FileInfo(source).remove();
            } else {
                // CopyFileW copies the attributes too, so the temporary file of a read-only source
                // is itself read-only and has to lose that before it can be deleted.
                FileInfo(temporary).set_read_only(false);
                FileInfo(temporary).remove();
            }
        }
    }
    if (!done && was_read_only && FileInfo(target).exists() && !FileInfo(target).is_read_only())
        FileInfo(target).set_read_only(true);
    return done;
}

bool FileOperations::move_file(const std::u16string& source, const std::u16string& target)
{
    if (!on_progress(source, target, 0.5, fraction()))
        return false;
    FileInfo info(source);
    if (info.is_read_only()) {
        int code = answer(m_move_read_only_answer, [&] { return ask_move_read_only(source, target); });
        if (code == answer_cancel)
            return false;
        // The file stays where it is and the run goes on, without asking about the target.
        if (code == answer_no || code == answer_no_all)
            return true;
    }
    bool cancel = false;
    if (confirm_overwrite(cancel, source, target)) {
        bool moved = FileInfo(target).exists() ? replace_by_move(source, target) : info.move_to(target);
        if (!moved) {
            if (!on_move_error(source, target))
                return false;
        } else {
            // Counted for moved files alone, unlike in copy_contents: skipped or failed files
            // leave the done bytes behind the total.
            m_done_bytes += info.size();
        }
    }
    if (!on_progress(source, target, 1.0, fraction()))
        return false;
    return !cancel;
}

// The folder is not renamed as a whole, even within one volume. It is created at the target and
// its contents are moved item by item, so it can merge with an existing folder and its files get
// their questions.
bool FileOperations::move_folder(const std::u16string& source, const std::u16string& target)
{
    FileInfo target_info(target);
    if (!target_info.exists()) {
        std::u16string plain = strip_trailing_slash(target);
        if (!FileInfo(path_parent(plain)).create_subfolder(path_file_name(plain)))
            return on_move_error(source, target);
    } else if (!target_info.is_directory()) {
        return on_move_error(source, target);
    }
    bool complete = walk(source, Mode::move, target);
    FileInfo folder(source);
    folder.set_read_only(false);
    FileInfo(source).remove();
    m_done_bytes += folder_bytes;
    if (!on_progress(source, u"", 1.0, fraction()))
        return false;
    return complete;
}

// With this answer delete_file stops the run at the first read-only file, unless a derived class
// asks the user.
int FileOperations::ask_delete_read_only(const std::u16string&)
{
    return answer_cancel;
}

int FileOperations::ask_overwrite(const std::u16string&, const std::u16string&)
{
    return answer_cancel;
}

int FileOperations::ask_overwrite_read_only(const std::u16string&, const std::u16string&)
{
    return answer_cancel;
}

int FileOperations::ask_move_read_only(const std::u16string&, const std::u16string&)
{
    return answer_cancel;
}

// There is no answer to give: check_targets refuses the selection whatever this report does.
void FileOperations::on_recursive_operation_error(const std::u16string&, const std::u16string&) { }

void FileOperations::on_self_operation_error(const std::u16string&, const std::u16string&) { }

bool FileOperations::on_delete_error(const std::u16string&)
{
    return false;
}

bool FileOperations::on_copy_error(const std::u16string&, const std::u16string&)
{
    return false;
}

bool FileOperations::on_move_error(const std::u16string&, const std::u16string&)
{
    return false;
}

bool FileOperations::on_progress(const std::u16string&, const std::u16string&, double, double)
{
    return true;
}

// A read-only target needs two consents, each with its own remembered answer: one to overwrite,
// one to overwrite in spite of the attribute. The attribute is not changed here; replace_file and
// replace_by_move clear it when they replace the target.
bool FileOperations::confirm_overwrite(
    bool& cancel, const std::u16string& source, const std::u16string& target)
{
    cancel = false;
    FileInfo info(target);
    if (!info.exists())
        return true;
    int code = answer(m_overwrite_answer, [&] { return ask_overwrite(source, target); });
    if (code == answer_cancel) {
        cancel = true;
        return false;
    }
    if (code != answer_yes && code != answer_yes_all)
        return false;
    if (!info.is_read_only())
        return true;
    code = answer(m_overwrite_read_only_answer, [&] { return ask_overwrite_read_only(source, target); });
    if (code == answer_cancel) {
        cancel = true;
        return false;
    }
    return code == answer_yes || code == answer_yes_all;
}

// The first path that fails refuses the whole selection. Copying a folder into itself has to be
// caught here, because the walk could meet the very folder it is filling.
bool FileOperations::check_targets(const std::vector<std::u16string>& paths, const std::u16string& folder)
{
    for (const std::u16string& path : paths) {
        std::u16string target = combine_path(folder, name_of(path));
        if (path_equal(path, target)) {
            on_self_operation_error(path, target);
            return false;
        }
        if (FileInfo(path).is_directory()) {
            // Inside the folder means below it: its path followed by a separator.
            std::u16string inner = normalize_path(path);
            std::u16string outer = normalize_path(target);
            // For "C:\a" put into "C:\a\b" the target is "C:\a\b\a": it starts with "C:\a" and a
            // separator follows, so it is refused. For "C:\ab" the target "C:\ab\a" has the same
            // start, but a "b" follows, so it passes. A root such as "C:\" ends in the separator
            // itself.
            if (outer.size() > inner.size() && outer.compare(0, inner.size(), inner) == 0
                && (is_separator(outer[inner.size()]) || is_separator(inner.back()))) {
                on_recursive_operation_error(path, target);
                return false;
            }
        }
    }
    return true;
}

uint64_t FileOperations::total_size(const std::vector<std::u16string>& paths)
{
    SizeVisitor sizes;
    for (const std::u16string& path : paths) {
        FileInfo info(path);
        // on_folder is called for the selected folder itself, so its own fixed amount is in the
        // total, as the folder operations add it to the done bytes.
        if (info.is_directory())
            sizes.on_folder(path);
        else
            sizes.total += info.size();
    }
    return sizes.total;
}

double FileOperations::fraction() const
{
    // The total is 0 when a single-item operation is called without a selection run before it, or
    // when the selection holds just empty files.
    if (m_total_bytes == 0)
        return 0.0;
    // 3000 of 4000 bytes give 0.75, while 4000 of 4000 give 0.99. The limit also holds when files
    // grew after they were summed.
    return std::min(double(m_done_bytes) / double(m_total_bytes), 0.99);
}
