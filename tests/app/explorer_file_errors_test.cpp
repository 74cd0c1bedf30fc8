// The explorer's file commands through the real file-operation forms: bookmark files that go with
// their sound files, and what a user is asked or told when a file has vanished, is read-only, is
// playing or does not fit on a full card; the source stays and no partial target is left.
#include "explorer_fixture.h"

#include "foundation/file_info.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

using namespace explorer_test;

namespace {

// Runs the panel with its real file operations, so the confirmation and error forms really open
// and a ModalScript answers them. The panel is opened before a test makes its files, which is why
// the tests refresh the list or change the folder before they select.
class ExplorerFileErrorsTest : public ExplorerTest {
protected:
    void SetUp() override
    {
        ExplorerTest::SetUp();
        open();
        // Set after open, which gives the test its panel. From here on operations are carried out
        // with their forms and not just recorded.
        panel->real_operations = true;
    }
    void TearDown() override
    {
        // Unmounted first, because a folder cannot be removed while something is mounted on it.
        if (m_mounted)
            ::umount(host("x/card").c_str());
        ExplorerTest::TearDown();
    }

    // A sound file of the given length made by sox.
    static void sound(const std::string& name, double seconds, int rate = 8000, int bits = 16)
    {
        // Makes a mono sine tone. With the defaults one second takes 8000 samples of 2 bytes, or
        // 16000 bytes, so a test can set the file size through length, rate and bits. The quotes
        // allow names with spaces.
        const std::string command = "sox -q -n -r " + std::to_string(rate) + " -c 1 -b "
            + std::to_string(bits) + " '" + host("x/" + name) + "' synth " + std::to_string(seconds)
            + " sine 440";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // A small tmpfs over the device folder \x\card, as a storage card that is soon full.
    bool mount_small_card(const char* size = "64k")
    {
        folder("card");
        const std::string options = std::string("size=") + size;
        // Mounting needs rights that the test may not have. The result is kept for TearDown and
        // returned, so that the caller can skip the test.
        m_mounted = ::mount("tmpfs", host("x/card").c_str(), "tmpfs", 0, options.c_str()) == 0;
        return m_mounted;
    }

    void refresh_and_select(std::initializer_list<std::string> names)
    {
        // Files made on the host after the panel opened are not in the list until it is refreshed.
        panel->execute_command(u"Refresh");
        select(panel->file_list(), names);
    }

    std::vector<std::string> forms(const ModalScript& script)
    {
        // Turns each form met into its name and message, such as "ConfirmYesNo on_delete", so that
        // the number and order of the forms are compared along with their content.
        std::vector<std::string> out;
        for (const ModalScript::Met& met : script.met)
            out.push_back(met.form + " " + met.message);
        return out;
    }

    bool m_mounted = false;
};

TEST_F(ExplorerFileErrorsTest, DeleteTakesTheBookmarkFileAlong)
{
    file("song.wav", "s");
    file("song.wav.bm", "b");
    file("other.wav", "o");
    refresh_and_select({ "song.wav" });
    ModalScript script({ "btnYes" });
    panel->execute_command(u"Delete");
    // One question covers both files; the bookmark file gets none of its own.
    EXPECT_EQ(forms(script), (std::vector<std::string> { "ConfirmYesNo on_delete" }));
    EXPECT_FALSE(exists("song.wav"));
    EXPECT_FALSE(exists("song.wav.bm"));
    EXPECT_TRUE(exists("other.wav"));
}

TEST_F(ExplorerFileErrorsTest, RenameTakesTheBookmarkFileAlong)
{
    file("song.wav", "s");
    file("song.wav.bm", "b");
    refresh_and_select({ "song.wav" });
    panel->execute_command(u"Rename");
    panel->file_list().name_editor().set_text(u"tune");
    panel->file_list().end_inplace_edit(true);
    EXPECT_TRUE(exists("tune.wav"));
    // The bookmark file is named after the whole sound file name plus ".bm", so song.wav.bm has to
    // become tune.wav.bm, or the bookmarks would no longer belong to the sound.
    EXPECT_TRUE(exists("tune.wav.bm"));
    EXPECT_FALSE(exists("song.wav.bm"));
}

TEST_F(ExplorerFileErrorsTest, CopyTakesTheBookmarkFileAlong)
{
    file("song.wav", "s");
    file("song.wav.bm", "b");
    folder("dest");
    refresh_and_select({ "song.wav" });
    panel->execute_command(u"Copy");
    panel->navigate(u"\\x\\dest", false);
    panel->execute_command(u"Paste");
    EXPECT_TRUE(exists("dest/song.wav"));
    EXPECT_TRUE(exists("dest/song.wav.bm"));
    // A copy leaves the bookmark file of the source in place, unlike a rename.
    EXPECT_TRUE(exists("song.wav.bm"));
}

TEST_F(ExplorerFileErrorsTest, DeletingAVanishedFileIsReported)
{
    file("gone.wav", "g");
    refresh_and_select({ "gone.wav" });
    // Removed after it was listed and selected, so the panel learns of it only when the deletion
    // fails. That is why the confirmation still comes before the error.
    fs::remove(host("x/gone.wav"));
    ModalScript script({ "btnYes", "close" });
    panel->execute_command(u"Delete");
    EXPECT_EQ(
        forms(script), (std::vector<std::string> { "ConfirmYesNo on_delete", "Error on_delete_error" }));
    // The list is read again after the failure as well, so the entry of the vanished file goes.
    EXPECT_EQ(listed(), std::vector<std::string> {});
}

TEST_F(ExplorerFileErrorsTest, DeletingAReadOnlyFileAsksAndNoKeepsIt)
{
    file("locked.wav", "l");
    ASSERT_TRUE(FileInfo(u"\\x\\locked.wav").set_read_only(true));
    refresh_and_select({ "locked.wav" });
    {
        // The first answer confirms the deletion in general, the second is for the read-only file.
        // In the second block Yes to both removes the file.
        ModalScript script({ "btnYes", "btnNo" });
        panel->execute_command(u"Delete");
        EXPECT_EQ(forms(script),
            (std::vector<std::string> { "ConfirmYesNo on_delete", "Confirm5Way on_delete_read_only" }));
    }
    EXPECT_TRUE(exists("locked.wav"));
    select(panel->file_list(), { "locked.wav" });
    {
        ModalScript script({ "btnYes", "btnYes" });
        panel->execute_command(u"Delete");
    }
    EXPECT_FALSE(exists("locked.wav"));
}

TEST_F(ExplorerFileErrorsTest, DeletingThePlayingFileIsRefusedAndKeepsIt)
{
    // 30 seconds are long enough for the file to be still playing when the deletion is tried.
    sound("playing.wav", 30);
    refresh_and_select({ "playing.wav" });
    GridCellEvent tap;
    tap.row = *panel->file_list().selection().begin();
    // A single tap on the row starts the file, just as a user would do it.
    tap.tap = 1;
    panel->on_cell_down(&panel->file_list(), tap);
    ASSERT_TRUE(document->is_playing());
    select(panel->file_list(), { "playing.wav" });
    ModalScript script({ "btnYes", "close" });
    panel->execute_command(u"Delete");
    EXPECT_EQ(
        forms(script), (std::vector<std::string> { "ConfirmYesNo on_delete", "Error on_delete_error" }));
    EXPECT_TRUE(exists("playing.wav"));
    EXPECT_EQ(listed(), (std::vector<std::string> { "playing.wav" }));
    document->stop();
}

TEST_F(ExplorerFileErrorsTest, CopyingOntoAFullCardKeepsTheSourceAndLeavesNoPartialTarget)
{
    if (!mount_small_card())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    // 200 KiB against a card of 64 KiB: the copy starts and then runs out of space, so there is a
    // partial target to clean up.
    file("big.wav", std::string(200 * 1024, 'b'));
    refresh_and_select({ "big.wav" });
    panel->execute_command(u"Copy");
    panel->navigate(u"\\x\\card", false);
    ModalScript script({ "close" });
    panel->execute_command(u"Paste");
    EXPECT_EQ(forms(script), (std::vector<std::string> { "Error on_copy_error" }));
    // The source has to keep its full 204800 bytes; a copy that failed must not shorten it.
    EXPECT_EQ(fs::file_size(host("x/big.wav")), 200u * 1024u);
    EXPECT_FALSE(exists("card/big.wav"));
    EXPECT_EQ(listed(), std::vector<std::string> {});
}

// Every write to one host file fails with ENOSPC while it lives: strace, attached to this process,
// injects the error (for machines where the test may not mount a small card).
class InjectedFullDisk {
public:
    explicit InjectedFullDisk(const std::string& host_path)
    {
        // Without strace m_tracer stays -1, active() is false and the test is skipped.
        if (std::system("command -v strace > /dev/null 2>&1") != 0)
            return;
        // Under Yama's ptrace rules only a process that allows it may be attached by a child.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        const std::string self = std::to_string(getpid());
        m_tracer = fork();
        if (m_tracer == 0) {
            // Sends strace's own output to /dev/null, to keep it out of the test's output.
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            // -p attaches to this process with -f for all its threads, and -P limits the injection
            // to calls on the one path. Writes to other files go through as usual.
            execlp("strace", "strace", "-qq", "-f", "-o", "/dev/null", "-p", self.c_str(), "-P",
                host_path.c_str(), "-e", "trace=write,pwrite64,writev,pwritev", "-e",
                "inject=write,pwrite64,writev,pwritev:error=ENOSPC", static_cast<char*>(nullptr));
            // Reached only if strace could not be started. _exit ends the child without running
            // the exit handlers it shares with the test process.
            _exit(127);
        }
        // Attached once the kernel names a tracer of this process.
        for (int i = 0; i < 3000 && m_tracer > 0; ++i) {
            // Returning only once the tracer is attached makes sure that a following copy cannot
            // write before the injection works.
            if (traced())
                return;
            int status = 0;
            // The child has ended by itself, for instance because attaching is forbidden. It is
            // reaped here, and -1 keeps the destructor from signalling a process number that may
            // belong to another process by then.
            if (waitpid(m_tracer, &status, WNOHANG) == m_tracer) {
                m_tracer = -1;
                return;
            }
            usleep(10000);
        }
    }
    ~InjectedFullDisk()
    {
        if (m_tracer <= 0)
            return;
        // On this signal strace detaches and lets the test process run on. The wait then collects
        // the child, so that no zombie is left.
        kill(m_tracer, SIGTERM);
        int status = 0;
        waitpid(m_tracer, &status, 0);
    }
    bool active() const { return m_tracer > 0 && traced(); }

private:
    // The kernel gives the tracer's process number after "TracerPid:", and 0 when there is none.
    // Those ten characters are skipped, and atoi passes over the white space before the number.
    static bool traced()
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("TracerPid:", 0) == 0)
                return std::atoi(line.c_str() + 10) != 0;
        return false;
    }
    pid_t m_tracer = -1;
};

TEST_F(ExplorerFileErrorsTest, CopyingOntoADiskThatIsFullKeepsTheSourceAndLeavesNoPartialTarget)
{
    file("big.wav", std::string(200 * 1024, 'b'));
    folder("dest");
    refresh_and_select({ "big.wav" });
    panel->execute_command(u"Copy");
    panel->navigate(u"\\x\\dest", false);
    // Names the target before it exists and starts only after the folder change, so that the paste
    // is the operation that meets the error.
    InjectedFullDisk full(host("x/dest/big.wav"));
    if (!full.active())
        GTEST_SKIP() << "strace cannot attach here";
    ModalScript script({ "close" });
    panel->execute_command(u"Paste");
    EXPECT_EQ(forms(script), (std::vector<std::string> { "Error on_copy_error" }));
    EXPECT_EQ(fs::file_size(host("x/big.wav")), 200u * 1024u);
    // The target may have been created before its first write failed, so its absence shows that
    // the copy cleaned up after itself.
    EXPECT_FALSE(exists("dest/big.wav"));
}

TEST_F(ExplorerFileErrorsTest, ConvertingOntoAFullCardIsReported)
{
    if (!mount_small_card("1m"))
        GTEST_SKIP() << "no tmpfs can be mounted here";
    // Two minutes in 480 kB of PCM fit on the card; as MP3 at the converter's rate they need
    // 960 kB, more than is left.
    sound("card/long.wav", 120, 4000, 8);
    panel->navigate(u"\\x\\card", false);
    select(panel->file_list(), { "long.wav" });
    ModalScript script({ "close" });
    panel->execute_command(u"WavToMp3");
    EXPECT_EQ(forms(script), (std::vector<std::string> { "Error on_not_enough_storage_memory" }));
    // Nothing of the target may stay behind, while the source next to it remains.
    EXPECT_FALSE(exists("card/long.mp3"));
    EXPECT_TRUE(exists("card/long.wav"));
}

TEST_F(ExplorerFileErrorsTest, WavToMp3ConvertsAndSelectsTheTarget)
{
    sound("song.wav", 1);
    refresh_and_select({ "song.wav" });
    ModalScript script({});
    // The conversion form is left to run without an answer from the script; any other form would
    // raise unexpected.
    script.left_alone = { "Convert" };
    panel->execute_command(u"WavToMp3");
    EXPECT_EQ(script.unexpected, 0);
    ASSERT_TRUE(exists("song.mp3"));
    // Rules out a target that was created but holds next to no sound.
    EXPECT_GT(fs::file_size(host("x/song.mp3")), 1000u);
    EXPECT_EQ(to_narrow(panel->file_list().current_path()), "\\x\\song.mp3");
}

// The bookmarks form replaced by the test: it adds a bookmark and answers the given start.
class BookmarksPanel : public TestPanel {
public:
    using TestPanel::TestPanel;
    // The start position the form returns. With -1 none was chosen and nothing is played.
    int32_t answer = -1;
    int calls = 0;

protected:
    // Stands in for the dialog: it changes the list it was given, as a user would, and returns at
    // once. The count shows whether the panel got as far as opening the form.
    int32_t edit_bookmarks(FileReader&, const std::u16string&, BookmarkList& bookmarks) override
    {
        ++calls;
        bookmarks.add_bookmark(4000, u"chorus");
        return answer;
    }
};

TEST_F(ExplorerFileErrorsTest, BookmarksAreWrittenBackAndAChosenStartPlays)
{
    sound("song.wav", 2);
    file("broken.wav", "not a sound");
    // The old panel is destroyed before the new one is built on the same form, so the two do not
    // exist side by side.
    panel.reset();
    auto* bookmarks_panel = new BookmarksPanel(form.get(), u"PanelFileExplorer");
    // The fixture's pointer owns the panel; bookmarks_panel only gives access to answer and calls.
    panel.reset(bookmarks_panel);
    refresh_and_select({ "broken.wav" });
    panel->execute_command(u"Bookmarks");
    EXPECT_EQ(bookmarks_panel->calls, 0); // a file that does not open
    EXPECT_FALSE(exists("broken.wav.bm"));

    select(panel->file_list(), { "song.wav" });
    panel->execute_command(u"Bookmarks");
    EXPECT_EQ(bookmarks_panel->calls, 1);
    EXPECT_FALSE(document->is_playing());
    // Loaded afresh from the device, so the check sees what was written to the file and not the
    // list in memory.
    BookmarkList written;
    written.load(u"\\x\\song.wav.bm");
    ASSERT_EQ(written.count(), 1);
    EXPECT_EQ(to_narrow(written.bookmark(0).name), "chorus");

    // With a start position as the answer, the same command also plays the file.
    bookmarks_panel->answer = 4000;
    select(panel->file_list(), { "song.wav" });
    panel->execute_command(u"Bookmarks");
    EXPECT_TRUE(document->is_playing());
    EXPECT_EQ(to_narrow(document->current_path()), "\\x\\song.wav");
    document->stop();
}

} // namespace
