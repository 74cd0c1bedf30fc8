// The skin database: loading and checking a compiled skin, choosing variants and finding records in place.
#include "skin/properties_impl.h"

#include "foundation/fatal_error.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "foundation/screen_info.h"
#include "foundation/text.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Bytes per record, indexed by the Table enum: integer, point, string, picture, color, font. Both
// check_node and find_record step through tables with these figures, so the order here and in the
// enum must change together. A record starts with a 16-bit offset to its name, and its value
// follows.
constexpr uint32_t record_sizes[6] = { 8, 6, 4, 20, 6, 8 };
// A node holds the left and right child offsets at 0 and 4, the name offset at 8, then six
// begin/end pairs of table offsets from 12 to 59. Offsets count from the start of the file.
constexpr uint32_t node_size = 60;
// A variant node is an ordinary node plus the root of its control tree at 60 and its control count
// at 64. The control list follows directly at 68, which is why find_record works on both kinds of
// node.
constexpr uint32_t variant_node_size = 68;

// The figures are literals, so a change to record_sizes has to be repeated here by hand.
void log_record_sizes()
{
    LogSink& log = get_log();
    log << u"sizeof(IntegerNode)=" << 8 << u"\n";
    log << u"IntegerNode::Size=" << 8 << u"\n";
    log << u"sizeof(PointNode)=" << 6 << u"\n";
    log << u"PointNode::Size=" << 6 << u"\n";
    log << u"sizeof(ColorNode)=" << 6 << u"\n";
    log << u"ColorNode::Size=" << 6 << u"\n";
    log << u"sizeof(StringNode)=" << 4 << u"\n";
    log << u"StringNode::Size=" << 4 << u"\n";
    log << u"sizeof(PictureNode)=" << 20 << u"\n";
    log << u"PictureNode::Size=" << 20 << u"\n";
}

// The work area below the shell's top bar and above its menu bar, without the input panel.
SkinPair current_work_area()
{
    ScreenInfo screen;
    // The bar height steps with the density, and two bars are taken off the height: a 240 x 320
    // screen at 96 dpi leaves 240 x 268.
    int32_t bar = screen.dpi >= 192 ? 52 : (screen.dpi < 128 ? 26 : 35);
    return { screen.width, screen.height - 2 * bar };
}

std::u16string number(int64_t value)
{
    std::u16string out;
    append_int(out, static_cast<int32_t>(value));
    return out;
}

} // namespace

// m_valid stays false, so a property look-up on such an object ends in report_no_skin.
PropertiesImpl::PropertiesImpl()
{
    log_record_sizes();
}

PropertiesImpl::PropertiesImpl(const std::u16string& path, SkinPair screen_size, SkinPair work_area)
    : m_work_area(work_area)
    , m_screen_size(screen_size)
    , m_path(path)
{
    // Only 0 x 0 asks for the current area; a pair with a single zero is taken literally.
    if (m_work_area.first == 0 && m_work_area.second == 0)
        m_work_area = current_work_area();
    log_record_sizes();
    std::vector<uint8_t> data;
    bool complete = read_skin_data(path, data);
    if (!complete)
        get_log() << u"Error: skin [" << path << u"] failed to load\n";
    // An incomplete read is still handed over; load keeps the bytes but leaves the skin invalid.
    load(std::move(data), complete);
}

PropertiesImpl::PropertiesImpl(
    std::vector<uint8_t> data, const std::u16string& path, SkinPair screen_size, SkinPair work_area)
    : m_work_area(work_area)
    , m_screen_size(screen_size)
    , m_path(path)
{
    if (m_work_area.first == 0 && m_work_area.second == 0)
        m_work_area = current_work_area();
    log_record_sizes();
    load(std::move(data), true);
}

PropertiesImpl::~PropertiesImpl() = default;

void PropertiesImpl::load(std::vector<uint8_t> data, bool complete)
{
    // The data moves into the member first because the checks and readers below all work on
    // m_data.
    m_data = std::move(data);
    // A short read leaves a skin that is missing its end: it is not used.
    if (!complete || !is_valid_skin_header(m_data.data(), m_data.size()))
        return;
    // The copy must come before check_file, which takes the counts, the name list and the tree
    // roots from m_header.
    std::copy(m_data.begin(), m_data.begin() + skin_header_size, m_header.bytes.begin());
    // check_file fills the two name lists as it goes, so a refused file has to empty them again.
    if (!check_file()) {
        get_log() << u"PropertiesImpl::PropertiesImpl skin {" << m_path << u"} is inconsistent\n";
        m_picture_names.clear();
        m_font_descriptions.clear();
        return;
    }
    int32_t scale = 1;
    choose_work_area(&m_header, std::u16string(), m_screen_size, nullptr, &scale);
    // The scale must be set before the pictures and fonts are made, since both are built with
    // m_scale.
    m_scale = scale;
    // Validity is granted last, so look-ups stay closed until the file has passed its checks and
    // its bitmaps have loaded.
    m_valid = load_pictures_and_fonts();
}

// Every listed picture and font is made once, at the skin scale; a bitmap that does not load makes
// the skin invalid.
bool PropertiesImpl::load_pictures_and_fonts()
{
    // Picture names in the skin are relative to the folder of the skin file.
    std::u16string folder = path_folder(m_path);
    m_pictures.reserve(m_picture_names.size());
    for (const auto& name : m_picture_names) {
        Picture picture(combine_path(folder, name), false, m_scale);
        if (!picture.bitmap() || !picture.bitmap()->is_loaded()) {
            get_log() << u"PropertiesImpl::PropertiesImpl picture failed to load {" << name << u"}\n";
            // One failure drops the pictures already made, so m_pictures is either complete or
            // empty and its positions match m_picture_names.
            m_pictures.clear();
            return false;
        }
        // Picture declares copy operations and no move operations, so this runs its copy
        // constructor despite the std::move.
        m_pictures.push_back(std::move(picture));
    }
    m_fonts.reserve(m_font_descriptions.size());
    for (const auto& description : m_font_descriptions) {
        FontSpec spec(m_scale);
        spec.parse(description);
        m_fonts.emplace_back(spec);
    }
    return true;
}

// Reads two bytes, low byte first: 34 12 gives 0x1234. The size is compared by subtraction after
// the first test, so a huge offset cannot wrap round. An offset out of range reads as 0.
uint16_t PropertiesImpl::u16(std::size_t at) const
{
    if (at > m_data.size() || m_data.size() - at < 2)
        return 0;
    return static_cast<uint16_t>(m_data[at] | m_data[at + 1] << 8);
}

uint32_t PropertiesImpl::u32(std::size_t at) const
{
    if (at > m_data.size() || m_data.size() - at < 4)
        return 0;
    // The top byte is widened to unsigned before its shift; as a plain int, a value of 0x80 or
    // more would be shifted into the sign bit.
    return m_data[at] | m_data[at + 1] << 8 | m_data[at + 2] << 16
        | static_cast<uint32_t>(m_data[at + 3]) << 24;
}

// True when a zero unit ends the text before the data does. The search moves in steps of two from
// the start, so zero bytes straddling two units do not count as the end.
bool PropertiesImpl::check_text(uint32_t at) const
{
    for (std::size_t i = at; i + 1 < m_data.size(); i += 2)
        if (m_data[i] == 0 && m_data[i + 1] == 0)
            return true;
    return false;
}

std::u16string PropertiesImpl::text_at(uint32_t at) const
{
    std::u16string out;
    // The loop also stops at the end of the data, so text without a terminator gives what is
    // there.
    for (std::size_t i = at; i + 1 < m_data.size(); i += 2) {
        char16_t unit = static_cast<char16_t>(m_data[i] | m_data[i + 1] << 8);
        if (unit == 0)
            break;
        out.push_back(unit);
    }
    return out;
}

// The ordinary comparison of the wanted name with the text at the offset, unit by unit.
int PropertiesImpl::compare_name(const std::u16string& wanted, uint32_t at) const
{
    std::size_t i = 0;
    for (std::size_t p = at;; p += 2, ++i) {
        // Running off the data counts as reaching the terminator, which also guarantees that the
        // endless loop stops.
        uint16_t unit = (p + 1 < m_data.size()) ? static_cast<uint16_t>(m_data[p] | m_data[p + 1] << 8) : 0;
        // This test comes before the one for the end of the stored text, so two names ending
        // together are equal. A prefix sorts first: "Form" against "Form2" gives -1, and the
        // reverse gives 1.
        if (i == wanted.size())
            return unit == 0 ? 0 : -1;
        if (unit == 0)
            return 1;
        uint16_t w = wanted[i];
        if (w != unit)
            return w < unit ? -1 : 1;
    }
}

// One node and its tables; the children are queued for the caller's walk.
bool PropertiesImpl::check_node(uint32_t at, bool variant, std::vector<uint32_t>& pending)
{
    std::size_t size = m_data.size();
    // Testing at > size first keeps the subtraction from wrapping.
    if (at < skin_header_size || at > size || size - at < (variant ? variant_node_size : node_size))
        return false;
    if (!check_text(u32(at + 8)))
        return false;
    for (int k = 0; k < 6; ++k) {
        uint32_t begin = u32(at + 12 + 8 * k), end = u32(at + 16 + 8 * k);
        // A table must hold whole records: a point table from 1000 to 1012 has two, while one
        // ending at 1013 is refused. Equal ends make an empty table, which is allowed.
        if (end < begin || end > size || (end - begin) % record_sizes[k] != 0)
            return false;
        for (uint32_t r = begin; r < end; r += record_sizes[k]) {
            // Names, and the texts of string records, are reached through 16-bit offsets, so they
            // have to start within the first 65536 bytes of the file.
            if (!check_text(u16(r)))
                return false;
            if (k == string_table && !check_text(u16(r + 2)))
                return false;
            // Passing this test lets a picture index from a record be used on the picture list
            // without another check; the font test below does the same for fonts.
            if (k == picture_table && m_data[r + 18] >= m_picture_names.size())
                return false;
            if (k == font_table && u32(r + 4) >= m_font_descriptions.size())
                return false;
        }
    }
    // A child offset of 0 means no child. It cannot be a real node, since nodes inside the header
    // are refused above.
    for (int child = 0; child < 2; ++child)
        if (uint32_t next = u32(at + 4 * child))
            pending.push_back(next);
    if (variant) {
        uint32_t count = u32(at + 64);
        // Dividing the room left avoids an overflow in 4 * count. With 20 bytes after the node, at
        // most 5 entries are accepted. The size test at the top keeps the subtraction from
        // wrapping.
        if (count > (size - at - variant_node_size) / 4)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            if (!check_text(u16(at + 68 + 4 * i)) || !check_text(u16(at + 70 + 4 * i)))
                return false;
        }
    }
    return true;
}

// Checks every offset, count and index of the file against the data before anything uses them.
bool PropertiesImpl::check_file()
{
    uint32_t pictures = m_header.picture_count(), fonts = m_header.font_count();
    std::size_t at = m_header.name_list();
    // The sum is 64 bits wide so two large counts cannot wrap. Each name takes at least its
    // two-byte terminator, so the test below bounds the loop before any name is read.
    uint64_t names = uint64_t(pictures) + fonts;
    if (at > m_data.size() || names > (m_data.size() - at) / 2)
        return false;
    for (uint64_t i = 0; i < names; ++i) {
        if (!check_text(static_cast<uint32_t>(at)))
            return false;
        std::u16string name = text_at(static_cast<uint32_t>(at));
        // Steps over the text and its terminator: "Size" has four units, so the next name starts
        // 10 bytes on. Picture names come first in the list, then font descriptions.
        at += 2 * (name.size() + 1);
        (i < pictures ? m_picture_names : m_font_descriptions).push_back(std::move(name));
    }
    // Walk both trees and every control tree; a node reached twice (a loop or a shared node) is refused.
    std::unordered_set<uint32_t> seen;
    // Uses its own stack instead of recursion, so a deep tree cannot exhaust the call stack. The
    // seen set is shared by all the walks, so two variants cannot point at the same control tree
    // either.
    auto walk = [&](uint32_t root, bool variants, std::vector<uint32_t>* control_roots) {
        std::vector<uint32_t> pending;
        if (root)
            pending.push_back(root);
        while (!pending.empty()) {
            uint32_t node = pending.back();
            pending.pop_back();
            // The node is recorded before its check queues the children, so a link back to it is
            // caught when it is popped.
            if (!seen.insert(node).second || !check_node(node, variants, pending))
                return false;
            // The field at 60 exists only in variant nodes, and check_node has by now proved that
            // it lies within the data.
            if (control_roots && u32(node + 60))
                control_roots->push_back(u32(node + 60));
        }
        return true;
    };
    std::vector<uint32_t> control_roots;
    if (!walk(m_header.form_root(), true, &control_roots) || !walk(m_header.section_root(), false, nullptr))
        return false;
    for (uint32_t root : control_roots)
        if (!walk(root, false, nullptr))
            return false;
    // Every control that a variant lists must be found in its control tree.
    std::vector<uint32_t> variants;
    // This second pass needs no checks of its own, because the walks above have proved the nodes
    // in bounds and free of loops.
    if (m_header.form_root())
        variants.push_back(m_header.form_root());
    while (!variants.empty()) {
        uint32_t node = variants.back();
        variants.pop_back();
        for (uint32_t child : { u32(node), u32(node + 4) })
            if (child)
                variants.push_back(child);
        uint32_t count = u32(node + 64);
        // Uses the same search as later look-ups, so a control that is present but misplaced in
        // the sort order is refused too. A variant that lists controls but has no control tree
        // also fails here.
        for (uint32_t i = 0; i < count; ++i)
            if (find_in_tree(u32(node + 60), text_at(u16(node + 68 + 4 * i))) == 0)
                return false;
    }
    return true;
}

uint32_t PropertiesImpl::find_in_tree(uint32_t root, const std::u16string& name) const
{
    // The file check guarantees a finite, in-bounds tree.
    uint32_t node = root;
    while (node != 0) {
        int order = compare_name(name, u32(node + 8));
        if (order == 0)
            return node;
        // Smaller names lie to the left, larger ones to the right; an offset of 0 ends the search
        // as not found.
        node = order < 0 ? u32(node) : u32(node + 4);
    }
    return 0;
}

std::vector<std::u16string> PropertiesImpl::tree_names(uint32_t root) const
{
    std::vector<std::u16string> names;
    // The header of an invalid skin may carry roots that were not checked, so they are not
    // followed.
    if (!m_valid)
        return names;
    std::vector<uint32_t> pending;
    if (root)
        pending.push_back(root);
    while (!pending.empty()) {
        uint32_t node = pending.back();
        pending.pop_back();
        names.push_back(text_at(u32(node + 8)));
        // The right child is pushed first so that the left one is popped first, which gives
        // pre-order.
        if (uint32_t right = u32(node + 4))
            pending.push_back(right);
        if (uint32_t left = u32(node))
            pending.push_back(left);
    }
    return names;
}

// Binary search over one table, which must be sorted by name. A node of 0 counts as having no
// records, so callers fall back to their default.
uint32_t PropertiesImpl::find_record(uint32_t node, Table table, const std::u16string& name) const
{
    if (node == 0)
        return 0;
    uint32_t begin = u32(node + 12 + 8 * table), end = u32(node + 16 + 8 * table);
    uint32_t size = record_sizes[table];
    uint32_t lo = 0, hi = (end - begin) / size;
    // The range [lo, hi) is half open. With five records and a name between the third and fourth,
    // mid goes 2, 4, 3 and the range closes at 3, giving 0.
    while (lo != hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        uint32_t record = begin + mid * size;
        int order = compare_name(name, u16(record));
        if (order == 0)
            return record;
        if (order > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

// Takes a record offset from find_record, so its bytes can be read directly.
PictureRecord PropertiesImpl::picture_at(uint32_t record) const
{
    PictureRecord out;
    // Four x, y pairs fill bytes 2 to 17, so the last pair is read at 14 and 16. Coordinates are
    // unsigned here, unlike point records; a stored 12 at scale 2 becomes 24.
    for (int i = 0; i < 4; ++i)
        out.points[i]
            = { int32_t(u16(record + 2 + 4 * i)) * m_scale, int32_t(u16(record + 4 + 4 * i)) * m_scale };
    out.index = m_data[record + 18];
    out.stretch = m_data[record + 19] != 0;
    return out;
}

// Picks the largest variant that fits the available area and remembers it, so repeated look-ups on
// one form skip the search. Returns 0 when none fits.
uint32_t PropertiesImpl::choose_variant(const std::u16string& form)
{
    // On a hit m_trace is left alone, so it still describes the search that found this variant.
    if (m_form_node != 0 && form == m_form_name)
        return m_form_node;
    m_form_node = 0;
    m_form_name.clear();
    // The remembered control is keyed by its name alone, so it must be dropped with the variant or
    // a control of another form could be returned. The remembered section does not depend on a
    // form and stays.
    m_control_node = 0;
    m_control_name.clear();
    m_trace.clear();
    if (form.empty() || !m_valid)
        return 0;
    SkinPair best { 0, 0 };
    uint32_t chosen = 0;
    std::vector<uint32_t> pending;
    if (m_header.form_root())
        pending.push_back(m_header.form_root());
    while (!pending.empty()) {
        uint32_t node = pending.back();
        pending.pop_back();
        // Pre-order: the node, then its left subtree, then its right subtree.
        if (uint32_t right = u32(node + 4))
            pending.push_back(right);
        if (uint32_t left = u32(node))
            pending.push_back(left);
        std::u16string name = text_at(u32(node + 8));
        // Variants belong to a form by the start of their name; the trace marks those passed over
        // with "-" and those considered with "+".
        if (!starts_with(name, form)) {
            m_trace += u"-" + name + u"\n";
            continue;
        }
        // A variant without a Size counts as 0 x 0, so it can serve until a sized one that fits
        // turns up.
        SkinPair size { 0, 0 };
        if (uint32_t r = find_record(node, point_table, u"Size"))
            size = { int32_t(int16_t(u16(r + 2))) * m_scale, int32_t(int16_t(u16(r + 4))) * m_scale };
        std::u16string devices;
        if (uint32_t r = find_record(node, string_table, u"Devices"))
            devices = text_at(u16(r + 2));
        int32_t fullscreen = 0;
        if (uint32_t r = find_record(node, integer_table, u"Fullscreen"))
            fullscreen = static_cast<int32_t>(u32(r + 4));
        m_trace += u"+" + name + u" Size=" + number(size.first) + u" " + number(size.second) + u" Devices="
            + devices;
        // A fullscreen variant is measured against the whole screen, others against the work area.
        SkinPair available = fullscreen != 0 ? m_screen_size : m_work_area;
        if (devices.empty() || devices.find(u'P') != std::u16string::npos) {
            m_trace += u" good_for_device";
            // Width decides first, then height, and on a full tie the later node wins. With 480 x
            // 696 available, 240 x 320 is taken, 480 x 640 replaces it, and 480 x 800 is refused
            // as too tall.
            if (size.first <= available.first && size.second <= available.second
                && (size.first > best.first || (size.first == best.first && size.second >= best.second))) {
                chosen = node;
                best = size;
            }
        }
        m_trace += u"\n";
    }
    // Only a success is remembered. A form that does not fit is searched again on the next call,
    // which rebuilds the trace for its report.
    if (chosen) {
        m_form_node = chosen;
        m_form_name = form;
    }
    return chosen;
}

std::u16string PropertiesImpl::chosen_variant(const std::u16string& form)
{
    uint32_t node = choose_variant(form);
    return node ? text_at(u32(node + 8)) : std::u16string();
}

// Never returns 0, because both reports end the process; callers can use the result as a node at
// once.
uint32_t PropertiesImpl::variant_or_report(const std::u16string& form)
{
    if (!m_valid)
        report_no_skin();
    uint32_t node = choose_variant(form);
    // The failed search has just filled m_trace, which the report prints as the list of forms.
    if (node == 0)
        report_no_form(form);
    return node;
}

// Finds the node whose tables hold the property: a control of the chosen variant, or a global
// section when the form name is empty.
uint32_t PropertiesImpl::node_for(const std::u16string& form, const std::u16string& control)
{
    if (!m_valid)
        report_no_skin();
    if (!form.empty()) {
        // Must run before the remembered control is tested, since a change of form clears it
        // there.
        uint32_t variant = choose_variant(form);
        if (variant == 0)
            report_no_control(form, control);
        if (m_control_node != 0 && control == m_control_name)
            return m_control_node;
        uint32_t node = find_in_tree(u32(variant + 60), control);
        if (node == 0)
            report_no_control(form, control);
        m_control_node = node;
        m_control_name = control;
        return node;
    }
    if (m_section_node != 0 && control == m_section_name)
        return m_section_node;
    uint32_t node = find_in_tree(m_header.section_root(), control);
    // An empty form with an empty control name is let through as node 0, so the look-up gives its
    // default; any other unknown section ends the process.
    if (node == 0) {
        if (!control.empty())
            report_no_kind(control);
        return 0;
    }
    m_section_node = node;
    m_section_name = control;
    return node;
}

int32_t PropertiesImpl::integer(
    const std::u16string& form, const std::u16string& control, const std::u16string& name, int32_t fallback)
{
    uint32_t r = find_record(node_for(form, control), integer_table, name);
    return r ? static_cast<int32_t>(u32(r + 4)) : fallback;
}

int32_t PropertiesImpl::scaled_int(
    const std::u16string& form, const std::u16string& control, const std::u16string& name, int32_t fallback)
{
    uint32_t r = find_record(node_for(form, control), integer_table, name);
    // The product is taken unsigned so that overflow wraps instead of being undefined, and
    // negative values still come out right: -5 at scale 2 gives -10. The fallback is returned
    // unscaled, so the caller passes it in final pixels.
    return r ? static_cast<int32_t>(static_cast<uint32_t>(u32(r + 4)) * static_cast<uint32_t>(m_scale))
             : fallback;
}

SkinPair PropertiesImpl::point(
    const std::u16string& form, const std::u16string& control, const std::u16string& name, SkinPair fallback)
{
    uint32_t r = find_record(node_for(form, control), point_table, name);
    if (!r)
        return fallback;
    // Coordinates are signed 16-bit values: 0xFFFF is -1 and becomes -2 at scale 2. The fallback
    // is not scaled.
    return { int32_t(int16_t(u16(r + 2))) * m_scale, int32_t(int16_t(u16(r + 4))) * m_scale };
}

SkinColor PropertiesImpl::color(
    const std::u16string& form, const std::u16string& control, const std::u16string& name, SkinColor fallback)
{
    uint32_t r = find_record(node_for(form, control), color_table, name);
    if (!r)
        return fallback;
    // The four channel bytes follow the name offset and are passed on in file order.
    return { m_data[r + 2], m_data[r + 3], m_data[r + 4], m_data[r + 5] };
}

bool PropertiesImpl::string(const std::u16string& form, const std::u16string& control,
    const std::u16string& name, std::u16string& text)
{
    uint32_t r = find_record(node_for(form, control), string_table, name);
    // The caller's text is left untouched when the record is absent; picture and font treat their
    // outputs the same way.
    if (!r)
        return false;
    text = text_at(u16(r + 2));
    return true;
}

bool PropertiesImpl::picture(const std::u16string& form, const std::u16string& control,
    const std::u16string& name, PictureRecord& record)
{
    uint32_t r = find_record(node_for(form, control), picture_table, name);
    if (!r)
        return false;
    record = picture_at(r);
    return true;
}

bool PropertiesImpl::font(
    const std::u16string& form, const std::u16string& control, const std::u16string& name, uint32_t& index)
{
    uint32_t r = find_record(node_for(form, control), font_table, name);
    if (!r)
        return false;
    // The file check has held this index below the number of font descriptions, so it fits
    // fonts().
    index = u32(r + 4);
    return true;
}

int32_t PropertiesImpl::variant_int(const std::u16string& form, const std::u16string& name, int32_t fallback)
{
    // Reads the variant node's own tables, not those of its controls.
    uint32_t r = find_record(variant_or_report(form), integer_table, name);
    return r ? static_cast<int32_t>(u32(r + 4)) : fallback;
}

SkinPair PropertiesImpl::variant_point(
    const std::u16string& form, const std::u16string& name, SkinPair fallback)
{
    uint32_t r = find_record(variant_or_report(form), point_table, name);
    if (!r)
        return fallback;
    return { int32_t(int16_t(u16(r + 2))) * m_scale, int32_t(int16_t(u16(r + 4))) * m_scale };
}

bool PropertiesImpl::variant_picture(
    const std::u16string& form, const std::u16string& name, PictureRecord& record)
{
    uint32_t r = find_record(variant_or_report(form), picture_table, name);
    if (!r)
        return false;
    record = picture_at(r);
    return true;
}

uint32_t PropertiesImpl::control_count(const std::u16string& form)
{
    // The count was checked against the data at load, so each index below it has an entry.
    return u32(variant_or_report(form) + 64);
}

std::pair<std::u16string, std::u16string> PropertiesImpl::control_at(
    const std::u16string& form, uint32_t index)
{
    uint32_t node = variant_or_report(form);
    // An index past the end gives two empty strings instead of ending the process.
    if (index >= u32(node + 64))
        return {};
    // Each entry is two 16-bit text offsets, the name and then the type name; index 3 reads them
    // at 80 and 82 from the node.
    return { text_at(u16(node + 68 + 4 * index)), text_at(u16(node + 70 + 4 * index)) };
}

void PropertiesImpl::report_no_skin() const
{
    fatal_error(
        u"report_no_skin", u"Skin file {" + m_path + u"} was invalid, but no check_version performed");
}

void PropertiesImpl::report_no_kind(const std::u16string& control) const
{
    fatal_error(u"report_no_form", u"Skin file {" + m_path + u"} has no kind {" + control + u"}");
}

// Prints the work area and the search trace, so the sizes and devices that ruled each variant out
// can be read from the message.
void PropertiesImpl::report_no_form(const std::u16string& form) const
{
    fatal_error(u"report_no_form",
        u"Skin file {" + m_path + u"} has no form {" + form + u"} for workarea_size="
            + number(m_work_area.first) + u" " + number(m_work_area.second) + u". list of all forms:\n"
            + m_trace);
}

void PropertiesImpl::report_no_control(const std::u16string& form, const std::u16string& control) const
{
    fatal_error(u"report_no_control",
        u"Skin file {" + m_path + u"} form {" + form + u"} has no control {" + control + u"}");
}
