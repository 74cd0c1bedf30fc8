// Writer of the compiled skin file: places every text and node, then fills in the offsets.
#include "skin_layout.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace skinc {

namespace {

// Lays out a skin as one block of bytes: header, pooled texts, name list, then nodes with their
// property tables. build_image first sorts everything into a flat array of PlacedNode, lets
// TextPool give each text an offset, and fixes every node's offset before writing records, because
// records and tree links refer to texts and nodes by offset from the start of the file. ByteWriter
// grows the block as needed, so parts can be written in any order. The trees are balanced by
// halving sorted ranges, and balanced_preorder exposes the same halving so that choose_variant can
// visit variants in tree order.
constexpr std::size_t record_sizes[6] = { 8, 6, 4, 20, 6, 8 };
// Fills the first 8 bytes of the file, each unit stored low byte first.
constexpr char16_t magic[4] = { 0x0421, 0x043A, 0x0438, 0x043D };

// Writes little-endian values at absolute offsets into a vector it refers to but does not own; the
// vector must outlive the writer. Bytes skipped over are zero, which the records rely on for their
// unused gaps.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& bytes)
        : m_bytes(bytes)
    {
    }

    void u8_at(std::size_t at, uint8_t v) { grow(at + 1)[at] = v; }
    void u16_at(std::size_t at, uint16_t v)
    {
        grow(at + 2);
        m_bytes[at] = v & 0xFF;
        m_bytes[at + 1] = v >> 8;
    }
    void u32_at(std::size_t at, uint32_t v)
    {
        grow(at + 4);
        for (int i = 0; i < 4; ++i)
            m_bytes[at + i] = (v >> (8 * i)) & 0xFF;
    }
    // Writes the units and a terminating zero unit.
    void text_at(std::size_t at, const std::u16string& text)
    {
        for (std::size_t i = 0; i < text.size(); ++i)
            u16_at(at + 2 * i, text[i]);
        u16_at(at + 2 * text.size(), 0);
    }

private:
    // Enlarges but does not shrink, so writing at a low offset after a high one keeps what is
    // there.
    std::vector<uint8_t>& grow(std::size_t size)
    {
        if (m_bytes.size() < size)
            m_bytes.resize(size, 0);
        return m_bytes;
    }
    std::vector<uint8_t>& m_bytes;
};

// Places texts one after the other, each once.
class TextPool {
public:
    // start is the file offset of the first text; offsets given out count from the start of the
    // file, not of the pool.
    explicit TextPool(std::size_t start)
        : m_end(start)
    {
    }

    // Gives a known text its earlier offset, so a name used by many nodes is stored once. A new
    // one takes two bytes per unit plus two for the closing zero: "Size" moves the end on by 10.
    uint32_t place(const std::u16string& text)
    {
        auto found = m_offsets.find(text);
        if (found != m_offsets.end())
            return found->second;
        uint32_t at = static_cast<uint32_t>(m_end);
        m_offsets.emplace(text, at);
        m_order.push_back(text);
        m_end += 2 * (text.size() + 1);
        return at;
    }
    bool contains(const std::u16string& text) const { return m_offsets.count(text) != 0; }
    // The text must have been placed before; at() throws std::out_of_range otherwise.
    uint32_t offset(const std::u16string& text) const { return m_offsets.at(text); }
    std::size_t end() const { return m_end; }
    void set_end(std::size_t end) { m_end = end; }
    void write(ByteWriter& writer) const
    {
        for (const auto& text : m_order)
            writer.text_at(m_offsets.at(text), text);
    }

private:
    std::map<std::u16string, uint32_t> m_offsets;
    std::vector<std::u16string> m_order;
    std::size_t m_end;
};

// One node to be written: its name, its properties sorted per table, and for a variant its controls.
struct PlacedNode {
    // Points into the skin source, as do the table entries, so the source must stay unchanged
    // while the image is built.
    const Node* node = nullptr;
    std::vector<const Property*> tables[6];
    std::size_t offset = 0;
    std::size_t table_offsets[6] = {};
    // Variant only:
    const Variant* variant = nullptr;
    std::vector<std::size_t> control_nodes; // indices into the node array, sorted by name
    std::size_t control_root = 0;
};

// Splits the properties by kind and sorts each table by name. The kind's number is used as the
// index, so it must match the order of record_sizes.
void sort_tables(PlacedNode& placed)
{
    for (const Property& p : placed.node->properties)
        placed.tables[static_cast<int>(p.kind)].push_back(&p);
    for (auto& table : placed.tables)
        std::stable_sort(table.begin(), table.end(),
            [](const Property* a, const Property* b) { return name_less(a->name, b->name); });
}

// Must agree byte for byte with what build_image writes for a node, since the next node's offset
// follows from it. A variant adds 8 bytes for its control root and count and 4 for each control.
std::size_t node_bytes(const PlacedNode& placed)
{
    std::size_t size = node_size;
    if (placed.variant)
        size += 8 + 4 * placed.variant->controls.size();
    for (int k = 0; k < 6; ++k)
        size += record_sizes[k] * placed.tables[k].size();
    return size;
}

// The middle is rounded up: for two entries the root is index 1 and index 0 its left child.
// link_tree has to split in the same way, or choose_variant would settle ties differently from the
// written tree.
void preorder(std::size_t low, std::size_t high, std::vector<std::size_t>& out)
{
    if (low >= high)
        return;
    std::size_t root = low + (high - low) / 2;
    out.push_back(root);
    preorder(low, root, out);
    preorder(root + 1, high, out);
}

// Writes the child links of the balanced tree over sorted[low, high) and returns its root's offset.
uint32_t link_tree(ByteWriter& writer, const std::vector<PlacedNode>& nodes,
    const std::vector<std::size_t>& sorted, std::size_t low, std::size_t high)
{
    // 0 stands for no child. It cannot be mistaken for a node, because offset 0 lies in the
    // header.
    if (low >= high)
        return 0;
    std::size_t root = low + (high - low) / 2;
    const PlacedNode& node = nodes[sorted[root]];
    // Each call writes its own node's two links from what the calls for the halves return, so the
    // offsets of all nodes must be settled before the first call.
    writer.u32_at(node.offset + 0, link_tree(writer, nodes, sorted, low, root));
    writer.u32_at(node.offset + 4, link_tree(writer, nodes, sorted, root + 1, high));
    return static_cast<uint32_t>(node.offset);
}

} // namespace

std::vector<std::size_t> balanced_preorder(std::size_t count)
{
    std::vector<std::size_t> out;
    out.reserve(count);
    preorder(0, count, out);
    return out;
}

// Expects a source that check_source has accepted and measured: it does not test text lengths,
// bitmap numbers or sizes itself. Returns false if the texts do not fit, in which case image holds
// nothing but zeros of the header's size.
bool build_image(const SkinSource& skin, Diagnostics& diagnostics, std::vector<uint8_t>& image)
{
    image.assign(header_size, 0);
    ByteWriter writer(image);

    // Nodes: every variant (sorted by name), each followed by its controls, then the sections.
    std::vector<PlacedNode> nodes;
    std::vector<const Variant*> variants;
    for (const auto& form : skin.forms)
        for (const auto& variant : form.variants)
            variants.push_back(&variant);
    std::stable_sort(variants.begin(), variants.end(),
        [](const Variant* a, const Variant* b) { return name_less(a->name, b->name); });
    std::vector<std::size_t> form_tree;
    for (const Variant* variant : variants) {
        PlacedNode placed;
        placed.node = variant;
        placed.variant = variant;
        sort_tables(placed);
        form_tree.push_back(nodes.size());
        // The variant is remembered by index, because adding its controls can move the array and
        // would leave a reference dangling.
        std::size_t self = nodes.size();
        nodes.push_back(std::move(placed));
        std::vector<const Control*> controls;
        for (const auto& control : variant->controls)
            controls.push_back(&control);
        std::stable_sort(controls.begin(), controls.end(),
            [](const Control* a, const Control* b) { return name_less(a->name, b->name); });
        for (const Control* control : controls) {
            PlacedNode child;
            child.node = control;
            sort_tables(child);
            // Taken before the push, so it is the index the child is about to get. The list ends
            // up sorted by name, as link_tree needs.
            nodes[self].control_nodes.push_back(nodes.size());
            nodes.push_back(std::move(child));
        }
    }
    std::vector<const Node*> sections;
    for (const auto& section : skin.sections)
        sections.push_back(&section);
    std::stable_sort(sections.begin(), sections.end(),
        [](const Node* a, const Node* b) { return name_less(a->name, b->name); });
    std::vector<std::size_t> section_tree;
    for (const Node* section : sections) {
        PlacedNode placed;
        placed.node = section;
        sort_tables(placed);
        section_tree.push_back(nodes.size());
        nodes.push_back(std::move(placed));
    }

    // Texts that records reach through 16-bit offsets come first, right after the header.
    TextPool pool(header_size);
    // Property names, string values, control names and control types are all written as 16-bit
    // offsets, so they must be placed before anything else takes up room.
    for (const PlacedNode& placed : nodes) {
        for (const auto& table : placed.tables) {
            for (const Property* p : table) {
                pool.place(p->name);
                if (p->kind == PropertyKind::String)
                    pool.place(p->text);
            }
        }
        if (placed.variant) {
            for (const auto& control : placed.variant->controls) {
                pool.place(control.name);
                pool.place(control.type);
            }
        }
    }
    // An end of exactly 65536 is still good: even an empty text takes two bytes, so the last one
    // then starts at 65534 at most, which fits in 16 bits.
    if (pool.end() > 0x10000) {
        diagnostics.error(0,
            "property names, string texts and control names take " + std::to_string(pool.end())
                + " bytes from the start of the file; they must end within the first 65536 bytes");
        return false;
    }
    // Node names (32-bit offsets) may lie anywhere.
    for (const PlacedNode& placed : nodes)
        pool.place(placed.node->name);

    // The name list: picture names, then font descriptions, one after the other.
    std::size_t name_list = pool.end();
    std::size_t at = name_list;
    for (const auto& bitmap : skin.bitmaps) {
        writer.text_at(at, bitmap.name);
        at += 2 * (bitmap.name.size() + 1);
    }
    for (const auto& font : skin.fonts) {
        writer.text_at(at, font.description);
        at += 2 * (font.description.size() + 1);
    }
    pool.write(writer);

    // Nodes with their tables.
    at = (at + 3) & ~std::size_t(3);
    // A pass of its own, because the links written in the next loop point to nodes further on,
    // such as a variant's controls.
    for (PlacedNode& placed : nodes) {
        placed.offset = at;
        at += node_bytes(placed);
    }
    for (PlacedNode& placed : nodes) {
        std::size_t o = placed.offset;
        // The tables start behind the fixed part, which for a variant also includes the control
        // root, the count and the control list.
        std::size_t table = o + node_size;
        if (placed.variant)
            table += 8 + 4 * placed.variant->controls.size();
        writer.u32_at(o + 8, pool.offset(placed.node->name));
        for (int k = 0; k < 6; ++k) {
            std::size_t begin = table;
            for (const Property* p : placed.tables[k]) {
                writer.u16_at(table, static_cast<uint16_t>(pool.offset(p->name)));
                switch (p->kind) {
                case PropertyKind::Integer:
                    // The bytes at 2 and 3 of the record are left as zero, which puts the value at
                    // offset 4 of the 8-byte record.
                    writer.u32_at(table + 4, static_cast<uint32_t>(p->integer));
                    break;
                case PropertyKind::Point:
                    writer.u16_at(table + 2, static_cast<uint16_t>(p->x));
                    writer.u16_at(table + 4, static_cast<uint16_t>(p->y));
                    break;
                case PropertyKind::String:
                    writer.u16_at(table + 2, static_cast<uint16_t>(pool.offset(p->text)));
                    break;
                case PropertyKind::Picture: {
                    std::array<uint16_t, 8> points = p->points;
                    if (p->whole_image) {
                        const BitmapEntry& bitmap = skin.bitmaps[p->bitmap];
                        // Both top-left corners become 0, 0 and both bottom-right corners the
                        // bitmap's size: 32 x 16 gives 0, 0, 0, 0, 32, 16, 32, 16. The size comes
                        // from check_source; unmeasured, it would not be the picture's real one.
                        points = { 0, 0, 0, 0, static_cast<uint16_t>(bitmap.width),
                            static_cast<uint16_t>(bitmap.height), static_cast<uint16_t>(bitmap.width),
                            static_cast<uint16_t>(bitmap.height) };
                    }
                    for (int i = 0; i < 8; ++i)
                        writer.u16_at(table + 2 + 2 * i, points[i]);
                    // Just one byte is kept, which is why check_source reports bitmap numbers
                    // above 255.
                    writer.u8_at(table + 18, static_cast<uint8_t>(p->bitmap));
                    writer.u8_at(table + 19, p->stretch ? 1 : 0);
                    break;
                }
                case PropertyKind::Color:
                    for (int i = 0; i < 4; ++i)
                        writer.u8_at(table + 2 + i, p->color[i]);
                    break;
                case PropertyKind::Font:
                    writer.u32_at(table + 4, static_cast<uint32_t>(p->font));
                    break;
                }
                table += record_sizes[k];
            }
            // Begin and end offsets of the six tables fill bytes 12 to 59 of the node. An empty
            // table has both equal.
            writer.u32_at(o + 12 + 8 * k, static_cast<uint32_t>(begin));
            writer.u32_at(o + 16 + 8 * k, static_cast<uint32_t>(table));
        }
        if (placed.variant) {
            const auto& controls = placed.variant->controls;
            writer.u32_at(o + 64, static_cast<uint32_t>(controls.size()));
            // This list keeps the source order, unlike the control tree, which is sorted by name;
            // the tree alone would lose that order.
            for (std::size_t i = 0; i < controls.size(); ++i) {
                writer.u16_at(o + 68 + 4 * i, static_cast<uint16_t>(pool.offset(controls[i].name)));
                writer.u16_at(o + 70 + 4 * i, static_cast<uint16_t>(pool.offset(controls[i].type)));
            }
            writer.u32_at(
                o + 60, link_tree(writer, nodes, placed.control_nodes, 0, placed.control_nodes.size()));
        }
    }
    // With no nodes at all, the rounding above can leave at beyond the last byte written.
    image.resize(std::max(image.size(), at), 0);

    // Header.
    for (int i = 0; i < 4; ++i)
        writer.u16_at(2 * i, magic[i]);
    // The field runs from byte 8 to 71, room for 31 units and the closing zero before the tree
    // root at 72.
    writer.text_at(8, skin.compatibility);
    writer.u32_at(72, link_tree(writer, nodes, form_tree, 0, form_tree.size()));
    writer.u32_at(76, link_tree(writer, nodes, section_tree, 0, section_tree.size()));
    writer.u32_at(80, static_cast<uint32_t>(skin.bitmaps.size()));
    writer.u32_at(84, static_cast<uint32_t>(skin.fonts.size()));
    writer.u32_at(88, static_cast<uint32_t>(name_list));
    // Each slot is 12 bytes, of which the last 4 stay zero, as do unused slots. The 32 slots run
    // from 92 up to 476, where the device list begins.
    for (std::size_t i = 0; i < skin.work_areas.size() && i < max_work_areas; ++i) {
        writer.u32_at(92 + 12 * i, static_cast<uint32_t>(skin.work_areas[i].width));
        writer.u32_at(96 + 12 * i, static_cast<uint32_t>(skin.work_areas[i].height));
    }
    writer.text_at(476, skin.devices);
    return true;
}

} // namespace skinc
