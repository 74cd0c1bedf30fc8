// The settings record, its file, the enumeration names and the sound-file type registration.
#include "document/settings.h"

#include <algorithm>

#include "foundation/safe_save.h"
#include "document/typed_attributes.h"
#include "foundation/application.h"
#include "foundation/path.h"
#include "foundation/registry.h"
#include "foundation/text.h"

namespace {

// Holds the program's settings, moves them to and from an XML file, and registers the program as
// handler of five sound-file types in the Windows registry. Loading starts from the values already
// in the object and overwrites a number only when the file holds an acceptable one, so constructor
// defaults survive missing or bad entries. Saving builds the whole document in memory before the
// file is touched. When a type is taken over, the previous command and icon are kept in the
// settings, so they persist with the file and can be written back on release.
struct NameRow {
    int value;
    const char* name;
};

// The numbers are cast to and from PlayMode, so they must match that enumeration. The texts are
// stored in the settings file; after renaming one, files written earlier no longer parse and the
// mode keeps its current value.
const NameRow play_mode_names[] = {
    { 0, "SingleOnce" },
    { 1, "SingleRepeat" },
    { 2, "PlaylistOnce" },
    { 3, "PlaylistRepeat" },
    { 4, "PlaylistShuffle" },
};

// The same contract as above, for SortOrder.
const NameRow sort_order_names[] = {
    { 0, "NONE" },
    { 1, "NAME" },
    { 2, "DATE" },
    { 3, "SIZE" },
    { 4, "NAME_DESC" },
    { 5, "DATE_DESC" },
    { 6, "SIZE_DESC" },
};

// Finds the row by its value, not by its position, so the order of rows is free. An unknown value
// returns false and leaves name as it was.
template <std::size_t N> bool name_of(const NameRow (&table)[N], int value, std::u16string& name)
{
    for (const NameRow& row : table) {
        if (row.value == value) {
            name.clear();
            append_narrow_text(name, row.name);
            return true;
        }
    }
    return false;
}

// The reverse lookup. The comparison is exact, so "name" does not match "NAME", and value changes
// only on success.
template <std::size_t N> bool value_of(const NameRow (&table)[N], const std::u16string& text, int& value)
{
    for (const NameRow& row : table) {
        // Declared inside the loop because append_narrow_text adds to what is there; each row has
        // to start from an empty text.
        std::u16string wide;
        append_narrow_text(wide, row.name);
        if (wide == text) {
            value = row.value;
            return true;
        }
    }
    return false;
}

// What is needed to register one extension; class_name is used only when the extension has no
// class yet.
struct TypeRow {
    const char16_t* extension;
    const char16_t* class_name;
    const char16_t* description;
};

// Indexed directly by SoundFileType, so the rows must stay in the enumeration's order: wav, mp3,
// m3u, ogg, wma.
const TypeRow type_rows[sound_file_type_count] = {
    { u"wav", u"wavfile", u"Voice Recording" },
    { u"mp3", u"mp3sound", u"MP3 sound" },
    { u"m3u", u"m3ulists", u"M3U lists" },
    { u"ogg", u"oggfiles", u"Ogg Vorbis sound" },
    { u"wma", u"wmafiles", u"Windows Media Audio file" },
};

const std::u16string classes_root = u"HKEY_CLASSES_ROOT\\";

// Gives "Button0", "Button1" and so on; save and load both use it, so the names agree.
std::u16string button_attribute(int index)
{
    std::u16string name = u"Button";
    return append_int(name, index);
}

// Readers that take a value only when the file holds one within its range.
void read_int_in(const XmlNode& node, const char16_t* name, int& field, int low, int high)
{
    // Parsed into a local first, so a refused number never reaches the field: a Booster of 5
    // against 0..3 leaves the old setting.
    int32_t value = field;
    if (get_attribute_int(node, name, value) && value >= low && value <= high)
        field = value;
}

// For settings with a few discrete choices, where a range would let in values between them: 16000
// is refused when the list is 8000, 11025, 22050, 44100.
void read_int_one_of(
    const XmlNode& node, const char16_t* name, int& field, std::initializer_list<int> allowed)
{
    int32_t value = field;
    if (!get_attribute_int(node, name, value))
        return;
    for (int candidate : allowed) {
        if (candidate == value) {
            field = value;
            return;
        }
    }
}

// NaN fails both comparisons and is refused like any value out of range.
void read_double_in(const XmlNode& node, const char16_t* name, double& field, double low, double high)
{
    double value = field;
    if (get_attribute_double(node, name, value) && value >= low && value <= high)
        field = value;
}

// A value above high is taken as high; one below low is refused.
void read_double_up_to(const XmlNode& node, const char16_t* name, double& field, double low, double high)
{
    // With low 0 and high 22050, a stored 30000 becomes 22050 while -5 leaves the field alone.
    double value = field;
    if (get_attribute_double(node, name, value) && value >= low)
        field = std::min(value, high);
}

// Drops the success flag, so load does not treat an unreadable attribute as an error.
void read_text(const XmlNode& node, const char16_t* name, std::u16string& field)
{
    get_attribute_text(node, name, field);
}

void read_bool(const XmlNode& node, const char16_t* name, bool& field)
{
    get_attribute_bool(node, name, field);
}

} // namespace

bool play_mode_name(int value, std::u16string& name)
{
    return name_of(play_mode_names, value, name);
}

bool sort_order_name(int value, std::u16string& name)
{
    return name_of(sort_order_names, value, name);
}

// value is assigned only after a match, so callers can pass a field that already holds its
// default.
bool parse_play_mode(const std::u16string& text, PlayMode& value)
{
    int parsed = 0;
    if (!value_of(play_mode_names, text, parsed))
        return false;
    value = static_cast<PlayMode>(parsed);
    return true;
}

bool parse_sort_order(const std::u16string& text, SortOrder& value)
{
    int parsed = 0;
    if (!value_of(sort_order_names, text, parsed))
        return false;
    value = static_cast<SortOrder>(parsed);
    return true;
}

// A value without a row in the table writes no attribute at all, rather than a text that could not
// be parsed back.
void set_attribute_play_mode(const XmlNode& node, const std::u16string& name, PlayMode value)
{
    std::u16string text;
    if (play_mode_name(value, text))
        set_attribute_text(node, name, text);
}

// False when the attribute cannot be read or its text is not a known name; value is untouched in
// the second case.
bool get_attribute_play_mode(const XmlNode& node, const std::u16string& name, PlayMode& value)
{
    std::u16string text;
    return get_attribute_text(node, name, text) && parse_play_mode(text, value);
}

void set_attribute_sort_order(const XmlNode& node, const std::u16string& name, SortOrder value)
{
    std::u16string text;
    if (sort_order_name(value, text))
        set_attribute_text(node, name, text);
}

bool get_attribute_sort_order(const XmlNode& node, const std::u16string& name, SortOrder& value)
{
    std::u16string text;
    return get_attribute_text(node, name, text) && parse_sort_order(text, value);
}

// The program's path in quotes, so that spaces in it do not split the command, followed by %1,
// where the shell puts the opened file. Ownership of a type is decided by comparing the registered
// command with this exact text, so a change here makes older registrations look foreign.
std::u16string own_open_command()
{
    return u"\"" + expand_macros(u"%app_full_name%\" %1");
}

// The program file and, after the comma, which of its icons to use. It is compared literally with
// the registry, as the command is.
std::u16string own_icon()
{
    return expand_macros(u"%app_full_name%,-0");
}

// The %app_path% macro stays unexpanded in the result, so whoever opens the file has to expand it.
std::u16string settings_file_path()
{
    return combine_path(u"%app_path%", u"Wavorium.xml");
}

// Follows the registry in two steps: the default value of ".mp3" names a class, say "mp3sound",
// and that class holds Shell\Open\Command and DefaultIcon.
bool read_association(const std::u16string& extension, std::u16string& command, std::u16string& icon)
{
    // Cleared first, so on an early return the caller does not see texts from a previous type.
    command.clear();
    icon.clear();
    std::u16string class_name;
    if (!reg_get_string(classes_root + u"." + extension, u"", class_name))
        return false;
    if (!reg_get_string(classes_root + class_name + u"\\Shell\\Open\\Command", u"", command))
        return false;
    // The icon is optional: without one the result is still true and icon is not required by the
    // callers.
    reg_get_string(classes_root + class_name + u"\\DefaultIcon", u"", icon);
    return true;
}

// An extension that already has a class keeps it, and the command, description and icon are
// written into that class. Only an extension without one is given class_name.
bool write_association(const std::u16string& extension, const std::u16string& class_name,
    const std::u16string& description, const std::u16string& command, const std::u16string& icon)
{
    std::u16string used_class;
    if (!reg_get_string(classes_root + u"." + extension, u"", used_class)) {
        used_class = class_name;
        reg_set_string(classes_root + u"." + extension, u"", used_class);
    }
    // Stops at the first write that fails; the values written before it stay.
    if (!reg_set_string(classes_root + used_class, u"", description))
        return false;
    if (!reg_set_string(classes_root + used_class + u"\\Shell\\Open\\Command", u"", expand_macros(command)))
        return false;
    return reg_set_string(classes_root + used_class + u"\\DefaultIcon", u"", icon);
}

namespace {

// Removes the program's command from a type's class, and its icon when it is the program's.
void remove_own_association(const std::u16string& extension, const std::u16string& own_icon_text)
{
    std::u16string class_name;
    if (!reg_get_string(classes_root + u"." + extension, u"", class_name))
        return;
    // Deleted without a comparison, because apply_associations calls this only after finding the
    // program's own command there.
    reg_delete_value(classes_root + class_name + u"\\Shell\\Open\\Command", u"");
    std::u16string icon;
    // The icon may have been set by something else in the meantime, so it is compared before it
    // goes.
    if (reg_get_string(classes_root + class_name + u"\\DefaultIcon", u"", icon) && icon == own_icon_text)
        reg_delete_value(classes_root + class_name + u"\\DefaultIcon", u"");
}

} // namespace

// Sets the defaults that have to be computed at run time. They matter beyond the first start,
// since load leaves them standing wherever the file has no usable entry. The size of buttons fixes
// how many ButtonN attributes save writes and load reads.
Settings::Settings()
    : folder(expand_macros(u"%my_documents%"))
    , buttons(static_cast<std::size_t>(count_hardware_keys()))
    , explorer_folder(expand_macros(u"%my_documents%"))
    , skin(combine_path(combine_path(combine_path(u"%app_path%", u"skins"), u"Default"), u"Default.skin"))
{
    equalizer[0] = EqualizerBand(200.0, 0.0, 0.0, false);
    equalizer[1] = EqualizerBand(400.0, 0.0, 0.0, false);
    equalizer[2] = EqualizerBand(800.0, 0.0, 0.0, false);
}

// Reuses the const overload so that the switch exists once. Casting the const away is valid
// because this object is not const here.
std::u16string& Settings::association_command(SoundFileType type)
{
    return const_cast<std::u16string&>(static_cast<const Settings*>(this)->association_command(type));
}

std::u16string& Settings::association_icon(SoundFileType type)
{
    return const_cast<std::u16string&>(static_cast<const Settings*>(this)->association_icon(type));
}

// Ties each type to its field; default serves wma and any value outside the enumeration. The icon
// switch below must pair the same types.
const std::u16string& Settings::association_command(SoundFileType type) const
{
    switch (type) {
    case type_wav:
        return associate_wav_cmd;
    case type_mp3:
        return associate_mp3_cmd;
    case type_m3u:
        return associate_m3u_cmd;
    case type_ogg:
        return associate_ogg_cmd;
    default:
        return associate_wma_cmd;
    }
}

const std::u16string& Settings::association_icon(SoundFileType type) const
{
    switch (type) {
    case type_wav:
        return associate_wav_icon;
    case type_mp3:
        return associate_mp3_icon;
    case type_m3u:
        return associate_m3u_icon;
    case type_ogg:
        return associate_ogg_icon;
    default:
        return associate_wma_icon;
    }
}

bool Settings::holds_association(SoundFileType type) const
{
    // A stored command is one to give back, which is kept only while the program holds the type,
    // so the registry need not be read.
    if (!association_command(type).empty())
        return true;
    std::u16string command, icon;
    // The result can be ignored: on failure command is empty, and that never equals the program's
    // quoted command.
    read_association(type_rows[type].extension, command, icon);
    return command == own_open_command();
}

// Takes over or releases each type according to its flag. If .mp3 was opened by another player,
// taking it stores that player's command and icon and writes the program's own; a later call with
// mp3 false writes the stored pair back.
void Settings::apply_associations(bool wav, bool mp3, bool m3u, bool ogg, bool wma)
{
    // Same order as type_rows, since one index serves both arrays.
    const bool take[sound_file_type_count] = { wav, mp3, m3u, ogg, wma };
    const std::u16string command = own_open_command();
    const std::u16string icon = own_icon();
    for (int i = 0; i < sound_file_type_count; ++i) {
        SoundFileType type = static_cast<SoundFileType>(i);
        const TypeRow& row = type_rows[i];
        std::u16string& stored_command = association_command(type);
        std::u16string& stored_icon = association_icon(type);
        std::u16string current_command, current_icon;
        // A type with no registration gives two empty texts, which is also what is then stored
        // when the type is taken.
        read_association(row.extension, current_command, current_icon);
        if (take[i]) {
            // Already registered. Leaving early keeps the stored handler; going on would replace
            // it with the program's own.
            if (current_command == command && current_icon == icon)
                continue;
            write_association(row.extension, row.class_name, row.description, command, icon);
            // These were read before the write above, so they describe the previous handler.
            stored_command = current_command;
            stored_icon = current_icon;
            // Never keep the program's own registration as the one to give back.
            if (current_command.find(u"Wavorium") != std::u16string::npos || current_command == command) {
                // With nothing stored, a later release takes the removal branch instead of writing
                // a command back.
                stored_command.clear();
                stored_icon.clear();
            }
        } else {
            // Only a type the program holds. With a command to give back it is written again;
            // without one the program's own command (and icon) go, so the type has no handler
            // rather than an empty command.
            if (current_command == command && !stored_command.empty()
                && (current_command != stored_command || current_icon != stored_icon))
                write_association(
                    row.extension, row.class_name, row.description, stored_command, stored_icon);
            else if (current_command == command && stored_command.empty())
                remove_own_association(row.extension, icon);
            // Cleared even when another program has taken the type since; the registry is left
            // alone then, and the old handler is forgotten.
            stored_command.clear();
            stored_icon.clear();
        }
    }
}

std::u16string Settings::language_file() const
{
    return combine_path(u"%app_path%", language + u".lng");
}

// Every element and attribute name here must be matched in load, otherwise the setting is written
// but never read.
bool Settings::save(const std::u16string& path) const
{
    XmlNode document = xml_new_document();
    XmlNode root = xml_append_element(document, u"Settings");
    if (root.empty())
        return false;
    XmlNode record = xml_append_element(root, u"Record");
    XmlNode play = xml_append_element(root, u"Play");
    XmlNode language_node = xml_append_element(root, u"Language");
    XmlNode buttons_node = xml_append_element(root, u"Buttons");
    XmlNode explorer = xml_append_element(root, u"FileExplorer");
    XmlNode skin_node = xml_append_element(root, u"Skin");

    set_attribute_text(record, u"Codec", codec);
    set_attribute_int(record, u"Channels", channels);
    set_attribute_int(record, u"Bits", bits);
    set_attribute_int(record, u"Samples", samples);
    set_attribute_int(record, u"Bitrate", bitrate);
    set_attribute_bool(record, u"DefaultFolder", default_folder);
    set_attribute_text(record, u"Folder", folder);
    set_attribute_bool(record, u"DateFolder", date_folder);
    set_attribute_text(record, u"Prefix", prefix);
    set_attribute_bool(record, u"IncludeDate", include_date);
    set_attribute_int(record, u"TurnOff", record_turn_off);
    set_attribute_bool(record, u"VASOn", vas_on);
    set_attribute_double(record, u"Vas", vas);
    set_attribute_double(record, u"Input", input);

    set_attribute_double(play, u"Volume", volume);
    set_attribute_play_mode(play, u"Mode", mode);
    set_attribute_int(play, u"TurnOff", play_turn_off);
    set_attribute_text(play, u"AssociateMP3Cmd", associate_mp3_cmd);
    set_attribute_text(play, u"AssociateWAVCmd", associate_wav_cmd);
    set_attribute_text(play, u"AssociateM3UCmd", associate_m3u_cmd);
    set_attribute_text(play, u"AssociateOGGCmd", associate_ogg_cmd);
    set_attribute_text(play, u"AssociateWMACmd", associate_wma_cmd);
    set_attribute_text(play, u"AssociateMP3Icon", associate_mp3_icon);
    set_attribute_text(play, u"AssociateWAVIcon", associate_wav_icon);
    set_attribute_text(play, u"AssociateM3UIcon", associate_m3u_icon);
    set_attribute_text(play, u"AssociateOGGIcon", associate_ogg_icon);
    set_attribute_text(play, u"AssociateWMAIcon", associate_wma_icon);
    set_attribute_int(play, u"Booster", booster);
    set_attribute_int(play, u"Noise", noise);
    set_attribute_int(play, u"Limiter", limiter);
    set_attribute_double(play, u"Speed", speed);
    set_attribute_bool(play, u"PitchLock", pitch_lock);

    set_attribute_text(language_node, u"Language", language);
    set_attribute_text(skin_node, u"Skin", skin);

    set_attribute_bool(explorer, u"ShowFolders", show_folders);
    set_attribute_text(explorer, u"Folder", explorer_folder);
    set_attribute_sort_order(explorer, u"Sort", sort);

    // The position in the vector is the key's identity in the file: buttons[0] is stored as
    // Button0.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        set_attribute_text(buttons_node, button_attribute(static_cast<int>(i)), buttons[i]);
    set_attribute_bool(buttons_node, u"UnmapWhenInactive", unmap_when_inactive);
    set_attribute_text(buttons_node, u"JoyLeftAction", joy_left_action);
    set_attribute_text(buttons_node, u"JoyRightAction", joy_right_action);

    // The element names count from 1 and the array from 0, so Equalizer1 holds equalizer[0]. load
    // repeats the same three names.
    const char16_t* band_names[3] = { u"Equalizer1", u"Equalizer2", u"Equalizer3" };
    for (int i = 0; i < 3; ++i) {
        XmlNode band = xml_append_element(root, band_names[i]);
        set_attribute_double(band, u"Frequency", equalizer[i].frequency);
        set_attribute_double(band, u"Amplitude", equalizer[i].amplitude);
        set_attribute_double(band, u"Width", equalizer[i].width);
        set_attribute_bool(band, u"Active", equalizer[i].active);
    }

    XmlNode schedule_node = xml_append_element(root, u"Schedule");
    if (schedule_node.empty())
        return false;
    schedule.save(schedule_node);
    // The first step that touches the disk; the early returns above leave the existing file as it
    // is.
    return save_xml_safely(document, path);
}

// Always returns true: entries that are refused do not make the load fail, and the fields
// concerned keep what they held before the call.
bool Settings::load(const std::u16string& path)
{
    // Has to come before the file is parsed, so that the document read below is the one this step
    // leaves in place.
    recover_saved_file(path);
    XmlNode root = xml_find_child(xml_load_file(path), u"Settings");
    XmlNode record = xml_find_child(root, u"Record");
    XmlNode play = xml_find_child(root, u"Play");
    XmlNode language_node = xml_find_child(root, u"Language");
    XmlNode buttons_node = xml_find_child(root, u"Buttons");
    XmlNode explorer = xml_find_child(root, u"FileExplorer");
    XmlNode skin_node = xml_find_child(root, u"Skin");

    read_text(record, u"Codec", codec);
    // Only the channel counts, sample widths and rates listed here are let through.
    read_int_one_of(record, u"Channels", channels, { 1, 2 });
    read_int_one_of(record, u"Bits", bits, { 8, 16 });
    read_int_one_of(record, u"Samples", samples, { 8000, 11025, 22050, 44100 });
    // Starts at 1, so a zero or negative bitrate is refused; the TurnOff values below do accept 0.
    read_int_in(record, u"Bitrate", bitrate, 1, 2147483647);
    read_bool(record, u"DefaultFolder", default_folder);
    read_text(record, u"Folder", folder);
    read_bool(record, u"DateFolder", date_folder);
    read_text(record, u"Prefix", prefix);
    read_bool(record, u"IncludeDate", include_date);
    read_int_in(record, u"TurnOff", record_turn_off, 0, 2147483647);
    read_bool(record, u"VASOn", vas_on);
    read_double_in(record, u"Vas", vas, 0.0, 1.0);
    read_double_in(record, u"Input", input, 0.0, 1.0);

    read_double_in(play, u"Volume", volume, 0.0, 1.0);
    get_attribute_play_mode(play, u"Mode", mode);
    read_int_in(play, u"TurnOff", play_turn_off, 0, 2147483647);
    read_text(play, u"AssociateMP3Cmd", associate_mp3_cmd);
    read_text(play, u"AssociateWAVCmd", associate_wav_cmd);
    read_text(play, u"AssociateM3UCmd", associate_m3u_cmd);
    read_text(play, u"AssociateOGGCmd", associate_ogg_cmd);
    read_text(play, u"AssociateWMACmd", associate_wma_cmd);
    read_text(play, u"AssociateMP3Icon", associate_mp3_icon);
    read_text(play, u"AssociateWAVIcon", associate_wav_icon);
    read_text(play, u"AssociateM3UIcon", associate_m3u_icon);
    read_text(play, u"AssociateOGGIcon", associate_ogg_icon);
    read_text(play, u"AssociateWMAIcon", associate_wma_icon);
    read_int_in(play, u"Booster", booster, 0, 3);
    read_int_in(play, u"Noise", noise, 0, 3);
    read_int_in(play, u"Limiter", limiter, 0, 3);
    // Refused outside the range, not held at its ends: a stored 2.5 keeps the current speed.
    read_double_in(play, u"Speed", speed, 0.5, 2.0);
    read_bool(play, u"PitchLock", pitch_lock);

    read_text(language_node, u"Language", language);
    read_text(skin_node, u"Skin", skin);

    read_bool(explorer, u"ShowFolders", show_folders);
    read_text(explorer, u"Folder", explorer_folder);
    get_attribute_sort_order(explorer, u"Sort", sort);

    // Runs over the keys this device reports, so attributes with higher numbers, as from a device
    // with more keys, are ignored.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        read_text(buttons_node, button_attribute(static_cast<int>(i)).c_str(), buttons[i]);
    read_bool(buttons_node, u"UnmapWhenInactive", unmap_when_inactive);
    read_text(buttons_node, u"JoyLeftAction", joy_left_action);
    read_text(buttons_node, u"JoyRightAction", joy_right_action);

    const char16_t* band_names[3] = { u"Equalizer1", u"Equalizer2", u"Equalizer3" };
    for (int i = 0; i < 3; ++i) {
        XmlNode band = xml_find_child(root, band_names[i]);
        // What the equalizer panel offers: gains within +-20 dB, widths of 0 to 2 octaves, and
        // frequencies up to half the highest recording rate (a higher one is held there).
        read_double_up_to(band, u"Frequency", equalizer[i].frequency, 0.0, 22050.0);
        // Unlike the frequency, a gain beyond the range is refused: -25 leaves the band's current
        // amplitude.
        read_double_in(band, u"Amplitude", equalizer[i].amplitude, -20.0, 20.0);
        read_double_in(band, u"Width", equalizer[i].width, 0.0, 2.0);
        read_bool(band, u"Active", equalizer[i].active);
    }

    // The schedule is replaced as a whole; tasks held before the load are not merged with those
    // from the file.
    schedule = Schedule::load(xml_find_child(root, u"Schedule"));
    return true;
}
