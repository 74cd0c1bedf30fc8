// The folder combo: its face, and its pop-up tree opened on a folder three levels down.
#include "controls/control_folder_combo.h"
#include "event_form.h"
#include "foundation/application.h"
#include "skin/form_impl.h"

#include <functional>

using namespace controls_test;

namespace {

// ButtonKind, DropdownForm, EditKind and TreeKind refer by name to the form and sections further
// down, so renaming one of those means changing the combo's property with it.
const char* const g_source = R"(skin "Test"
workarea 240 268
font small "9 0 0 0 Tahoma"
form Folders
  point Size 240 268
  control combo FolderCombo
    point Position 10 10
    point Size 100 20
    string ButtonKind "DropButton"
    int ButtonWidth 20
    point DropdownSize 0 200
    string DropdownForm "Popup"
    string EditKind "FolderText"
    string TreeKind "PopupTree"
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
)";

namespace fs = std::filesystem;

// Gives a test its one chance to act on the open pop-up. The button's click() comes back only once
// the pop-up has closed again, so whatever should happen inside it has to be prepared from this
// hook.
class StagedFolderCombo : public ControlFolderCombo {
public:
    using ControlFolderCombo::ControlFolderCombo;
    // May be left empty; the pop-up then opens with no input prepared.
    std::function<void(FormDropdown&)> stage;

    FormDropdown* create_dropdown_form(SkinPair point, SkinPair size) override
    {
        // The base call comes first because the hook reads combo->tree(), which has to exist by
        // then.
        FormDropdown* popup = ControlFolderCombo::create_dropdown_form(point, size);
        if (stage)
            stage(*popup);
        return popup;
    }
};

// Queues one full key press for the pop-up.
void post_key(FormDropdown& popup, UINT virtual_key)
{
    // Posted rather than sent: the messages wait in the thread's queue until the pop-up's own
    // message loop fetches them, after the hook has returned. Several calls keep their order.
    PostMessageW(popup.hwnd(), WM_KEYDOWN, virtual_key, 0);
    PostMessageW(popup.hwnd(), WM_KEYUP, virtual_key, 0);
}

class FolderComboTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fs::create_directories(host("skins"));
        compile("folders", g_source);
    }
    void SetUp() override
    {
        // Clears what an interrupted earlier run may have left, since an extra folder would shift
        // the rows that the posted keys walk over.
        fs::remove_all(host("deep"));
        // "zz" sorts directly after "three" in the same folder, so one Down from "three" lands on
        // it.
        for (const char* d : { "deep/one/two/three", "deep/one/two/zz", "deep/other" })
            fs::create_directories(host(d));
        application = std::make_unique<Application>(nullptr, u"FolderComboTest");
        skin = std::make_unique<Skin>(device_skin("folders"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        ASSERT_TRUE(skin->is_valid());
        form = std::make_unique<EventForm>(*skin, u"Folders");
        form->show(true);
        combo = std::make_unique<StagedFolderCombo>(form.get(), u"combo", KIND_FORM_TEMPLATE);
        combo->set_text(u"\\");
        // Drops the events of the set-up, so that a test reads only those it causes itself.
        form->take();
    }
    void TearDown() override
    {
        // Reverse order of creation: the combo was built on the form's pointer and the form on the
        // skin's reference.
        combo.reset();
        form.reset();
        skin.reset();
        application.reset();
        fs::remove_all(host("deep"));
    }

    std::unique_ptr<Application> application;
    std::unique_ptr<Skin> skin;
    std::unique_ptr<EventForm> form;
    std::unique_ptr<StagedFolderCombo> combo;
};

TEST_F(FolderComboTest, TheDeviceRootReadsMyDeviceAndTheTextStaysThePath)
{
    // text() gives the stored path and lines() what the face shows; only the face swaps in "My
    // Device", for the root as well as for an empty text.
    EXPECT_EQ(combo->text_part().text(), u"\\");
    EXPECT_EQ(combo->text_part().lines(), std::vector<std::u16string>({ u"My Device" }));
    combo->text_part().set_text(u"\\deep\\one");
    EXPECT_EQ(combo->text_part().lines(), std::vector<std::u16string>({ u"\\deep\\one" }));
    combo->text_part().set_text(u"");
    EXPECT_EQ(combo->text_part().lines(), std::vector<std::u16string>({ u"My Device" }));
}

TEST_F(FolderComboTest, OpensWithEveryFolderOnTheWayOpenAndThatFolderCurrent)
{
    combo->text_part().set_text(u"\\deep\\one\\two\\three");
    // Filled inside the hook, because the tree is gone by the time click() returns.
    std::u16string current_path;
    std::u16string top_name;
    bool on_the_way_open = false;
    combo->stage = [&](FormDropdown& popup) {
        ControlTreeFolders* tree = combo->tree();
        ASSERT_NE(tree, nullptr);
        auto* current = static_cast<FolderNode*>(tree->node_at_row(tree->current_row()));
        current_path = current->path();
        top_name = static_cast<FolderNode*>(tree->node_at_row(0))->display_name();
        // The parents of "three" are "two", "one" and "deep", in that order. The current node
        // itself must count as expanded too, although it has no sub-folders.
        on_the_way_open = current->is_expanded() && current->parent()->expanded_flag()
            && current->parent()->parent()->expanded_flag()
            && current->parent()->parent()->parent()->expanded_flag();
        post_key(popup, VK_DOWN); // to "zz", three's sibling: three has no sub-folders
        post_key(popup, VK_RETURN);
    };
    combo->button().click();
    EXPECT_EQ(current_path, u"\\deep\\one\\two\\three");
    EXPECT_EQ(top_name, u"My Device");
    EXPECT_TRUE(on_the_way_open);
    EXPECT_FALSE(combo->is_open());
    EXPECT_EQ(combo->tree(), nullptr);
    EXPECT_EQ(combo->text_part().text(), u"\\deep\\one\\two\\zz");
    const std::vector<std::string> events = form->take();
    ASSERT_FALSE(events.empty());
    // The closing has to be the last event; the selection change may stand anywhere before it.
    EXPECT_EQ(events.back(), "dropdown_closed combo");
    EXPECT_NE(std::find(events.begin(), events.end(), "selection_changed combo"), events.end());
}

TEST_F(FolderComboTest, APathThatCannotBeReachedLeavesNoCurrentRow)
{
    combo->text_part().set_text(u"\\deep\\gone\\away");
    // Starts at 0, a valid row, so the -1 expected below can only come from the tree.
    int32_t current = 0;
    combo->stage = [&](FormDropdown& popup) {
        current = combo->tree()->current_row();
        // Enter with no current row still closes the pop-up, and the typed path must survive it.
        post_key(popup, VK_RETURN);
    };
    combo->button().click();
    EXPECT_EQ(current, -1);
    EXPECT_EQ(combo->text_part().text(), u"\\deep\\gone\\away");
}

} // namespace
