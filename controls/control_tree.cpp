// Tree nodes and their visible counts, the tree's rows, branch pictures and expanders, the folder
// nodes read from the file system and the folder tree's keys.
#include "controls/control_tree.h"

#include "foundation/path.h"
#include "foundation/text.h"
#include "skin/key_codes.h"
#include "win/files.h"

#include <algorithm>

// Nodes -------------------------------------------------------------------------------------------

TreeNode::TreeNode(ControlTree* owner)
    : m_owner(owner)
{
}

// A node owns its children, so they must come from new. Detaching first takes the whole subtree
// off the ancestors' counts in one step; the children deleted afterwards then change the count of
// this node alone.
TreeNode::~TreeNode()
{
    detach();
    delete_children();
}

// m_visible_count is the number of rows below a node, kept up to date even while the node is
// collapsed. A collapsed ancestor therefore still takes the difference, but nothing above it does,
// because its rows do not show there.
void TreeNode::add_to_ancestors(int32_t difference)
{
    for (TreeNode* n = this; n->m_parent; n = n->m_parent) {
        n->m_parent->m_visible_count += difference;
        if (!n->m_parent->is_expanded())
            break;
    }
}

void TreeNode::insert_child(size_t index, TreeNode* child)
{
    // Detached first so that the old parent's counts are corrected and a move within the same
    // parent works. The index counts the siblings left after that, and one past the end appends.
    child->detach();
    child->m_parent = this;
    m_children.insert(m_children.begin() + std::ptrdiff_t(std::min(index, m_children.size())), child);
    // The child brings its own row plus those showing below it: an expanded child with 3 rows adds
    // 4. The grid is not told here; its row events come from set_expanded.
    child->add_to_ancestors(1 + (child->m_expanded ? child->m_visible_count : 0));
}

void TreeNode::detach()
{
    if (!m_parent)
        return;
    // Must run while m_parent is still set, since the walk to the ancestors starts there.
    add_to_ancestors(-(1 + (m_expanded ? m_visible_count : 0)));
    auto& siblings = m_parent->m_children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    m_parent = nullptr;
}

void TreeNode::delete_children()
{
    // Each deleted child removes itself from m_children in its destructor, so the loop takes the
    // front until the list is empty. An iterator over the list would be invalidated.
    while (!m_children.empty())
        delete m_children.front();
}

// Changes the ancestors' counts by the rows that appear or vanish; the node's own count stays. The
// grid hears of them only if the node itself is on a visible row: with the node on row 4 and 3
// rows below it, they are inserted at or removed from row 5.
void TreeNode::set_expanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    const int32_t count = m_visible_count;
    if (m_parent)
        add_to_ancestors(expanded ? count : -count);
    const int32_t row = row_index();
    m_expanded = expanded;
    if (row != -1 && count > 0 && m_owner) {
        if (expanded)
            m_owner->on_items_inserted(row + 1, count);
        else
            m_owner->on_items_removed(row + 1, count);
    }
    // Needed even when no rows changed, because the expander picture did.
    if (m_owner)
        m_owner->refresh();
}

// Climbs to the root, adding the rows of the earlier siblings and one step per level. For the
// second child of A, where A follows one collapsed top node, the sum is -1 + 1 + 1 + 1 + 1 = 3.
// The root, and a node under a collapsed ancestor, give -1.
int32_t TreeNode::row_index() const
{
    if (!m_parent)
        return -1;
    int32_t row = -1;
    for (const TreeNode* n = this; n->m_parent; n = n->m_parent) {
        const TreeNode* p = n->m_parent;
        if (!p->is_expanded())
            return -1;
        for (const TreeNode* s : p->m_children) {
            if (s == n)
                break;
            row += 1 + (s->m_expanded ? s->m_visible_count : 0);
        }
        row += 1;
    }
    return row;
}

// Reverse of row_index. The counts let it skip whole subtrees: row is reduced by each child passed
// and the rows below it, and when it falls inside a child's rows the search goes on there with the
// remainder. Rows past the end give null.
TreeNode* TreeNode::node_at(int32_t row)
{
    if (row < 0)
        return nullptr;
    TreeNode* n = this;
    for (;;) {
        TreeNode* next = nullptr;
        for (TreeNode* child : n->m_children) {
            if (row == 0)
                return child;
            --row;
            const int32_t below = child->m_expanded ? child->m_visible_count : 0;
            if (row < below) {
                next = child;
                break;
            }
            row -= below;
        }
        if (!next)
            return nullptr;
        n = next;
    }
}

TreeNode* TreeNode::next_sibling() const
{
    if (!m_parent)
        return nullptr;
    const auto& siblings = m_parent->m_children;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    return it != siblings.end() && it + 1 != siblings.end() ? *(it + 1) : nullptr;
}

// The root has depth -1 and its children 0, so the depth of a node is also the column of its
// expander.
int32_t TreeNode::depth() const
{
    int32_t d = -1;
    for (const TreeNode* n = m_parent; n; n = n->m_parent)
        ++d;
    return d;
}

// The tree ----------------------------------------------------------------------------------------

ControlTree::ControlTree(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlGrid(container, name, kind)
{
    load_tree();
}

ControlTree::~ControlTree() = default;

void ControlTree::load_tree()
{
    if (kind() == KIND_NONE)
        return;
    m_opened = picture_property(u"Opened", Picture());
    m_closed = picture_property(u"Closed", Picture());
    m_cross = picture_property(u"Cross", Picture());
    m_line = picture_property(u"Line", Picture());
    m_branch = picture_property(u"Branch", Picture());
    m_space = picture_property(u"Space", Picture());
    m_branch_width = scaled_int_property(u"BranchWidth", 0);
}

void ControlTree::reload()
{
    ControlGrid::reload();
    load_tree();
}

int32_t ControlTree::row_count()
{
    TreeNode* r = root();
    return r ? r->visible_count() : 0;
}

TreeNode* ControlTree::node_at_row(int32_t row)
{
    TreeNode* r = root();
    if (!r)
        return nullptr;
    TreeNode* n = r->node_at(row);
    // A row without a node yields the root, which has no row of its own. Callers must test
    // parent() before treating the result as a row.
    return n ? n : r;
}

int32_t ControlTree::row_indent(int32_t row)
{
    if (m_branch_width < 1)
        return 0;
    TreeNode* n = node_at_row(row);
    if (!n || !n->parent())
        return 0;
    // One column per level, the node's own included: with a branch width of 16, a node of depth 1
    // is indented by 32.
    return m_branch_width * (n->depth() + 1);
}

void ControlTree::draw_cell(
    int32_t, int32_t row, Canvas& canvas, SkinPair at, SkinPair extent, bool selected, bool highlighted)
{
    TreeNode* node = node_at_row(row);
    if (!node || !node->parent())
        return;
    const int32_t bw = std::max(0, m_branch_width);
    const int32_t d = node->depth();
    const int32_t g = bw * (d + 1);
    node->draw(
        canvas, { at.first + g, at.second }, { extent.first - g, extent.second }, selected, highlighted);
    if (bw == 0)
        return;
    int32_t e = d;
    // Walks from the node's own column leftwards to column 0, one ancestor per column. The node's
    // column gets a cross or a branch end, depending on whether a sibling follows, with the
    // expander on top. An ancestor's column shows a line while that ancestor has later siblings,
    // and a space otherwise.
    for (TreeNode* n = node; n->parent() && e >= 0; n = n->parent(), --e) {
        const SkinPair box { at.first + e * bw, at.second }, size { bw, extent.second };
        if (n == node) {
            (n->next_sibling() ? m_cross : m_branch).draw(canvas, box, size);
            if (n->has_children())
                (n->is_expanded() ? m_opened : m_closed).draw(canvas, box, size);
        } else {
            (n->next_sibling() ? m_line : m_space).draw(canvas, box, size);
        }
    }
}

void ControlTree::on_indent_click(const GridCellEvent& cell)
{
    TreeNode* node = node_at_row(cell.row);
    if (!node || !node->parent() || !node->has_children() || m_branch_width < 1)
        return;
    // Just the column that holds the expander reacts. With a branch width of 16 and depth 1, that
    // is offsets 16 to 31. The width test above also keeps this division from zero.
    if (cell.offset.first / m_branch_width == node->depth())
        node->set_expanded(!node->expanded_flag());
}

ControlRootTree::~ControlRootTree()
{
    m_root.reset();
}

void ControlRootTree::set_root_node(std::unique_ptr<TreeNode> root)
{
    // The former root is deleted here with its nodes, so node pointers taken earlier become
    // invalid.
    m_root = std::move(root);
}

// Folders -----------------------------------------------------------------------------------------

FolderNode::FolderNode(ControlFolderTree* tree, const std::u16string& path)
    : TreeNode(tree)
    , m_path(path)
    , m_display_name(path_file_name(path))
    , m_tree(tree)
{
    // A path without a last part, such as the top folder, would otherwise show no caption.
    if (m_display_name.empty())
        m_display_name = u"My Device";
}

// Call this just after the node was marked expanded and while it has no children: the new rows are
// passed to the ancestors without a test, and nothing is cleared first.
void FolderNode::read_subfolders()
{
    // One walk of the folder; files are passed over. A folder that cannot be listed has none.
    WIN32_FIND_DATAW data {};
    HANDLE find = FindFirstFileW(combine_path(m_path, u"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::pair<std::u16string, FolderNode*>> found;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        const std::u16string name(data.cFileName);
        // These entries stand for the folder itself and its parent; following them would nest
        // without end.
        if (name == u"." || name == u"..")
            continue;
        const std::u16string path = combine_path(m_path, name);
        // The lower-case path serves as the sort key. All entries share the same parent path, so
        // the order is by name without regard to case.
        found.emplace_back(to_lower(path), new FolderNode(m_tree, path));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m_children.reserve(found.size());
    // The nodes are linked directly rather than through insert_child, so the counts are raised
    // once for the whole batch below. New nodes are collapsed and count one row each.
    for (auto& [key, node] : found) {
        node->m_parent = this;
        m_children.push_back(node);
    }
    m_visible_count += int32_t(found.size());
    add_to_ancestors(int32_t(found.size()));
}

void FolderNode::set_expanded(bool expanded)
{
    if (expanded && !m_expanded) {
        // A collapsed folder holds no children, so the base call finds a count of 0 and reports no
        // rows. The rows are reported below, once the folder has been read.
        TreeNode::set_expanded(true);
        read_subfolders();
        const int32_t row = row_index();
        if (row != -1 && m_visible_count > 0)
            m_owner->on_items_inserted(row + 1, m_visible_count);
    } else if (!expanded && m_expanded) {
        // Row and count are taken before the children go, because deleting them brings the count
        // to 0.
        const int32_t row = row_index(), count = m_visible_count;
        // Done while the node is still marked expanded, so that the ancestors' counts fall too.
        // Pointers to nodes below become invalid, and the next expansion reads the folder again.
        delete_children();
        if (row != -1 && count > 0)
            m_owner->on_items_removed(row + 1, count);
        TreeNode::set_expanded(false);
    }
    m_owner->refresh();
}

void FolderNode::draw(Canvas& canvas, SkinPair at, SkinPair extent, bool selected, bool highlighted)
{
    const Style& look = m_tree->cell_style(selected, highlighted);
    look.picture.draw(canvas, at, extent);
    const Picture& icon = m_path == u"\\" ? m_tree->icon_root() : m_tree->icon_folder();
    // The top folder's icon is also drawn at the size of the ordinary folder icon, centred in the
    // icon column: a 16 wide icon in a column of 20 starts 2 pixels in.
    const SkinPair icon_size = m_tree->icon_folder().size();
    const int32_t w = m_tree->icon_folder_width();
    icon.draw(canvas, { at.first + (w - icon_size.first) / 2, at.second }, icon_size);
    look.font.draw_text(canvas, look.colour, m_display_name, { at.first + w, at.second },
        { extent.first - w, extent.second }, 0, 1);
}

ControlFolderTree::ControlFolderTree(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlRootTree(container, name, kind)
{
    load_folder_tree();
    set_root(u"\\");
    apply_rect();
}

void ControlFolderTree::load_folder_tree()
{
    if (kind() == KIND_NONE)
        return;
    m_icon_folder = picture_property(u"IconFolder", Picture());
    m_icon_root = picture_property(u"IconRoot", Picture());
    m_icon_folder_width = scaled_int_property(u"IconFolderWidth", 0);
}

void ControlFolderTree::reload()
{
    ControlRootTree::reload();
    load_folder_tree();
}

// The node with the empty path is the hidden root; the given folder is its one child and shows as
// row 0. It is expanded last, when the tree already has its new root, because expanding reports
// rows to the grid.
void ControlFolderTree::set_root(const std::u16string& path)
{
    auto root = std::make_unique<FolderNode>(this, u"");
    FolderNode* top = new FolderNode(this, path);
    root->append_child(top);
    set_root_node(std::move(root));
    top->set_expanded(true);
}

// Finds the parent's node first, by recursion, then looks among its children. This is not a pure
// lookup: the folders matched on the way are expanded and stay so, even if a later part of the
// path is not found.
FolderNode* ControlFolderTree::find_node(const std::u16string& path)
{
    TreeNode* r = root();
    if (!r)
        return nullptr;
    const std::u16string parent = path_parent(path);
    if (parent.empty()) {
        if (r->children().empty())
            return nullptr;
        auto* top = static_cast<FolderNode*>(r->children().front());
        return path_equal(top->path(), path) ? top : nullptr;
    }
    // A path that is its own parent would recurse without end.
    if (parent == path)
        return nullptr;
    FolderNode* above = find_node(parent);
    if (!above)
        return nullptr;
    for (TreeNode* child : above->children()) {
        auto* folder = static_cast<FolderNode*>(child);
        if (path_equal(folder->path(), path)) {
            // Expanding reads the subfolders, which the calling level then searches.
            folder->set_expanded(true);
            return folder;
        }
    }
    return nullptr;
}

ControlTreeFolders::ControlTreeFolders(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlFolderTree(container, name, kind)
{
    const std::u16string edit = kind == KIND_NONE ? std::u16string() : text_property(u"EditKind", u"");
    m_edit = std::make_unique<ControlEdit>(get_panel_container(), edit, KIND_GLOBAL);
    m_edit->set_visible(false);
}

ControlTreeFolders::~ControlTreeFolders() = default;

void ControlTreeFolders::on_indent_click(const GridCellEvent& cell)
{
    TreeNode* node = node_at_row(cell.row);
    if (!node || !node->parent())
        return; // never the invisible root
    // The clicked row becomes current before the toggle, so collapsing does not leave the current
    // row on a folder that is about to go.
    set_current(cell.row);
    ControlFolderTree::on_indent_click(cell);
}

bool ControlTreeFolders::on_key_down(int32_t key)
{
    if (key != KEY_LEFT && key != KEY_RIGHT)
        return ControlFolderTree::on_key_down(key);
    const int32_t current = current_row();
    // With no current row the keys act on row 0.
    TreeNode* node = node_at_row(current < 0 ? 0 : current);
    if (!node || !node->parent())
        return true; // no rows: never the invisible root
    if (key == KEY_LEFT) {
        if (node->is_expanded() && node->has_children()) {
            node->set_expanded(false);
        } else if (current > 0) {
            // For a top folder the parent is the hidden root with row -1, which the next line
            // turns into 0.
            const int32_t row = node->parent()->row_index();
            set_current(row < 0 ? 0 : row);
            ensure_row_visible(current_row());
        }
    } else {
        if (!node->is_expanded()) {
            node->set_expanded(true);
        } else if (node->visible_count() > 0) {
            // The first child is on the row right after its parent. Without a current row the node
            // was row 0, so its child is row 1.
            set_current(current < 0 ? 1 : current + 1);
            ensure_row_visible(current_row());
        }
    }
    // Left and right count as handled even when nothing moved, so the base class does not see
    // them.
    return true;
}
