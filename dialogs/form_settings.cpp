// The settings dialog's frame and its Recording, Playback and Language pages.
#include "dialogs/form_settings.h"

#include "foundation/file_system.h"
#include "foundation/path.h"
#include "skin/skin.h"

// The recording formats ---------------------------------------------------------------------------

const std::vector<RecordingFormat>& recording_formats()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. An entry's position is its combo row, and default_format counts on it. The numbers
    // are also the keys that ControlFormats::select matches: settings stored with bitrate 344000
    // find their entry only while that value stays here.
    static const std::vector<RecordingFormat> formats = {
        { u"GSM", 1, 16, 8000, 13000, u"GSM 8kHz; 16bit, mono" },
        { u"mp3", 1, 16, 8000, 16000, u"mp3 8kHz; 16bit, mono (16 kbps)" },
        { u"mp3", 1, 16, 11025, 16000, u"mp3 11kHz; 16bit, mono (16 kbps)" },
        { u"mp3", 1, 16, 11025, 32000, u"mp3 11kHz; 16bit, mono (32 kbps)" },
        { u"mp3", 1, 16, 22050, 32000, u"mp3 22kHz; 16bit, mono (32 kbps)" },
        { u"mp3", 1, 16, 44100, 64000, u"mp3 44kHz; 16bit, mono (64 kbps)" },
        { u"mp3", 1, 16, 44100, 96000, u"mp3 44kHz; 16bit, mono (96 kbps)" },
        // The recorder records 16-bit samples that the ADPCM writer encodes to 4 bits.
        { u"ADPCM", 1, 16, 11025, 44000, u"ADPCM 11kHz; 4bit, mono (44 kbps)" },
        { u"ADPCM", 1, 16, 22050, 88000, u"ADPCM 22kHz; 4bit, mono (88 kbps)" },
        { u"ADPCM", 1, 16, 44100, 176000, u"ADPCM 44kHz; 4bit, mono (176 kbps)" },
        { u"PCM", 1, 8, 11025, 88000, u"wav 11kHz; 8bit, mono (88 kbps)" },
        { u"PCM", 1, 16, 11025, 176000, u"wav 11kHz; 16bit, mono (176 kbps)" },
        { u"PCM", 1, 8, 22050, 176000, u"wav 22kHz; 8bit, mono (176 kbps)" },
        { u"PCM", 1, 16, 22050, 344000, u"wav 22kHz; 16bit, mono (344 kbps)" },
        { u"PCM", 1, 16, 44100, 688000, u"wav 44kHz; 16bit, mono (688 kbps)" },
    };
    return formats;
}

namespace {

// The mp3 entry with 22050 samples and 32000 bits per second; an entry inserted before it would
// shift this fallback.
constexpr size_t default_format = 4;

} // namespace

ControlFormats::ControlFormats(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlDropdown(container, name, kind)
    , m_formats(recording_formats())
{
    // Made in the body because it needs the container and the skin property of the finished base.
    // It must exist before show_selected, which writes to it unchecked.
    m_text = std::make_unique<ControlText>(
        &this->container(), kind == KIND_NONE ? u"" : text_property(u"EditKind", u""), KIND_GLOBAL);
    apply_rect();
    show_selected();
}

ControlFormats::~ControlFormats()
{
    // The list is inherited, so left to the language the text part would go first, as a member of
    // the derived class. Here the list goes first, and both go while the combo is still whole.
    m_list.reset();
    m_text.reset();
}

FormDropdown* ControlFormats::create_dropdown_form(SkinPair point, SkinPair size)
{
    return open_list(*this, point, size);
}

void ControlFormats::on_dropdown_closed(Control*)
{
    close_list(*this);
}

void ControlFormats::on_cell_down(Control* sender, const GridCellEvent& cell)
{
    list_cell_down(*this, sender, cell);
}

void ControlFormats::on_selection_changed(Control* sender)
{
    // The caption is refreshed before the container hears of the change, so a handler there
    // already sees the new text. A change sent by the list itself stays inside the combo;
    // own_selection_changed passes the combo as sender, and that one is passed on.
    show_selected();
    if (!is_list(sender))
        get_container()->on_selection_changed(sender);
}

void ControlFormats::show_selected()
{
    const int32_t index = selected_index();
    // The test for negative values has to come before the cast to size_t, which would turn -1 into
    // a huge index.
    const bool valid = index >= 0 && index < int32_t(m_formats.size());
    m_text->set_text(valid ? m_formats[size_t(index)].caption : m_formats.front().caption);
}

void ControlFormats::draw_item(
    int32_t, int32_t row, Canvas& canvas, SkinPair at, SkinPair extent, bool selected, bool highlighted)
{
    // The cell styles, borders and indent all come from the open list, so without one there is
    // nothing to draw with.
    if (!m_list)
        return;
    const Style& look = m_list->cell_style(selected, highlighted);
    // Drawn before the row check, so that a cell without an entry still gets its background.
    look.picture.draw(canvas, at, extent);
    if (row < 0 || row >= int32_t(m_formats.size()))
        return;
    // The text keeps clear of both borders and the indent. With a left border of 2, a right border
    // of 3, an indent of 4 and a cell 200 wide, it starts 6 from the cell's left edge and is 200 -
    // 2 - 3 - 4 = 191 wide.
    const SkinPair low = m_list->border_min();
    const SkinPair high = m_list->border_max();
    const int32_t indent = m_list->indent();
    look.font.draw_text(canvas, look.colour, m_formats[size_t(row)].caption,
        { at.first + low.first + indent, at.second + low.second },
        { extent.first - low.first - high.first - indent, extent.second - low.second - high.second }, 0, 1);
}

void ControlFormats::select(
    const std::u16string& codec, int32_t channels, int32_t bits, int32_t samples, int32_t bitrate)
{
    // Selected first, so that a combination missing from the list leaves the default in place. For
    // mp3, 1, 16, 11025, 32000 the loop passes entry 2, which differs only in bitrate, and stops
    // at entry 3. ADPCM entries match with 16 bits, the recorder's width, not with the 4 bits in
    // their captions.
    select(int32_t(default_format));
    for (size_t i = 0; i < m_formats.size(); ++i) {
        const RecordingFormat& f = m_formats[i];
        if (f.bits == bits && f.channels == channels && f.codec == codec && f.samples == samples
            && f.bitrate == bitrate) {
            select(int32_t(i));
            return;
        }
    }
}

const RecordingFormat& ControlFormats::selected_format() const
{
    // An index outside the list yields the default entry, so TabRecording::apply gets a complete
    // format in every case.
    const int32_t index = m_selected;
    if (index >= 0 && index < int32_t(m_formats.size()))
        return m_formats[size_t(index)];
    return m_formats[default_format];
}

// TabRecording ------------------------------------------------------------------------------------

TabRecording::TabRecording(ControlTab& tab, const std::u16string& name, Settings& settings)
    : ControlTabPage(tab, name, KIND_FORM_TEMPLATE, nullptr)
    , m_formats(get_panel_container(), u"cbFormats", KIND_FORM_TEMPLATE)
    , m_default_dir(get_panel_container(), u"chkDefaultDir", KIND_FORM_TEMPLATE)
    , m_directory(get_panel_container(), u"cbDirectory", KIND_FORM_TEMPLATE)
    , m_create_date_folder(get_panel_container(), u"chkCreateDateFolder", KIND_FORM_TEMPLATE)
    , m_prefix(get_panel_container(), u"editPrefix", KIND_FORM_TEMPLATE)
    , m_include_date(get_panel_container(), u"chkIncludeDate", KIND_FORM_TEMPLATE)
    , m_turn_off(get_panel_container(), u"cbTurnOff", KIND_FORM_TEMPLATE)
{
    m_prefix.set_text(settings.prefix);
    // The combo starts at the root, then the stored folder goes straight into the text part, since
    // that is where apply reads the folder back.
    m_directory.set_text(u"\\");
    m_directory.text_part().set_text(settings.folder);
    m_default_dir.set_checked(settings.default_folder);
    m_create_date_folder.set_checked(settings.date_folder);
    m_include_date.set_checked(settings.include_date);
    m_formats.select(settings.codec, settings.channels, settings.bits, settings.samples, settings.bitrate);
    m_turn_off.select_value_at_least(settings.record_turn_off);
    // Comes after the switches are set, because it reads the state of m_default_dir.
    update_enabling();
}

void TabRecording::update_enabling()
{
    // Disabling only blocks the two controls: apply does not look at the enabled state and stores
    // their values either way.
    const bool fixed_folder = m_default_dir.is_checked();
    m_directory.set_enabled(fixed_folder);
    m_create_date_folder.set_enabled(fixed_folder);
}

void TabRecording::on_click(Control* sender, const ClickEvent& click)
{
    // Clicks on these two switches end here and do not reach the base page.
    if (sender == &m_default_dir || sender == &m_create_date_folder) {
        update_enabling();
        return;
    }
    ControlTabPage::on_click(sender, click);
}

void TabRecording::apply(Settings& settings)
{
    settings.prefix = m_prefix.text();
    settings.folder = m_directory.text_part().text();
    settings.default_folder = m_default_dir.is_checked();
    settings.date_folder = m_create_date_folder.is_checked();
    settings.include_date = m_include_date.is_checked();
    // All five fields come from one entry, so the settings describe a format of the list
    // afterwards. If the stored values matched no entry, the constructor left the default
    // selected, and applying replaces them with it even when the user touched nothing.
    const RecordingFormat& format = m_formats.selected_format();
    settings.codec = format.codec;
    settings.channels = format.channels;
    settings.bits = format.bits;
    settings.samples = format.samples;
    settings.bitrate = format.bitrate;
    const int32_t turn_off = m_turn_off.selected_index();
    // With no item selected the stored time stays.
    if (turn_off >= 0 && turn_off < int32_t(m_turn_off.items.size()))
        settings.record_turn_off = m_turn_off.items[size_t(turn_off)].value;
}

// TabPlayback -------------------------------------------------------------------------------------

TabPlayback::TabPlayback(ControlTab& tab, const std::u16string& name, Settings& settings)
    : ControlTabPage(tab, name, KIND_FORM_TEMPLATE, nullptr)
    , m_mode(get_panel_container(), u"cbMode", KIND_FORM_TEMPLATE)
    , m_turn_off(get_panel_container(), u"cbTurnOff", KIND_FORM_TEMPLATE)
{
    // The index of a mode's text is the play mode.
    m_mode.strings = {
        skin_text_or_key(u"PlaybackModeSingleFile"),
        skin_text_or_key(u"PlaybackModeSingleFileRepeat"),
        skin_text_or_key(u"PlaybackModeAllFilesByOrder"),
        skin_text_or_key(u"PlaybackModeAllFilesRepeating"),
        skin_text_or_key(u"PlaybackModeShuffle"),
    };
    // The mode's number is used as the row: mode 2 shows PlaybackModeAllFilesByOrder. The strings
    // above must therefore keep the order of the PlayMode values.
    m_mode.select(int32_t(settings.mode));
    m_mode.update_text();
    m_turn_off.select_value_at_least(settings.play_turn_off);
}

void TabPlayback::apply(Settings& settings)
{
    // A mode beyond the list was selected as an index without an item and stays as it was.
    settings.mode = PlayMode(m_mode.selected_index());
    const int32_t turn_off = m_turn_off.selected_index();
    // An index without an item leaves the stored time untouched, as on the recording page.
    if (turn_off >= 0 && turn_off < int32_t(m_turn_off.items.size()))
        settings.play_turn_off = m_turn_off.items[size_t(turn_off)].value;
}

// TabLanguage -------------------------------------------------------------------------------------

namespace {

// Collects the names that the language combo offers, in the order the enumeration reports them.
class LanguageFiles : public FileVisitor {
public:
    bool on_file(const std::u16string& path) override
    {
        // Reduced by path_name_only to the form in which settings.language is kept, since apply
        // stores the shown name unchanged.
        names.push_back(path_name_only(path));
        return true;
    }
    bool on_folder(const std::u16string&) override { return true; }

    std::vector<std::u16string> names;
};

} // namespace

TabLanguage::TabLanguage(ControlTab& tab, const std::u16string& name, Settings& settings)
    : ControlTabPage(tab, name, KIND_FORM_TEMPLATE, nullptr)
    , m_language(get_panel_container(), u"cbLanguage", KIND_FORM_TEMPLATE)
{
    LanguageFiles files;
    enumerate_files(files, u"%app_path%", u"*.lng", u"*", false);
    m_language.strings = files.names;
    // The first file found is the fallback. When the stored name matches none, the combo shows
    // this one, and apply then treats it as a new choice, storing and loading it.
    m_language.select(0);
    for (size_t i = 0; i < files.names.size(); ++i) {
        // Looser than the exact comparison in apply: a name that is equal as a path but spelled
        // differently is selected here, and apply then stores the spelling found on disk.
        if (path_equal(files.names[i], settings.language)) {
            m_language.select(int32_t(i));
            break;
        }
    }
    m_language.update_text();
}

void TabLanguage::apply(Settings& settings)
{
    const std::u16string shown = m_language.text_part().text();
    // With no language file the combo shows nothing: the stored name stays, nothing is loaded.
    if (m_language.strings.empty() || shown == settings.language)
        return;
    settings.language = shown;
    // Asked for only after the new name is stored, so that the path belongs to the new language.
    const std::u16string file = settings.language_file();
    // The main skin first, then the dialog's own skin (the dialog skin in the program).
    Skin& own = form()->skin();
    // When the parent form shares the dialog's skin, the texts are loaded once, by the call below;
    // without a parent only the dialog's skin gets them.
    if (Form* owner = form()->parent(); owner && &owner->skin() != &own)
        owner->skin().load_texts(file);
    own.load_texts(file);
}

// FormSettings ------------------------------------------------------------------------------------

FormSettings::FormSettings(Form* parent, Skin& skin, Settings* settings)
    : Form(parent, skin, u"Settings", nullptr)
    , m_settings(settings)
    , m_tabs(this, u"tabSettings", KIND_FORM_TEMPLATE)
{
    // The pages take m_tabs by reference, so it has to be constructed before them. The settings
    // pointer must not be null, and its target must outlive the dialog, because apply writes
    // through it again.
    m_recording = std::make_unique<TabRecording>(m_tabs, u"tabRecording", *settings);
    m_playback = std::make_unique<TabPlayback>(m_tabs, u"tabPlayback", *settings);
    m_buttons = std::make_unique<TabButtons>(m_tabs, u"tabButtons", *settings);
    m_schedule = std::make_unique<TabSchedule>(m_tabs, u"tabSchedule", *settings);
    m_associate = std::make_unique<TabAssociate>(m_tabs, u"tabAssociate", *settings);
    m_language = std::make_unique<TabLanguage>(m_tabs, u"tabLanguage", *settings);
    m_skin = std::make_unique<TabSkin>(m_tabs, u"tabSkin", *settings);
    m_menu = std::make_unique<ControlMenuMain>(*this, u"menuMain", KIND_FORM_TEMPLATE);
}

FormSettings::~FormSettings()
{
    // Reverse order of creation, while m_tabs and the form itself are still whole.
    m_menu.reset();
    m_skin.reset();
    m_language.reset();
    m_associate.reset();
    m_schedule.reset();
    m_buttons.reset();
    m_playback.reset();
    m_recording.reset();
}

void FormSettings::on_click(Control* sender, const ClickEvent&)
{
    // Nothing is stored here: closing leads to can_close, which applies the pages, so the button
    // and the window's own close have the same effect.
    if (sender && sender->name() == u"btnOk")
        close();
}

bool FormSettings::can_close()
{
    // The question itself has a side effect, so it may be asked only when the form is really meant
    // to close.
    apply();
    return true;
}

void FormSettings::apply()
{
    // A second close request of the same showing changes nothing more.
    if (m_applied)
        return;
    // Set before the pages run, so a close request arriving while they apply returns at once. It
    // is not cleared again, so one dialog object writes its pages a single time.
    m_applied = true;
    m_recording->apply(*m_settings);
    m_playback->apply(*m_settings);
    m_language->apply(*m_settings);
    m_skin->apply(*m_settings);
    m_buttons->apply(*m_settings);
    m_schedule->apply(*m_settings);
    m_associate->apply(*m_settings);
}
