// Trees: visible counts through insertion, detaching and expansion, the folder tree over folders
// made here, branch pictures, the indent and the Left and Right keys, and the search for a path.
#include "controls/control_tree.h"
#include "event_form.h"
#include "skin/key_codes.h"

#include <cstdio>

using namespace controls_test;

namespace {

const char* const g_source = R"(skin "Test"
workarea 240 268
bitmap cross
bitmap branch
bitmap line
bitmap space
bitmap opened
bitmap closed
form Trees
  point Size 240 260
  control tree Tree
    point Position 0 0
    point Size 240 260
    int ItemHeight 20
    int BranchWidth 10
    int IconFolderWidth 12
    picture Cross cross
    picture Branch branch
    picture Line line
    picture Space space
    picture Opened opened
    picture Closed closed
  end
  control flat Tree
    point Position 0 0
    point Size 240 260
    int ItemHeight 20
    int BranchWidth 0
  end
end
)";

namespace fs = std::filesystem;

constexpr uint32_t CROSS = 0xC80000, BRANCH = 0x00C800, LINE = 0x0000C8, SPACE = 0x808080, OPENED = 0xC8C800,
                   CLOSED = 0x00C8C8;

class TreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fs::create_directories(host("skins"));
        const std::pair<const char*, uint32_t> bitmaps[] = { { "cross", CROSS }, { "branch", BRANCH },
            { "line", LINE }, { "space", SPACE }, { "opened", OPENED }, { "closed", CLOSED } };
        for (auto [name, rgb] : bitmaps)
            skinc_test::write_bmp(
                host(std::string("skins/") + name + ".bmp"), 4, 4, rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
        compile("trees", g_source);
    }
    void SetUp() override
    {
        fs::remove_all(host("tree"));
        for (const char* d : { "tree/b", "tree/A", "tree/c/x/y/z", "tree/c/w", "tree/A/inner" })
            fs::create_directories(host(d));
        std::ofstream(host("tree/file.wav")) << "x";
        skin = std::make_unique<Skin>(device_skin("trees"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        ASSERT_TRUE(skin->is_valid());
        form = std::make_unique<EventForm>(*skin, u"Trees");
        tree = std::make_unique<ControlTreeFolders>(form.get(), u"tree", KIND_FORM_TEMPLATE);
        tree->set_root(u"\\tree");
    }
    void TearDown() override
    {
        tree.reset();
        form.reset();
        skin.reset();
        fs::remove_all(host("tree"));
    }
    // The visible rows' paths.
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        for (int32_t r = 0; r < tree->row_count(); ++r)
            out.push_back(narrow(static_cast<FolderNode*>(tree->node_at_row(r))->path()));
        return out;
    }
    int32_t row_of(const std::u16string& path)
    {
        FolderNode* n = nullptr;
        for (int32_t r = 0; r < tree->row_count(); ++r)
            if (static_cast<FolderNode*>(tree->node_at_row(r))->path() == path)
                n = static_cast<FolderNode*>(tree->node_at_row(r));
        return n ? n->row_index() : -2;
    }
    void press_indent(int32_t row, int32_t x)
    {
        tree->on_indent_click(GridCellEvent { 0, row, { x, 5 }, { x, 5 }, 0 });
    }

    std::unique_ptr<Skin> skin;
    std::unique_ptr<EventForm> form;
    std::unique_ptr<ControlTreeFolders> tree;
};

using Rows = std::vector<std::string>;

TEST(TreeNodes, VisibleCountsFollowInsertDetachAndExpansion)
{
    TreeNode root(nullptr);
    auto* a = new TreeNode(nullptr);
    auto* b = new TreeNode(nullptr);
    auto* a1 = new TreeNode(nullptr);
    auto* a2 = new TreeNode(nullptr);
    root.append_child(a);
    root.append_child(b);
    a->append_child(a1);
    a->append_child(a2); // a collapsed: its rows do not reach the root
    EXPECT_EQ(root.visible_count(), 2);
    EXPECT_EQ(a->visible_count(), 2);
    a->set_expanded(true);
    EXPECT_EQ(root.visible_count(), 4);
    EXPECT_EQ(b->row_index(), 3);
    EXPECT_EQ(a2->row_index(), 2);
    EXPECT_EQ(root.node_at(2), a2);
    EXPECT_EQ(root.node_at(4), nullptr);
    auto* a11 = new TreeNode(nullptr);
    a1->append_child(a11); // under a collapsed a1
    EXPECT_EQ(root.visible_count(), 4);
    a1->set_expanded(true);
    EXPECT_EQ(root.visible_count(), 5);
    EXPECT_EQ(a11->depth(), 2);
    // Moving the open a1 (2 rows) under b, which is collapsed.
    b->insert_child(0, a1);
    EXPECT_EQ(a->visible_count(), 1);
    EXPECT_EQ(root.visible_count(), 3);
    EXPECT_EQ(a11->row_index(), -1);
    b->set_expanded(true);
    EXPECT_EQ(root.visible_count(), 5);
    EXPECT_EQ(a11->row_index(), 4);
    delete a1; // detaches itself with its child
    EXPECT_EQ(root.visible_count(), 3);
    a->set_expanded(false);
    EXPECT_EQ(root.visible_count(), 2);
    EXPECT_EQ(a2->row_index(), -1);
    EXPECT_EQ(a->next_sibling(), b);
    EXPECT_EQ(b->next_sibling(), nullptr);
}

TEST_F(TreeTest, SubFoldersInTheOrderOfTheirLowerCasePaths)
{
    FILE* find = popen(("find " + host("tree")
                           + " -mindepth 1 -maxdepth 1 -type d | sed 's|.*/||' | tr A-Z a-z"
                             " | LC_ALL=C sort")
                           .c_str(),
        "r");
    ASSERT_TRUE(find);
    Rows expected { "\\tree" };
    char line[256];
    while (fgets(line, sizeof line, find)) {
        std::string name(line);
        name.erase(name.find_last_not_of('\n') + 1);
        expected.push_back(name);
    }
    pclose(find);
    Rows got = rows();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 1; i < got.size(); ++i) {
        std::string lower = got[i].substr(got[i].rfind('\\') + 1);
        for (char& c : lower)
            c = char(std::tolower(c));
        EXPECT_EQ(lower, expected[i]) << i;
    }
    EXPECT_EQ(got, Rows({ "\\tree", "\\tree\\A", "\\tree\\b", "\\tree\\c" }));

    // A new tree starts at the device root, shown as "My Device".
    ControlTreeFolders fresh(form.get(), u"tree", KIND_FORM_TEMPLATE);
    auto* top = static_cast<FolderNode*>(fresh.node_at_row(0));
    EXPECT_EQ(top->path(), u"\\");
    EXPECT_EQ(top->display_name(), u"My Device");
    EXPECT_GE(fresh.row_count(), 2);
}

TEST_F(TreeTest, TheCurrentRowStaysOnItsFolderThroughExpansion)
{
    tree->set_current(3); // c, below A
    press_indent(1, 10); // open A: its junction is at depth 1
    EXPECT_EQ(rows(), Rows({ "\\tree", "\\tree\\A", "\\tree\\A\\inner", "\\tree\\b", "\\tree\\c" }));
    EXPECT_EQ(tree->current_row(), 1); // the press made A current
    tree->set_current(4);
    press_indent(1, 12); // close A again: c moves up
    EXPECT_EQ(tree->current_row(), 1); // the press selects first
    tree->on_key_down(KEY_RIGHT); // opens A
    tree->on_key_down(KEY_RIGHT); // to its first child
    EXPECT_EQ(tree->current_row(), 2);
    tree->set_current(4); // c
    tree->on_key_down(KEY_RIGHT);
    EXPECT_EQ(tree->current_row(), 4);
    tree->set_current(5); // c\w, inside c
    static_cast<FolderNode*>(tree->node_at_row(4))->set_expanded(false);
    EXPECT_EQ(tree->current_row(), -1); // inside a closed branch
}

TEST_F(TreeTest, LeftAndRight)
{
    struct Step {
        const char* what;
        int32_t from; // the current row before the key
        int32_t key;
        int32_t to;
        size_t rows;
    };
    const Step steps[] = {
        { "Left on a closed top-level folder goes to the top", 2, KEY_LEFT, 0, 4 },
        { "Left at row 0 closes the open top", 0, KEY_LEFT, 0, 1 },
        { "Left at row 0 on a closed node does nothing", 0, KEY_LEFT, 0, 1 },
        { "Right opens", 0, KEY_RIGHT, 0, 4 },
        { "Right on an open node goes to its first child", 0, KEY_RIGHT, 1, 4 },
        { "Right on b opens it: no sub-folders", 2, KEY_RIGHT, 2, 4 },
        { "Right on an open folder without sub-folders does nothing", 2, KEY_RIGHT, 2, 4 },
        { "Left on it goes to its parent", 2, KEY_LEFT, 0, 4 },
        { "with no current row Right takes row 0", -1, KEY_RIGHT, 1, 4 },
    };
    for (const Step& s : steps) {
        tree->set_current(s.from);
        EXPECT_TRUE(tree->on_key_down(s.key)) << s.what;
        EXPECT_EQ(tree->current_row(), s.to) << s.what;
        EXPECT_EQ(rows().size(), s.rows) << s.what;
    }
}

TEST_F(TreeTest, IndentPresses)
{
    press_indent(1, 10); // A's own junction: opens
    ASSERT_EQ(rows().size(), 5u);
    // A's child at depth 2: a press on A's "Line" column (depth 1) selects but does not toggle.
    tree->set_current(-1);
    press_indent(2, 15);
    EXPECT_EQ(rows().size(), 5u);
    EXPECT_EQ(tree->current_row(), 2);
    EXPECT_EQ(tree->row_indent(2), 30);
    EXPECT_EQ(tree->row_indent(0), 10);
    press_indent(0, 3); // the top's junction: closes everything
    EXPECT_EQ(rows().size(), 1u);
    press_indent(7, 3); // no node at that row: never the invisible root
    EXPECT_EQ(rows().size(), 1u);

    ControlTreeFolders flat(form.get(), u"flat", KIND_FORM_TEMPLATE);
    EXPECT_EQ(flat.row_indent(0), 0); // no indent: only the keys open and close
}

TEST_F(TreeTest, BranchPictures)
{
    press_indent(1, 10); // open A
    static_cast<FolderNode*>(tree->node_at_row(2))->set_expanded(true); // read A\inner: none below
    static_cast<FolderNode*>(tree->node_at_row(4))->set_expanded(true); // open c
    static_cast<FolderNode*>(tree->node_at_row(5))->set_expanded(true); // read c\w: none below
    // Rows: tree, A, A\inner, b, c, c\w, c\x
    ASSERT_EQ(rows(),
        Rows({ "\\tree", "\\tree\\A", "\\tree\\A\\inner", "\\tree\\b", "\\tree\\c", "\\tree\\c\\w",
            "\\tree\\c\\x" }));
    Painted p(240, 260);
    tree->paint(p.canvas, { 0, 0 }, { 240, 260 });
    struct Box {
        int32_t row, level;
        uint32_t colour;
    };
    const Box boxes[] = {
        { 0, 0, OPENED }, // the open top
        { 1, 0, SPACE }, { 1, 1, OPENED }, // the top has no next sibling
        { 2, 1, LINE }, { 2, 2, BRANCH }, // A has a next sibling; inner is A's last child, without any
        { 3, 1, CLOSED }, // b, not read yet
        { 4, 1, OPENED }, { 5, 2, CROSS }, { 6, 1, SPACE }, { 6, 2, CLOSED }, // x: not read yet
    };
    for (const Box& b : boxes)
        EXPECT_EQ(p.at(b.level * 10 + 5, b.row * 20 + 10), b.colour)
            << "row " << b.row << " level " << b.level;
}

TEST_F(TreeTest, FindingAPathThreeLevelsDown)
{
    tree->set_root(u"\\"); // as a fresh tree has it
    FolderNode* y = tree->find_node(u"\\tree\\c\\x\\y");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->path(), u"\\tree\\c\\x\\y");
    EXPECT_TRUE(y->is_expanded());
    // Every folder on the way is open: y's row follows c's w and x.
    FolderNode* c = static_cast<FolderNode*>(y->parent()->parent());
    EXPECT_EQ(c->path(), u"\\tree\\c");
    EXPECT_EQ(y->row_index(), c->row_index() + 3);
    EXPECT_EQ(static_cast<FolderNode*>(tree->node_at_row(y->row_index() + 1))->path(), u"\\tree\\c\\x\\y\\z");
    EXPECT_EQ(tree->find_node(u"\\tree\\nothing"), nullptr);
    EXPECT_EQ(tree->find_node(u"\\other"), nullptr);
    EXPECT_EQ(tree->find_node(u"\\TREE\\C")->path(), u"\\tree\\c");
}

} // namespace
