// Tests of the file-operations engine on real folders of the test device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

#include "dialogs/file_operations.h"
#include "foundation/file_info.h"
#include "foundation/text.h"
#include "temp_device.h"

namespace fs = std::filesystem;

namespace {

// Test paths use '/' and have no leading slash: "t/d/x" becomes the device root followed by
// "/t/d/x".
std::string host_of(const std::string& device_path)
{
    return test_support::temp_device_root() + "/" + device_path;
}

// Turns a test path into the rooted form the engine takes: "t/src/a" becomes \t\src\a. Each char
// is widened by itself, so the paths must stay plain ASCII.
std::u16string dev(const std::string& device_path)
{
    std::u16string out = u"\\";
    for (char c : device_path)
        out += c == '/' ? u'\\' : char16_t(c);
    return out;
}

// Reverses the slashes of dev() but keeps the leading one, which is why logged paths read "/t/d/x"
// while test paths read "t/d/x". Characters outside ASCII would be cut to one byte.
std::string narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c == u'\\' ? '/' : char(c);
    return out;
}

// Missing parent folders are made first because an ofstream does not create them. The stream is a
// temporary, so the file is flushed and closed before the next statement runs.
void write_host(const std::string& device_path, const std::string& bytes)
{
    fs::create_directories(fs::path(host_of(device_path)).parent_path());
    std::ofstream(host_of(device_path), std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_host(const std::string& device_path)
{
    std::ifstream in(host_of(device_path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tree under a device folder: "dir/" for folders, "file=contents" for files, "link->target".
std::vector<std::string> tree(const std::string& device_folder)
{
    std::vector<std::string> out;
    fs::path base = host_of(device_folder);
    // symlink_status looks at the entry itself and not at what it points to. A missing folder
    // gives the same empty list as an empty one.
    if (!fs::exists(fs::symlink_status(base)))
        return out;
    for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
        // The iterator does not descend into linked folders by default. The link test has to come
        // before is_directory(), which follows a link and would report a linked folder as a plain
        // one.
        std::string rel = fs::relative(it->path(), base).string();
        if (it->is_symlink())
            out.push_back(rel + "->" + fs::read_symlink(it->path()).string());
        else if (it->is_directory())
            out.push_back(rel + "/");
        else
            out.push_back(rel + "=" + read_host(device_folder + "/" + rel));
    }
    // Directory order is unspecified, so the list is sorted to be comparable. Sorting is by byte
    // and '/' comes before '=', so "dst/src/" precedes "dst/src/a=A"; expected trees must be
    // written in this order.
    std::sort(out.begin(), out.end());
    return out;
}

// Returns the raw wait status of std::system, not an exit code; comparing it with 0 is still a
// correct test for success.
int run(const std::string& command)
{
    return std::system(command.c_str());
}

// An engine whose questions take scripted answers and whose reports are logged.
class ScriptedOperations : public FileOperations {
public:
    // Taken from the front, one for each question of whatever kind, so a script lists its answers
    // in the order the engine asks.
    std::deque<int> answers;
    std::vector<std::string> log;
    // The answer to every delete, copy and move error: true lets the engine go on with the next
    // item, false stops it.
    bool go_on_after_error = false;
    // Gets the source path and the fraction of the current file; returning false cancels the
    // operation. Without a hook, progress lets the operation run on.
    std::function<bool(const std::u16string&, double)> progress_hook;
    double last_total = 0;
    // Once set it stays set, so one check after the operation covers every progress call.
    bool total_above_limit = false;

    // The entry is logged before the answers are looked at, so an unscripted question still shows
    // up in the log. It is answered with cancel, which ends the operation instead of letting it
    // change more files.
    int next(const std::string& entry)
    {
        log.push_back(entry);
        if (answers.empty())
            return answer_cancel;
        int code = answers.front();
        answers.pop_front();
        return code;
    }
    int ask_delete_read_only(const std::u16string& path) override
    {
        return next("ask_delete_ro " + narrow(path));
    }
    int ask_overwrite(const std::u16string&, const std::u16string& target) override
    {
        return next("ask_overwrite " + narrow(target));
    }
    int ask_overwrite_read_only(const std::u16string&, const std::u16string& target) override
    {
        return next("ask_overwrite_ro " + narrow(target));
    }
    int ask_move_read_only(const std::u16string& source, const std::u16string&) override
    {
        return next("ask_move_ro " + narrow(source));
    }
    void on_recursive_operation_error(const std::u16string& s, const std::u16string& t) override
    {
        log.push_back("recursive " + narrow(s) + " " + narrow(t));
    }
    void on_self_operation_error(const std::u16string& s, const std::u16string& t) override
    {
        log.push_back("self " + narrow(s) + " " + narrow(t));
    }
    bool on_delete_error(const std::u16string& p) override
    {
        log.push_back("delete_error " + narrow(p));
        return go_on_after_error;
    }
    bool on_copy_error(const std::u16string& s, const std::u16string&) override
    {
        log.push_back("copy_error " + narrow(s));
        return go_on_after_error;
    }
    bool on_move_error(const std::u16string& s, const std::u16string&) override
    {
        log.push_back("move_error " + narrow(s));
        return go_on_after_error;
    }
    bool on_progress(const std::u16string& path, const std::u16string&, double file, double total) override
    {
        // The file fraction must lie in 0 to 1. The total may pass 0.99 in one case, the closing
        // call with an empty path and exactly 1.0; a total of 1.0 with a path still given, or
        // 0.995 without one, sets the flag.
        if (file < 0 || file > 1 || (total > 0.99 && !(path.empty() && total == 1.0)))
            total_above_limit = true;
        last_total = total;
        return progress_hook ? progress_hook(path, file) : true;
    }
};

constexpr int yes = FileOperations::answer_yes;
constexpr int no = FileOperations::answer_no;
constexpr int yes_all = FileOperations::answer_yes_all;
constexpr int no_all = FileOperations::answer_no_all;
constexpr int cancel = FileOperations::answer_cancel;

// ASSERT_TRUE returns from this helper alone: a failure is recorded, but the calling build step
// goes on. Call it after the file is written, since a read-only file may refuse to be opened for
// writing.
void set_read_only(const std::string& device_path)
{
    ASSERT_TRUE(FileInfo(dev(device_path)).set_read_only(true));
}

// One row of the table. Rows are brace-initialised by position, so a new field belongs at the end
// with a default, as go_on_after_error has, or every row must change.
struct Case {
    const char* name;
    std::function<void()> build; // the tree under "t"
    std::function<bool(ScriptedOperations&)> operation;
    std::deque<int> answers;
    // What the engine call returns. Skipping a file by "no" still counts as true; a cancel answer,
    // a copy into itself or a copy onto itself gives false.
    bool result;
    std::vector<std::string> expected_tree; // under "t"
    std::vector<std::string> expected_log;
    bool go_on_after_error = false;
};

// With chunks of 32768 bytes this is three full ones, 98304 bytes, and a last one of 1696, so
// there are progress calls in the middle of the file at which a test can cancel.
const std::string big(100000, 'b'); // four chunks

// Each row names the whole tree under "t", sources included, so a row also proves what the
// operation left alone. An empty log means that no question was asked and no error reported.
std::vector<Case> cases()
{
    // Shared by the rows that need a nested source and an empty destination.
    auto src_ab = [] {
        write_host("t/src/a", "A");
        write_host("t/src/sub/b", "B");
        fs::create_directories(host_of("t/dst"));
    };
    return {
        { "copy_tree", src_ab, [](auto& op) { return op.copy_all({ dev("t/src") }, dev("t/dst")); }, {}, true,
            { "dst/", "dst/src/", "dst/src/a=A", "dst/src/sub/", "dst/src/sub/b=B", "src/", "src/a=A",
                "src/sub/", "src/sub/b=B" },
            {} },
        { "move_tree", src_ab, [](auto& op) { return op.move_all({ dev("t/src") }, dev("t/dst")); }, {}, true,
            { "dst/", "dst/src/", "dst/src/a=A", "dst/src/sub/", "dst/src/sub/b=B" }, {} },
        { "delete_tree", src_ab, [](auto& op) { return op.delete_all({ dev("t/src") }); }, {}, true,
            { "dst/" }, {} },
        { "copy_folder_into_its_subfolder", src_ab,
            [](auto& op) { return op.copy_all({ dev("t/src") }, dev("t/src/sub")); }, {}, false,
            { "dst/", "src/", "src/a=A", "src/sub/", "src/sub/b=B" }, { "recursive /t/src /t/src/sub/src" } },
        { "copy_file_into_its_folder", src_ab,
            [](auto& op) { return op.copy_all({ dev("t/src/a") }, dev("t/src")); }, {}, false,
            { "dst/", "src/", "src/a=A", "src/sub/", "src/sub/b=B" }, { "self /t/src/a /t/src/a" } },
        { "copy_into_sibling_with_longer_name_is_allowed",
            [] {
                // "t/A" is a textual prefix of "t/AB" but not its parent. A check for copying into
                // itself that compared bare prefixes would refuse this copy.
                write_host("t/A/f", "F");
                fs::create_directories(host_of("t/AB"));
            },
            [](auto& op) { return op.copy_all({ dev("t/A") }, dev("t/AB")); }, {}, true,
            { "A/", "A/f=F", "AB/", "AB/A/", "AB/A/f=F" }, {} },
        { "overwrite_no_keeps_target",
            [] {
                // Different contents in source and target show which of the two survived.
                write_host("t/s/x", "new");
                write_host("t/d/x", "old");
            },
            [](auto& op) { return op.copy_all({ dev("t/s/x") }, dev("t/d")); }, { no }, true,
            { "d/", "d/x=old", "s/", "s/x=new" }, { "ask_overwrite /t/d/x" } },
        { "overwrite_yes_replaces",
            [] {
                // The old target is longer than the new contents, so writing over it without
                // truncating would leave a tail behind "new".
                write_host("t/s/x", "new");
                write_host("t/d/x", "old and longer");
            },
            [](auto& op) { return op.copy_all({ dev("t/s/x") }, dev("t/d")); }, { yes }, true,
            { "d/", "d/x=new", "s/", "s/x=new" }, { "ask_overwrite /t/d/x" } },
        { "read_only_target_two_questions_no_keeps_it",
            [] {
                // The first answer allows the overwrite, the second refuses it for the read-only
                // target. The refusal skips x alone: y is still copied and the result stays true.
                write_host("t/s/x", "new");
                write_host("t/s/y", "Y");
                write_host("t/d/x", "old");
                set_read_only("t/d/x");
            },
            [](auto& op) {
                return op.copy_all({ dev("t/s/x"), dev("t/s/y") }, dev("t/d"));
            },
            { yes, no }, true, { "d/", "d/x=old", "d/y=Y", "s/", "s/x=new", "s/y=Y" },
            { "ask_overwrite /t/d/x", "ask_overwrite_ro /t/d/x" } },
        { "read_only_target_both_yes_replaced",
            [] {
                write_host("t/s/x", "new");
                write_host("t/d/x", "old");
                set_read_only("t/d/x");
            },
            [](auto& op) { return op.copy_all({ dev("t/s/x") }, dev("t/d")); }, { yes, yes }, true,
            { "d/", "d/x=new", "s/", "s/x=new" }, { "ask_overwrite /t/d/x", "ask_overwrite_ro /t/d/x" } },
        { "yes_to_all_asks_once",
            [] {
                // One scripted answer serves three existing targets. A second question would find
                // the script empty, be answered with cancel and appear in the log.
                for (auto n : { "1", "2", "3" }) {
                    write_host(std::string("t/s/") + n, "new");
                    write_host(std::string("t/d/") + n, "old");
                }
            },
            [](auto& op) {
                return op.copy_all({ dev("t/s/1"), dev("t/s/2"), dev("t/s/3") }, dev("t/d"));
            },
            { yes_all }, true,
            { "d/", "d/1=new", "d/2=new", "d/3=new", "s/", "s/1=new", "s/2=new", "s/3=new" },
            { "ask_overwrite /t/d/1" } },
        { "no_to_all_skips_every_existing_target",
            [] {
                // Files 1 and 2 stay in both folders, as a skipped move must not delete its
                // source. File 3 has no target in the way and moves without a question.
                for (auto n : { "1", "2" }) {
                    write_host(std::string("t/s/") + n, "new");
                    write_host(std::string("t/d/") + n, "old");
                }
                write_host("t/s/3", "new");
            },
            [](auto& op) {
                return op.move_all({ dev("t/s/1"), dev("t/s/2"), dev("t/s/3") }, dev("t/d"));
            },
            { no_all }, true, { "d/", "d/1=old", "d/2=old", "d/3=new", "s/", "s/1=new", "s/2=new" },
            { "ask_overwrite /t/d/1" } },
        { "cancel_answer_stops_everything",
            [] {
                // File 2 has no existing target and could be copied freely, so its absence from
                // "t/d" shows that cancel ended the whole operation, not just file 1.
                write_host("t/s/1", "new");
                write_host("t/s/2", "new");
                write_host("t/d/1", "old");
            },
            [](auto& op) {
                return op.copy_all({ dev("t/s/1"), dev("t/s/2") }, dev("t/d"));
            },
            { cancel }, false, { "d/", "d/1=old", "s/", "s/1=new", "s/2=new" }, { "ask_overwrite /t/d/1" } },
        { "move_onto_existing_replaces_in_one_step",
            [] {
                // Both questions concern the target; the source is writable, so no question about
                // moving a read-only file follows.
                write_host("t/s/x", "new");
                write_host("t/d/x", "old");
                set_read_only("t/d/x");
            },
            [](auto& op) { return op.move_all({ dev("t/s/x") }, dev("t/d")); }, { yes, yes }, true,
            { "d/", "d/x=new", "s/" }, { "ask_overwrite /t/d/x", "ask_overwrite_ro /t/d/x" } },
        { "move_read_only_sources_asked_per_file",
            [] {
                // The yes counts for file 1 alone and the second file is asked about again, unlike
                // with yes_all. The refused file stays in "t/s".
                write_host("t/s/1", "1");
                write_host("t/s/2", "2");
                set_read_only("t/s/1");
                set_read_only("t/s/2");
                fs::create_directories(host_of("t/d"));
            },
            [](auto& op) {
                return op.move_all({ dev("t/s/1"), dev("t/s/2") }, dev("t/d"));
            },
            { yes, no }, true, { "d/", "d/1=1", "s/", "s/2=2" },
            { "ask_move_ro /t/s/1", "ask_move_ro /t/s/2" } },
        { "delete_folder_with_read_only_file_answered_no",
            [] {
                // The refused file keeps its folder alive, while its writable neighbour is still
                // deleted. The call returns true although the selected folder remains.
                write_host("t/f/keep", "K");
                write_host("t/f/gone", "G");
                set_read_only("t/f/keep");
            },
            [](auto& op) { return op.delete_all({ dev("t/f") }); }, { no }, true, { "f/", "f/keep=K" },
            { "ask_delete_ro /t/f/keep" } },
        { "delete_read_only_yes_to_all",
            [] {
                // The expected log names file 1, so the row also relies on file 1 being visited
                // before file 2.
                write_host("t/f/1", "1");
                write_host("t/f/2", "2");
                set_read_only("t/f/1");
                set_read_only("t/f/2");
            },
            [](auto& op) { return op.delete_all({ dev("t/f") }); }, { yes_all }, true, {},
            { "ask_delete_ro /t/f/1" } },
        { "symlinked_folder_in_deleted_tree_keeps_its_target",
            [] {
                // The linked folder lies outside the deleted one. Deleting must remove the link
                // itself; following it would take "precious" as well.
                write_host("t/outside/precious", "P");
                write_host("t/f/a", "A");
                fs::create_directory_symlink(host_of("t/outside"), host_of("t/f/link"));
            },
            [](auto& op) { return op.delete_all({ dev("t/f") }); }, {}, true,
            { "outside/", "outside/precious=P" }, {} },
        { "rename_case_only_keeps_the_file", [] { write_host("t/song.wav", "S"); },
            [](auto& op) { return op.rename(dev("t/song.wav"), u"Song.WAV"); }, {}, true, { "Song.WAV=S" },
            {} },
        { "rename_onto_existing_yes_deletes_it_first",
            [] {
                // The single file left is named b and holds "A": the old b is gone and a has taken
                // its name.
                write_host("t/a", "A");
                write_host("t/b", "B");
            },
            [](auto& op) { return op.rename(dev("t/a"), u"b"); }, { yes }, true, { "b=A" },
            { "ask_overwrite /t/b" } },
        { "rename_onto_existing_no_changes_nothing",
            [] {
                // A refused rename returns true, like a refused overwrite in a copy.
                write_host("t/a", "A");
                write_host("t/b", "B");
            },
            [](auto& op) { return op.rename(dev("t/a"), u"b"); }, { no }, true, { "a=A", "b=B" },
            { "ask_overwrite /t/b" } },
        { "source_of_4_GiB_refused",
            [] {
                write_host("t/s/huge", "");
                // 4ull << 30 is 4294967296, one more than an unsigned 32-bit size can hold; the
                // suffix keeps the shift itself from overflowing an int.
                fs::resize_file(host_of("t/s/huge"), 4ull << 30); // sparse
                write_host("t/s/small", "S");
                fs::create_directories(host_of("t/d"));
            },
            [](auto& op) {
                // The result is kept in a variable because the huge file has to go after the copy
                // but before the runner calls tree(), which reads every file into memory.
                bool result = op.copy_all({ dev("t/s/huge"), dev("t/s/small") }, dev("t/d"));
                fs::remove(host_of("t/s/huge")); // the tree compared holds no 4 GiB file
                return result;
            },
            {}, true, { "d/", "d/small=S", "s/", "s/small=S" }, { "copy_error /t/s/huge" }, true },
        { "missing_source_reports_copy_error_and_goes_on",
            [] {
                // File 1 is not created on purpose. With go_on_after_error set, its error is
                // logged, file 2 is still copied and the result is true.
                write_host("t/s/2", "2");
                fs::create_directories(host_of("t/d"));
            },
            [](auto& op) {
                return op.copy_all({ dev("t/s/1"), dev("t/s/2") }, dev("t/d"));
            },
            {}, true, { "d/", "d/2=2", "s/", "s/2=2" }, { "copy_error /t/s/1" }, true },
    };
}

// Keeps its files under "t" on the device and clears that folder before and after each test.
class FileOperationsTable : public ::testing::Test {
protected:
    void SetUp() override { fs::remove_all(host_of("t")); }
    void TearDown() override
    {
        // Restores the owner's write permission on read-only leftovers before they are removed;
        // the redirect hides the complaint when "t" does not exist.
        run("chmod -R u+w '" + host_of("t") + "' 2>/dev/null");
        fs::remove_all(host_of("t"));
    }
};

TEST_F(FileOperationsTable, TreesAndCallbacks)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // "t" is emptied and made again, so tree("t") starts from an existing, empty folder
        // whatever the row before left.
        fs::remove_all(host_of("t"));
        fs::create_directories(host_of("t"));
        c.build();
        // A new engine for each row, so no answers, log entries or flags carry over from one row
        // to the next.
        ScriptedOperations op;
        op.answers = c.answers;
        op.go_on_after_error = c.go_on_after_error;
        EXPECT_EQ(c.operation(op), c.result);
        EXPECT_EQ(tree("t"), c.expected_tree);
        EXPECT_EQ(op.log, c.expected_log);
        // The log catches questions too many; this catches answers left over. Both are
        // expectations, not assertions, so a failing row does not hide the later ones.
        EXPECT_TRUE(op.answers.empty()) << "an expected question was not asked";
        EXPECT_FALSE(op.total_above_limit);
        // Called by hand after each row, because the framework calls it once for the whole test
        // and read-only files would otherwise meet the next row's cleanup.
        TearDown();
    }
}

TEST_F(FileOperationsTable, CopyOfBigFileMatchesAndFinalProgressIsOne)
{
    write_host("t/s/big", big);
    fs::create_directories(host_of("t/d"));
    ScriptedOperations op;
    std::vector<double> file_fractions;
    op.progress_hook = [&](const std::u16string& path, double file) {
        // Leaves out the closing call, which has an empty path and belongs to no file.
        if (!path.empty())
            file_fractions.push_back(file);
        return true;
    };
    EXPECT_TRUE(op.copy_all({ dev("t/s") }, dev("t/d")));
    EXPECT_EQ(run("cmp -s '" + host_of("t/s/big") + "' '" + host_of("t/d/s/big") + "'"), 0);
    // cmp checks the one file; diff -r also finds entries missing from or added to the copied
    // folder.
    EXPECT_EQ(run("diff -r '" + host_of("t/s") + "' '" + host_of("t/d/s") + "' >/dev/null"), 0);
    // The total is 101000, 1000 above the bytes of the file, and the done count must reach exactly
    // that figure by the end.
    EXPECT_EQ(op.total_bytes(), big.size() + 1000);
    EXPECT_EQ(op.done_bytes(), op.total_bytes());
    EXPECT_DOUBLE_EQ(op.last_total, 1.0);
    EXPECT_FALSE(op.total_above_limit);
    // 0 at the start, one call per 32768-byte chunk, 1 at the end of the file.
    std::vector<double> expected { 0.0, 32768.0 / 100000, 65536.0 / 100000, 98304.0 / 100000, 1.0, 1.0, 1.0 };
    // Compared without tolerance, so the engine's fractions must equal these divisions bit for
    // bit. The fourth chunk reaches 100000 / 100000 and gives the first 1.0.
    EXPECT_EQ(file_fractions, expected);
}

TEST_F(FileOperationsTable, CancelMidFileRemovesPartialTargetWithoutError)
{
    write_host("t/s/big", big);
    write_host("t/s/later", "L");
    fs::create_directories(host_of("t/d"));
    ScriptedOperations op;
    int chunks = 0;
    // The counter rises just for calls strictly inside a file, thanks to the short-circuit. The
    // first, at 0.32768, passes; the second, at 0.65536, returns false and cancels.
    op.progress_hook
        = [&](const std::u16string&, double file) { return !(file > 0 && file < 1 && ++chunks == 2); };
    EXPECT_FALSE(op.copy_all({ dev("t/s/big"), dev("t/s/later") }, dev("t/d")));
    EXPECT_EQ(tree("t/d"), std::vector<std::string> {});
    // Cancelling is the user's choice and not a failure, so no copy error may be logged.
    EXPECT_EQ(op.log, std::vector<std::string> {});
    // A further chunk would have come at 0.98304 and raised the count to 3.
    EXPECT_EQ(chunks, 2);
}

TEST_F(FileOperationsTable, CancelMidOverwriteKeepsOldTargetAndNoTemporary)
{
    write_host("t/s/big", big);
    write_host("t/d/big", "old");
    ScriptedOperations op;
    op.answers = { yes };
    // Cancels at the first call inside the file, at 0.32768, when the new contents are partly
    // written.
    op.progress_hook = [&](const std::u16string&, double file) { return !(file > 0 && file < 1); };
    EXPECT_FALSE(op.copy_all({ dev("t/s/big") }, dev("t/d")));
    // The list must match exactly, so it proves both that the old contents survived and that no
    // second file lies beside them.
    EXPECT_EQ(tree("t/d"), std::vector<std::string> { "big=old" });
}

TEST_F(FileOperationsTable, FileRemovedInsideProgressGetsCopyErrorRestIsDone)
{
    write_host("t/s/1", "one");
    write_host("t/s/2", "two");
    write_host("t/s/3", "three");
    fs::create_directories(host_of("t/d"));
    ScriptedOperations op;
    op.go_on_after_error = true;
    // Runs at every progress call for file 1; removing a file that is already gone merely returns
    // false, so the repeats do no harm.
    op.progress_hook = [&](const std::u16string& path, double) {
        if (path == dev("t/s/1"))
            fs::remove(host_of("t/s/2"));
        return true;
    };
    EXPECT_TRUE(op.copy_all({ dev("t/s") }, dev("t/d")));
    EXPECT_EQ(tree("t/d"), (std::vector<std::string> { "s/", "s/1=one", "s/3=three" }));
    // An error for file 2 shows that the engine had it on its list before it vanished and still
    // tried it.
    EXPECT_EQ(op.log, std::vector<std::string> { "copy_error /t/s/2" });
}

// Covers totals of zero bytes, where a plain done / total would divide zero by zero. It has no
// fixture, so it clears its own folder "e" at both ends.
TEST(FileOperationsFraction, EmptySelectionAndLimits)
{
    fs::remove_all(host_of("e"));
    write_host("e/empty", "");
    ScriptedOperations op;
    // Asked before any operation has run.
    EXPECT_DOUBLE_EQ(op.fraction(), 0.0);
    std::vector<double> totals;
    op.progress_hook = [&](const std::u16string& path, double) {
        // The closing call is left out because it may report 1.0 even for an empty total.
        if (!path.empty())
            totals.push_back(op.fraction());
        return true;
    };
    EXPECT_TRUE(op.delete_all({ dev("e/empty") }));
    EXPECT_EQ(op.total_bytes(), 0u);
    for (double t : totals)
        EXPECT_DOUBLE_EQ(t, 0.0);
    EXPECT_FALSE(fs::exists(host_of("e/empty")));
    fs::remove_all(host_of("e"));
}

} // namespace

namespace {

// A volume without room, by failing every write and block reservation of the target's files in
// a peer that runs the copy.
class FullVolume : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::remove_all(host_of("v"));
        write_host("v/s/big", big);
        fs::create_directories(host_of("v/d"));
    }
    void TearDown() override { fs::remove_all(host_of("v")); }

    // Runs the peer copy of \v\s\big into \v\d; answers its exit code and its output.
    int copy_with_full_volume(std::string& output)
    {
        // Lies beside "v/d" and not in it, so it cannot appear in the tree the tests compare.
        std::string out_file = host_of("v/peer_output");
        // strace makes the named calls fail with ENOSPC without running them. The -P filters
        // confine this to the target and to "~big.0", so the peer can still write its own output.
        // Leak detection is off because it does not work under ptrace, and the single quotes keep
        // the shell from touching the backslashes.
        std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -qq -f -o /dev/null -e inject=write,fallocate:error=ENOSPC -P '"
            + host_of("v/d/big") + "' -P '" + host_of("v/d/~big.0")
            + "' " WAVORIUM_TEST_PEERS "/dialogs_copy '\\v\\s\\big' '\\v\\d' > '" + out_file + "'";
        int status = std::system(command.c_str());
        output = read_host("v/peer_output");
        fs::remove(out_file);
        // strace passes on the exit code of the program it ran; -1 stands for a command that ended
        // in another way, such as by a signal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(FullVolume, NewCopyFailsWithErrorAndLeavesNoPartialFile)
{
    std::string output;
    // The peer's exit code is 1 when the copy fails.
    EXPECT_EQ(copy_with_full_volume(output), 1);
    EXPECT_EQ(output, "copy_error \\v\\s\\big\n");
    EXPECT_EQ(tree("v/d"), std::vector<std::string> {});
}

TEST_F(FullVolume, OverwriteFailsAndKeepsTheOldTarget)
{
    // The target exists before the peer starts, so this run takes the overwrite path.
    write_host("v/d/big", "old target");
    std::string output;
    EXPECT_EQ(copy_with_full_volume(output), 1);
    EXPECT_EQ(output, "copy_error \\v\\s\\big\n");
    // The exact list also rules out a leftover "~big.0".
    EXPECT_EQ(tree("v/d"), std::vector<std::string> { "big=old target" });
}

} // namespace

namespace {

// A storage card on another volume (a folder of the host's shared-memory file system), mapped
// in the device's setting file for the peers this test starts.
class StorageCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X's.
        char pattern[] = "/dev/shm/wavorium-card-XXXXXX";
        struct stat shm, device;
        // Different device numbers mean that a plain rename between the two places fails, which
        // forces the move to copy and then delete. mkdtemp comes last in the chain, so no folder
        // is made when the test is going to be skipped.
        if (::stat("/dev/shm", &shm) != 0 || ::stat(test_support::temp_device_root().c_str(), &device) != 0
            || shm.st_dev == device.st_dev || !::mkdtemp(pattern))
            GTEST_SKIP() << "no second volume to mount a card from";
        m_card = pattern;
        m_setting_file = test_support::temp_device_root() + "/device.ini";
        // The setting file is read before the card line is appended, so that TearDown can put the
        // old text back.
        std::ifstream in(m_setting_file);
        m_saved.assign(std::istreambuf_iterator<char>(in), {});
        std::ofstream(m_setting_file, std::ios::app) << "storage_card = \\Card | " << m_card << "\n";
        write_host("m/song.wav", big);
    }
    void TearDown() override
    {
        // TearDown runs after a skipped SetUp too; an empty m_card means that nothing was created
        // or changed.
        if (m_card.empty())
            return;
        std::ofstream(m_setting_file, std::ios::trunc) << m_saved;
        fs::remove_all(m_card);
        fs::remove_all(host_of("m"));
    }
    // The text goes in front of the peer's command: either an environment setting with a strace
    // call, or nothing for an undisturbed run. Returns the peer's exit code, or -1 if it did not
    // exit normally.
    int move(const std::string& inject)
    {
        std::string command
            = inject + " " WAVORIUM_TEST_PEERS "/dialogs_move '\\m\\song.wav' '\\Card\\song.wav'";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string m_card;
    std::string m_setting_file;
    std::string m_saved;
};

TEST_F(StorageCard, MoveAcrossVolumesKeepsTheSourceWhenTheCopyFails)
{
    std::string target = m_card + "/song.wav";
    EXPECT_EQ(
        move("ASAN_OPTIONS=detect_leaks=0 strace -qq -f -o /dev/null -e inject=write,fsync,fdatasync:error=ENOSPC -P '" + target + "'"),
        1);
    // The source must be whole, not merely present: deleting it before the copy is known to be
    // complete would lose the data.
    EXPECT_EQ(read_host("m/song.wav"), big);
    EXPECT_FALSE(fs::exists(target));

    // The same move without injected errors. It needs the source that the failed attempt left in
    // place and shows that the failure above came from the injection.
    EXPECT_EQ(move(""), 0);
    EXPECT_FALSE(fs::exists(host_of("m/song.wav")));
    std::ifstream in(target, std::ios::binary);
    // With the source gone, the card holds the sole copy, so its contents are compared in full.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), big);
}

} // namespace
