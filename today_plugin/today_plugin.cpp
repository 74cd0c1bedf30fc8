// The Today item's entry, its initialisation and the plug-in object that owns the panel.
#include "today_plugin/today_plugin.h"

#include "foundation/log.h"
#include "foundation/path.h"
#include "foundation/registry.h"
#include "foundation/xml_node.h"
#include "skin/form_impl.h"
#include "win/user.h"

namespace {

std::unique_ptr<TodayPlugin>& plugin()
{
    // Built empty on first use. init_today_item fills it, and it holds null until then and again
    // while a replacement is under construction.
    static std::unique_ptr<TodayPlugin> object;
    return object;
}

// Whether the skin at the path can carry the panel here: the header fits and, loaded, its "Main"
// has every control the panel finds (a missing one would end the Today screen's process).
bool is_usable_today_skin(const std::u16string& path, SkinPair screen)
{
    // The header is checked before the full load, so a skin with the wrong compatibility name or
    // no fitting work area is turned down early.
    SkinHeader header;
    if (!read_skin_header(path, header))
        return false;
    // Both only receive results. The check needs just the yes or no of choose_work_area.
    SkinPair work_area { 0, 0 };
    int32_t scale = 1;
    if (!choose_work_area(&header, today_skin_compatibility, screen, &work_area, &scale))
        return false;
    // A trial copy, dropped on return. The plug-in object loads the chosen skin again, with its
    // texts.
    Skin skin;
    if (!skin.load(path, screen, { 0, 0 }) || !skin.is_valid())
        return false;
    const uint32_t count = skin.control_count(u"Main");
    // One linear scan of the form per wanted name. The order of controls in the skin does not
    // matter, and extra ones are ignored.
    for (const char16_t* wanted : today_panel_controls) {
        bool found = false;
        for (uint32_t i = 0; i < count && !found; ++i)
            found = skin.control_at(u"Main", i).first == wanted;
        if (!found)
            return false;
    }
    return true;
}

std::u16string language_path(const std::u16string& install_folder)
{
    std::u16string language;
    XmlNode settings
        = xml_find_child(xml_load_file(combine_path(install_folder, u"Wavorium.xml")), u"Settings");
    xml_attribute(xml_find_child(settings, u"Language"), u"Language", language);
    // A "Language" attribute of "German" gives "German.lng" in the install folder.
    return combine_path(install_folder, language + u".lng");
}

} // namespace

TODAY_ENTRY BOOL WINAPI DllMain(HANDLE, DWORD, LPVOID)
{
    return TRUE;
}

TODAY_ENTRY HWND WINAPI ordinal_240(TODAYLISTITEM* item, HWND parent)
{
    return InitializeCustomItem(item, parent);
}

std::u16string choose_today_skin()
{
    const SkinPair screen = get_screen_size();
    std::u16string path;
    // An unreadable registry value and an unusable skin end alike: the path is overwritten with
    // the default one.
    if (reg_get_string(product_key, u"TodaySkin", path) && is_usable_today_skin(path, screen))
        return path;
    path = expand_path(today_default_skin);
    return is_usable_today_skin(path, screen) ? path : std::u16string();
}

HWND InitializeCustomItem(TODAYLISTITEM* item, HWND parent)
{
    const std::u16string skin_path = choose_today_skin();
    // Returns before the registry or an existing plug-in object is touched.
    if (skin_path.empty())
        return nullptr;
    std::u16string install_folder;
    reg_get_string(install_key, u"InstlDir", install_folder);
    return init_today_item(item, parent, u"Wavorium", skin_path, language_path(install_folder), u"Wavorium");
}

HWND init_today_item(TODAYLISTITEM* item, HWND parent, const std::u16string& application_name,
    const std::u16string& skin_path, const std::u16string& language_path, const std::u16string& item_name)
{
    if (!item || !item->fEnabled)
        return nullptr;
    const std::u16string key = today_items_key + item_name;
    // "Enabled" stays 0 for the whole construction. If that ends the process, the line setting it
    // back to 1 is never reached and the item remains disabled.
    reg_set_dword(key, u"Enabled", 0);
    // The old object goes first: the application object exists once per process.
    plugin().reset();
    // make_unique finishes before the assignment releases the old object, so without the reset
    // above two would exist at once.
    plugin()
        = std::make_unique<TodayPlugin>(item->hinstDLL, parent, application_name, skin_path, language_path);
    reg_set_dword(key, u"Enabled", 1);
    return plugin()->item_window();
}

TodayPluginBase::TodayPluginBase(HINSTANCE instance, HWND, const std::u16string& application_name,
    const std::u16string& skin_path, const std::u16string& language_path)
    : m_application_name(application_name)
    , m_class_name(u"TesmarTodayClass" + application_name)
    , m_application(instance, application_name)
{
    get_log() << u"TodayPlugin 1\n";
    WNDCLASSW window_class {};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = instance;
    window_class.lpszClassName = m_class_name.c_str();
    RegisterClassW(&window_class);
    get_log() << u"TodayPlugin 2\n";
    // Loaded in the base constructor, so the skin is ready when TodayPlugin hands it to the panel.
    m_skin.load_with_texts(skin_path, language_path, get_screen_size(), { 0, 0 });
}

TodayPluginBase::~TodayPluginBase()
{
    get_log() << u"~TodayPlugin 2\n";
    // Runs after ~TodayPlugin has dropped the panel. Windows refuses to unregister a class that
    // still has a window.
    UnregisterClassW(m_class_name.c_str(), m_application.instance_handle());
}

TodayPlugin::TodayPlugin(HINSTANCE instance, HWND parent, const std::u16string& application_name,
    const std::u16string& skin_path, const std::u16string& language_path)
    : TodayPluginBase(instance, parent, application_name, skin_path, language_path)
{
    // Needs the class the base constructor registered. The window starts as wide as the screen and
    // with no height.
    HWND window = CreateWindowExW(0, m_class_name.c_str(), m_class_name.c_str(), WS_CHILD | WS_VISIBLE,
        CW_USEDEFAULT, CW_USEDEFAULT, get_screen_size().first, 0, parent, nullptr, instance, nullptr);
    get_log() << u"TodayPlugin 3\n";
    get_log() << u"TodayPlugin 4\n";
    auto* native = new FormTodayImpl(window);
    get_log() << u"TodayPlugin 5\n";
    m_panel = std::make_unique<TodayPanel>(native, m_skin);
    get_log() << u"TodayPlugin 6\n";
}

TodayPlugin::~TodayPlugin()
{
    get_log() << u"~TodayPlugin\n";
    // The panel was given a reference to m_skin, so it goes while the base class's members still
    // exist.
    m_panel.reset();
}

TodayPlugin* TodayPlugin::current()
{
    // The caller does not own the result, and the next successful pass through init_today_item
    // invalidates it. Code running inside the TodayPlugin constructor gets null here.
    return plugin().get();
}
