// Tests of the settings record: defaults, the file's schema, round trips, ranges and associations.
#include <gtest/gtest.h>

#include "document/settings.h"
#include "document_test_support.h"
#include "foundation/file_info.h"
#include "foundation/path.h"
#include "foundation/registry.h"

using namespace document_test;

namespace {

// The tests share this folder, and files stay in it from one test to the next, so each test uses
// file names of its own.
const std::u16string folder = u"\\My Documents\\settings";

// Makes the folder but neither creates nor removes the file itself. The test of a missing file
// depends on this, and on no other test writing a file of that name.
std::u16string prepare(const char16_t* name)
{
    FileInfo(u"\\My Documents").exists();
    system(("mkdir -p '" + host_path(folder) + "'").c_str());
    return folder + u"\\" + name;
}

// Writes the text byte for byte without checking it, so a test can also hand the loader XML that
// is cut short.
std::u16string write_settings(const char16_t* name, const std::string& xml)
{
    std::u16string path = prepare(name);
    write_host_file(host_path(path), xml);
    return path;
}

// The expression is put between single quotes for the shell, so it must not contain one. Error
// output is merged into the result, so when xmllint fails its message appears in the failed
// comparison. One trailing newline is taken off.
std::string xpath(const std::u16string& path, const std::string& expression)
{
    std::string out = run_command("xmllint --xpath '" + expression + "' '" + host_path(path) + "' 2>&1");
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The value goes straight into the minute field, so it must be 0 to 59. minutes(30) is 08:30 on
// the fixed day, which the file shows as "2031 06 02 08 30 00.000000".
DateTime minutes(int m)
{
    DateTimeFields f;
    f.year = 2031;
    f.month = 6;
    f.day = 2;
    f.hour = 8;
    f.minute = m;
    f.second = 0.0;
    return DateTime::from_fields(f);
}

// A record where every stored field differs from its default.
Settings changed_settings()
{
    // A field left at its default here would pass the round trip even if save() or load() skipped
    // it. A new stored field therefore needs a value here and a comparison in expect_same().
    Settings s;
    s.channels = 2;
    s.bits = 8;
    s.samples = 44100;
    s.bitrate = 64000;
    s.codec = u"ADPCM";
    s.default_folder = true;
    s.folder = u"\\Storage Card\\rec";
    s.date_folder = true;
    s.prefix = u"Memo";
    s.include_date = true;
    s.record_turn_off = 30;
    // The fractions in this record are multiples of 1/8, so the six decimals in the file hold them
    // exactly and nothing is lost in rounding.
    s.volume = 0.25;
    s.mode = play_playlist_repeat;
    s.play_turn_off = 10;
    s.associate_mp3_cmd = u"mp3 cmd";
    s.associate_wav_cmd = u"wav cmd";
    s.associate_m3u_cmd = u"m3u cmd";
    s.associate_ogg_cmd = u"ogg cmd";
    s.associate_wma_cmd = u"wma cmd";
    s.associate_mp3_icon = u"mp3 icon";
    s.associate_wav_icon = u"wav icon";
    s.associate_m3u_icon = u"m3u icon";
    s.associate_ogg_icon = u"ogg icon";
    s.associate_wma_icon = u"wma icon";
    s.vas_on = true;
    s.vas = 0.125;
    s.input = 0.75;
    // The number of buttons comes from the device, so the values are made from the index: Cmd0,
    // Cmd1 and so on.
    for (std::size_t i = 0; i < s.buttons.size(); ++i)
        s.buttons[i] = u"Cmd" + wide(std::to_string(i));
    s.unmap_when_inactive = false;
    s.joy_left_action = u"Prev";
    s.joy_right_action = u"Next";
    s.equalizer[0] = EqualizerBand(100.0, -3.5, 1.5, true);
    s.equalizer[1] = EqualizerBand(1000.0, 6.0, 0.5, false);
    s.equalizer[2] = EqualizerBand(5000.0, 12.0, 2.0, true);
    s.show_folders = false;
    s.explorer_folder = u"\\Temp";
    s.sort = sort_size_desc;
    s.speed = 1.5;
    s.pitch_lock = true;
    // The two tasks must not overlap, or add() would refuse the second and the file would hold one
    // task instead of two.
    s.schedule.add(Task(minutes(10), minutes(20)));
    s.schedule.add(Task(minutes(30), minutes(40)));
    s.booster = 1;
    s.noise = 2;
    s.limiter = 3;
    s.language = u"Deutsch";
    s.skin = u"%app_path%\\skins\\Blue\\Blue.skin";
    return s;
}

// Goes on after a mismatch so that one run reports each differing field. The exception is the
// schedule count, whose failure ends this helper, though not the test that called it.
void expect_same(const Settings& a, const Settings& b)
{
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_EQ(a.bits, b.bits);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.bitrate, b.bitrate);
    EXPECT_EQ(a.codec, b.codec);
    EXPECT_EQ(a.default_folder, b.default_folder);
    EXPECT_EQ(a.folder, b.folder);
    EXPECT_EQ(a.date_folder, b.date_folder);
    EXPECT_EQ(a.prefix, b.prefix);
    EXPECT_EQ(a.include_date, b.include_date);
    EXPECT_EQ(a.record_turn_off, b.record_turn_off);
    EXPECT_DOUBLE_EQ(a.volume, b.volume);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.play_turn_off, b.play_turn_off);
    // Reaches the ten command and icon fields through their accessors, which also checks that each
    // type maps to its own pair. The types must be numbered from 0 without gaps.
    for (int t = 0; t < sound_file_type_count; ++t) {
        EXPECT_EQ(a.association_command(SoundFileType(t)), b.association_command(SoundFileType(t)));
        EXPECT_EQ(a.association_icon(SoundFileType(t)), b.association_icon(SoundFileType(t)));
    }
    EXPECT_EQ(a.vas_on, b.vas_on);
    EXPECT_DOUBLE_EQ(a.vas, b.vas);
    EXPECT_DOUBLE_EQ(a.input, b.input);
    EXPECT_EQ(a.buttons, b.buttons);
    EXPECT_EQ(a.unmap_when_inactive, b.unmap_when_inactive);
    EXPECT_EQ(a.joy_left_action, b.joy_left_action);
    EXPECT_EQ(a.joy_right_action, b.joy_right_action);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(a.equalizer[i].frequency, b.equalizer[i].frequency);
        EXPECT_DOUBLE_EQ(a.equalizer[i].amplitude, b.equalizer[i].amplitude);
        EXPECT_DOUBLE_EQ(a.equalizer[i].width, b.equalizer[i].width);
        EXPECT_EQ(a.equalizer[i].active, b.equalizer[i].active);
    }
    EXPECT_EQ(a.show_folders, b.show_folders);
    EXPECT_EQ(a.explorer_folder, b.explorer_folder);
    EXPECT_EQ(a.sort, b.sort);
    EXPECT_DOUBLE_EQ(a.speed, b.speed);
    EXPECT_EQ(a.pitch_lock, b.pitch_lock);
    // The loop below indexes both schedules by the count of the first, so unequal counts must stop
    // here.
    ASSERT_EQ(a.schedule.count(), b.schedule.count());
    for (int i = 0; i < a.schedule.count(); ++i) {
        EXPECT_EQ(a.schedule.at(i).begin, b.schedule.at(i).begin);
        EXPECT_EQ(a.schedule.at(i).end, b.schedule.at(i).end);
    }
    EXPECT_EQ(a.booster, b.booster);
    EXPECT_EQ(a.noise, b.noise);
    EXPECT_EQ(a.limiter, b.limiter);
    EXPECT_EQ(a.language, b.language);
    EXPECT_EQ(a.skin, b.skin);
}

} // namespace

TEST(Settings, Defaults)
{
    Settings s;
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.bits, 16);
    EXPECT_EQ(s.samples, 22050);
    EXPECT_EQ(s.bitrate, 32000);
    EXPECT_EQ(s.codec, u"mp3");
    // The folders are held with their macro already expanded, while the skin below keeps
    // %app_path% as text.
    EXPECT_EQ(s.folder, expand_macros(u"%my_documents%"));
    EXPECT_EQ(s.explorer_folder, expand_macros(u"%my_documents%"));
    EXPECT_EQ(s.skin, u"%app_path%\\skins\\Default\\Default.skin");
    // There is one button for each subkey the device lists under its Keys entry, so the size is
    // compared with the registry and not with a fixed number.
    EXPECT_EQ(
        s.buttons.size(), reg_list_subkeys(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys").size());
    EXPECT_EQ(s.equalizer[0].frequency, 200.0);
    EXPECT_EQ(s.equalizer[1].frequency, 400.0);
    EXPECT_EQ(s.equalizer[2].frequency, 800.0);
    EXPECT_EQ(s.sort, sort_name);
    EXPECT_TRUE(s.input_on);
    EXPECT_TRUE(s.unmap_when_inactive);
    EXPECT_EQ(s.joy_left_action, u"Rewind");
    EXPECT_EQ(s.joy_right_action, u"Forward");
    EXPECT_EQ(s.language_file(), combine_path(u"%app_path%", u"English.lng"));
}

TEST(Settings, MissingOrBrokenFilesKeepDefaults)
{
    // One record goes through both loads: a missing file and an unreadable one each count as
    // success and change nothing.
    Settings s;
    EXPECT_TRUE(s.load(prepare(u"missing.xml")));
    expect_same(s, Settings());
    std::u16string broken = write_settings(u"broken.xml", "<Settings><Play Mode=");
    EXPECT_TRUE(s.load(broken));
    expect_same(s, Settings());

    // Attributes absent from the file leave their fields alone, so the only difference from the
    // defaults is the mode.
    std::u16string only_mode
        = write_settings(u"mode.xml", "<Settings><Play Mode=\"PlaylistShuffle\"/></Settings>");
    Settings shuffled;
    shuffled.load(only_mode);
    Settings expected;
    expected.mode = play_playlist_shuffle;
    expect_same(shuffled, expected);

    // Mode names are matched with regard to case. A name that does not match leaves the mode the
    // record had before the load.
    Settings lower;
    lower.mode = play_single_repeat;
    lower.load(write_settings(u"lower.xml", "<Settings><Play Mode=\"playlistshuffle\"/></Settings>"));
    EXPECT_EQ(lower.mode, play_single_repeat);
}

TEST(Settings, EveryAttributeRoundTrips)
{
    Settings s = changed_settings();
    std::u16string path = prepare(u"all.xml");
    ASSERT_TRUE(s.save(path));
    Settings back;
    back.load(path);
    expect_same(back, s);

    // The file's schema, read by another XML reader.
    EXPECT_EQ(xpath(path, "name(/*)"), "Settings");
    // The order of the elements is part of what is checked; XPath counts positions from 1, hence
    // the i + 1 below.
    const char* order[] = { "Record", "Play", "Language", "Buttons", "FileExplorer", "Skin", "Equalizer1",
        "Equalizer2", "Equalizer3", "Schedule" };
    EXPECT_EQ(xpath(path, "count(/Settings/*)"), "10");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(xpath(path, "name(/Settings/*[" + std::to_string(i + 1) + "])"), order[i]);
    // Doubles are written with six decimals and flags as "true". The two attribute counts catch
    // additions and losses: the 18 of Play are ten association values and eight others, so a new
    // stored field means a new count here.
    struct {
        const char* expression;
        const char* value;
    } values[] = {
        { "string(/Settings/Record/@Codec)", "ADPCM" },
        { "string(/Settings/Record/@Vas)", "0.125000" },
        { "string(/Settings/Record/@DefaultFolder)", "true" },
        { "string(/Settings/Play/@Volume)", "0.250000" },
        { "string(/Settings/Play/@Mode)", "PlaylistRepeat" },
        { "string(/Settings/Play/@Speed)", "1.500000" },
        { "string(/Settings/Play/@AssociateWMAIcon)", "wma icon" },
        { "string(/Settings/FileExplorer/@Sort)", "SIZE_DESC" },
        { "string(/Settings/Language/@Language)", "Deutsch" },
        { "string(/Settings/Buttons/@JoyLeftAction)", "Prev" },
        { "string(/Settings/Equalizer3/@Amplitude)", "12.000000" },
        { "string(/Settings/Equalizer1/@Active)", "true" },
        { "count(/Settings/Schedule/Task)", "2" },
        { "string(/Settings/Schedule/Task[2]/@Begin)", "2031 06 02 08 30 00.000000" },
        { "count(/Settings/Record/@*)", "14" },
        { "count(/Settings/Play/@*)", "18" },
    };
    for (auto& v : values)
        EXPECT_EQ(xpath(path, v.expression), v.value) << v.expression;
    // Besides one attribute per button there are three more, for the two joystick actions and
    // unmap_when_inactive; four buttons would give 7.
    EXPECT_EQ(xpath(path, "count(/Settings/Buttons/@*)"), std::to_string(s.buttons.size() + 3));

    // Saving again replaces the file and leaves nothing beside it.
    s.language = u"Polski";
    ASSERT_TRUE(s.save(path));
    EXPECT_EQ(xpath(path, "string(/Settings/Language/@Language)"), "Polski");
    // grep counts each name that contains all.xml, so a temporary or old copy with a suffix added
    // to that name would raise the count to 2.
    EXPECT_EQ(run_command("ls '" + host_path(folder) + "' | grep -c 'all.xml'"), "1\n");
}

TEST(Settings, DefaultDoublesAreWrittenWithSixDecimals)
{
    std::u16string path = prepare(u"defaults.xml");
    // Whole numbers get the decimals too: a volume of 1 is written as 1.000000.
    ASSERT_TRUE(Settings().save(path));
    EXPECT_EQ(xpath(path, "string(/Settings/Play/@Volume)"), "1.000000");
    EXPECT_EQ(xpath(path, "string(/Settings/Record/@Vas)"), "0.500000");
    EXPECT_EQ(xpath(path, "string(/Settings/FileExplorer/@Sort)"), "NAME");
}

TEST(Settings, EverySortOrderRoundTrips)
{
    for (int order = 0; order <= 6; ++order) {
        Settings s;
        s.sort = SortOrder(order);
        std::u16string path = prepare(u"sort.xml");
        ASSERT_TRUE(s.save(path));
        Settings back;
        // Set to another order first, so that the load has to write the field even when the file
        // holds the default order.
        back.sort = sort_date;
        back.load(path);
        EXPECT_EQ(back.sort, order);
    }
    // Numbers past the last name and an empty text must be refused rather than mapped to some
    // entry. The sort orders end at 6, so 7 is the first without a name.
    std::u16string name;
    EXPECT_FALSE(play_mode_name(5, name));
    EXPECT_FALSE(sort_order_name(7, name));
    PlayMode mode = play_single_once;
    EXPECT_FALSE(parse_play_mode(u"", mode));
}

TEST(Settings, ValuesOutOfRangeTakeTheirDefaults)
{
    // Each row puts several bad values in one element, and each of them must fall back by itself.
    // The last row shows that text which is no number and an empty attribute are handled the same
    // way.
    struct {
        const char* xml;
        const char* what;
    } cases[] = {
        { "<Record Channels=\"3\" Bits=\"24\" Samples=\"12345\" Vas=\"1.5\" Input=\"-0.1\"/>", "record" },
        { "<Play Speed=\"4.0\" Volume=\"2\" Booster=\"4\" Noise=\"-1\" Limiter=\"99\"/>", "play" },
        { "<Play Speed=\"0.25\"/>", "slow speed" },
        { "<Equalizer1 Frequency=\"-5\" Amplitude=\"30\" Width=\"3\"/>", "equalizer" },
        { "<Record Vas=\"abc\" Channels=\"\"/>", "not numbers" },
    };
    for (auto& c : cases) {
        Settings s;
        s.load(write_settings(u"range.xml", std::string("<Settings>") + c.xml + "</Settings>"));
        expect_same(s, Settings());
        // HasFailure() stays true once a comparison has failed. Without the return, each later row
        // would be named as a culprit as well.
        if (HasFailure()) {
            ADD_FAILURE() << c.what;
            return;
        }
    }
    // Values that must be accepted, some right at the limit: speed 0.5 passes where 0.25 did not,
    // and booster 3 passes where 4 did not.
    Settings s;
    s.load(write_settings(u"inrange.xml",
        "<Settings><Record Channels=\"2\" Bits=\"8\" Samples=\"8000\"/><Play Speed=\"0.5\" "
        "Booster=\"3\"/></Settings>"));
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.bits, 8);
    EXPECT_EQ(s.samples, 8000);
    EXPECT_EQ(s.speed, 0.5);
    EXPECT_EQ(s.booster, 3);
}

TEST(Settings, EqualizerFrequenciesAboveTheTopAreHeldThere)
{
    // The two ends differ: too high is cut to 22050, too low gives the default of the third band,
    // 800. Zero is in range and stays zero.
    struct {
        const char* text;
        double expected;
    } cases[] = {
        { "22050", 22050.0 }, { "22050.5", 22050.0 }, { "30000", 22050.0 },
        { "1e400", 22050.0 }, // beyond any double
        { "0", 0.0 }, { "-1", 800.0 }, // below the range: the default
    };
    for (auto& c : cases) {
        Settings s;
        s.load(write_settings(u"eq.xml",
            std::string("<Settings><Equalizer3 Frequency=\"") + c.text + "\" Active=\"true\"/></Settings>"));
        EXPECT_EQ(s.equalizer[2].frequency, c.expected) << c.text;
        // A frequency that is cut or replaced must not take the band's other attributes with it.
        EXPECT_TRUE(s.equalizer[2].active) << c.text;
    }
}

TEST(Settings, ButtonsBeyondTheDeviceAreDropped)
{
    Settings s;
    // The valid buttons are 0 to n - 1. With n = 4 the file below names Button0, Button3 and
    // Button5, and the last has no place in the record.
    int n = static_cast<int>(s.buttons.size());
    ASSERT_GT(n, 0);
    std::string xml = "<Settings><Buttons Button0=\"Play\" Button" + std::to_string(n - 1)
        + "=\"Stop\" Button" + std::to_string(n + 1) + "=\"Record\"/></Settings>";
    s.load(write_settings(u"buttons.xml", xml));
    EXPECT_EQ(s.buttons.size(), std::size_t(n));
    EXPECT_EQ(s.buttons[0], u"Play");
    EXPECT_EQ(s.buttons[std::size_t(n - 1)], u"Stop");
    std::u16string path = prepare(u"buttons2.xml");
    s.save(path);
    // The button without a place must not come back through a save either.
    EXPECT_EQ(xpath(path, "count(/Settings/Buttons/@Button" + std::to_string(n + 1) + ")"), "0");
}

TEST(Settings, SaveIntoAMissingFolderFails)
{
    // save() does not create the folder; it reports the failure through its result.
    EXPECT_FALSE(Settings().save(u"\\No Such Folder\\Wavorium.xml"));
}

namespace {

const std::u16string root = u"HKEY_CLASSES_ROOT\\";

// The extension's default value names a class, and the class key holds the command and the icon.
// An empty value name means the default value of a key. Existing values are overwritten, so each
// test sets its own start for the types it registers.
void register_type(const std::u16string& extension, const std::u16string& class_name,
    const std::u16string& command, const std::u16string& icon)
{
    reg_set_string(root + u"." + extension, u"", class_name);
    reg_set_string(root + class_name + u"\\Shell\\Open\\Command", u"", command);
    reg_set_string(root + class_name + u"\\DefaultIcon", u"", icon);
}

std::u16string command_of(const std::u16string& class_name)
{
    // Set beforehand so that an absent value, which leaves the text as it is, can be told from one
    // that is present but empty.
    std::u16string value = u"<none>";
    reg_get_string(root + class_name + u"\\Shell\\Open\\Command", u"", value);
    return value;
}

std::u16string icon_of(const std::u16string& class_name)
{
    // As in command_of(), this text remains when the class has no icon value.
    std::u16string value = u"<none>";
    reg_get_string(root + class_name + u"\\DefaultIcon", u"", value);
    return value;
}

} // namespace

TEST(Associations, TakingOver)
{
    // wav from another player: its command and icon are kept to give back.
    register_type(u"wav", u"otherwav", u"player.exe %1", u"player.exe,-1");
    // mp3 already the program's: nothing is written, the kept command stays.
    register_type(u"mp3", u"mp3sound", own_open_command(), own_icon());
    // m3u held by an older copy of the program: nothing is kept.
    register_type(u"m3u", u"m3ulists", u"\"\\Old\\Wavorium.exe\" %1", u"old,-0");
    Settings s;
    s.associate_mp3_cmd = u"kept";
    // The flags stand for mp3, wav, m3u, ogg and wma in that order; true takes the type over,
    // false gives it back if the program holds it.
    s.apply_associations(true, true, true, false, false);
    EXPECT_EQ(command_of(u"otherwav"), own_open_command());
    EXPECT_EQ(icon_of(u"otherwav"), own_icon());
    EXPECT_EQ(s.associate_wav_cmd, u"player.exe %1");
    EXPECT_EQ(s.associate_wav_icon, u"player.exe,-1");
    EXPECT_EQ(s.associate_mp3_cmd, u"kept");
    EXPECT_EQ(command_of(u"m3ulists"), own_open_command());
    EXPECT_EQ(s.associate_m3u_cmd, u"");
    EXPECT_EQ(s.associate_m3u_icon, u"");
    // ogg as the device comes: its class is kept and the device player's command is kept to give back.
    std::u16string ogg_class, before, icon;
    // The class and command are read from the device rather than assumed, and must be read before
    // the takeover replaces the command.
    reg_get_string(root + u".ogg", u"", ogg_class);
    ASSERT_TRUE(read_association(u"ogg", before, icon));
    // The false flags below also give back wav, mp3 and m3u, which the program now holds, and this
    // new record has nothing kept for them. The checks on those types therefore have to come
    // before this point.
    Settings t;
    EXPECT_FALSE(t.holds_association(type_ogg));
    t.apply_associations(false, false, false, true, false);
    std::u16string after_class;
    reg_get_string(root + u".ogg", u"", after_class);
    EXPECT_EQ(after_class, ogg_class);
    EXPECT_EQ(command_of(ogg_class), own_open_command());
    EXPECT_TRUE(t.holds_association(type_ogg));
    EXPECT_EQ(t.associate_ogg_cmd, before);
}

TEST(Associations, GivingBack)
{
    // wav: the program holds it; the kept command and icon come back.
    register_type(u"wav", u"wavfile", own_open_command(), own_icon());
    // mp3: another program took it since; nothing is written.
    register_type(u"mp3", u"mp3sound", u"other.exe %1", u"other,-2");
    // m3u: the program holds it but nothing was kept; its command and icon go, no empty command
    // is written in their place.
    register_type(u"m3u", u"m3ulists", own_open_command(), own_icon());
    // Stands for a record loaded after an earlier takeover: wav has both values kept, mp3 a
    // command that is out of date, m3u nothing.
    Settings s;
    s.associate_wav_cmd = u"player.exe %1";
    s.associate_wav_icon = u"player.exe,-1";
    s.associate_mp3_cmd = u"old.exe %1";
    EXPECT_TRUE(s.holds_association(type_wav));
    EXPECT_TRUE(s.holds_association(type_m3u));
    // Holding is judged by the command now in the registry, not by what the record keeps, so
    // another program's command gives false.
    EXPECT_FALSE(Settings().holds_association(type_mp3));
    s.apply_associations(false, false, false, false, false);
    EXPECT_EQ(command_of(u"wavfile"), u"player.exe %1");
    EXPECT_EQ(icon_of(u"wavfile"), u"player.exe,-1");
    EXPECT_EQ(command_of(u"mp3sound"), u"other.exe %1");
    // The marker shows that the value is gone; an empty command left in its place would read as an
    // empty text.
    EXPECT_EQ(command_of(u"m3ulists"), u"<none>");
    EXPECT_EQ(icon_of(u"m3ulists"), u"<none>");
    EXPECT_FALSE(s.holds_association(type_m3u));
    // The kept values are cleared for each type, even for mp3, whose kept command was not written
    // back. A later call thus cannot restore a command that is out of date.
    for (int t = 0; t < sound_file_type_count; ++t) {
        EXPECT_EQ(s.association_command(SoundFileType(t)), u"");
        EXPECT_EQ(s.association_icon(SoundFileType(t)), u"");
    }
}
