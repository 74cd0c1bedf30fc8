// Skin: replacing the database and the texts, and the typed look-ups with the language dictionary.
#include "skin/skin.h"

#include "foundation/log.h"

namespace {

// Pairs a skin database with the language texts and answers typed property look-ups from them. A
// new database is built beside the one in use, so a refused file leaves the old one working; once
// something is replaced, the notifier held here lets the forms reload. Numbers, points, colours,
// pictures and fonts come from the database alone, while a string found there is used as a key
// into the texts. The notifier is shared by all Skin objects and receives the one that changed.
SkinFormsNotifier g_forms_notifier = nullptr;

// Whether a database can serve a screen of that size.
bool is_usable(const PropertiesImpl& properties, SkinPair screen_size)
{
    // The empty name skips the compatibility test, which load() makes itself against the database
    // in use. The null outputs ask for the verdict only.
    return choose_work_area(properties.header(), std::u16string(), screen_size, nullptr, nullptr);
}

} // namespace

void set_skin_forms_notifier(SkinFormsNotifier notifier)
{
    // One notifier is held at a time: a later call replaces the earlier one, and null switches
    // notification off.
    g_forms_notifier = notifier;
}

// Both pointers are set from construction on, and the loaders only replace them with new objects,
// so the look-ups dereference them without a test.
Skin::Skin()
    : m_properties(std::make_unique<PropertiesImpl>())
    , m_texts(std::make_unique<Properties>())
{
}

// Takes the database without the usability test of load() and notifies no form. With the texts
// still empty, string() gives the stored text unchanged.
Skin::Skin(const std::u16string& path, SkinPair screen_size, SkinPair work_area)
    : m_properties(std::make_unique<PropertiesImpl>(path, screen_size, work_area))
    , m_texts(std::make_unique<Properties>())
{
}

Skin::~Skin()
{
    m_texts.reset();
    m_properties.reset();
}

bool Skin::load(const std::u16string& path, SkinPair screen_size, SkinPair work_area)
{
    // Built completely before the old database is touched, so the two can be compared and the new
    // one simply dropped on refusal.
    auto fresh = std::make_unique<PropertiesImpl>(path, screen_size, work_area);
    // A valid skin in use is never given up for one that cannot serve the screen (a rotation the new
    // skin has no work area for, a broken file, a skin of another kind): the forms keep the old one.
    if (m_properties->is_valid()) {
        // The order matters: is_usable is false for a null header, so the second test dereferences
        // the new header only when there is one. If the database in use is invalid, neither test
        // runs and any file is taken, so a true result does not prove that the new skin is valid.
        if (!is_usable(*fresh, screen_size)
            || fresh->header()->compatibility() != m_properties->header()->compatibility()) {
            get_log() << u"Skin::load skin {" << path << u"} cannot serve the screen " << screen_size
                      << u", kept {" << m_properties->skin_path() << u"}\n";
            return false;
        }
    }
    // This destroys the old database, so references obtained through properties() end here. It
    // must come before the notification, or the forms would reload from the old skin.
    m_properties = std::move(fresh);
    notify_forms();
    return true;
}

bool Skin::load_with_texts(
    const std::u16string& path, const std::u16string& texts_path, SkinPair screen_size, SkinPair work_area)
{
    auto texts = std::make_unique<Properties>();
    texts->reload(texts_path);
    // The texts go in before load(), because load() notifies the forms on success and they would
    // otherwise reload in the old language.
    m_texts = std::move(texts);
    // On success load() has already notified the forms, so they reload once either way.
    if (load(path, screen_size, work_area))
        return true;
    // The skin stayed, but the texts are new: the forms still show them.
    notify_forms();
    return false;
}

bool Skin::load_texts(const std::u16string& path)
{
    auto texts = std::make_unique<Properties>();
    // Here a failed read keeps the old texts, whereas load_with_texts replaces them regardless.
    if (!texts->reload(path))
        return false;
    m_texts = std::move(texts);
    notify_forms();
    return true;
}

void Skin::notify_forms()
{
    if (g_forms_notifier)
        g_forms_notifier(*this);
}

std::u16string Skin::text(const std::u16string& key) const
{
    return m_texts->get_or(key, key);
}

std::u16string Skin::text_or(const std::u16string& key, const std::u16string& fallback) const
{
    return m_texts->get_or(key, fallback);
}

bool Skin::is_compatible(const std::u16string& name, SkinPair size) const
{
    return choose_work_area(m_properties->header(), name, size, nullptr, nullptr);
}

int32_t Skin::integer(
    const std::u16string& form, const std::u16string& control, const std::u16string& name, int32_t fallback)
{
    return m_properties->integer(form, control, name, fallback);
}

int32_t Skin::scaled_int(
    const std::u16string& form, const std::u16string& control, const std::u16string& name, int32_t fallback)
{
    return m_properties->scaled_int(form, control, name, fallback);
}

SkinPair Skin::point(
    const std::u16string& form, const std::u16string& control, const std::u16string& name, SkinPair fallback)
{
    return m_properties->point(form, control, name, fallback);
}

SkinColor Skin::color(
    const std::u16string& form, const std::u16string& control, const std::u16string& name, SkinColor fallback)
{
    return m_properties->color(form, control, name, fallback);
}

std::u16string Skin::string(const std::u16string& form, const std::u16string& control,
    const std::u16string& name, const std::u16string& fallback)
{
    std::u16string stored;
    if (!m_properties->string(form, control, name, stored))
        return fallback;
    // The stored text is both key and default, so a string without a translation appears as
    // written in the skin.
    return m_texts->get_or(stored, stored);
}

Picture Skin::picture_of(const PictureRecord& record) const
{
    // The list entry is copied, so records with different points or stretch flags can use the same
    // picture without affecting each other. The index must be a position in this database's list.
    Picture picture = m_properties->pictures()[record.index];
    picture.set_a(record.points[0]);
    picture.set_b(record.points[1]);
    picture.set_c(record.points[2]);
    picture.set_d(record.points[3]);
    picture.set_stretch(record.stretch);
    return picture;
}

Picture Skin::picture(const std::u16string& form, const std::u16string& control, const std::u16string& name,
    const Picture& fallback)
{
    PictureRecord record;
    // The record is used only after a true result; the same pattern holds for the font index and
    // the variant pictures.
    if (!m_properties->picture(form, control, name, record))
        return fallback;
    return picture_of(record);
}

Font Skin::font(const std::u16string& form, const std::u16string& control, const std::u16string& name,
    const Font& fallback)
{
    uint32_t index = 0;
    if (!m_properties->font(form, control, name, index))
        return fallback;
    return m_properties->fonts()[index];
}

Picture Skin::variant_picture(const std::u16string& form, const std::u16string& name, const Picture& fallback)
{
    PictureRecord record;
    if (!m_properties->variant_picture(form, name, record))
        return fallback;
    return picture_of(record);
}

// Hands out the record without building a Picture. Its index refers to the database in use, so it
// should not be kept across a successful load().
bool Skin::picture_record(const std::u16string& form, const std::u16string& control,
    const std::u16string& name, PictureRecord& record)
{
    return m_properties->picture(form, control, name, record);
}

// The index counts in the font list of the database in use and loses its meaning when load()
// replaces that.
bool Skin::font_record(
    const std::u16string& form, const std::u16string& control, const std::u16string& name, uint32_t& index)
{
    return m_properties->font(form, control, name, index);
}

int32_t Skin::variant_int(const std::u16string& form, const std::u16string& name, int32_t fallback)
{
    return m_properties->variant_int(form, name, fallback);
}

SkinPair Skin::variant_point(const std::u16string& form, const std::u16string& name, SkinPair fallback)
{
    return m_properties->variant_point(form, name, fallback);
}

bool Skin::variant_picture_record(
    const std::u16string& form, const std::u16string& name, PictureRecord& record)
{
    return m_properties->variant_picture(form, name, record);
}

uint32_t Skin::control_count(const std::u16string& form)
{
    return m_properties->control_count(form);
}

std::pair<std::u16string, std::u16string> Skin::control_at(const std::u16string& form, uint32_t index)
{
    return m_properties->control_at(form, index);
}

bool is_skin_file_compatible(const std::u16string& path, const std::u16string& name, SkinPair size)
{
    // The verdict needs only the header, so no database is built and the skin in use is not
    // involved.
    SkinHeader header;
    if (!read_skin_header(path, header))
        return false;
    return choose_work_area(&header, name, size, nullptr, nullptr);
}
