// The Today item: its entry, the initialisation with its switch of "Enabled", and the one
// plug-in object of the process with the Today skin, the application object and the panel.
#pragma once

#include "foundation/application.h"
#include "skin/skin.h"
#include "today_plugin/today_panel.h"
#include "win/today.h"

#include <memory>
#include <string>

// Entries of the library are exported with C linkage; everything else stays hidden.
#define TODAY_ENTRY extern "C" __attribute__((visibility("default")))

// The Today screen's entry, exported as ordinal 240: the item window, or null for no item.
TODAY_ENTRY HWND WINAPI ordinal_240(TODAYLISTITEM* item, HWND parent);
TODAY_ENTRY BOOL WINAPI DllMain(HANDLE module, DWORD reason, LPVOID reserved);

// The entry's work once the skin, the install folder and the language are chosen.
HWND InitializeCustomItem(TODAYLISTITEM* item, HWND parent);
HWND init_today_item(TODAYLISTITEM* item, HWND parent, const std::u16string& application_name,
    const std::u16string& skin_path, const std::u16string& language_path, const std::u16string& item_name);

// The Today skin to load: the registered one, else the default one, each only when it carries
// the Today compatibility name, a work area for the screen and a "Main" with the panel's eight
// controls; empty when neither does.
std::u16string choose_today_skin();

class TodayPluginBase {
public:
    TodayPluginBase(HINSTANCE instance, HWND parent, const std::u16string& application_name,
        const std::u16string& skin_path, const std::u16string& language_path);
    virtual ~TodayPluginBase();
    TodayPluginBase(const TodayPluginBase&) = delete;
    TodayPluginBase& operator=(const TodayPluginBase&) = delete;

    Skin& skin() { return m_skin; }
    const std::u16string& window_class_name() const { return m_class_name; }

protected:
    Skin m_skin;
    std::u16string m_application_name;
    std::u16string m_class_name;
    Application m_application;
};

class TodayPlugin : public TodayPluginBase {
public:
    TodayPlugin(HINSTANCE instance, HWND parent, const std::u16string& application_name,
        const std::u16string& skin_path, const std::u16string& language_path);
    ~TodayPlugin() override;

    TodayPanel& panel() { return *m_panel; }
    HWND item_window() const { return m_panel->hwnd(); }

    // The process's one plug-in object, or null.
    static TodayPlugin* current();

private:
    std::unique_ptr<TodayPanel> m_panel;
};

// Names and places the item reads.
inline constexpr char16_t today_skin_compatibility[] = u"WavoriumToday_500";
inline constexpr char16_t today_default_skin[]
    = u"%program_files%\\Tesmar\\Wavorium\\skins\\today default\\Today Default.skin";
inline constexpr char16_t product_key[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\APPS\\Tesmar Wavorium";
inline constexpr char16_t install_key[] = u"HKEY_LOCAL_MACHINE\\Software\\Apps\\Tesmar Wavorium";
inline constexpr char16_t today_items_key[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Today\\Items\\";
