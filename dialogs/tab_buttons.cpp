// The Buttons page of the settings dialog and its list of buttons.
#include "dialogs/tab_buttons.h"

#include "app/hardware_keys.h"
#include "skin/skin.h"

namespace {

// The actions a button can run: the caption's language key and the main form's command.
const std::pair<const char16_t*, const char16_t*> g_actions[] = {
    { u"SettingsButtonsNone", u"" },
    { u"SettingsButtonsPlay", u"Play" },
    { u"SettingsButtonsRecord", u"Record" },
    { u"SettingsButtonsStop", u"Stop" },
    { u"SettingsButtonsPrevious", u"Prev" },
    { u"SettingsButtonsNext", u"Next" },
    { u"SettingsButtonsNewBookmark", u"NewBookmark" },
    { u"SettingsButtonsPlayStop", u"PlayStop" },
    { u"SettingsButtonsRecordStop", u"RecordStop" },
    { u"SettingsButtonsForward", u"Forward" },
    { u"SettingsButtonsRewind", u"Rewind" },
    { u"SettingsButtonsVolumeUp", u"VolumeUp" },
    { u"SettingsButtonsVolumeDown", u"VolumeDown" },
};

} // namespace

// ControlIconList ---------------------------------------------------------------------------------

ControlIconList::ControlIconList(ControlContainer* container, const std::u16string& name, int32_t kind,
    const std::vector<std::u16string>* captions)
    : ControlGrid(container, name, kind)
    , m_captions(captions)
{
    if (kind != KIND_NONE) {
        m_icon_width = scaled_int_property(u"IconWidth", 0);
        m_icon_resolution = scaled_int_property(u"IconResolution", 0);
        m_name_width = scaled_int_property(u"NameWidth", 0);
    }
}

int32_t ControlIconList::column_width(int32_t column)
{
    if (column == 0)
        return m_icon_width;
    if (column == 1)
        return m_name_width;
    return -1;
}

void ControlIconList::draw_cell(int32_t column, int32_t row, Canvas& canvas, SkinPair at, SkinPair extent,
    bool selected, bool highlighted)
{
    const Style& look = cell_style(selected, highlighted);
    look.picture.draw(canvas, at, extent);
    if (row < 0 || row >= int32_t(rows.size()))
        return;
    const ListItem& item = rows[size_t(row)];
    if (column == 0) {
        if (item.icon)
            DrawIconEx(canvas.dc(), at.first + (extent.first - m_icon_resolution) / 2, at.second, item.icon,
                0, 0, 0, nullptr, DI_NORMAL);
        return;
    }
    std::u16string text;
    if (column == 1)
        text = item.text;
    else if (m_captions && item.action >= 0 && item.action < int32_t(m_captions->size()))
        text = (*m_captions)[size_t(item.action)];
    const SkinPair low = border_min();
    look.font.draw_text(canvas, look.colour, text, { at.first + low.first, at.second },
        { extent.first - low.first, extent.second }, 0, 1);
}

// TabButtons --------------------------------------------------------------------------------------

TabButtons::TabButtons(ControlTab& tab, const std::u16string& name, Settings& settings)
    : ControlTabPage(tab, name, KIND_FORM_TEMPLATE, nullptr)
    , m_unmap(get_panel_container(), u"chkUnmap", KIND_FORM_TEMPLATE)
    , m_assign(get_panel_container(), u"cbAssign", KIND_FORM_TEMPLATE)
    , m_list(get_panel_container(), u"lstButtons", KIND_FORM_TEMPLATE, &m_assign.strings)
{
    // Only the list of buttons is read: the page's keys get no command.
    make_hardware_keys(m_keys, *this);
    m_unmap.set_checked(settings.unmap_when_inactive);
    for (const auto& [key, command] : g_actions) {
        m_assign.strings.push_back(skin_text_or_key(key));
        m_commands.emplace_back(command);
    }
    m_assign.select(0);
    m_assign.update_text();
    const std::vector<HardwareKey>& keys = m_keys->keys();
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::u16string command = i < settings.buttons.size() ? settings.buttons[i] : std::u16string();
        m_list.rows.push_back(
            { keys[i].name, find_action(command), keys[i].icon, ListItem::hardware_button });
    }
    m_list.rows.push_back({ skin_text_or_key(u"SettingsButtonsJoyLeft"),
        find_action(settings.joy_left_action), nullptr, ListItem::joystick_left });
    m_list.rows.push_back({ skin_text_or_key(u"SettingsButtonsJoyRight"),
        find_action(settings.joy_right_action), nullptr, ListItem::joystick_right });
    m_list.refresh();
    m_list.set_current(0);
}

TabButtons::~TabButtons()
{
    delete_hardware_keys(m_keys);
}

int32_t TabButtons::find_action(const std::u16string& command) const
{
    for (size_t i = 0; i < m_commands.size(); ++i)
        if (m_commands[i] == command)
            return int32_t(i);
    return 0;
}

void TabButtons::on_selection_changed(Control* sender)
{
    const int32_t row = m_list.current().second;
    if (row < 0 || row >= int32_t(m_list.rows.size()))
        return;
    if (sender == &m_assign) {
        m_list.rows[size_t(row)].action = m_assign.selected_index();
        m_list.refresh();
    } else if (sender == &m_list) {
        m_assign.select(m_list.rows[size_t(row)].action);
        m_assign.update_text();
    }
}

void TabButtons::apply(Settings& settings)
{
    settings.unmap_when_inactive = m_unmap.is_checked();
    settings.buttons.clear();
    for (const ListItem& item : m_list.rows) {
        const int32_t action = item.action;
        const std::u16string command = action >= 0 && action < int32_t(m_commands.size())
            ? m_commands[size_t(action)]
            : std::u16string();
        if (item.kind == ListItem::joystick_left)
            settings.joy_left_action = command;
        else if (item.kind == ListItem::joystick_right)
            settings.joy_right_action = command;
        else
            settings.buttons.push_back(command);
    }
}
