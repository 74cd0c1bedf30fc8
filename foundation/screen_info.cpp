// Screen metrics, the display orientation, the entries of "coredll.dll" and the device model.
#include "foundation/screen_info.h"

#include <atomic>

#include "win/gdi.h"

namespace {

// Answers questions about the screen and the device through system entries that are bound once per
// process. The first call of core_dll_functions builds the table of entries; its constructor asks
// get_device_model, which matches the OEM text by prefix, and wraps the display call for models
// that need the correction. get_display_orientation goes through that table, so ScreenInfo
// receives an orientation that is already corrected. The wrapper has a plain function signature
// and therefore finds the call it wraps in the global corrected_call.
struct DeviceModel {
    int code;
    const char16_t* name;
};

// Rows are tried from the top and the first name that begins the OEM text wins, so a longer name
// must stand before any shorter name that is its prefix. Rows may share a code, as the two with 10
// do.
constexpr DeviceModel device_models[] = {
    { 1, u"Compaq iPAQ H3800" },
    { 2, u"Compale P6C" },
    { 3, u"Typhoon" },
    { 4, u"Toshiba e310" },
    { 5, u"Toshiba e330" },
    { 6, u"Toshiba e740" },
    { 7, u"Toshiba e750" },
    { 8, u"MotoQ" },
    { 9, u"SGH-I320" },
    { 10, u"SGH-i601" },
    { 10, u"SGH-i607" },
    { 11, u"SAMSUNG SCH-i760" },
    { 12, u"HTC VOYAGER" },
    { 13, u"ASUS M530w" },
    { 14, u"TechFaith" },
};

constexpr int model_motoq = 8;

// Folds ASCII letters only, which is enough for the names in the table: 'q' (0x71) becomes 'Q'
// (0x51).
char16_t fold(char16_t unit)
{
    return (unit >= u'a' && unit <= u'z') ? unit - 0x20 : unit;
}

bool starts_with_ignoring_case(const std::u16string& text, const std::u16string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (fold(text[i]) != fold(prefix[i]))
            return false;
    }
    return true;
}

std::atomic<BOOL> all_keys_flag { FALSE };

// Stores the new flag and returns the previous one in a single atomic step: a first call with TRUE
// returns FALSE, a following call with FALSE returns TRUE.
BOOL replacement_all_keys(BOOL all_keys)
{
    return all_keys_flag.exchange(all_keys);
}

// Failing with a nonzero result makes get_display_orientation fall back to 0.
LONG replacement_change_display_settings(LPCWSTR, LPDEVMODEW, HWND, DWORD, LPVOID)
{
    return DISP_CHANGE_FAILED;
}

// The call that the correction wraps; set once, while the process's CoreDllFunctions is built.
ChangeDisplaySettingsExProc corrected_call = nullptr;

LONG corrected_change_display_settings(
    LPCWSTR device_name, LPDEVMODEW dev_mode, HWND hwnd, DWORD flags, LPVOID param)
{
    return correct_orientation_call(corrected_call, device_name, dev_mode, hwnd, flags, param);
}

DWORD turn_forward(DWORD orientation)
{
    switch (orientation) {
    case DMDO_0:
        return DMDO_90;
    case DMDO_90:
        return DMDO_180;
    case DMDO_180:
        return DMDO_270;
    case DMDO_270:
        return DMDO_0;
    default:
        return orientation;
    }
}

// The exact inverse of turn_forward; a value outside the four orientations passes through both
// unchanged.
DWORD turn_back(DWORD orientation)
{
    switch (orientation) {
    case DMDO_0:
        return DMDO_270;
    case DMDO_90:
        return DMDO_0;
    case DMDO_180:
        return DMDO_90;
    case DMDO_270:
        return DMDO_180;
    default:
        return orientation;
    }
}

// An entry bound by name, as the function type the caller knows it by.
template <typename Proc> Proc entry(HMODULE module, const char16_t* name)
{
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddressW(module, name)));
}

} // namespace

ScreenDC::ScreenDC()
    : m_dc(GetDC(nullptr))
{
}

ScreenDC::~ScreenDC()
{
    if (m_dc)
        ReleaseDC(nullptr, m_dc);
}

ScreenInfo::ScreenInfo()
{
    {
        // The inner block releases the screen context before the orientation is queried.
        ScreenDC screen;
        width = GetDeviceCaps(screen.dc(), HORZRES);
        height = GetDeviceCaps(screen.dc(), VERTRES);
        dpi = GetDeviceCaps(screen.dc(), LOGPIXELSY);
    }
    rect = RECT { 0, 0, width, height };
    orientation = get_display_orientation();
    dpi_class = dpi_class_for(dpi);
}

int dpi_class_for(int dpi)
{
    if (dpi >= 384)
        return 2;
    if (dpi >= 192)
        return 1;
    return 0;
}

int get_display_orientation()
{
    DEVMODEW mode {};
    mode.dmSize = sizeof(DEVMODEW);
    // correct_orientation_call compares dmFields for equality, so adding another field here would
    // switch the correction off for this query.
    mode.dmFields = DM_DISPLAYORIENTATION;
    if (core_dll_functions().change_display_settings_ex(nullptr, &mode, nullptr, CDS_TEST, nullptr) != 0)
        return 0;
    switch (mode.dmDisplayOrientation) {
    case DMDO_90:
        return 1;
    case DMDO_180:
        return 2;
    case DMDO_270:
        return 3;
    default:
        return 0;
    }
}

DynamicLibrary::DynamicLibrary(const std::u16string& file_name)
    : m_handle(LoadLibraryW(file_name.c_str()))
{
}

DynamicLibrary::~DynamicLibrary()
{
    if (m_handle)
        FreeLibrary(m_handle);
}

CoreDllFunctions::CoreDllFunctions()
    : DynamicLibrary(u"coredll.dll")
{
    if (handle()) {
        all_keys = entry<AllKeysProc>(handle(), u"AllKeys");
        set_kmode = entry<SetKModeProc>(handle(), u"SetKMode");
        change_display_settings_ex = entry<ChangeDisplaySettingsExProc>(handle(), u"ChangeDisplaySettingsEx");
    }
    // Only these two entries get a replacement. set_kmode stays null when the library lacks it, so
    // callers must test it before use.
    if (!all_keys)
        all_keys = replacement_all_keys;
    if (!change_display_settings_ex)
        change_display_settings_ex = replacement_change_display_settings;
    // Comes after the replacements, so that the wrapped call is never null. corrected_call must
    // take the old pointer before the wrapper overwrites it, or the wrapper would call itself.
    if (model_needs_orientation_correction(get_device_model())) {
        corrected_call = change_display_settings_ex;
        change_display_settings_ex = corrected_change_display_settings;
    }
}

CoreDllFunctions& core_dll_functions()
{
    // Built on first use and destroyed (the library freed) when the process exits.
    static CoreDllFunctions functions;
    return functions;
}

int device_model_for(const std::u16string& oem_text)
{
    for (const auto& model : device_models) {
        if (!starts_with_ignoring_case(oem_text, model.name))
            continue;
        // The name has five characters, so only the bare name counts for this code. A longer text
        // such as "MotoQ9" ends the search with 0.
        if (model.code == model_motoq && oem_text.size() > 5)
            return 0;
        return model.code;
    }
    return 0;
}

int get_device_model()
{
    // The result is kept for the life of the process, including the 0 of a failed query.
    static const int model = [] {
        char16_t text[260] = {};
        if (!SystemParametersInfoW(SPI_GETOEMINFO, sizeof(text), text, 0))
            return 0;
        // Guarantees an end for the string constructor even if the call filled the whole buffer.
        text[259] = 0;
        return device_model_for(std::u16string(text));
    }();
    return model;
}

bool model_needs_orientation_correction(int model)
{
    return model == 8 || model == 9 || model == 10 || model == 13 || model == 14;
}

LONG correct_orientation_call(ChangeDisplaySettingsExProc call, LPCWSTR device_name, LPDEVMODEW dev_mode,
    HWND hwnd, DWORD flags, LPVOID param)
{
    if (!dev_mode || dev_mode->dmSize < sizeof(DEVMODEW) || !call)
        return DISP_CHANGE_BADPARAM;
    bool orientation_only = dev_mode->dmFields == DM_DISPLAYORIENTATION;
    // A request for DMDO_90 reaches the device as DMDO_180. The caller's structure is changed in
    // place and keeps the turned value.
    if (orientation_only && flags == CDS_RESET)
        dev_mode->dmDisplayOrientation = turn_forward(dev_mode->dmDisplayOrientation);
    LONG result = call(device_name, dev_mode, hwnd, flags, param);
    // If the device answers DMDO_90, the caller reads DMDO_0. Requests with other flags or further
    // fields pass through unturned.
    if (orientation_only && flags == CDS_TEST)
        dev_mode->dmDisplayOrientation = turn_back(dev_mode->dmDisplayOrientation);
    return result;
}
