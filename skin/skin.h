// Skin: the skin in use, a skin database paired with the language texts, handed to every form and control.
#pragma once

#include "foundation/properties.h"
#include "skin/properties_impl.h"
#include "skin/skin_file.h"

#include <memory>
#include <string>
#include <utility>

class Cursor;

class Skin {
public:
    // No file: an invalid database at scale 1 and an empty text dictionary.
    Skin();
    Skin(const std::u16string& path, SkinPair screen_size, SkinPair work_area);
    ~Skin();

    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    // Builds a database from the file and takes it in place of the old one, then has every form on this
    // skin reload. While the old database is valid, a new one that is not usable at the screen size
    // (invalid, refused by the device letter, no work area that fits, or another compatibility name)
    // is dropped and the old one stays. Returns whether the new one was taken.
    bool load(const std::u16string& path, SkinPair screen_size, SkinPair work_area);
    // Replaces the texts by the language file (empty when it cannot be read), then load().
    bool load_with_texts(const std::u16string& path, const std::u16string& texts_path, SkinPair screen_size,
        SkinPair work_area);
    // Reads a language file; when it could be read its texts replace the old ones and the forms reload.
    bool load_texts(const std::u16string& path);
    // Calls the reload of every form that uses this skin.
    void notify_forms();

    // The text stored under the key, else the key itself.
    std::u16string text(const std::u16string& key) const;
    // The text stored under the key, else the default.
    std::u16string text_or(const std::u16string& key, const std::u16string& fallback) const;

    // Whether the loaded skin fits: header valid, device letter, compatibility name (when given) and,
    // for a size other than 0 x 0, a work area.
    bool is_compatible(const std::u16string& name, SkinPair size) const;

    // Property look-ups of a control (form name, control name) or of a global section (empty form
    // name); each gives the default when the record is absent. The default is never scaled or translated.
    int32_t integer(const std::u16string& form, const std::u16string& control, const std::u16string& name,
        int32_t fallback);
    int32_t scaled_int(const std::u16string& form, const std::u16string& control, const std::u16string& name,
        int32_t fallback);
    SkinPair point(const std::u16string& form, const std::u16string& control, const std::u16string& name,
        SkinPair fallback);
    SkinColor color(const std::u16string& form, const std::u16string& control, const std::u16string& name,
        SkinColor fallback);
    // The language text stored under the record's text, else the record's text itself.
    std::u16string string(const std::u16string& form, const std::u16string& control,
        const std::u16string& name, const std::u16string& fallback);
    // A picture sharing the listed picture's bitmap, with the record's points at the skin scale and its
    // stretch flag.
    Picture picture(const std::u16string& form, const std::u16string& control, const std::u16string& name,
        const Picture& fallback);
    // A copy of the listed font.
    Font font(const std::u16string& form, const std::u16string& control, const std::u16string& name,
        const Font& fallback);
    // The system cursor that the record's text names; the default when the record is absent or its text
    // names no cursor.
    Cursor cursor(const std::u16string& form, const std::u16string& control, const std::u16string& name,
        const Cursor& fallback);
    // The picture record with its points at the skin scale, or false.
    bool picture_record(const std::u16string& form, const std::u16string& control, const std::u16string& name,
        PictureRecord& record);
    // The index into the font list, or false.
    bool font_record(const std::u16string& form, const std::u16string& control, const std::u16string& name,
        uint32_t& index);

    int32_t variant_int(const std::u16string& form, const std::u16string& name, int32_t fallback);
    SkinPair variant_point(const std::u16string& form, const std::u16string& name, SkinPair fallback);
    Picture variant_picture(const std::u16string& form, const std::u16string& name, const Picture& fallback);
    bool variant_picture_record(
        const std::u16string& form, const std::u16string& name, PictureRecord& record);

    uint32_t control_count(const std::u16string& form);
    std::pair<std::u16string, std::u16string> control_at(const std::u16string& form, uint32_t index);

    int32_t scale() const { return m_properties->scale(); }
    bool is_valid() const { return m_properties->is_valid(); }
    PropertiesImpl& properties() { return *m_properties; }
    const PropertiesImpl& properties() const { return *m_properties; }
    const Properties& texts() const { return *m_texts; }

private:
    Picture picture_of(const PictureRecord& record) const;

    std::unique_ptr<PropertiesImpl> m_properties;
    std::unique_ptr<Properties> m_texts;
};

// Whether a skin file's header (plain, or the skin entry of a ZIP archive) fits: device letter, the
// compatibility name when given, and a work area for the size.
bool is_skin_file_compatible(const std::u16string& path, const std::u16string& name, SkinPair size);

// The forms' side of Skin::notify_forms: the form list installs the operation that reloads every form
// built on a skin. Without one, notify_forms does nothing.
using SkinFormsNotifier = void (*)(Skin& skin);
void set_skin_forms_notifier(SkinFormsNotifier notifier);
