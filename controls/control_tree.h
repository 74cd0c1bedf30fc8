// Trees as the rows of a grid: nodes with visible counts, branch pictures and expanders; the folder
// tree read from the file system one level per expansion, and its control with Left and Right.
#pragma once

#include "controls/control_edit.h"
#include "controls/control_grid.h"

#include <memory>
#include <string>
#include <vector>

class ControlTree;
class ControlFolderTree;

// A node; its children are rows only while it is expanded. A node without parent counts as expanded.
class TreeNode {
public:
    explicit TreeNode(ControlTree* owner);
    virtual ~TreeNode();
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    virtual void set_expanded(bool expanded);
    virtual void draw(Canvas&, SkinPair, SkinPair, bool, bool) { }
    virtual bool has_children() { return !m_children.empty(); }

    // Takes the child over (from a previous parent too).
    void insert_child(size_t index, TreeNode* child);
    void append_child(TreeNode* child) { insert_child(m_children.size(), child); }
    void detach();
    void delete_children();

    // The node's row among the visible rows, -1 when it is not visible (the root has none).
    int32_t row_index() const;
    // The node at that row below this one, or none.
    TreeNode* node_at(int32_t row);
    TreeNode* next_sibling() const;
    // Ancestors minus 1: 0 for a child of the root.
    int32_t depth() const;

    bool is_expanded() const { return !m_parent || m_expanded; }
    bool expanded_flag() const { return m_expanded; }
    int32_t visible_count() const { return m_visible_count; }
    TreeNode* parent() const { return m_parent; }
    const std::vector<TreeNode*>& children() const { return m_children; }
    ControlTree* owner() const { return m_owner; }

protected:
    // Adds the difference to the parent's count and up the chain through expanded nodes.
    void add_to_ancestors(int32_t difference);

    ControlTree* m_owner;
    std::vector<TreeNode*> m_children;
    bool m_expanded = false;
    int32_t m_visible_count = 0;
    TreeNode* m_parent = nullptr;
};

class ControlTree : public ControlGrid {
public:
    ControlTree(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlTree() override;

    virtual TreeNode* root() = 0;

    int32_t row_count() override;
    int32_t column_count() override { return 1; }
    void draw_cell(int32_t column, int32_t row, Canvas& canvas, SkinPair position, SkinPair size,
        bool selected, bool highlighted) override;
    void on_indent_click(const GridCellEvent& cell) override;
    int32_t row_indent(int32_t row) override;
    void reload() override;

    // The node at the row, or the root when there is none.
    TreeNode* node_at_row(int32_t row);
    int32_t branch_width() const { return m_branch_width; }

protected:
    void load_tree();

    Picture m_cross, m_branch, m_line, m_space, m_opened, m_closed;
    int32_t m_branch_width = 0;
};

// A tree that owns its root.
class ControlRootTree : public ControlTree {
public:
    using ControlTree::ControlTree;
    ~ControlRootTree() override;
    TreeNode* root() override { return m_root.get(); }

protected:
    // Deletes the previous root with all its nodes.
    void set_root_node(std::unique_ptr<TreeNode> root);

    std::unique_ptr<TreeNode> m_root;
};

// A folder; its sub-folders are read when it is expanded and forgotten when it is collapsed.
class FolderNode : public TreeNode {
public:
    FolderNode(ControlFolderTree* tree, const std::u16string& path);

    void set_expanded(bool expanded) override;
    void draw(Canvas& canvas, SkinPair position, SkinPair size, bool selected, bool highlighted) override;
    // True while collapsed, so that a folder shows its expander before it is read.
    bool has_children() override { return !is_expanded() || !m_children.empty(); }

    const std::u16string& path() const { return m_path; }
    const std::u16string& display_name() const { return m_display_name; }

private:
    void read_subfolders();

    std::u16string m_path;
    std::u16string m_display_name;
    ControlFolderTree* m_tree;
};

class ControlFolderTree : public ControlRootTree {
public:
    ControlFolderTree(ControlContainer* container, const std::u16string& name, int32_t kind);

    // A new invisible root over a top node of the path, expanded.
    void set_root(const std::u16string& path);
    // The node of the path, expanding every folder on the way; none when it cannot be reached.
    FolderNode* find_node(const std::u16string& path);
    void reload() override;

    const Picture& icon_folder() const { return m_icon_folder; }
    const Picture& icon_root() const { return m_icon_root; }
    int32_t icon_folder_width() const { return m_icon_folder_width; }

private:
    void load_folder_tree();

    Picture m_icon_folder;
    Picture m_icon_root;
    int32_t m_icon_folder_width = 0;
};

// The folder tree control: one current row, Left and Right close, open and walk the folders.
class ControlTreeFolders : public ControlFolderTree, public SingleSelection {
public:
    ControlTreeFolders(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlTreeFolders() override;

    void on_indent_click(const GridCellEvent& cell) override;
    bool on_key_down(int32_t key) override;

    int32_t current_row() { return current().second; }
    ControlEdit& edit_part() { return *m_edit; }

private:
    std::unique_ptr<ControlEdit> m_edit;
};
