// The explorer's commands and context menus on files made here: what each menu offers, what the
// commands ask and do, in-place names for renames, new folders and new playlists, and names refused.
#include "explorer_fixture.h"

#include <unistd.h>

using namespace explorer_test;

namespace {

// A menu as text: each entry's name, "-" when disabled, "|" when a separator follows, its children
// in brackets.
std::string menu_text(const MenuItem& menu)
{
    // Works through the children recursively, so a whole menu compares as one string. A disabled
    // Rename with a separator after it reads "Rename-|", and a disabled Beam with two enabled
    // children reads "Beam-[Infrared Mail]": the children keep their own state whatever the
    // parent's is.
    std::string text;
    for (const MenuItem& item : menu.children.items()) {
        if (!text.empty())
            text += " ";
        text += narrow(item.id) + (item.enabled ? "" : "-") + (item.separator_after ? "|" : "");
        if (!item.children.empty())
            text += "[" + menu_text(item) + "]";
    }
    return text;
}

TEST_F(ExplorerTest, FileListContextMenu)
{
    folder("sub");
    file("a.wav");
    file("b.mp3");
    file("c.ogg");
    open();
    struct Case {
        std::initializer_list<std::string> selected;
        const char* menu;
    };
    // The rows go from no selection over one sound file of each kind and one folder to two files.
    // Comparing them shows the rules: Cut, Copy and Delete need at least one entry, Rename exactly
    // one, and Beam, Route and Properties exactly one file. WavToMp3 wants a WAV file and Id3Tags
    // an MP3 file. Paste stays disabled throughout because nothing has been copied yet.
    const Case cases[] = {
        { {},
            "Cut- Copy- Paste- Delete- Rename-| NewFolder NewPlaylist| Beam-[Infrared Mail] Bookmarks- "
            "Id3Tags- "
            "WavToMp3-| Route-| Properties-| Refresh|" },
        { { "a.wav" },
            "Cut Copy Paste- Delete Rename| NewFolder NewPlaylist| Beam[Infrared Mail] Bookmarks "
            "Id3Tags- WavToMp3| Route| Properties| Refresh|" },
        { { "b.mp3" },
            "Cut Copy Paste- Delete Rename| NewFolder NewPlaylist| Beam[Infrared Mail] Bookmarks "
            "Id3Tags WavToMp3-| Route| Properties| Refresh|" },
        { { "sub" },
            "Cut Copy Paste- Delete Rename| NewFolder NewPlaylist| Beam-[Infrared Mail] Bookmarks- "
            "Id3Tags- WavToMp3-| Route-| Properties-| Refresh|" },
        { { "a.wav", "c.ogg" },
            "Cut Copy Paste- Delete Rename-| NewFolder NewPlaylist| Beam-[Infrared Mail] "
            "Bookmarks- Id3Tags- WavToMp3-| Route-| Properties-| Refresh|" },
    };
    for (const Case& c : cases) {
        select(panel->file_list(), c.selected);
        EXPECT_EQ(menu_text(panel->context_menu(&panel->file_list())), c.menu);
    }
    // Paste is offered in another folder than the one copied from; new folders only while
    // folders are listed.
    select(panel->file_list(), { "a.wav" });
    // The order matters: the copy is taken in \x, and only after moving to \x\sub does Paste
    // become available. ShowFolder then switches the listing of folders off, which shows as
    // "NewFolder-", while NewPlaylist stays enabled.
    panel->execute_command(u"Copy");
    panel->navigate(u"\\x\\sub", false);
    panel->execute_command(u"ShowFolder");
    EXPECT_EQ(menu_text(panel->context_menu(&panel->file_list())),
        "Cut- Copy- Paste Delete- Rename-| NewFolder- NewPlaylist| Beam-[Infrared Mail] Bookmarks- Id3Tags- "
        "WavToMp3-| Route-| Properties-| Refresh|");
    // The folder box has no context menu; it comes back as a menu without entries.
    EXPECT_EQ(menu_text(panel->context_menu(&panel->folder_combo())), "");
}

TEST_F(ExplorerTest, PlaylistContextMenu)
{
    file("a.wav");
    file("b.mp3");
    playlist("list.m3u", { "\\x\\a.wav", "\\x\\b.mp3" });
    open(u"\\x\\list.m3u");
    ControlListFiles& list = panel->playlist_list();
    struct Case {
        std::initializer_list<std::string> selected;
        const char* menu;
    };
    // Delete works on any number of entries, whereas Bookmarks, Id3Tags and Properties need
    // exactly one. AddFile, AddFolder and SelectAll do not depend on the selection.
    const Case cases[] = {
        { {}, "Paste- AddFile AddFolder Delete-| SelectAll| Bookmarks- Id3Tags- Properties-|" },
        { { "b.mp3" }, "Paste- AddFile AddFolder Delete| SelectAll| Bookmarks Id3Tags Properties|" },
        { { "a.wav", "b.mp3" },
            "Paste- AddFile AddFolder Delete| SelectAll| Bookmarks- Id3Tags- Properties-|" },
    };
    for (const Case& c : cases) {
        select(list, c.selected);
        EXPECT_EQ(menu_text(panel->context_menu(&list)), c.menu);
    }
}

// Posts the keys to the pop-up menu once it shows.
std::vector<WPARAM> g_menu_keys;

// Runs from a timer while the menu is open. As long as no menu window is found it returns and
// leaves the timer running, so the next tick tries again.
VOID CALLBACK press_in_menu(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND menu = FindWindowW(u"shell_popup_menu", nullptr);
    if (!menu)
        return;
    // Stopped before the keys are posted, so that a later tick cannot post them a second time.
    KillTimer(nullptr, id);
    // Posted, not sent: the keys wait in the queue for the menu's own message loop and arrive in
    // the given order. The 1 is the repeat count of a key press.
    for (WPARAM key : g_menu_keys)
        PostMessageW(menu, WM_KEYDOWN, key, 1);
}

TEST_F(ExplorerTest, ADismissedContextMenuRunsNothingAndAChosenEntryRuns)
{
    file("a.wav");
    open();
    ChangeCounter changes;
    GridCellEvent hold;
    hold.point = { 20, 60 };
    g_menu_keys = { VK_ESCAPE };
    // The timer has to be set before on_cell_up, because that call shows the menu and the keys
    // must reach it while the call is still running. The expectations below rely on the menu being
    // finished when it returns.
    SetTimer(nullptr, 0, 10, press_in_menu);
    panel->on_cell_up(&panel->file_list(), hold);
    // Even the notice that follows a known command must be absent, which shows that no command ran
    // at all.
    EXPECT_EQ(changes.count, 0);
    EXPECT_FALSE(panel->file_list().is_editing());
    // Nothing selected: the first entry that can be chosen is "NewFolder".
    panel->file_list().clear();
    // Counting starts again here, so that only the chosen command can raise the number checked at
    // the end.
    changes.count = 0;
    g_menu_keys = { VK_DOWN, VK_RETURN };
    SetTimer(nullptr, 0, 10, press_in_menu);
    panel->on_cell_up(&panel->file_list(), hold);
    EXPECT_TRUE(panel->file_list().is_editing());
    // The edit mode tells what accepting the name will do: 0 renames, 1 makes a folder and 2 makes
    // a playlist, as the other tests here show.
    EXPECT_EQ(panel->name_edit_mode(), 1);
    EXPECT_GT(changes.count, 0);
}

// The menu disables these commands for two selected files, but execute_command can be called
// without the menu. Each command therefore has to check the selection itself: it still returns
// true, since its name is known, and then does nothing.
TEST_F(ExplorerTest, CommandsOnOneEntryNeedExactlyOne)
{
    file("a.wav");
    file("b.wav");
    file("c.mp3");
    open();
    select(panel->file_list(), { "a.wav", "c.mp3" });
    // No answers are prepared. Any form that opened would be listed in met, which has to be empty
    // at the end.
    ModalScript script({});
    for (const char16_t* command : { u"Rename", u"Mail", u"Infrared", u"Bookmarks", u"WavToMp3", u"Route",
             u"Id3Tags", u"Overwrite", u"Append", u"Properties" }) {
        SCOPED_TRACE(narrow(command));
        EXPECT_TRUE(panel->execute_command(command));
        // The three checks cover the different effects: Rename would start an edit, Overwrite and
        // Append a recording. Programs, file operations and forms are checked once after the loop.
        EXPECT_FALSE(panel->file_list().is_editing());
        EXPECT_FALSE(document->is_recording());
        EXPECT_FALSE(document->is_playing());
    }
    EXPECT_TRUE(panel->started.empty());
    EXPECT_TRUE(panel->operations.calls.empty());
    EXPECT_TRUE(script.met.empty());
}

// The file list keeps its selection while the playlist is shown in its place. A command that
// looked only at that selection would act on a file the user no longer sees.
TEST_F(ExplorerTest, FolderCommandsDoNothingWhileAPlaylistIsShown)
{
    file("a.wav", "keep");
    playlist("list.m3u", { "\\x\\a.wav" });
    open();
    select(panel->file_list(), { "a.wav" });
    panel->navigate(u"\\x\\list.m3u", true);
    ASSERT_EQ(panel->file_list().selection().size(), 1u); // still selected in the hidden list
    ModalScript script({});
    for (const char16_t* command : { u"Rename", u"NewFolder", u"NewPlaylist", u"Mail", u"Overwrite",
             u"Append", u"Route", u"WavToMp3" }) {
        SCOPED_TRACE(narrow(command));
        panel->execute_command(command);
        EXPECT_FALSE(panel->file_list().is_editing());
        EXPECT_FALSE(document->is_recording());
    }
    EXPECT_TRUE(panel->started.empty());
    EXPECT_TRUE(panel->operations.calls.empty());
    EXPECT_TRUE(script.met.empty());
    // The content is read from the host, so a recording that had overwritten or extended the file
    // would show even if it had already ended.
    std::ifstream in(host("x/a.wav"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

// The return value tells whether the name is a command, not whether it had an effect. Unknown
// names, the empty one included, return false and send no notice; a known one sends exactly one.
TEST_F(ExplorerTest, OnlyKnownCommandsRunAndEachTellsTheViews)
{
    open();
    ChangeCounter changes;
    EXPECT_FALSE(panel->execute_command(u"Play"));
    EXPECT_FALSE(panel->execute_command(u""));
    EXPECT_EQ(changes.count, 0);
    EXPECT_TRUE(panel->execute_command(u"RecordOperation"));
    EXPECT_TRUE(panel->record_operation());
    EXPECT_EQ(changes.count, 1);
}

TEST_F(ExplorerTest, MailAttachesTheSelectedFile)
{
    folder("sub");
    file("a b.wav");
    open();
    // The program depends on the number passed in: 2 gives pmail.exe, while 3 and 4 both give
    // Tmail.exe.
    EXPECT_EQ(to_narrow(mail_program(2)), "\\Windows\\pmail.exe");
    EXPECT_EQ(to_narrow(mail_program(3)), "\\Windows\\Tmail.exe");
    EXPECT_EQ(to_narrow(mail_program(4)), "\\Windows\\Tmail.exe");
    select(panel->file_list(), { "sub" });
    panel->execute_command(u"Mail");
    // A folder cannot be attached, so no program starts although exactly one entry is selected.
    EXPECT_TRUE(panel->started.empty());
    select(panel->file_list(), { "a b.wav" });
    panel->execute_command(u"Mail");
    // The path is put in quotes because it may hold spaces; without them "a b.wav" would reach the
    // program as two arguments.
    EXPECT_EQ(panel->started, (std::vector<std::string> { "\\Windows\\Tmail.exe -attach \"\\x\\a b.wav\"" }));
}

TEST_F(ExplorerTest, TheDevicesMailProgramKeepsTheAttachmentInItsOutbox)
{
    file("a b.wav", "sound");
    open();
    // From here on the mail program is really started, so the test looks for its result on disk
    // and not in the list of started commands.
    panel->real_programs = true;
    select(panel->file_list(), { "a b.wav" });
    panel->execute_command(u"Mail");
    // The program runs by itself: wait for its message, within a generous limit.
    const fs::path outbox = host("Windows/Outbox");
    std::string attachment;
    // At most 3000 rounds of 10 ms, about 30 seconds. The loop ends as soon as a matching file is
    // found, so a quick program costs little time.
    for (int i = 0; i < 3000 && attachment.empty(); ++i) {
        // The outbox may not exist until the program has stored something, and iterating over a
        // missing folder would throw.
        if (fs::exists(outbox))
            for (const auto& entry : fs::directory_iterator(outbox))
                if (entry.path().filename().string().find("a b.wav") != std::string::npos)
                    attachment = entry.path().string();
        if (attachment.empty())
            usleep(10000);
    }
    ASSERT_FALSE(attachment.empty());
    std::ifstream in(attachment);
    // The name alone would not show that the sound itself was stored, so the content is compared
    // too.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "sound");
    std::error_code ignored;
    // Removed so that this message cannot be taken for the result of a later run. The error code
    // keeps a failed removal from throwing.
    fs::remove_all(outbox, ignored);
}

TEST_F(ExplorerTest, CopyAndCutFillTheClipboardAndPasteEmptiesIt)
{
    file("a.wav");
    file("b.wav");
    folder("dest");
    open();
    select(panel->file_list(), { "a.wav", "b.wav" });
    panel->execute_command(u"Copy");
    // The operation is 0 for a copy and 1 for a cut. Paste uses it to choose between copy_all and
    // move_all.
    EXPECT_EQ(panel->clipboard_operation(), 0);
    EXPECT_EQ(to_narrow(panel->clipboard_folder()), "\\x");
    panel->navigate(u"\\x\\dest", false);
    panel->execute_command(u"Paste");
    // Each recorded call reads as form, operation, target folder and then the sources. Both files
    // go in one call, so the user deals with one form for the whole paste.
    EXPECT_EQ(panel->operations.calls,
        (std::vector<std::string> { "Confirm5Way copy_all \\x\\dest \\x\\a.wav \\x\\b.wav" }));
    EXPECT_EQ(listed(), (std::vector<std::string> { "a.wav", "b.wav" }));
    // Paste empties the clipboard after a copy as well, so the same files cannot be pasted twice.
    EXPECT_TRUE(panel->clipboard().empty());
    EXPECT_TRUE(exists("a.wav"));

    // The second half goes the other way: the copy in \x\dest is cut and moved back to \x, where
    // the original b.wav still lies. This makes a name conflict without creating more files.
    select(panel->file_list(), { "b.wav" });
    panel->execute_command(u"Cut");
    EXPECT_EQ(panel->clipboard_operation(), 1);
    panel->navigate(u"\\x", false);
    // The log still holds the copy from the first half, which would make the comparison below
    // fail.
    panel->operations.calls.clear();
    panel->execute_command(u"Paste");
    // b.wav exists here: the engine asks before replacing it, and the test says yes.
    EXPECT_EQ(panel->operations.calls,
        (std::vector<std::string> { "Confirm5Way move_all \\x \\x\\dest\\b.wav",
            "Confirm5Way ask_overwrite '\\x\\dest\\b.wav' \\x\\b.wav" }));
    EXPECT_FALSE(exists("dest/b.wav"));
}

// Source and target are the same path here. Replacing the target by deleting it first would
// destroy the only copy, so the file has to be there afterwards.
TEST_F(ExplorerTest, PastingCutEntriesIntoTheirOwnFolderMovesNothing)
{
    file("a.wav", "sound");
    open();
    select(panel->file_list(), { "a.wav" });
    panel->execute_command(u"Cut");
    panel->execute_command(u"Paste");
    EXPECT_TRUE(exists("a.wav"));
    EXPECT_EQ(listed(), (std::vector<std::string> { "a.wav" }));
}

TEST_F(ExplorerTest, DeleteAsksFirst)
{
    file("a.wav");
    file("b.wav");
    open();
    select(panel->file_list(), { "a.wav" });
    // Puts a.wav on the clipboard, to show that a refused deletion leaves the clipboard alone and
    // a completed one empties it.
    panel->execute_command(u"Copy");
    {
        // Each script lives in its own block, so its answers serve one deletion only and the next
        // block starts with a new one.
        ModalScript script({ "btnNo" });
        panel->execute_command(u"Delete");
        ASSERT_EQ(script.met.size(), 1u);
        EXPECT_EQ(script.met[0].form, "ConfirmYesNo");
        EXPECT_EQ(script.met[0].caption, "on_delete_caption");
        EXPECT_EQ(script.met[0].message, "on_delete");
    }
    EXPECT_TRUE(exists("a.wav"));
    // The question comes from the panel itself; after No the file operations are not reached at
    // all.
    EXPECT_TRUE(panel->operations.calls.empty());
    EXPECT_EQ(panel->clipboard().size(), 1u);
    {
        ModalScript script({ "btnYes" });
        panel->execute_command(u"Delete");
    }
    EXPECT_EQ(panel->operations.calls, (std::vector<std::string> { "Confirm5Way delete_all \\x\\a.wav" }));
    EXPECT_FALSE(exists("a.wav"));
    EXPECT_EQ(listed(), (std::vector<std::string> { "b.wav" }));
    EXPECT_TRUE(panel->clipboard().empty());
    // The document's own list has to follow the file list. With two files before and one deleted,
    // one item is left.
    EXPECT_EQ(document->item_count(), 1);
}

// Accepts the name edit that a command started, with the given text (or the proposed one).
void accept_edit(PanelFileExplorer& panel, const std::string* text = nullptr)
{
    ControlListFiles& list = panel.file_list();
    // A failed assertion leaves only this helper and not the calling test, so callers check the
    // outcome themselves.
    ASSERT_TRUE(list.is_editing());
    // Widened character by character, which is right for the ASCII names used in these tests.
    if (text)
        list.name_editor().set_text(std::u16string(text->begin(), text->end()));
    // True accepts the edit and runs the pending rename or creation; false cancels it.
    list.end_inplace_edit(true);
}

TEST_F(ExplorerTest, RenameKeepsTheOldExtension)
{
    struct Case {
        std::string old_name;
        std::string proposed;
        std::string edited;
        std::string renamed;
    };
    // The editor proposes the name without its extension, and accepting puts the old extension
    // back. "tune.mp3" typed for song.wav loses ".mp3" and becomes tune.wav. Only the last dot
    // counts: a.b.wav proposes "a.b", and typing "c" gives c.wav.
    const Case cases[] = {
        { "song.wav", "song", "tune.mp3", "tune.wav" },
        { "song.wav", "song", "tune", "tune.wav" },
        { "a.b.wav", "a.b", "c", "c.wav" },
        { "Music", "Music", "Tunes", "Tunes" }, // a name without an extension gets none
        { "Music", "Music", "Tunes.old", "Tunes.old" },
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old_name + " -> " + c.edited);
        // Every case starts empty. Otherwise the tune.wav left by the first case would already
        // stand where the second one wants to rename to.
        fs::remove_all(host("x"));
        if (c.old_name == "Music")
            folder(c.old_name);
        else
            file(c.old_name);
        // The files were changed behind the panel's back; without a refresh the list would not
        // hold the entry to select.
        panel->execute_command(u"Refresh");
        select(panel->file_list(), { c.old_name });
        panel->execute_command(u"Rename");
        EXPECT_EQ(panel->name_edit_mode(), 0);
        EXPECT_EQ(narrow(panel->file_list().name_editor().text()), c.proposed);
        accept_edit(*panel, &c.edited);
        EXPECT_TRUE(exists(c.renamed));
        EXPECT_EQ(listed(), (std::vector<std::string> { c.renamed }));
    }
}

TEST_F(ExplorerTest, RenameToTheSameNameDoesNothing)
{
    file("song.wav");
    open();
    select(panel->file_list(), { "song.wav" });
    panel->execute_command(u"Rename");
    // Accepts the proposed "song", which becomes song.wav again. Target and source are equal, so
    // no file operation may start.
    accept_edit(*panel);
    EXPECT_TRUE(panel->operations.calls.empty());
    EXPECT_TRUE(exists("song.wav"));
}

TEST_F(ExplorerTest, NamesRefused)
{
    file("song.wav");
    open();
    // The empty name, the two dot names and one name for each of the nine characters Windows does
    // not allow in a file name. With three commands this makes 36 rounds.
    const std::string refused[]
        = { "", ".", "..", "a\\b", "a/b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b" };
    struct Command {
        const char16_t* name;
        const char* message;
    };
    const Command commands[] = {
        { u"Rename", "on_move_error" },
        { u"NewFolder", "on_create_folder_error" },
        { u"NewPlaylist", "on_create_playlist_error" },
    };
    for (const Command& command : commands) {
        for (const std::string& name : refused) {
            SCOPED_TRACE(narrow(command.name) + " '" + name + "'");
            select(panel->file_list(), { "song.wav" });
            panel->execute_command(command.name);
            // Made after the command has started the edit and before the edit is accepted, since
            // the error form opens during the acceptance.
            ModalScript script({ "close" });
            accept_edit(*panel, &name);
            ASSERT_EQ(script.met.size(), 1u);
            EXPECT_EQ(script.met[0].form, "Error");
            EXPECT_EQ(script.met[0].message, command.message);
            // The caption's key is the message's key with "_caption" added, for example
            // on_move_error_caption.
            EXPECT_EQ(script.met[0].caption, std::string(command.message) + "_caption");
            // For the two creating commands this also shows that the temporary entry is gone again
            // after the refusal.
            EXPECT_EQ(listed(), (std::vector<std::string> { "song.wav" }));
            EXPECT_FALSE(panel->is_playlist_view());
        }
    }
    EXPECT_TRUE(panel->operations.calls.empty());
}

// The number counts up until the whole name is free. NewFolder1 is taken, but the file
// NewFolder2.wav does not block "NewFolder2", because its extension makes it a different name.
TEST_F(ExplorerTest, NewFolderProposesTheFirstFreeName)
{
    folder("NewFolder1");
    file("NewFolder2.wav");
    open();
    panel->execute_command(u"NewFolder");
    EXPECT_EQ(narrow(panel->file_list().name_editor().text()), "NewFolder2");
    // The temporary entry is the edited last row.
    EXPECT_EQ(panel->file_list().row_count(), 3);
    // Rows count from 0, so with two real entries the temporary one is row 2.
    EXPECT_EQ(*panel->file_list().selection().begin(), 2);
    accept_edit(*panel);
    EXPECT_TRUE(fs::is_directory(host("x/NewFolder2")));
    // Once created, the folder moves from the last row to its sorted place before the file.
    EXPECT_EQ(listed(), (std::vector<std::string> { "NewFolder1", "NewFolder2", "NewFolder2.wav" }));
}

TEST_F(ExplorerTest, ANewFolderThatExistsIsReported)
{
    folder("old");
    open();
    // Only the proposal avoids names in use. A typed name can still collide, and this is found out
    // when the folder is created.
    panel->execute_command(u"NewFolder");
    ModalScript script({ "close" });
    const std::string name = "old";
    accept_edit(*panel, &name);
    ASSERT_EQ(script.met.size(), 1u);
    EXPECT_EQ(script.met[0].message, "on_create_folder_error");
}

TEST_F(ExplorerTest, ACancelledEditRemovesTheTemporaryEntry)
{
    file("a.wav");
    open();
    panel->execute_command(u"NewPlaylist");
    // One real file and the temporary entry, which exists only in the list until the edit is
    // accepted.
    EXPECT_EQ(panel->file_list().row_count(), 2);
    panel->file_list().end_inplace_edit(false);
    EXPECT_EQ(listed(), (std::vector<std::string> { "a.wav" }));
    EXPECT_FALSE(panel->is_playlist_view());
}

TEST_F(ExplorerTest, NewPlaylistHoldsTheSelectedFilesInListOrder)
{
    playlist("NewPlaylist1.m3u", {});
    // Made and selected in an order that differs from the sorted list, so the result can only come
    // from the list's order. d.wav is not selected and must stay out of the playlist.
    for (const char* name : { "c.wav", "a.wav", "b.mp3", "d.wav" })
        file(name);
    open();
    select(panel->file_list(), { "c.wav", "a.wav", "b.mp3" });
    panel->execute_command(u"NewPlaylist");
    EXPECT_EQ(panel->name_edit_mode(), 2);
    // The numbering takes the playlist's extension into account: NewPlaylist1.m3u exists, so 2 is
    // the first free number.
    EXPECT_EQ(narrow(panel->file_list().name_editor().text()), "NewPlaylist2");
    accept_edit(*panel);
    // Accepting the name also opens the new playlist, so the current folder becomes the path of
    // the playlist file.
    EXPECT_TRUE(panel->is_playlist_view());
    EXPECT_EQ(to_narrow(panel->current_folder()), "\\x\\NewPlaylist2.m3u");
    EXPECT_EQ(names(panel->playlist_list()), (std::vector<std::string> { "a.wav", "b.mp3", "c.wav" }));
    EXPECT_EQ(playlist_paths("NewPlaylist2.m3u"),
        (std::vector<std::string> { "\\x\\a.wav", "\\x\\b.mp3", "\\x\\c.wav" }));
    // Recording is not possible while a playlist is shown.
    EXPECT_FALSE(document->can_record());
}

TEST_F(ExplorerTest, ANewPlaylistOverAnExistingFileAsksFirst)
{
    playlist("mine.m3u", { "\\x\\a.wav" });
    file("a.wav");
    open();
    const std::string name = "mine";
    struct Case {
        int answer;
        std::vector<std::string> calls;
        std::vector<std::string> held;
    };
    // The order of the cases matters: No leaves the old playlist in place for the Yes case. Yes
    // first deletes the old file and then writes a new one, which holds nothing as no file is
    // selected.
    const Case cases[] = {
        { FileOperations::answer_no, { "ConfirmYesNo ask_overwrite 'new playlist' \\x\\mine.m3u" },
            { "\\x\\a.wav" } },
        { FileOperations::answer_yes,
            { "ConfirmYesNo ask_overwrite 'new playlist' \\x\\mine.m3u",
                "ConfirmYesNo delete_all \\x\\mine.m3u" },
            {} },
    };
    for (const Case& c : cases) {
        // A created playlist is shown at once, so each round goes back to the folder before it
        // starts an edit.
        panel->navigate(u"\\x", false);
        panel->operations.calls.clear();
        panel->operations.answer = c.answer;
        // A selected file would be taken into the new playlist, and the empty list expected after
        // Yes would not match.
        panel->file_list().clear();
        panel->execute_command(u"NewPlaylist");
        accept_edit(*panel, &name);
        EXPECT_EQ(panel->operations.calls, c.calls);
        EXPECT_EQ(playlist_paths("mine.m3u"), c.held);
    }
}

TEST_F(ExplorerTest, APlaylistThatCannotBeWrittenIsReported)
{
    open();
    panel->execute_command(u"NewPlaylist");
    ModalScript script({ "close" });
    // With its extension the name is longer than a file name may be.
    const std::string name(254, 'n');
    accept_edit(*panel, &name);
    ASSERT_EQ(script.met.size(), 1u);
    EXPECT_EQ(script.met[0].message, "on_create_playlist_error");
    EXPECT_FALSE(panel->is_playlist_view());
}

// The target is the source's name with the extension mp3, so for song.mp3 both are the same file.
// It must end before the overwrite question, because a Yes would put the source itself at risk.
TEST_F(ExplorerTest, WavToMp3RefusesATargetThatIsTheSource)
{
    file("song.mp3", "mp3");
    open();
    select(panel->file_list(), { "song.mp3" });
    panel->execute_command(u"WavToMp3");
    EXPECT_TRUE(panel->operations.calls.empty());
    EXPECT_TRUE(exists("song.mp3"));
}

TEST_F(ExplorerTest, WavToMp3OverAnExistingTargetAnsweredNoConvertsNothing)
{
    file("song.wav", "wav");
    file("song.mp3", "old");
    open();
    panel->operations.answer = FileOperations::answer_no;
    select(panel->file_list(), { "song.wav" });
    panel->execute_command(u"WavToMp3");
    // The question is the only recorded call: after No, neither a deletion nor a conversion
    // follows.
    EXPECT_EQ(panel->operations.calls,
        (std::vector<std::string> { "ConfirmYesNo ask_overwrite '' \\x\\song.mp3" }));
    std::ifstream in(host("x/song.mp3"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
}

TEST_F(ExplorerTest, DialogsOfOneEntry)
{
    file("a.mp3");
    file("b.wav");
    open();
    struct Case {
        const char16_t* command;
        std::string selected;
        std::vector<std::string> forms;
    };
    // An empty list of forms means that the command must end without opening a dialog, as Id3Tags
    // does for a WAV file.
    const Case cases[] = {
        { u"Properties", "b.wav", { "Properties" } },
        { u"Id3Tags", "a.mp3", { "Id3Tags" } },
        { u"Id3Tags", "b.wav", {} },
        // The pickers add to a playlist only: in the file view they do not open.
        { u"AddFile", "b.wav", {} },
        { u"AddFolder", "b.wav", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.command) + " " + c.selected);
        select(panel->file_list(), { c.selected });
        // A new script for each case, so met holds only the forms of that one command.
        ModalScript script({ "close" });
        panel->execute_command(c.command);
        std::vector<std::string> forms;
        for (const ModalScript::Met& met : script.met)
            forms.push_back(met.form);
        EXPECT_EQ(forms, c.forms);
    }
}

TEST_F(ExplorerTest, InfraredOpensTheBeamFormForTheFile)
{
    file("b.wav");
    open();
    select(panel->file_list(), { "b.wav" });
    // Two answers, so that a further form after the first can be closed as well. Only the first
    // form is checked.
    ModalScript script({ "close", "close" });
    panel->execute_command(u"Infrared");
    ASSERT_FALSE(script.met.empty());
    EXPECT_EQ(script.met[0].form, "Beam");
}

} // namespace
