// What the Today item tests share: Today skins compiled into the device, a Today screen window of
// the test's own that answers the item's colour and background requests, item records, and the
// stand-in main program.
#pragma once

#include "../tools/skinc_support.h"
#include "fake_main_shared.h"
#include "foundation/registry.h"
#include "temp_device.h"
#include "today_plugin/today_plugin.h"
#include "win/kernel.h"
#include "win/sync.h"
#include "win/today.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace today_test {

// Takes a path with forward slashes and no leading slash, such as "Temp/fake_main.exe", and places
// it below the temporary device root.
inline std::string host(const std::string& device_relative)
{
    return test_support::temp_device_root() + "/" + device_relative;
}

// Good for ASCII text: each byte becomes one UTF-16 unit, with no UTF-8 decoding.
inline std::u16string wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The reverse of wide(), also for ASCII: a unit above 0xFF loses its high byte.
inline std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// What a Today skin source may get wrong.
struct SkinFlaws {
    // The defaults describe a skin that the choice accepts, so a test changes just the one member
    // it wants to be wrong.
    std::string compatibility = "WavoriumToday_500";
    std::string devices; // empty: no devices line
    std::string work_area = "240 268";
    // Compared with the whole control name; left empty it matches none, and all eight controls are
    // written.
    std::string left_out; // a control of "Main" left out
};

// A Today skin with "Main" 240 x 80: btnPlay covers the top-left corner, btnActivate (first in
// tab order) lies right of it.
inline std::string today_skin_source(const SkinFlaws& flaws = {})
{
    struct Placed {
        const char* name;
        const char* type;
        const char* lines;
    };
    // Positions matter to the tap tests: btnPlay spans 0 to 40 both ways, so (1, 2) hits it, while
    // btnActivate starts at x 50. The two text controls get no TabOrder.
    const Placed controls[] = {
        { "btnActivate", "Button", "point Position 50 4\n point Size 40 40\n int TabOrder 1\n" },
        { "btnPlay", "State", "point Position 0 0\n point Size 40 40\n int TabOrder 2\n" },
        { "btnStop", "Button", "point Position 100 4\n point Size 30 30\n int TabOrder 3\n" },
        { "btnRec", "State", "point Position 130 4\n point Size 30 30\n int TabOrder 4\n" },
        { "btnNext", "Button", "point Position 160 4\n point Size 30 30\n int TabOrder 5\n" },
        { "btnPrev", "Button", "point Position 190 4\n point Size 30 30\n int TabOrder 6\n" },
        { "frmFilename", "Text", "point Position 0 50\n point Size 180 20\n int Ellipsis 1\n" },
        { "frmElapsedTime", "SymbolText", "point Position 180 50\n point Size 60 20\n" },
    };
    std::string source = "skin \"" + flaws.compatibility + "\"\nrole today\n";
    if (!flaws.devices.empty())
        source += "devices \"" + flaws.devices + "\"\n";
    source += "workarea " + flaws.work_area + "\n";
    // The height of 80 is what the item later reports as its own height.
    source += "form Main\n point Size 240 80\n int StartPosition 6\n";
    for (const Placed& c : controls) {
        if (flaws.left_out == c.name)
            continue;
        source += std::string(" control ") + c.name + " " + c.type + "\n " + c.lines + " end\n";
    }
    return source + "end\n";
}

// Compiles the source into the device file at the device path (backslashes).
inline void compile_skin(const std::string& device_path, const std::string& source)
{
    // The path must start with a backslash, which is dropped here: "\My Documents\Mine.skin"
    // becomes "My Documents/Mine.skin".
    std::string relative = device_path.substr(1);
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    const std::string target = host(relative);
    // Has to come before the source is written, as writing a file does not create its folder; an
    // existing folder is no error.
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    skinc_test::write_text(target + ".src", source);
    // The quotes keep device paths with spaces, such as "Program Files", in one argument.
    auto run = skinc_test::run_compiler("\"" + target + ".src\" -o \"" + target + "\" --no-asks -q");
    // A failure leaves this helper but not the calling test, which runs on and is marked as
    // failed.
    ASSERT_EQ(run.status, 0) << run.output;
}

inline const std::string default_skin
    = "\\Program Files\\Tesmar\\Wavorium\\skins\\today default\\Today Default.skin";
inline const std::string install_folder = "\\Program Files\\Tesmar\\Wavorium";

// The Today screen's side for the item: a top-level window that answers the text colour and
// counts the background paints, and the ready event.
class TodayScreen {
public:
    // Three different channel values, so a test notices swapped channels.
    static constexpr COLORREF text_color = RGB(12, 34, 56);

    TodayScreen()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = u"TestTodayScreen";
        // The result is not checked: from the second object in a process on, the class already
        // exists and the window is created from it.
        RegisterClassW(&wc);
        m_window = CreateWindowExW(0, u"TestTodayScreen", u"Today", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268,
            nullptr, nullptr, nullptr, nullptr);
        // Manual reset and signalled at first, so the event stays set however often it is waited
        // on, until set_ready(false).
        m_ready = CreateEventW(nullptr, TRUE, TRUE, u"SYSTEM/ShellAPIReady");
    }
    ~TodayScreen()
    {
        // Destroying this window also destroys its child windows, the item's among them.
        DestroyWindow(m_window);
        CloseHandle(m_ready);
    }
    HWND window() const { return m_window; }
    void set_ready(bool ready) { ready ? SetEvent(m_ready) : ResetEvent(m_ready); }
    // The count is shared by all objects and is not reset, so compare a value taken before with
    // one taken after.
    static int watermarks() { return s_watermarks; }

private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
    {
        if (message == TODAYM_GETCOLOR)
            return wparam == TODAYCOLOR_TEXT ? text_color : 0;
        if (message == TODAYM_DRAWWATERMARK) {
            ++s_watermarks;
            return TRUE;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }

    static inline int s_watermarks = 0;
    HWND m_window = nullptr;
    HANDLE m_ready = nullptr;
};

// The height cyp starts at 0, so the item's first height query has something to change.
inline TODAYLISTITEM item_record(BOOL enabled = TRUE)
{
    TODAYLISTITEM item {};
    // sizeof counts the terminating zero too: 9 units, 18 bytes.
    std::memcpy(item.szName, u"Wavorium", sizeof u"Wavorium");
    item.tlit = tlitCustom;
    item.fEnabled = enabled;
    item.hinstDLL = reinterpret_cast<HINSTANCE>(uintptr_t(0x7000));
    return item;
}

inline const char16_t item_key[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Today\\Items\\Wavorium";

// The stand-in main program (peers/fake_main), ended with the object.
class FakeMain {
public:
    // The mapping is filled and the event reset before the process starts, so the program finds
    // its settings and its signal cannot be missed.
    FakeMain()
    {
        m_mapping = CreateFileMappingW(
            INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(FakeMainShared), fake_main_mapping);
        shared = static_cast<FakeMainShared*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        *shared = FakeMainShared {};
        shared->state = 1;
        shared->succeed = 1;
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, fake_main_ready);
        // If the named event still exists, CreateEventW opens it in its present state; a signal
        // left over would end the wait too early.
        ResetEvent(ready);
        const std::string program = std::string(WAVORIUM_TEST_PEERS) + "/today_plugin_fake_main";
        std::filesystem::copy_file(
            program, host("Temp/fake_main.exe"), std::filesystem::copy_options::skip_existing);
        // CreateProcessW may write to the command line, so it gets a buffer of its own and not a
        // literal.
        std::u16string line;
        PROCESS_INFORMATION pi = {};
        if (CreateProcessW(u"\\Temp\\fake_main.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                nullptr, nullptr, &pi)) {
            CloseHandle(pi.hThread);
            m_process = pi.hProcess;
            // Waiting on the process too ends the wait at once if the program dies early; only
            // index 0, the event, counts as ready.
            HANDLE both[] = { ready, m_process };
            m_ready = WaitForMultipleObjects(2, both, FALSE, 30000) == WAIT_OBJECT_0;
        }
        CloseHandle(ready);
        m_window = FindWindowW(u"FaceterClass_Wavorium", nullptr);
    }
    // Asks the window to close, waits up to 10 seconds and then terminates the process. After
    // kill() or a failed start there is no process, and only the mapping is released.
    ~FakeMain()
    {
        if (m_process) {
            PostMessageW(m_window, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(m_process, 10000) != WAIT_OBJECT_0)
                TerminateProcess(m_process, 9);
            WaitForSingleObject(m_process, 5000);
            CloseHandle(m_process);
        }
        UnmapViewOfFile(shared);
        CloseHandle(m_mapping);
    }
    // Tests assert this before they use shared or send commands.
    bool ready() const { return m_ready && m_window && shared; }
    void set_path(const std::u16string& path)
    {
        // The path is copied without its terminator, so the zeros written here end it and remove
        // the rest of a longer earlier path.
        std::memset(shared->path, 0, sizeof shared->path);
        std::memcpy(shared->path, path.c_str(), path.size() * 2);
    }
    // Lets a test show that no command went out besides those it checks by id.
    int total() const
    {
        int sum = 0;
        for (int count : shared->counts)
            sum += count;
        return sum;
    }
    void reset_counts() { std::memset(shared->counts, 0, sizeof shared->counts); }
    // Ends it at once, as kill -9 does.
    void kill()
    {
        if (m_process) {
            TerminateProcess(m_process, 9);
            WaitForSingleObject(m_process, 10000);
            CloseHandle(m_process);
            // Keeps the destructor from using the closed handle; the shared counts stay readable.
            m_process = nullptr;
        }
    }
    std::string last_request() const { return narrow(shared->last_request); }

    FakeMainShared* shared = nullptr;

private:
    HANDLE m_mapping = nullptr;
    HANDLE m_process = nullptr;
    HWND m_window = nullptr;
    bool m_ready = false;
};

} // namespace today_test
