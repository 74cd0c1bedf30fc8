// PropertiesImpl: one compiled skin in memory, answering typed look-ups by form, control and property name.
#pragma once

#include "foundation/properties.h"
#include "skin/font.h"
#include "skin/picture.h"
#include "skin/skin_file.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The skin database. It keeps the file image as read and searches it in place; the file is checked
// whole when it loads (every offset, count and index against the data), and a file that fails the
// check is an invalid skin. The dictionary part of Properties stays empty.
//
// A look-up on a control names its form (a variant of it is chosen for the work area) and the control;
// an empty form name addresses the global sections. A skin that is invalid, a form without a fitting
// variant, a missing control or section is a broken invariant and ends the process.
class PropertiesImpl : public Properties {
public:
    // No file: an invalid skin at scale 1 with sizes 0 x 0.
    PropertiesImpl();
    // Reads the skin file (or the skin entry of a ZIP archive). A work area of 0 x 0 means the current
    // work area below the menu bar.
    PropertiesImpl(const std::u16string& path, SkinPair screen_size, SkinPair work_area);
    // A file image already in memory; the path names the folder of its bitmaps.
    PropertiesImpl(
        std::vector<uint8_t> data, const std::u16string& path, SkinPair screen_size, SkinPair work_area);
    ~PropertiesImpl() override;

    PropertiesImpl(const PropertiesImpl&) = delete;
    PropertiesImpl& operator=(const PropertiesImpl&) = delete;

    bool is_valid() const { return m_valid; }
    // The header, or null when the skin is invalid.
    const SkinHeader* header() const { return m_valid ? &m_header : nullptr; }
    int32_t scale() const { return m_scale; }
    SkinPair work_area() const { return m_work_area; }
    SkinPair screen_size() const { return m_screen_size; }
    const std::u16string& skin_path() const { return m_path; }
    // The search trace of the last form choice.
    const std::u16string& trace() const { return m_trace; }
    const std::vector<std::u16string>& picture_names() const { return m_picture_names; }
    const std::vector<std::u16string>& font_descriptions() const { return m_font_descriptions; }
    // The listed pictures (each the whole bitmap at the skin scale) and fonts, in list order.
    const std::vector<Picture>& pictures() const { return m_pictures; }
    const std::vector<Font>& fonts() const { return m_fonts; }

    // Typed look-ups of a control's (or a section's) property; the default when the record is absent.
    int32_t integer(const std::u16string& form, const std::u16string& control, const std::u16string& name,
        int32_t fallback);
    int32_t scaled_int(const std::u16string& form, const std::u16string& control, const std::u16string& name,
        int32_t fallback);
    SkinPair point(const std::u16string& form, const std::u16string& control, const std::u16string& name,
        SkinPair fallback);
    SkinColor color(const std::u16string& form, const std::u16string& control, const std::u16string& name,
        SkinColor fallback);
    // The record's text as stored (not translated); false when absent.
    bool string(const std::u16string& form, const std::u16string& control, const std::u16string& name,
        std::u16string& text);
    // The picture record with its points at the skin scale; false when absent.
    bool picture(const std::u16string& form, const std::u16string& control, const std::u16string& name,
        PictureRecord& record);
    // The font list index; false when absent.
    bool font(const std::u16string& form, const std::u16string& control, const std::u16string& name,
        uint32_t& index);

    // Look-ups on the chosen variant of a form itself.
    int32_t variant_int(const std::u16string& form, const std::u16string& name, int32_t fallback);
    SkinPair variant_point(const std::u16string& form, const std::u16string& name, SkinPair fallback);
    bool variant_picture(const std::u16string& form, const std::u16string& name, PictureRecord& record);
    // The controls of the chosen variant, in creation order: (name, type name).
    uint32_t control_count(const std::u16string& form);
    std::pair<std::u16string, std::u16string> control_at(const std::u16string& form, uint32_t index);

    // The name of the variant chosen for the form, empty when none fits (no report).
    std::u16string chosen_variant(const std::u16string& form);
    // The names of the form tree's variants and of the sections, in pre-order.
    std::vector<std::u16string> variant_names() const { return tree_names(m_header.form_root()); }
    std::vector<std::u16string> section_names() const { return tree_names(m_header.section_root()); }

private:
    enum Table { integer_table, point_table, string_table, picture_table, color_table, font_table };

    void load(std::vector<uint8_t> data, bool complete);
    bool load_pictures_and_fonts();
    bool check_file();
    bool check_text(uint32_t at) const;
    bool check_node(uint32_t at, bool variant, std::vector<uint32_t>& pending);

    uint16_t u16(std::size_t at) const;
    uint32_t u32(std::size_t at) const;
    std::u16string text_at(uint32_t at) const;
    int compare_name(const std::u16string& wanted, uint32_t at) const;
    uint32_t find_in_tree(uint32_t root, const std::u16string& name) const;
    std::vector<std::u16string> tree_names(uint32_t root) const;
    uint32_t find_record(uint32_t node, Table table, const std::u16string& name) const;
    PictureRecord picture_at(uint32_t record) const;

    uint32_t choose_variant(const std::u16string& form);
    uint32_t variant_or_report(const std::u16string& form);
    uint32_t node_for(const std::u16string& form, const std::u16string& control);

    [[noreturn]] void report_no_skin() const;
    [[noreturn]] void report_no_kind(const std::u16string& control) const;
    [[noreturn]] void report_no_form(const std::u16string& form) const;
    [[noreturn]] void report_no_control(const std::u16string& form, const std::u16string& control) const;

    SkinPair m_work_area { 0, 0 };
    SkinPair m_screen_size { 0, 0 };
    std::vector<uint8_t> m_data;
    SkinHeader m_header;
    bool m_valid { false };
    std::vector<std::u16string> m_picture_names;
    std::vector<std::u16string> m_font_descriptions;
    std::vector<Picture> m_pictures;
    std::vector<Font> m_fonts;
    uint32_t m_form_node { 0 };
    std::u16string m_form_name;
    uint32_t m_control_node { 0 };
    std::u16string m_control_name;
    uint32_t m_section_node { 0 };
    std::u16string m_section_name;
    std::u16string m_path;
    int32_t m_scale { 1 };
    std::u16string m_trace;
};
