// The explorer inside the main form, with the product installed: the shipped main and dialog skins
// and the English texts. Its context menus and questions read in English, and the forms it opens
// (bookmarks on the main skin, conversion) exist in the skins that ship.
#include "explorer_fixture.h"
#include "main_form_fixture.h"

#include "skin/dialog_skin.h"

using app_test::MainFormTest;
using explorer_test::ModalScript;

namespace {

// Runs explorer commands on a complete main form and checks both the English wording and the files
// that result. SetUp loads the language texts into the main skin and the dialog skin, makes one
// real sound file, \x\song.wav, and selects it, so each test can issue a command at once. Forms
// that a command opens are answered by a ModalScript, which has to exist before the command is
// executed.
class ExplorerMainSkinTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        const std::u16string texts = document->settings().language_file();
        ASSERT_TRUE(skin->load_texts(texts));
        // The dialog skin keeps texts of its own, so loading them into the main skin alone would
        // not translate the questions.
        dialog_skin().load_texts(texts);
        std::filesystem::create_directories(app_test::host_of(u"\\x"));
        ASSERT_TRUE(app_test::make_tone(u"\\x\\song.wav", 1));
        explorer().navigate(u"\\x", false);
        // Commands such as Delete and WavToMp3 act on this selection.
        explorer().file_list().select_path(u"\\x\\song.wav");
    }
    void TearDown() override
    {
        // The form goes first, so the folder it shows is removed after its last use.
        MainFormTest::TearDown();
        std::filesystem::remove_all(app_test::host_of(u"\\x"));
    }
    PanelFileExplorer& explorer() { return form->explorer(); }
};

TEST_F(ExplorerMainSkinTest, ContextMenuEntriesReadInEnglish)
{
    const MenuItem menu = explorer().context_menu(&explorer().file_list());
    std::vector<std::string> captions;
    for (const MenuItem& item : menu.children.items()) {
        captions.push_back(controls_test::narrow(item.caption));
        // Submenu captions follow their parent's, which flattens the menu to the order it reads
        // in.
        for (const MenuItem& child : item.children.items())
            captions.push_back(controls_test::narrow(child.caption));
    }
    EXPECT_EQ(captions,
        (std::vector<std::string> { "Cut", "Copy", "Paste", "Delete", "Rename", "New folder", "New playlist",
            "Beam", "Infrared...", "Send as mail", "Bookmarks...", "ID3 tags...", "Convert to MP3...",
            "Play by bookmarks", "Properties...", "Refresh" }));
}

TEST_F(ExplorerMainSkinTest, TheDeleteQuestionReadsInEnglish)
{
    ModalScript script({ "btnNo" });
    explorer().execute_command(u"Delete");
    ASSERT_EQ(script.met.size(), 1u);
    EXPECT_EQ(script.met[0].form, "ConfirmYesNo");
    EXPECT_EQ(script.met[0].caption, "Delete");
    EXPECT_EQ(script.met[0].message, "Delete the selected items?");
    // The answer was No, so the file must still be there.
    EXPECT_TRUE(std::filesystem::exists(app_test::host_of(u"\\x\\song.wav")));
}

TEST_F(ExplorerMainSkinTest, BookmarksOpenTheMainSkinsFormAndWriteTheListBack)
{
    ModalScript script({ "close" });
    explorer().execute_command(u"Bookmarks");
    ASSERT_EQ(script.met.size(), 1u);
    EXPECT_EQ(script.met[0].form, "Bookmarks");
    // Closing the form is enough to write the bookmark file, named after the sound file with .bm
    // added.
    EXPECT_TRUE(std::filesystem::exists(app_test::host_of(u"\\x\\song.wav.bm")));
}

TEST_F(ExplorerMainSkinTest, WavToMp3ConvertsThroughTheShippedConvertForm)
{
    ModalScript script({});
    // This form closes by itself when its work ends; a scripted step would cut it short.
    script.left_alone = { "Convert" };
    explorer().execute_command(u"WavToMp3");
    EXPECT_EQ(script.unexpected, 0);
    EXPECT_TRUE(std::filesystem::exists(app_test::host_of(u"\\x\\song.mp3")));
    // The new file becomes the current entry of the list.
    EXPECT_EQ(controls_test::narrow(explorer().file_list().current_path()), "\\x\\song.mp3");
}

} // namespace
