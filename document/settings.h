// The settings record, its file "Wavorium.xml", the play modes and sort orders, and the program's
// registration for the sound-file types.
#pragma once

#include <string>
#include <vector>

#include "document/schedule.h"
#include "foundation/xml_node.h"

enum PlayMode {
    play_single_once = 0,
    play_single_repeat = 1,
    play_playlist_once = 2,
    play_playlist_repeat = 3,
    play_playlist_shuffle = 4,
};

enum SortOrder {
    sort_none = 0,
    sort_name = 1,
    sort_date = 2,
    sort_size = 3,
    sort_name_desc = 4,
    sort_date_desc = 5,
    sort_size_desc = 6,
};

bool play_mode_name(int value, std::u16string& name);
bool sort_order_name(int value, std::u16string& name);
bool parse_play_mode(const std::u16string& text, PlayMode& value);
bool parse_sort_order(const std::u16string& text, SortOrder& value);

void set_attribute_play_mode(const XmlNode& node, const std::u16string& name, PlayMode value);
bool get_attribute_play_mode(const XmlNode& node, const std::u16string& name, PlayMode& value);
void set_attribute_sort_order(const XmlNode& node, const std::u16string& name, SortOrder value);
bool get_attribute_sort_order(const XmlNode& node, const std::u16string& name, SortOrder& value);

struct EqualizerBand {
    double frequency { 0.0 }; // Hz
    double amplitude { 0.0 }; // dB
    double width { 0.0 }; // octaves
    bool active { false };

    EqualizerBand() = default;
    EqualizerBand(double band_frequency, double band_amplitude, double band_width, bool band_active)
        : frequency(band_frequency)
        , amplitude(band_amplitude)
        , width(band_width)
        , active(band_active)
    {
    }
};

// The sound-file types the program can take over, in the order they are handled.
enum SoundFileType { type_wav = 0, type_mp3, type_m3u, type_ogg, type_wma, sound_file_type_count };

// The program's own open command and icon for the sound-file types.
std::u16string own_open_command();
std::u16string own_icon();

// The registration of one type: false when the type has no class or its class no open command.
bool read_association(const std::u16string& extension, std::u16string& command, std::u16string& icon);
bool write_association(const std::u16string& extension, const std::u16string& class_name,
    const std::u16string& description, const std::u16string& command, const std::u16string& icon);

struct Settings {
    int channels { 1 };
    int bits { 16 };
    int samples { 22050 };
    int bitrate { 32000 };
    std::u16string codec { u"mp3" };
    bool default_folder { false };
    std::u16string folder;
    bool date_folder { false };
    std::u16string prefix;
    bool include_date { false };
    int record_turn_off { 0 };
    double volume { 1.0 };
    PlayMode mode { play_single_once };
    int play_turn_off { 0 };
    std::u16string associate_mp3_cmd;
    std::u16string associate_wav_cmd;
    std::u16string associate_m3u_cmd;
    std::u16string associate_ogg_cmd;
    std::u16string associate_wma_cmd;
    std::u16string associate_mp3_icon;
    std::u16string associate_wav_icon;
    std::u16string associate_m3u_icon;
    std::u16string associate_ogg_icon;
    std::u16string associate_wma_icon;
    bool vas_on { false };
    bool input_on { true };
    double vas { 0.5 };
    double input { 0.5 };
    std::vector<std::u16string> buttons;
    bool unmap_when_inactive { true };
    std::u16string joy_left_action { u"Rewind" };
    std::u16string joy_right_action { u"Forward" };
    EqualizerBand equalizer[3];
    bool show_folders { true };
    std::u16string explorer_folder;
    SortOrder sort { sort_name };
    double speed { 1.0 };
    bool pitch_lock { false };
    Schedule schedule;
    int booster { 0 };
    int noise { 0 };
    int limiter { 0 };
    std::u16string language { u"English" };
    std::u16string skin;

    Settings();

    // Reads the file over the record; fields the file lacks, or holds out of range, keep their
    // values. Always true.
    bool load(const std::u16string& path);
    // Writes the whole record; false when the file could not be written (the old file stays).
    bool save(const std::u16string& path) const;
    // The language file in the program's folder.
    std::u16string language_file() const;

    // Takes over (true) or gives back (false) each type, in the order wav, mp3, m3u, ogg, wma.
    void apply_associations(bool wav, bool mp3, bool m3u, bool ogg, bool wma);
    // Whether the program holds the type: a previous command is kept, or the type's open command
    // is the program's own.
    bool holds_association(SoundFileType type) const;

    std::u16string& association_command(SoundFileType type);
    std::u16string& association_icon(SoundFileType type);
    const std::u16string& association_command(SoundFileType type) const;
    const std::u16string& association_icon(SoundFileType type) const;
};

// The settings file: "Wavorium.xml" in the program's folder.
std::u16string settings_file_path();
