// The Schedule, Associate and Skin pages of the settings dialog.
#include "dialogs/settings_pages.h"

#include "dialogs/message_forms.h"
#include "document/recording_names.h"
#include "foundation/path.h"
#include "foundation/registry.h"
#include "foundation/thread.h"
#include "skin/form.h"
#include "skin/form_impl.h"
#include "skin/skin.h"

#include <algorithm>

const char16_t* const today_skin_key = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\APPS\\Tesmar Wavorium";
const char16_t* const today_item_key = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Today\\Items\\Wavorium";
const char16_t* const default_today_skin
    = u"%program_files%\\Tesmar\\Wavorium\\skins\\today default\\Today Default.skin";

// ControlScheduleGrid -----------------------------------------------------------------------------

ControlScheduleGrid::ControlScheduleGrid(
    ControlContainer* container, const std::u16string& name, int32_t kind, const Schedule& schedule)
    : ControlGrid(container, name, kind)
    , m_schedule(schedule)
{
    if (kind != KIND_NONE)
        m_begin_width = scaled_int_property(u"BeginWidth", 0);
    refresh();
}

void ControlScheduleGrid::reload()
{
    ControlGrid::reload();
    if (kind() != KIND_NONE)
        m_begin_width = scaled_int_property(u"BeginWidth", 0);
}

void ControlScheduleGrid::draw_cell(int32_t column, int32_t row, Canvas& canvas, SkinPair at, SkinPair extent,
    bool selected, bool highlighted)
{
    const Style& look = cell_style(selected, highlighted);
    look.picture.draw(canvas, at, extent);
    if (row < 0 || row >= m_schedule.count())
        return;
    const Task& task = m_schedule.at(row);
    const SkinPair low = border_min();
    look.font.draw_text(canvas, look.colour, datetime_text(column == 0 ? task.begin : task.end),
        { at.first + low.first, at.second }, { extent.first - low.first, extent.second }, 0, 1);
}

// TabSchedule -------------------------------------------------------------------------------------

TabSchedule::TabSchedule(ControlTab& tab, const std::u16string& name, Settings& settings)
    : ControlTabPage(tab, name, KIND_FORM_TEMPLATE, nullptr)
    , m_add(get_panel_container(), u"btnAdd", KIND_FORM_TEMPLATE)
    , m_delete(get_panel_container(), u"btnDelete", KIND_FORM_TEMPLATE)
    , m_change(get_panel_container(), u"btnChange", KIND_FORM_TEMPLATE)
    , m_delete_all(get_panel_container(), u"btnDeleteAll", KIND_FORM_TEMPLATE)
    , m_grid(get_panel_container(), u"grdSchedule", KIND_FORM_TEMPLATE, settings.schedule)
    , m_date_begin(get_panel_container(), u"calDateBegin", KIND_FORM_TEMPLATE)
    , m_date_end(get_panel_container(), u"calDateEnd", KIND_FORM_TEMPLATE)
    , m_time_begin(get_panel_container(), u"calTimeBegin", KIND_FORM_TEMPLATE)
    , m_time_end(get_panel_container(), u"calTimeEnd", KIND_FORM_TEMPLATE)
{
    m_delete.set_enabled(false);
    m_change.set_enabled(false);
    m_delete_all.set_enabled(false);
}

namespace {

// The date of one control with the time of day of another.
DateTime combined(const ControlDateTime& date, const ControlDateTime& time)
{
    DateTime value = date.date();
    const DateTimeFields clock = time.date().to_fields();
    value.set_time_of_day(clock.hour, clock.minute, clock.second);
    return value;
}

} // namespace

void TabSchedule::on_selection_changed(Control* sender)
{
    if (sender != &m_grid)
        return;
    const std::set<int32_t>& rows = m_grid.selection();
    const size_t n = rows.size();
    if (n == 1) {
        const Task& task = m_grid.schedule().at(*rows.begin());
        m_date_begin.set_date(task.begin);
        m_time_begin.set_date(task.begin);
        m_date_end.set_date(task.end);
        m_time_end.set_date(task.end);
    }
    m_delete.set_enabled(n != 0);
    m_change.set_enabled(n == 1);
    m_delete_all.set_enabled(m_grid.schedule().count() > 0);
}

void TabSchedule::on_click(Control* sender, const ClickEvent&)
{
    Schedule& schedule = m_grid.schedule();
    if (sender == &m_add) {
        add_task();
    } else if (sender == &m_delete) {
        const std::set<int32_t> rows = m_grid.selection();
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
            schedule.remove(*row);
        m_grid.clear();
        m_grid.refresh();
    } else if (sender == &m_delete_all) {
        schedule.clear();
        m_grid.clear();
        m_grid.refresh();
    } else if (sender == &m_change) {
        if (m_grid.selection().size() != 1)
            return;
        const int32_t row = *m_grid.selection().begin();
        const Task kept = schedule.at(row);
        schedule.remove(row);
        if (!add_task())
            schedule.add(kept);
        m_grid.refresh();
    }
}

bool TabSchedule::add_task()
{
    const DateTime begin = combined(m_date_begin, m_time_begin);
    const DateTime end = combined(m_date_end, m_time_end);
    if (begin.compare_to(end) >= 0) {
        show_error(u"SettingsScheduleBadStopStart");
        return false;
    }
    const int index = m_grid.schedule().add(Task(begin, end));
    if (index == -1) {
        show_error(u"SettingsScheduleOverlaped");
        return false;
    }
    m_grid.clear();
    m_grid.select_single(index);
    m_grid.refresh();
    return true;
}

void TabSchedule::show_error(const std::u16string& message_key)
{
    FormError error(form(), get_container()->skin());
    error.set_texts(skin_text_or_key(u"form.Main.Caption.Text"), skin_text_or_key(message_key));
    error.do_modal();
}

void TabSchedule::apply(Settings& settings)
{
    settings.schedule = m_grid.schedule();
}

// TabAssociate ------------------------------------------------------------------------------------

TabAssociate::TabAssociate(ControlTab& tab, const std::u16string& name, Settings& settings)
    : ControlTabPage(tab, name, KIND_FORM_TEMPLATE, nullptr)
    , m_checks { { get_panel_container(), u"chkWAV", KIND_FORM_TEMPLATE },
        { get_panel_container(), u"chkMP3", KIND_FORM_TEMPLATE },
        { get_panel_container(), u"chkM3U", KIND_FORM_TEMPLATE },
        { get_panel_container(), u"chkOGG", KIND_FORM_TEMPLATE },
        { get_panel_container(), u"chkWMA", KIND_FORM_TEMPLATE } }
{
    // A type the program took while it had no other handler keeps no command to give back, yet
    // the program holds it: the box is ticked for it too, so that closing leaves it held.
    for (int i = 0; i < sound_file_type_count; ++i)
        m_checks[i].set_checked(settings.holds_association(SoundFileType(i)));
}

void TabAssociate::apply(Settings& settings)
{
    settings.apply_associations(m_checks[type_wav].is_checked(), m_checks[type_mp3].is_checked(),
        m_checks[type_m3u].is_checked(), m_checks[type_ogg].is_checked(), m_checks[type_wma].is_checked());
}

// SkinEnumerator ----------------------------------------------------------------------------------

bool find_path(const std::vector<std::u16string>& list, const std::u16string& path, int32_t& index)
{
    const std::u16string wanted = expand_path(path);
    for (size_t i = 0; i < list.size(); ++i) {
        if (path_equal(expand_path(list[i]), wanted)) {
            index = int32_t(i);
            return true;
        }
    }
    return false;
}

bool SkinEnumerator::on_file(const std::u16string& path)
{
    std::u16string extension = path_extension(path);
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; });
    if (extension != u"skin")
        return true;
    const SkinPair screen = get_screen_size();
    std::vector<std::u16string>* list = nullptr;
    if (is_skin_file_compatible(path, u"Wavorium_500", screen))
        list = &main_skins;
    else if (is_skin_file_compatible(path, u"WavoriumToday_500", screen))
        list = &today_skins;
    else
        return true;
    int32_t index = 0;
    if (find_path(*list, path, index))
        (*list)[size_t(index)] = path;
    else
        list->push_back(path);
    return true;
}

bool SkinEnumerator::on_folder(const std::u16string& path)
{
    if (!path_is_under(u"%windows%", path))
        enumerate_files(*this, path, u"*", u"*", false);
    return true;
}

// TabSkin -----------------------------------------------------------------------------------------

namespace {

// The current Today skin: the registry's, else the default.
std::u16string current_today_skin()
{
    std::u16string current;
    if (!reg_get_string(today_skin_key, u"TodaySkin", current))
        current = default_today_skin;
    return current;
}

void fill_names(ControlComboStrings& combo, const std::vector<std::u16string>& paths)
{
    combo.strings.clear();
    for (const std::u16string& path : paths)
        combo.strings.push_back(path_name_only(path));
}

} // namespace

TabSkin::TabSkin(ControlTab& tab, const std::u16string& name, Settings& settings)
    : ControlTabPage(tab, name, KIND_FORM_TEMPLATE, nullptr)
    , m_main(get_panel_container(), u"cmbMain", KIND_FORM_TEMPLATE)
    , m_today(get_panel_container(), u"cmbToday", KIND_FORM_TEMPLATE)
    , m_main_preview(get_panel_container(), u"frmMainPreview", KIND_FORM_TEMPLATE)
    , m_today_preview(get_panel_container(), u"frmTodayPreview", KIND_FORM_TEMPLATE)
{
    enumerate_files(m_skins, combine_path(u"%app_path%", u"skins"), u"*.skin", u"*", false);
    enumerate_files(
        m_skins, combine_path(combine_path(u"%app_path%", u"TodayPlugin"), u"skins"), u"*.skin", u"*", false);

    int32_t index = 0;
    if (find_path(m_skins.today_skins, default_today_skin, index))
        m_skins.today_skins[size_t(index)] = default_today_skin;
    else
        m_skins.today_skins.push_back(default_today_skin);

    fill_names(m_main, m_skins.main_skins);
    if (find_path(m_skins.main_skins, settings.skin, index)) {
        m_main.select(index);
        show_preview(false, index);
    }
    m_main.update_text();

    fill_names(m_today, m_skins.today_skins);
    if (find_path(m_skins.today_skins, current_today_skin(), index)) {
        m_today.select(index);
        show_preview(true, index);
    }
    m_today.update_text();
}

void TabSkin::on_selection_changed(Control* sender)
{
    if (sender == &m_main)
        show_preview(false, m_main.selected_index());
    else if (sender == &m_today)
        show_preview(true, m_today.selected_index());
}

void TabSkin::show_preview(bool today, int32_t index)
{
    const std::vector<std::u16string>& list = today ? m_skins.today_skins : m_skins.main_skins;
    if (index < 0 || index >= int32_t(list.size()))
        return;
    const std::u16string& path = list[size_t(index)];
    const std::u16string name = path_name_only(path) + u"_preview";
    const int32_t scale = get_container()->skin().scale();
    Picture picture(combine_path(path_folder(path), name), false, scale);
    if (!picture.bitmap() || !picture.bitmap()->is_loaded())
        picture = Picture(combine_path(path, name), false, scale);
    if (!picture.bitmap() || !picture.bitmap()->is_loaded())
        picture = Picture();
    (today ? m_today_preview : m_main_preview).set_picture(picture);
}

void TabSkin::apply(Settings& settings)
{
    const int32_t main = m_main.selected_index();
    const int32_t today = m_today.selected_index();

    if (main >= 0 && main < int32_t(m_skins.main_skins.size())
        && m_skins.main_skins[size_t(main)] != settings.skin) {
        settings.skin = m_skins.main_skins[size_t(main)];
        if (Form* owner = form()->parent()) {
            SkinPair origin, area;
            get_work_area(false, origin, area);
            owner->skin().load(settings.skin, get_screen_size(), area);
        }
    }

    if (today >= 0 && today < int32_t(m_skins.today_skins.size())) {
        const std::u16string& chosen = m_skins.today_skins[size_t(today)];
        if (!path_equal(expand_path(current_today_skin()), expand_path(chosen))) {
            // The Today screen unloads the item, then loads it again with the new skin.
            reg_set_dword(today_item_key, u"Enabled", 0);
            PostMessageW(HWND_BROADCAST, WM_WININICHANGE, 0xF2, 0);
            sleep_seconds(0.5);
            reg_set_string(today_skin_key, u"TodaySkin", expand_path(chosen));
            reg_set_dword(today_item_key, u"Enabled", 1);
            PostMessageW(HWND_BROADCAST, WM_WININICHANGE, 0xF2, 0);
        }
    }
}
