// The settings dialog on the built dialog skin, driven by taps and keys: what each page stores in
// the settings file (read back with xmllint), the file associations, the language reload of both
// skins, the Today skin's registration seen by a peer window, and the schedule's refusals.
#include "controls/plain_controls.h"
#include "dialogs/form_settings.h"
#include "dialogs/message_forms.h"
#include "foundation/application.h"
#include "foundation/path.h"
#include "foundation/registry.h"
#include "foundation/xml_node.h"
#include "skin/skin.h"
#include "temp_device.h"
#include "win/files.h"
#include "win/kernel.h"
#include "win/registry.h"
#include "win/sync.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Spelled with the root key's name for the reg_ helpers. RegDeleteKeyW in SetUp takes the root as
// a handle instead, so it repeats the path without it, and the two spellings have to stay in step.
const char16_t* const shell_keys = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys";
// The installation folder as the device names it. host_app gives the same folder as the host's
// file system sees it, so a change here needs the same change there.
const char16_t* const app = u"\\Program Files\\Tesmar\\Wavorium";

// Turns a path relative to the device's root into a host path. The argument uses forward slashes
// and has no leading one, as in "Temp/walk".
std::string host(const std::string& relative)
{
    return test_support::temp_device_root() + "/" + relative;
}

std::string host_app(const std::string& relative)
{
    return host("Program Files/Tesmar/Wavorium/" + relative);
}

// For comparing and printing. A UTF-16 unit from 0x80 up becomes '?', so two texts that differ
// only in such characters come out equal; compare the wide strings directly where that matters.
std::string narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

std::u16string widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Returns what the command wrote to its standard output. The exit code is not reported, so callers
// judge by the text or by the files left behind, and add 2>&1 when they want the error messages
// too. A pipe that can't be opened gives an empty string. The shell parses the command, which is
// why paths are put in quotes.
std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

// The text of an XPath expression over the settings file.
std::string xpath(const std::string& expression)
{
    // The expression sits inside single quotes for the shell, so string literals within it must
    // use double quotes, as in starts-with(name(), "Button"). string() turns a missing attribute
    // into empty text, so an expected "" matches both an absent and an empty attribute. With 2>&1
    // a complaint from xmllint lands in the compared text and shows up in the failed expectation.
    std::string text
        = run("xmllint --xpath 'string(" + expression + ")' '" + host_app("Wavorium.xml") + "' 2>&1");
    // xmllint ends its output with a line break. Only one is taken off, so a break that belongs to
    // the value stays.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Takes the spelling from the program's own conversion, so the expectations don't fix how a switch
// is written in the file.
std::string bool_text(bool value)
{
    return narrow(to_text_bool(value));
}

// Creates missing parent folders and replaces an existing file. The stream is a temporary, so it
// is flushed and closed before the function returns and a program started next reads the complete
// file.
void write_file(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A language file as the program reads it: UTF-16LE with a byte-order mark, CRLF lines.
void write_language(const std::string& path, const std::vector<std::pair<std::string, std::string>>& texts)
{
    std::string bytes = "\xff\xfe";
    // Each character becomes its own byte followed by a zero byte, so "A" is written as 41 00.
    // This is correct UTF-16LE for ASCII only, so keys and texts have to stay within it.
    for (const auto& [key, text] : texts)
        for (char c : key + "=" + text + "\r\n")
            bytes += std::string { c, '\0' };
    write_file(path, bytes);
}

// A plain 24-bit picture of one colour.
void write_bmp(const std::string& path, int width, int height)
{
    // Bitmap rows are padded to a multiple of four bytes. A width of 5 needs 15 bytes: 15 + 3 =
    // 18, and clearing the low two bits gives 16. A width of 8 needs 24 and stays at 24.
    const int row = (width * 3 + 3) & ~3;
    // The 54 bytes are the 14-byte file header and the 40-byte information header, with the pixels
    // right behind them. The 8 by 6 preview takes 54 + 24 * 6 = 198 bytes.
    const uint32_t size = 54 + uint32_t(row * height);
    std::string b(size, '\0');
    // Copies the bytes because offsets such as 2 and 10 need not be aligned for a 32-bit store.
    // The format is little-endian, and so must the host be for this to hold.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    // One plane and, below, 24 bits per pixel. Both are 16-bit fields, but the string starts out
    // zeroed, so setting the low byte is enough. The compression field likewise stays zero, which
    // means uncompressed.
    b[26] = 1;
    b[28] = 24;
    for (size_t i = 54; i < size; ++i)
        b[i] = char(0x40);
    write_file(path, b);
}

// A skin file of the compatibility name, compiled by the skin compiler.
void write_skin(const std::string& path, const std::string& compatibility)
{
    const std::string source = path + ".src";
    write_file(source,
        "skin \"" + compatibility
            + "\"\nworkarea 240 268\nworkarea 320 188\nform Main\npoint Size 240 268\nend\n");
    // run gives no exit code, so the existence of the compiled file is the check, and the
    // compiler's captured output becomes the failure message.
    const std::string out = run(
        std::string(WAVORIUM_BINARY_DIR) + "/bin/skinc --no-asks '" + source + "' -o '" + path + "' 2>&1");
    // A fatal assertion leaves only this function; the caller goes on with its next file. The
    // source is then not removed and can be looked at.
    ASSERT_TRUE(fs::exists(path)) << out;
    fs::remove(source);
}

// Searches the direct children only, not deeper levels, and returns the first with that name, or
// nullptr when none has it.
Control* child(ControlContainer& container, const std::u16string& name)
{
    for (Control* c : container.children())
        if (c->name() == name)
            return c;
    return nullptr;
}

// The user: steps that run one at a time whenever the thread has nothing else to do, so each sees
// what the taps and keys of the one before did, also inside the loops of pop-ups and messages.
class User {
public:
    // A thread timer's callback gets no pointer of its own, so tick finds the object through
    // s_user. That allows one User at a time; a second would take over the first one's ticks.
    User() { s_user = this; }
    // The timer goes first and the pointer after it, so tick has nothing to run once the object is
    // gone. m_timer is still zero when start was never called.
    ~User()
    {
        if (m_timer)
            KillTimer(nullptr, m_timer);
        s_user = nullptr;
    }

    // Steps added by a running step run right after it.
    void then(std::function<void()> step)
    {
        // What a running step adds is set aside and put at the front of the queue by tick. With A
        // and B queued, an A that adds X and Y leads to X, Y, B. A step can thus look up a row and
        // call choose, and the taps still come before the closing ok queued earlier.
        if (m_running)
            m_added.push_back(std::move(step));
        else
            m_steps.push_back(std::move(step));
    }

    // A tap in the middle of the control, posted to its form's window.
    void tap(Control& control)
    {
        // The position is read when the step runs, not when the script is written down, so layout
        // changes made by earlier steps count. The control is held by reference and must live
        // until then.
        then([&control] {
            const int x = control.position().first + control.size().first / 2;
            const int y = control.position().second + control.size().second / 2;
            HWND window = control.form()->hwnd();
            // WM_TIMER is delivered only when no posted message is waiting, so both halves of the
            // tap are handled before the next step starts.
            PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
            PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        });
    }
    // The page in front, as a tap on its tab would bring it.
    void show(ControlTab& tabs, int32_t page)
    {
        then([&tabs, page] { tabs.show_page(page, true); });
    }
    // Opens the drop-down with a tap on its button, then taps the row in its pop-up.
    void choose(ControlDropdown& combo, ComboItemSource& source, int32_t row)
    {
        // Opening and choosing are separate steps because the pop-up's list exists only once the
        // tap on the button has been handled. Most callers pass the same control twice, as the
        // drop-down and as the source of its rows.
        tap(combo.button());
        then([&source, row] {
            ControlSourceList* list = source.list();
            // Leaves this step only. The remaining steps still run, so the dialog is closed as
            // usual and the test doesn't hang.
            ASSERT_NE(list, nullptr) << "the pop-up did not open";
            // A row outside the visible part can't be tapped, so the list scrolls first and the
            // tap is computed from the new first row. Row 11 with first visible row 6 and height
            // 16 is tapped (11 - 6) * 16 + 8 = 88 pixels below the list's top.
            list->ensure_row_visible(row);
            const int x = list->position().first + list->size().first / 3;
            const int y = list->position().second + (row - list->first_visible_row()) * list->item_height()
                + list->item_height() / 2;
            // The messages go to the window of the list's own form, not to the dialog's, since the
            // position is relative to that form.
            HWND window = list->form()->hwnd();
            PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
            PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        });
    }
    // Characters typed into the focused control.
    void type(Form& form, const std::string& text)
    {
        // The text is copied into the step, because the caller's string is gone by the time it
        // runs. Nothing here sets the focus: tap the field first.
        then([&form, text] {
            for (char c : text)
                PostMessageW(form.hwnd(), WM_CHAR, WPARAM(c), 0);
        });
    }
    // The shell's ok button in the title bar: it clicks the form's BUTTON_OK button ("btnOk").
    void ok(Form& form)
    {
        then([&form] { PostMessageW(form.hwnd(), WM_COMMAND, IDOK, 0); });
    }
    // The window's close, as the system's gesture sends it.
    void system_close(Form& form)
    {
        then([&form] { PostMessageW(form.hwnd(), WM_CLOSE, 0, 0); });
    }

    // Starts the steps; the caller then runs the form's modal loop.
    void start() { m_timer = SetTimer(nullptr, 0, 10, &User::tick); }
    // True as soon as the last step has been taken from the queue, even while it is still running.
    // run_dialog uses it after the modal loop to notice a dialog that closed too early.
    bool done() const { return m_steps.empty(); }

private:
    // Runs from whichever message loop the thread is in: the dialog's own, or the nested one of a
    // pop-up or an error form. That is how a step can act on a window opened by the step before
    // it. An empty queue makes the tick do nothing.
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD)
    {
        User* user = s_user;
        if (!user || user->m_steps.empty())
            return;
        // The step is moved out and removed before it runs, so done() no longer counts it and the
        // function being executed doesn't live in the queue.
        std::function<void()> step = std::move(user->m_steps.front());
        user->m_steps.pop_front();
        user->m_running = true;
        step();
        user->m_running = false;
        // Inserted in front as one block, which keeps the order in which the step added them.
        user->m_steps.insert(user->m_steps.begin(), user->m_added.begin(), user->m_added.end());
        user->m_added.clear();
    }

    static inline User* s_user = nullptr;
    std::deque<std::function<void()>> m_steps;
    std::vector<std::function<void()>> m_added;
    bool m_running = false;
    // The identifier SetTimer returned, needed to stop the timer; zero means not started.
    UINT_PTR m_timer = 0;
};

// The peer window that sees the Today screen's reload broadcasts, as the Today screen would.
class TodayWatcher {
public:
    // What the peer read from the registry at the moment one broadcast reached it, so the order of
    // registry writes and broadcasts can be checked afterwards.
    struct Seen {
        int32_t enabled;
        std::string skin;
    };

    TodayWatcher()
    {
        // The event exists before the process is started, so the peer's signal can't be missed. It
        // is a manual-reset event and stays signalled once set.
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"today-watcher-ready");
        GetFileAttributesW(u"\\Temp");
        fs::copy_file(std::string(WAVORIUM_TEST_PEERS) + "/dialogs_today_watcher",
            host("Temp/today_watcher.exe"), fs::copy_options::skip_existing);
        // CreateProcessW wants a writable command line. The empty string still supplies a valid
        // pointer, to its terminator.
        std::u16string line;
        PROCESS_INFORMATION pi = {};
        if (CreateProcessW(u"\\Temp\\today_watcher.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                nullptr, nullptr, &pi)) {
            CloseHandle(pi.hThread);
            m_process = pi.hProcess;
            // Waits for the signal or for the end of the process, whichever comes first, so a peer
            // that dies at once doesn't cost the full 30 seconds. Only index 0, the signal, counts
            // as ready.
            HANDLE both[] = { ready, m_process };
            m_ready = WaitForMultipleObjects(2, both, FALSE, 30000) == WAIT_OBJECT_0;
        }
        CloseHandle(ready);
        // An auto-reset event: the wait in take uses up the signal, so the next call waits for a
        // new report instead of reading the old one.
        m_reported = CreateEventW(nullptr, FALSE, FALSE, u"today-watcher-report");
        m_mapping
            = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"today-watcher");
        m_report = static_cast<uint8_t*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        // Looked up after the wait above, when the peer has had its chance to create the window. A
        // null result is caught by ready().
        m_window = FindWindowW(u"TodayWatcher", nullptr);
    }
    // Asks the peer to close, ends it by force after 10 seconds, and waits once more so that the
    // process is gone before its handle is closed.
    ~TodayWatcher()
    {
        if (m_process) {
            PostMessageW(m_window, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(m_process, 10000) != WAIT_OBJECT_0)
                TerminateProcess(m_process, 9);
            WaitForSingleObject(m_process, 5000);
            CloseHandle(m_process);
        }
        UnmapViewOfFile(m_report);
        CloseHandle(m_mapping);
        CloseHandle(m_reported);
    }
    // To be asserted before take is called, which uses the window and the mapped memory without
    // checking them.
    bool ready() const { return m_ready && m_window && m_report; }

    // The broadcasts since the last call with what the registry held at each; false when the peer
    // does not answer.
    bool take(std::vector<Seen>& seen)
    {
        seen.clear();
        // The posted message asks for a report and the event is the answer. The shared memory is
        // read only after the event, because the peer may still be writing before it.
        if (!PostMessageW(m_window, WM_USER + 1, 0, 0)
            || WaitForSingleObject(m_reported, 30000) != WAIT_OBJECT_0)
            return false;
        uint32_t count = 0;
        // The report is a 32-bit count followed by records of 512 bytes: the enabled value in the
        // first four, then the skin's path as zero-terminated UTF-16. The second record therefore
        // starts at 4 + 512 = 516.
        std::memcpy(&count, m_report, 4);
        for (uint32_t i = 0; i < count && i < 8; ++i) {
            const uint8_t* at = m_report + 4 + i * 512;
            Seen one { 0, {} };
            std::memcpy(&one.enabled, at, 4);
            std::u16string skin(reinterpret_cast<const char16_t*>(at + 4));
            one.skin = narrow(skin);
            seen.push_back(one);
        }
        return true;
    }

private:
    HANDLE m_process = nullptr;
    HANDLE m_reported = nullptr;
    HANDLE m_mapping = nullptr;
    uint8_t* m_report = nullptr;
    HWND m_window = nullptr;
    bool m_ready = false;
};

// Gives each test an application, the main and the dialog skin and a main form over files that are
// written once for the suite. run_dialog then does one complete session: build, script, modal
// loop, save. The settings member survives between sessions of one test, so a second run_dialog
// opens on what the first one left.
class SettingsDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        register_plain_controls();
        const fs::path built = fs::path(WAVORIUM_BINARY_DIR) / "data/skins/settings";
        // copy_file doesn't create folders, so the target has to exist first. Existing files are
        // overwritten so that a rerun tests the freshly built skin.
        fs::create_directories(host_app("skins/settings"));
        for (const char* file : { "settings.skin", "dialog.bmp", "dialog_x2.bmp" })
            fs::copy_file(built / file, host_app(std::string("skins/settings/") + file),
                fs::copy_options::overwrite_existing);
        fs::copy_file(fs::path(WAVORIUM_SOURCE_DIR) / "data/English.lng", host_app("English.lng"),
            fs::copy_options::overwrite_existing);
        // The first text belongs to the dialog's tabs. The second is an extra key that the
        // language test looks up in both skins to see whether each was reloaded.
        write_language(host_app("Deutsch.lng"),
            { { "form.TabPages.tabRecording.Text", "Aufnahme" }, { "main.test", "Haupt" } });
        // Main skins, one with a preview beside it; Today skins, the default among them, one lying
        // among the main skins; a main skin lying below the Today plug-in's folder.
        write_skin(host_app("skins/Default/Default.skin"), "Wavorium_500");
        write_skin(host_app("skins/Blue/Blue.skin"), "Wavorium_500");
        // The preview is found by its name: the skin's own name with "_preview.bmp" behind it, in
        // the same folder. Default has none, which the preview test uses as the opposite case.
        write_bmp(host_app("skins/Blue/Blue_preview.bmp"), 8, 6);
        write_skin(host_app("skins/today default/Today Default.skin"), "WavoriumToday_500");
        write_skin(host_app("skins/Stray/Stray.skin"), "WavoriumToday_500");
        write_skin(host_app("TodayPlugin/skins/Night/Night.skin"), "WavoriumToday_500");
        write_skin(host_app("TodayPlugin/skins/Green/Green.skin"), "Wavorium_500");
        // Carries neither of the two compatibility names, so it should be in neither list; the
        // exact lists in the Today skin test would show it.
        write_skin(host_app("skins/Other/Other.skin"), "Other_500");
    }
    static void TearDownTestSuite()
    {
        // With an error code the removal can't throw, so a failed clean-up doesn't fail the suite.
        std::error_code ignored;
        fs::remove_all(host("Program Files/Tesmar"), ignored);
    }

    void SetUp() override
    {
        // Created before the skins and the form, and released last in TearDown.
        application = std::make_unique<Application>(nullptr, u"SettingsDialogTest");
        // Three buttons in the shell's list, each named after its code.
        for (const std::u16string& key : reg_list_subkeys(shell_keys))
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, (u"SOFTWARE\\Microsoft\\Shell\\Keys\\" + key).c_str());
        // Written out of order on purpose of the sorting check: the buttons page test expects
        // 40C1, 40C2, 40C3.
        for (const char16_t* key : { u"40C1", u"40C3", u"40C2" })
            reg_set_string(
                std::u16string(shell_keys) + u"\\" + key, u"Name", std::u16string(u"Button ") + key);
        // A portrait screen of 240 by 320 with a work area of 240 by 268. The landscape variant is
        // covered by a test that loads its own skin.
        main_skin = std::make_unique<Skin>(std::u16string(app) + u"\\skins\\Default\\Default.skin",
            SkinPair { 240, 320 }, SkinPair { 240, 268 });
        dialog = std::make_unique<Skin>(std::u16string(app) + u"\\skins\\settings\\settings.skin",
            SkinPair { 240, 320 }, SkinPair { 240, 268 });
        ASSERT_TRUE(main_skin->is_valid());
        ASSERT_TRUE(dialog->is_valid());
        const std::u16string english = std::u16string(app) + u"\\English.lng";
        ASSERT_TRUE(main_skin->load_texts(english));
        ASSERT_TRUE(dialog->load_texts(english));
        // The form the dialog is opened over. It is built from main_skin, whose texts the language
        // test expects to be reloaded as well.
        main_form = std::make_unique<Form>(nullptr, *main_skin, u"Main", nullptr);
        settings.skin = u"%app_path%\\skins\\Default\\Default.skin";
    }
    void TearDown() override
    {
        // The form refers to the main skin, so it goes before the skins do.
        main_form.reset();
        dialog.reset();
        main_skin.reset();
        application.reset();
        std::error_code ignored;
        // The next test must not find this one's settings. A test that never saved has no file to
        // remove, hence the ignored error.
        fs::remove(host_app("Wavorium.xml"), ignored);
    }

    // Builds the dialog over the settings, lets the user act, closes it with btnOk unless the
    // script closed it, and stores the settings.
    void run_dialog(const std::function<void(FormSettings&, User&)>& script)
    {
        // The form is complete here: scripts fetch pages and controls from it straight away,
        // before its loop runs.
        FormSettings form(main_form.get(), *dialog, &settings);
        form.show(true);
        // Declared after the form and so destroyed before it. The timer is stopped while the
        // controls that the steps refer to still exist.
        User user;
        // The script only queues steps through the User. Code it runs directly takes effect now,
        // before the first tap, so checks on the open dialog belong in a step.
        script(form, user);
        // Queued last, behind the script's steps. Steps added later from within a step still run
        // before it.
        if (!user_closes)
            user.ok(form);
        user.start();
        form.do_modal();
        EXPECT_TRUE(user.done()) << "the dialog closed before the script ended";
        // The dialog's result is in the settings object; this writes it to the file that xpath
        // reads.
        ASSERT_TRUE(settings.save(settings_file_path()));
    }

    std::unique_ptr<Application> application;
    std::unique_ptr<Skin> main_skin;
    std::unique_ptr<Skin> dialog;
    std::unique_ptr<Form> main_form;
    Settings settings;
    // Stays set for the following sessions of the same test, whose scripts must then close the
    // dialog themselves or its loop doesn't end.
    bool user_closes = false;
};

// The values are the tabs' positions, passed to show_page, so the order must match the skin's
// tabs. The screen variant test expects the same seven pages.
enum Page { recording = 0, playback, buttons, schedule, associate, language, skin_page };

// One session from start to file: "before" adjusts fresh settings, "script" queues the user's
// steps, and "file" lists what the saved file must hold.
struct RoundTrip {
    const char* what;
    std::function<void(Settings&)> before;
    std::function<void(FormSettings&, User&)> script;
    std::map<std::string, std::string> file; // XPath -> text
};

TEST_F(SettingsDialogTest, EachPageStoresWhatTheUserChose)
{
    // The row numbers in these scripts are positions in the dialog's lists and have to follow them
    // when an entry is added or moved.
    const std::vector<RoundTrip> cases = {
        { "recording page: format, folder switches, prefix, date, turn-off",
            [](Settings& s) {
                s.prefix = u"Rec";
                s.folder = u"\\My Documents";
            },
            [](FormSettings& f, User& u) {
                TabRecording& r = f.recording();
                u.show(f.tabs(), recording);
                u.choose(r.formats(), r.formats(), 8); // ADPCM 22kHz
                // The date folder switch is enabled only while the default folder is on, so this
                // tap has to come before the next one.
                u.tap(r.default_dir());
                u.tap(r.create_date_folder());
                // The tap gives the field the focus for the typed character. The loaded "Rec"
                // becomes "RecX", so typing goes on at the end and replaces nothing.
                u.tap(r.prefix());
                u.type(f, "X");
                u.tap(r.include_date());
                u.choose(r.turn_off(), r.turn_off(), 4); // 30 seconds
            },
            { { "/Settings/Record/@Codec", "ADPCM" }, { "/Settings/Record/@Channels", "1" },
                { "/Settings/Record/@Bits", "16" }, { "/Settings/Record/@Samples", "22050" },
                { "/Settings/Record/@Bitrate", "88000" },
                { "/Settings/Record/@DefaultFolder", bool_text(true) },
                { "/Settings/Record/@DateFolder", bool_text(true) },
                { "/Settings/Record/@IncludeDate", bool_text(true) }, { "/Settings/Record/@Prefix", "RecX" },
                { "/Settings/Record/@Folder", "\\My Documents" }, { "/Settings/Record/@TurnOff", "30" } } },
        { "values outside the lists: no two-channel format, 15 s, 100 s",
            [](Settings& s) {
                // The script does nothing, so what is stored is what the lists fell back to: the
                // mp3 format for this one, 30 for 15 seconds although 10 is offered too, and 0 for
                // 100.
                s.codec = u"PCM";
                s.channels = 2;
                s.bits = 16;
                s.samples = 22050;
                s.bitrate = 344000;
                s.record_turn_off = 15;
                s.play_turn_off = 100;
            },
            [](FormSettings&, User&) {},
            { { "/Settings/Record/@Codec", "mp3" }, { "/Settings/Record/@Channels", "1" },
                { "/Settings/Record/@Samples", "22050" }, { "/Settings/Record/@Bitrate", "32000" },
                { "/Settings/Record/@TurnOff", "30" }, { "/Settings/Play/@TurnOff", "0" } } },
        { "an exact format stays",
            [](Settings& s) {
                // The counterpart of the case above: a format the list does offer must come
                // through an untouched dialog unchanged.
                s.codec = u"PCM";
                s.bits = 8;
                s.samples = 22050;
                s.bitrate = 176000;
            },
            [](FormSettings&, User&) {},
            { { "/Settings/Record/@Codec", "PCM" }, { "/Settings/Record/@Bits", "8" },
                { "/Settings/Record/@Bitrate", "176000" } } },
        { "playback page: mode and turn-off", [](Settings&) {},
            [](FormSettings& f, User& u) {
                u.show(f.tabs(), playback);
                u.choose(f.playback().mode(), f.playback().mode(), 4);
                u.choose(f.playback().turn_off(), f.playback().turn_off(), 5);
            },
            { { "/Settings/Play/@Mode", "PlaylistShuffle" }, { "/Settings/Play/@TurnOff", "60" } } },
        { "buttons page: a button's action, a joystick's, the unmap switch",
            [](Settings& s) {
                // Two actions for the three buttons the shell lists. The third is stored with an
                // empty action, which is why the count below is 3.
                s.buttons = { u"Play", u"Record" };
                s.joy_left_action = u"Rewind";
                s.joy_right_action = u"Mode"; // not an action: shown and stored as none
            },
            [](FormSettings& f, User& u) {
                TabButtons& b = f.buttons();
                u.show(f.tabs(), buttons);
                // The switch is on in fresh settings, so a single tap stores false.
                u.tap(b.unmap());
                u.choose(b.assign(), b.assign(), 11); // row 0: Volume up
                // Rows 0 to 2 are the shell's buttons, 3 and 4 the joystick's left and right.
                // Changing the row is a step of its own so that it falls between the two choices;
                // the drop-down assigns to whichever row is current.
                u.then([&b] { b.list().set_current(3); }); // the joystick's left press
                u.choose(b.assign(), b.assign(), 9); // Forward
            },
            { { "count(/Settings/Buttons/@*[starts-with(name(), \"Button\")])", "3" },
                { "/Settings/Buttons/@Button0", "VolumeUp" }, { "/Settings/Buttons/@Button1", "Record" },
                { "/Settings/Buttons/@Button2", "" }, { "/Settings/Buttons/@JoyLeftAction", "Forward" },
                { "/Settings/Buttons/@JoyRightAction", "" },
                { "/Settings/Buttons/@UnmapWhenInactive", bool_text(false) } } },
        { "schedule page: two tasks added out of order, then the first deleted", [](Settings&) {},
            [](FormSettings& f, User& u) {
                TabSchedule& s = f.schedule();
                u.show(f.tabs(), schedule);
                // Date and time are separate controls; each gets the full value. The steps hold
                // copies of this function because the script has returned when they run, while the
                // page it refers to lives as long as the form.
                auto set = [&s](DateTimeFields b, DateTimeFields e) {
                    s.date_begin().set_date(DateTime::from_fields(b));
                    s.time_begin().set_date(DateTime::from_fields(b));
                    s.date_end().set_date(DateTime::from_fields(e));
                    s.time_end().set_date(DateTime::from_fields(e));
                };
                u.then([set] { set({ 2027, 3, 2, 9, 0, 0 }, { 2027, 3, 2, 10, 30, 0 }); });
                u.tap(s.add_button());
                u.then([set] { set({ 2027, 3, 1, 8, 0, 0 }, { 2027, 3, 1, 8, 15, 0 }); });
                u.tap(s.add_button());
                // This task is there to be deleted. Of the other two, the one of 1 March was added
                // second but must be stored as Task[1], which shows that the schedule is kept in
                // order of time.
                u.then([set] { set({ 2027, 3, 5, 8, 0, 0 }, { 2027, 3, 5, 8, 15, 0 }); });
                u.tap(s.add_button());
                // The new task is the only selection: "btnDelete" removes it alone.
                u.tap(s.delete_button());
            },
            { { "count(/Settings/Schedule/Task)", "2" },
                { "/Settings/Schedule/Task[1]/@Begin",
                    DateTime::from_fields({ 2027, 3, 1, 8, 0, 0 }).format() },
                { "/Settings/Schedule/Task[2]/@End",
                    DateTime::from_fields({ 2027, 3, 2, 10, 30, 0 }).format() } } },
        { "schedule page: delete all",
            [](Settings& s) { s.schedule.add(Task(DateTime(1000), DateTime(2000))); },
            [](FormSettings& f, User& u) {
                u.show(f.tabs(), schedule);
                // "Delete all" is disabled until the selection first changes, so a row is selected
                // before the button is tapped.
                u.then([&f] { f.schedule().grid().select_single(0); });
                u.tap(f.schedule().delete_all_button());
            },
            { { "count(/Settings/Schedule/Task)", "0" } } },
        { "language page: another language file", [](Settings&) {},
            [](FormSettings& f, User& u) {
                u.show(f.tabs(), language);
                // The row is looked up by name, as the test doesn't rely on the order of the list.
                // choose is called from inside this step, so its taps run before the closing ok.
                u.then([&f, &u] {
                    const auto& names = f.language().language().strings;
                    // A name that is not found gives the end of the list, so the row equals the
                    // size and the assertion below stops the step.
                    const int32_t row
                        = int32_t(std::find(names.begin(), names.end(), u"Deutsch") - names.begin());
                    ASSERT_LT(row, int32_t(names.size()));
                    ComboItemSource& source = f.language().language();
                    u.choose(f.language().language(), source, row);
                });
            },
            { { "/Settings/Language/@Language", "Deutsch" } } },
        { "language page: a name differing only in case is stored as the file names it",
            [](Settings& s) { s.language = u"english"; }, [](FormSettings&, User&) {},
            { { "/Settings/Language/@Language", "English" } } },
        { "skin page: another main skin", [](Settings&) {},
            [](FormSettings& f, User& u) {
                // The chosen skin must be stored with the %app_path% macro, not with its full
                // device path.
                u.show(f.tabs(), skin_page);
                u.then([&f, &u] {
                    const auto& names = f.skin_page().main_combo().strings;
                    const int32_t row
                        = int32_t(std::find(names.begin(), names.end(), u"Blue") - names.begin());
                    ASSERT_LT(row, int32_t(names.size()));
                    u.choose(f.skin_page().main_combo(), f.skin_page().main_combo(), row);
                });
            },
            { { "/Settings/Skin/@Skin", "%app_path%\\skins\\Blue\\Blue.skin" } } },
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts over from the defaults so that nothing chosen in the case before leaks in. This
        // also drops the skin that SetUp had put in, so it is set again.
        settings = Settings();
        settings.skin = u"%app_path%\\skins\\Default\\Default.skin";
        c.before(settings);
        run_dialog(c.script);
        for (const auto& [expression, text] : c.file)
            EXPECT_EQ(xpath(expression), text) << expression;
    }
}

// Compares the whole file byte for byte instead of single values, so a change to a setting that no
// other test looks at would show as well.
TEST_F(SettingsDialogTest, ClosingUntouchedStoresWhatWasLoadedAndTheSystemCloseEqualsOk)
{
    // The values are ones the dialog's lists offer. Others would be replaced by the nearest choice
    // on closing, and the files would differ for that reason.
    settings.codec = u"ADPCM";
    settings.samples = 44100;
    settings.bitrate = 176000;
    settings.default_folder = true;
    settings.folder = u"\\Storage Card\\Rec";
    settings.prefix = u"Talk";
    settings.include_date = true;
    settings.record_turn_off = 10;
    settings.mode = play_playlist_repeat;
    settings.play_turn_off = 5;
    // One entry for each of the shell's three buttons, with an empty one in the middle. With
    // fewer, the dialog would add the missing ones and change the file.
    settings.buttons = { u"Stop", u"", u"Next" };
    settings.unmap_when_inactive = false;
    settings.joy_left_action = u"VolumeDown";
    settings.schedule.add(
        Task(DateTime::from_fields({ 2027, 1, 1, 6, 0, 0 }), DateTime::from_fields({ 2027, 1, 1, 7, 0, 0 })));
    // Saved without the dialog to get the reference text.
    ASSERT_TRUE(settings.save(settings_file_path()));
    const std::string loaded = run("cat '" + host_app("Wavorium.xml") + "'");

    run_dialog([](FormSettings&, User&) {});
    EXPECT_EQ(run("cat '" + host_app("Wavorium.xml") + "'"), loaded) << "btnOk";

    // From here on run_dialog adds no ok, so a dialog that ends shows that the close message alone
    // did it.
    user_closes = true;
    run_dialog([](FormSettings& f, User& u) { u.system_close(f); });
    EXPECT_EQ(run("cat '" + host_app("Wavorium.xml") + "'"), loaded) << "system close";

    // The same change stored by either way of closing.
    auto change = [](FormSettings& f, User& u) {
        // Called while the script is being set up, so it only queues its steps, ahead of the close
        // that follows it.
        u.show(f.tabs(), playback);
        u.choose(f.playback().mode(), f.playback().mode(), 0);
    };
    run_dialog([&](FormSettings& f, User& u) {
        change(f, u);
        u.system_close(f);
    });
    EXPECT_EQ(xpath("/Settings/Play/@Mode"), "SingleOnce");
}

TEST_F(SettingsDialogTest, ANewLanguageReloadsTheTextsOfBothSkins)
{
    // Starts from a different language than the one chosen, since only a change leads to a reload.
    settings.language = u"English";
    run_dialog([](FormSettings& f, User& u) {
        u.show(f.tabs(), language);
        u.then([&f, &u] {
            const auto& names = f.language().language().strings;
            const int32_t row = int32_t(std::find(names.begin(), names.end(), u"Deutsch") - names.begin());
            u.choose(f.language().language(), f.language().language(), row);
        });
    });
    EXPECT_EQ(narrow(settings.language), "Deutsch");
    EXPECT_EQ(narrow(main_skin->text(u"main.test")), "Haupt");
    EXPECT_EQ(narrow(dialog->text(u"main.test")), "Haupt");
    EXPECT_EQ(narrow(dialog->text(u"form.TabPages.tabRecording.Text")), "Aufnahme");

    // The same name again reloads nothing: a text changed in memory stays.
    write_language(host_app("Deutsch.lng"), { { "main.test", "Anders" } });
    // The file now says "Anders" while the language stays Deutsch. The skin still saying "Haupt"
    // proves that the file wasn't read again.
    run_dialog([](FormSettings&, User&) {});
    EXPECT_EQ(narrow(main_skin->text(u"main.test")), "Haupt");
    // The language file is written once for the suite, so it is put back for the tests that
    // follow.
    write_language(host_app("Deutsch.lng"),
        { { "form.TabPages.tabRecording.Text", "Aufnahme" }, { "main.test", "Haupt" } });
}

TEST_F(SettingsDialogTest, AssociationsAreWrittenAndKeptWhenTheDialogClosesUntouched)
{
    // mp3 has another handler; ogg has none.
    ASSERT_TRUE(write_association(
        u"mp3", u"mp3sound", u"MP3 sound", u"\"\\Windows\\player.exe\" %1", u"player.exe,0"));
    // The device's player holds ogg: its open command goes for this test, and comes back after it.
    std::u16string command, icon, ogg_class, ogg_command;
    // The default value under the extension names its class, and the open command lies below that
    // class. Both are needed to take the command away and to restore it.
    ASSERT_TRUE(reg_get_string(u"HKEY_CLASSES_ROOT\\.ogg", u"", ogg_class));
    const std::u16string ogg_key = u"HKEY_CLASSES_ROOT\\" + ogg_class + u"\\Shell\\Open\\Command";
    ASSERT_TRUE(reg_get_string(ogg_key, u"", ogg_command));
    // Writes the command back from its destructor, so it is also restored when a failed assertion
    // leaves the test early.
    struct Restore {
        std::u16string key, command;
        ~Restore() { reg_set_string(key, u"", command); }
    } restore { ogg_key, ogg_command };
    // Only the default value goes; the key itself stays. The next line makes sure this is enough
    // for ogg to count as having no handler.
    ASSERT_TRUE(reg_delete_value(ogg_key, u""));
    ASSERT_FALSE(read_association(u"ogg", command, icon)) << narrow(command);
    run_dialog([](FormSettings& f, User& u) {
        u.show(f.tabs(), associate);
        u.tap(f.associate().check(type_ogg));
        u.tap(f.associate().check(type_mp3));
    });
    // Both types now open with this program, whether or not they had a handler before.
    ASSERT_TRUE(read_association(u"mp3", command, icon));
    EXPECT_EQ(command, own_open_command());
    ASSERT_TRUE(read_association(u"ogg", command, icon));
    EXPECT_EQ(command, own_open_command());
    // The replaced command is kept in the settings so that unticking can return it. ogg had none,
    // so its entry is empty.
    EXPECT_EQ(xpath("/Settings/Play/@AssociateMP3Cmd"), "\"\\Windows\\player.exe\" %1");
    EXPECT_EQ(xpath("/Settings/Play/@AssociateOGGCmd"), "");

    // Both boxes show ticked next time, although ogg keeps no command to give back, so closing
    // untouched keeps both types.
    run_dialog([](FormSettings& f, User& u) {
        // Checked in a step because it has to be seen while the dialog is open, before ok closes
        // it.
        u.then([&f] {
            EXPECT_TRUE(f.associate().check(type_ogg).is_checked());
            EXPECT_TRUE(f.associate().check(type_mp3).is_checked());
            EXPECT_FALSE(f.associate().check(type_m3u).is_checked());
        });
    });
    ASSERT_TRUE(read_association(u"ogg", command, icon));
    EXPECT_EQ(command, own_open_command());

    // Unticking mp3 gives it back to its handler.
    run_dialog([](FormSettings& f, User& u) {
        u.show(f.tabs(), associate);
        u.tap(f.associate().check(type_mp3));
    });
    // The former command is back in the registry, and the copy in the settings is cleared, since
    // nothing is left to give back.
    ASSERT_TRUE(read_association(u"mp3", command, icon));
    EXPECT_EQ(narrow(command), "\"\\Windows\\player.exe\" %1");
    EXPECT_EQ(xpath("/Settings/Play/@AssociateMP3Cmd"), "");
}

TEST_F(SettingsDialogTest, ANewTodaySkinIsRegisteredBetweenTwoBroadcasts)
{
    // Started before the first session, so that broadcasts of an untouched dialog would be noticed
    // too.
    TodayWatcher watcher;
    ASSERT_TRUE(watcher.ready());
    // Without a registered skin the page has to fall back to the default. The result is ignored,
    // as the value may not exist yet.
    reg_delete_value(today_skin_key, u"TodaySkin");
    std::vector<TodayWatcher::Seen> seen;

    // The default (the walk finds it, listed once under its macro text) is current; the Today skin
    // among the main skins is a Today skin, the main skin below the plug-in's folder a main skin.
    run_dialog([](FormSettings& f, User& u) {
        u.then([&f] {
            TabSkin& page = f.skin_page();
            // Position in the list of paths and row in the drop-down are the same number, so the
            // index found in one is compared with the selection in the other.
            EXPECT_EQ(page.today_combo().selected_index(),
                int32_t(std::find(page.skins().today_skins.begin(), page.skins().today_skins.end(),
                            std::u16string(default_today_skin))
                    - page.skins().today_skins.begin()));
            // Sorted copies, because the order in which the folder walk finds the files is not
            // part of what is tested.
            std::vector<std::string> today, main;
            for (const auto& name : page.today_combo().strings)
                today.push_back(narrow(name));
            for (const auto& name : page.main_combo().strings)
                main.push_back(narrow(name));
            std::sort(today.begin(), today.end());
            std::sort(main.begin(), main.end());
            EXPECT_EQ(today, (std::vector<std::string> { "Night", "Stray", "Today Default" }));
            EXPECT_EQ(main, (std::vector<std::string> { "Blue", "Default", "Green" }));
        });
    });
    // Each take starts from an empty list and returns only what came since the one before, so the
    // sessions can be judged separately.
    ASSERT_TRUE(watcher.take(seen));
    EXPECT_TRUE(seen.empty()) << "untouched: no broadcast";

    run_dialog([](FormSettings& f, User& u) {
        u.show(f.tabs(), skin_page);
        u.then([&f, &u] {
            const auto& names = f.skin_page().today_combo().strings;
            const int32_t row = int32_t(std::find(names.begin(), names.end(), u"Night") - names.begin());
            u.choose(f.skin_page().today_combo(), f.skin_page().today_combo(), row);
        });
    });
    // The registry gets the full device path, unlike the settings file, where the main skin keeps
    // its %app_path% macro.
    const std::string night = "\\Program Files\\Tesmar\\Wavorium\\TodayPlugin\\skins\\Night\\Night.skin";
    ASSERT_TRUE(watcher.take(seen));
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(seen.size(), 2u);
    // The first broadcast must find the item switched off and the second find it on with the new
    // path. Were the skin written earlier, the first record would already hold it.
    EXPECT_EQ(seen[0].enabled, 0);
    EXPECT_EQ(seen[0].skin, "") << "the new skin is written after the first broadcast";
    EXPECT_EQ(seen[1].enabled, 1);
    EXPECT_EQ(seen[1].skin, night);
    // Neither of the two valid values, so a read that left the variable alone couldn't pass for a
    // result.
    uint32_t enabled = 9;
    std::u16string registered;
    ASSERT_TRUE(reg_get_dword(today_item_key, u"Enabled", enabled));
    EXPECT_EQ(enabled, 1u);
    ASSERT_TRUE(reg_get_string(today_skin_key, u"TodaySkin", registered));
    EXPECT_EQ(narrow(registered), night);

    // After the change, closing untouched again posts nothing.
    run_dialog([](FormSettings&, User&) {});
    ASSERT_TRUE(watcher.take(seen));
    EXPECT_TRUE(seen.empty());
}

TEST_F(SettingsDialogTest, TheSkinPageShowsThePreviewBesideTheSkin)
{
    // Neither shown nor run: the page is usable as soon as the form is built, and the calls are
    // made directly.
    FormSettings form(main_form.get(), *dialog, &settings);
    TabSkin& page = form.skin_page();
    const auto& names = page.main_combo().strings;
    const int32_t blue = int32_t(std::find(names.begin(), names.end(), u"Blue") - names.begin());
    const int32_t current = int32_t(std::find(names.begin(), names.end(), u"Default") - names.begin());
    EXPECT_EQ(page.main_combo().selected_index(), current);
    // The index counts in the main skins' list, and the picture goes to main_preview.
    page.show_preview(false, blue);
    // The label takes the picture's size as its preferred size.
    EXPECT_NE(page.main_preview().preferred_size(), SkinPair(0, 0));
    // Default has no picture beside it, and the index after it is one past the end. No value is
    // checked for these two; the calls just have to return normally.
    page.show_preview(false, current);
    page.show_preview(false, int32_t(names.size())); // beyond the list: nothing
}

// The error form of the schedule page, seen from inside its loop: its message, then closed.
struct ErrorSeen {
    // Collected in the order shown and compared once the dialog has closed.
    std::vector<std::string> messages;
    // Queue this directly behind the tap that causes the error. The error form runs its own loop
    // inside the handling of that tap, and a step placed in between would act while the form is
    // still up.
    void expect_error(User& u)
    {
        u.then([this] {
            // The innermost modal form. When no error came up this is not a FormError, so the cast
            // gives null and the assertion ends the step before anything is closed by mistake.
            Form* shown = Form::modal_form();
            ASSERT_NE(dynamic_cast<FormError*>(shown), nullptr) << "no error form";
            auto* message = dynamic_cast<ControlText*>(child(*shown, u"frmMessage"));
            auto* caption = dynamic_cast<ControlText*>(child(*shown, u"frmCaption"));
            ASSERT_NE(message, nullptr);
            messages.push_back(narrow(caption->text()) + ": " + narrow(message->text()));
            // Ends the inner loop only. Control returns to the settings dialog, where the next
            // step continues.
            PostMessageW(shown->hwnd(), WM_CLOSE, 0, 0);
        });
    }
};

TEST_F(SettingsDialogTest, ReversedAndOverlappingTasksShowTheirErrorsAndChangeKeepsTheOldTask)
{
    ErrorSeen errors;
    run_dialog([&errors](FormSettings& f, User& u) {
        TabSchedule& s = f.schedule();
        u.show(f.tabs(), schedule);
        auto set = [&s](DateTimeFields b, DateTimeFields e) {
            s.date_begin().set_date(DateTime::from_fields(b));
            s.time_begin().set_date(DateTime::from_fields(b));
            s.date_end().set_date(DateTime::from_fields(e));
            s.time_end().set_date(DateTime::from_fields(e));
        };
        // The valid task that the later ones are measured against: 1 May, 9:00 to 10:00.
        u.then([set] { set({ 2027, 5, 1, 9, 0, 0 }, { 2027, 5, 1, 10, 0, 0 }); });
        u.tap(s.add_button());
        // Ends when it begins.
        u.then([set] { set({ 2027, 5, 2, 9, 0, 0 }, { 2027, 5, 2, 9, 0, 0 }); });
        u.tap(s.add_button());
        errors.expect_error(u);
        // Ends before it begins.
        u.then([set] { set({ 2027, 5, 3, 9, 0, 0 }, { 2027, 5, 2, 9, 0, 0 }); });
        u.tap(s.add_button());
        errors.expect_error(u);
        // Overlaps the first.
        u.then([set] { set({ 2027, 5, 1, 9, 30, 0 }, { 2027, 5, 1, 11, 0, 0 }); });
        u.tap(s.add_button());
        errors.expect_error(u);
        // A second task, then the first changed to overlap it: refused, the first stays.
        u.then([set] { set({ 2027, 5, 1, 12, 0, 0 }, { 2027, 5, 1, 13, 0, 0 }); });
        u.tap(s.add_button());
        // Right after adding, the new task is the selected row, so changing is possible. The
        // selection then moves to row 0, because the change applies to the selected task.
        u.then([&s] {
            EXPECT_TRUE(s.change_button().is_enabled());
            EXPECT_TRUE(s.delete_all_button().is_enabled());
            s.grid().select_single(0);
        });
        // 9:00 to 12:30 runs into the second task, which starts at 12:00. The overlap with the
        // task's own old time is no reason to refuse it.
        u.then([set] { set({ 2027, 5, 1, 9, 0, 0 }, { 2027, 5, 1, 12, 30, 0 }); });
        u.tap(s.change_button());
        errors.expect_error(u);
    });
    // The expected texts come from the loaded language, so the wording may change without breaking
    // the test. What is fixed is which message appears and in what order.
    const std::string caption = narrow(dialog->text(u"form.Main.Caption.Text")) + ": ";
    EXPECT_EQ(errors.messages,
        (std::vector<std::string> { caption + narrow(dialog->text(u"SettingsScheduleBadStopStart")),
            caption + narrow(dialog->text(u"SettingsScheduleBadStopStart")),
            caption + narrow(dialog->text(u"SettingsScheduleOverlaped")),
            caption + narrow(dialog->text(u"SettingsScheduleOverlaped")) }));
    // Three refused additions leave nothing behind, and the refused change keeps the first task's
    // end at 10:00.
    EXPECT_EQ(xpath("count(/Settings/Schedule/Task)"), "2");
    EXPECT_EQ(
        xpath("/Settings/Schedule/Task[1]/@End"), DateTime::from_fields({ 2027, 5, 1, 10, 0, 0 }).format());
}

TEST_F(SettingsDialogTest, DeletingRowsOneAndThreeOfFiveRemovesExactlyThoseTasks)
{
    // Added in order of time, so row 0 is day 1 and row 4 is day 5.
    for (int day = 1; day <= 5; ++day)
        settings.schedule.add(Task(DateTime::from_fields({ 2027, 6, day, 8, 0, 0 }),
            DateTime::from_fields({ 2027, 6, day, 9, 0, 0 })));
    run_dialog([](FormSettings& f, User& u) {
        TabSchedule& s = f.schedule();
        u.show(f.tabs(), schedule);
        u.then([&s] {
            EXPECT_FALSE(s.delete_button().is_enabled());
            EXPECT_FALSE(s.delete_all_button().is_enabled()) << "until the first selection change";
            // Rows 1 and 3 are days 2 and 4, so days 1, 3 and 5 must remain. Removing row 1 moves
            // day 4 up to row 2; a deletion that went on using the old number 3 would take day 5
            // instead.
            s.grid().select(1, true);
            s.grid().select(3, true);
            EXPECT_TRUE(s.delete_button().is_enabled());
            EXPECT_FALSE(s.change_button().is_enabled()) << "two rows selected";
        });
        u.tap(s.delete_button());
    });
    EXPECT_EQ(xpath("count(/Settings/Schedule/Task)"), "3");
    for (const auto& [index, day] : { std::pair { 1, 1 }, std::pair { 2, 3 }, std::pair { 3, 5 } })
        EXPECT_EQ(xpath("/Settings/Schedule/Task[" + std::to_string(index) + "]/@Begin"),
            DateTime::from_fields({ 2027, 6, day, 8, 0, 0 }).format())
            << index;
}

// The pages' forms come in a portrait and a landscape variant, chosen for the screen the dialog
// skin was loaded for.
TEST_F(SettingsDialogTest, ThePagesTakeTheVariantOfTheScreen)
{
    // The screen and work area the skin is loaded for, and the width the schedule's grid must then
    // have.
    struct Screen {
        SkinPair screen, area;
        int32_t grid_width;
    };
    for (const Screen& s :
        { Screen { { 240, 320 }, { 240, 268 }, 232 }, Screen { { 320, 240 }, { 320, 188 }, 312 } }) {
        SCOPED_TRACE(s.screen.first);
        // A skin of its own for each screen, since the variant is settled when the skin is loaded.
        // The form is declared after it and is destroyed first.
        Skin skin(std::u16string(app) + u"\\skins\\settings\\settings.skin", s.screen, s.area);
        ASSERT_TRUE(skin.is_valid());
        FormSettings form(main_form.get(), skin, &settings);
        EXPECT_EQ(form.schedule().grid().skin_size().first, s.grid_width);
        EXPECT_EQ(form.tabs().pages().size(), 7u);
    }
}

TEST_F(SettingsDialogTest, TheFolderControlsFollowTheDefaultFolderSwitchAndAreStoredEitherWay)
{
    // The date folder starts on although the default folder is off, so its switch is disabled but
    // ticked. The taps must clear it in the moment it is enabled.
    settings.default_folder = false;
    settings.date_folder = true;
    settings.folder = u"\\Rec";
    run_dialog([](FormSettings& f, User& u) {
        TabRecording& r = f.recording();
        u.then([&r] {
            EXPECT_FALSE(r.directory().is_enabled());
            EXPECT_FALSE(r.create_date_folder().is_enabled());
            EXPECT_EQ(narrow(r.directory().text_part().text()), "\\Rec");
        });
        // Turning the default folder on enables the folder controls, the date switch is cleared,
        // and then the default folder is turned off again. It ends as it began, and only the date
        // switch has changed.
        u.tap(r.default_dir());
        u.then([&r] {
            EXPECT_TRUE(r.directory().is_enabled());
            EXPECT_TRUE(r.create_date_folder().is_enabled());
        });
        u.tap(r.create_date_folder());
        u.tap(r.default_dir());
        u.then([&r] { EXPECT_FALSE(r.create_date_folder().is_enabled()); });
    });
    EXPECT_EQ(xpath("/Settings/Record/@DefaultFolder"), bool_text(false));
    EXPECT_EQ(xpath("/Settings/Record/@DateFolder"), bool_text(false))
        << "changed while enabled, kept while not";
    EXPECT_EQ(xpath("/Settings/Record/@Folder"), "\\Rec");
}

// The skin walk descends into every folder but those below the device's Windows folder, and a
// file found twice keeps one entry.
TEST_F(SettingsDialogTest, TheSkinWalkSkipsTheWindowsFolderAndListsAFileOnce)
{
    // A valid main skin, so nothing but its place below the Windows folder can keep it out of the
    // list.
    write_skin(host("Windows/skins/Hidden/Hidden.skin"), "Wavorium_500");
    write_skin(host("Temp/walk/a/Deep.skin"), "Wavorium_500");
    write_skin(host("Temp/walk/Today.skin"), "WavoriumToday_500");
    SkinEnumerator walk;
    // The walk from the root already reaches \Temp\walk. The second walk adds to the same
    // enumerator and meets both files again, which is what tests the single entry.
    enumerate_files(walk, u"\\", u"*.skin", u"*", false);
    enumerate_files(walk, u"\\Temp\\walk", u"*.skin", u"*", false);
    auto names = [](const std::vector<std::u16string>& paths) {
        std::vector<std::string> out;
        for (const std::u16string& path : paths)
            out.push_back(narrow(path));
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> main = names(walk.main_skins);
    // Counts one path instead of comparing the whole list, because the walk from the root also
    // finds the suite's other skins.
    EXPECT_EQ(std::count(main.begin(), main.end(), "\\Temp\\walk\\a\\Deep.skin"), 1)
        << ::testing::PrintToString(main);
    EXPECT_EQ(std::count_if(main.begin(), main.end(),
                  [](const std::string& p) { return p.find("Hidden") != std::string::npos; }),
        0);
    const std::vector<std::string> today = names(walk.today_skins);
    EXPECT_EQ(std::count(today.begin(), today.end(), "\\Temp\\walk\\Today.skin"), 1)
        << ::testing::PrintToString(today);
    std::error_code ignored;
    // These lie outside the folder the suite removes at its end, so they are taken away here.
    fs::remove_all(host("Windows/skins"), ignored);
    fs::remove_all(host("Temp/walk"), ignored);
}

TEST_F(SettingsDialogTest, TheButtonsPageOpensOnRowZeroAndListsTheShellsButtonsByCode)
{
    settings.buttons = { u"Play", u"Record" };
    settings.joy_left_action = u"Rewind";
    settings.joy_right_action = u"Forward";
    FormSettings form(main_form.get(), *dialog, &settings);
    TabButtons& page = form.buttons();
    std::vector<std::string> rows;
    // One line for each row, written as text=action/kind, so a failure shows the complete list at
    // once.
    for (const ListItem& item : page.list().rows)
        rows.push_back(
            narrow(item.text) + "=" + std::to_string(item.action) + "/" + std::to_string(item.kind));
    // Play is action 1 and Record 2. The third button has no entry in the settings and gets 0.
    // Shell buttons have kind 0, the joystick's left and right 4 and 5, with Rewind as 10 and
    // Forward as 9.
    EXPECT_EQ(rows,
        (std::vector<std::string> { "Button 40C1=1/0", "Button 40C2=2/0", "Button 40C3=0/0",
            narrow(dialog->text(u"SettingsButtonsJoyLeft")) + "=10/4",
            narrow(dialog->text(u"SettingsButtonsJoyRight")) + "=9/5" }));
    EXPECT_EQ(page.list().current().second, 0);
    // The drop-down shows the action of the current row: row 0 is the button set to Play.
    EXPECT_EQ(page.assign().text_part().text(), dialog->text(u"SettingsButtonsPlay"));
}

} // namespace
