// The application buttons: codes and order read from the shell's list, hot keys taken on
// activation and given up on deactivation, and the commands run for a pressed button.
#include "app/hardware_keys.h"

#include "foundation/registry.h"
#include "skin/control_events.h"
#include "win/gdi.h"
#include "win/registry.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
// Runs HardwareKeys against a popup window and a shell key list in the registry that a test can
// replace for its own duration. Key presses go in through deliver_key, pump() hands the queued
// messages to the window, and a Listener collects the command names that come out. Tests that need
// their own buttons build ShellButtons before HardwareKeys, so the list is in place when it is
// read and is put back after HardwareKeys is gone. Hot keys are checked from outside with
// UnregisterHotKey, which fails for an id that is not registered.
HWND deliver_key(UINT message, WPARAM virtual_key_or_char, LPARAM flags);
} // namespace platform

namespace {

const char16_t* const shell_keys = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys";

struct Listener : ControlEvents {
    std::vector<std::u16string> commands;
    bool execute_command(const std::u16string& name) override
    {
        commands.push_back(name);
        return true;
    }
};

// The shell's list replaced by the given buttons (key name, "Name", "Icon" or null) for a test.
class ShellButtons {
public:
    struct Button {
        const char16_t* key;
        const char16_t* name;
        const char16_t* icon;
    };
    explicit ShellButtons(const std::vector<Button>& buttons)
    {
        for (const std::u16string& key : reg_list_subkeys(shell_keys)) {
            // Just the key name is given here, so name and icon start as empty strings until the
            // two reads below.
            Saved saved { key };
            reg_get_string(std::u16string(shell_keys) + u"\\" + key, u"Name", saved.name);
            reg_get_string(std::u16string(shell_keys) + u"\\" + key, u"Icon", saved.icon);
            m_saved.push_back(saved);
        }
        // The old entries have to be copied out before this point, because the destructor has no
        // other source to restore them from.
        clear();
        for (const Button& b : buttons) {
            std::u16string path = std::u16string(shell_keys) + u"\\" + b.key;
            if (b.name)
                reg_set_string(path, u"Name", b.name);
            else
                reg_get_string(path, u"Name", m_scratch); // makes the key, without values
            if (b.icon)
                reg_set_string(path, u"Icon", b.icon);
        }
    }
    // Removes the test's buttons first, so that none of them stays beside the restored ones. A
    // button comes back with its Name and Icon values.
    ~ShellButtons()
    {
        clear();
        for (const Saved& saved : m_saved) {
            reg_set_string(std::u16string(shell_keys) + u"\\" + saved.key, u"Name", saved.name);
            reg_set_string(std::u16string(shell_keys) + u"\\" + saved.key, u"Icon", saved.icon);
        }
    }

private:
    void clear()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Shell\\Keys", 0, 0, &key)
            != ERROR_SUCCESS)
            return;
        // The list of names is taken once, before the first deletion, so removing keys does not
        // disturb the walk over them.
        for (const std::u16string& name : reg_list_subkeys(shell_keys))
            RegDeleteKeyW(key, name.c_str());
        RegCloseKey(key);
    }
    struct Saved {
        std::u16string key, name, icon;
    };
    std::vector<Saved> m_saved;
    // Receives the result of a read made for its side effect; nothing uses the text.
    std::u16string m_scratch;
};

// The window procedure is the default one, which runs no commands, so whatever a Listener hears
// comes from HardwareKeys. The class is registered on the first call and reused, because
// registering the same name twice in a process fails.
HWND make_window()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW window_class {};
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.lpszClassName = u"hardware_keys_test";
        RegisterClassW(&window_class);
        registered = true;
    }
    return CreateWindowExW(0, u"hardware_keys_test", u"", WS_POPUP | WS_VISIBLE, 0, 26, 10, 10, nullptr,
        nullptr, nullptr, nullptr);
}

// Empties the message queue without blocking: PeekMessageW returns zero once nothing is waiting.
// Messages posted during a dispatch are handled too, since the loop looks again after each one.
void pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

// Presses the button and lets the window hear it.
void press(UINT key)
{
    platform::deliver_key(WM_KEYDOWN, key, 1);
    // For a key-up message, bits 31 and 30 say that the key is being released and was down before;
    // the low 1 is the repeat count.
    platform::deliver_key(WM_KEYUP, key, LPARAM(0xC0000001));
    // WM_HOTKEY is posted, not sent, so without this the command would not have run when the test
    // looks at the listener.
    pump();
}

class HardwareKeysTest : public testing::Test {
protected:
    void SetUp() override
    {
        window = make_window();
        ASSERT_NE(window, nullptr);
        pump();
    }
    // Runs after the test body has returned, so the HardwareKeys objects local to it are destroyed
    // while their window still exists.
    void TearDown() override
    {
        DestroyWindow(window);
        pump();
    }
    HWND window = nullptr;
    Listener listener;
};

// A character that is no hex digit counts as 0: "40Cz" gives 0xC0 and "zz" gives 0. Both letter
// cases work, anything before the last two characters is ignored, and a name too short to have two
// gives 0 here.
TEST(HardwareKeyCodes, LastTwoCharactersAsHexDigits)
{
    struct Case {
        const char16_t* name;
        int32_t code;
    } cases[] = {
        { u"40C1", 0xC1 },
        { u"40c5", 0xC5 },
        { u"40Cz", 0xC0 },
        { u"x", 0 },
        { u"", 0 },
        { u"AB", 0xAB },
        { u"zz", 0 },
        { u"1234F0", 0xF0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HardwareKeys::code_of_key_name(c.name), c.code) << "case " << (&c - cases);
}

TEST_F(HardwareKeysTest, ButtonsAreSortedByCodeWithTheirNamesAndIcons)
{
    // Written in the order C5, C1, C3, so the expected C1, C3, C5 cannot be just the order of
    // writing.
    ShellButtons buttons({ { u"40C5", u"Record", u"\\Windows\\missing.bmp,-3" }, { u"40C1", u"One", nullptr },
        { u"40C3", nullptr, nullptr } });
    HardwareKeys keys(window, &listener);
    ASSERT_EQ(keys.keys().size(), 3u);
    EXPECT_EQ(keys.keys()[0].code, 0xC1);
    EXPECT_EQ(keys.keys()[0].name, u"One");
    EXPECT_EQ(keys.keys()[0].icon, nullptr) << "no Icon value";
    EXPECT_EQ(keys.keys()[1].code, 0xC3);
    EXPECT_EQ(keys.keys()[1].name, u"") << "no Name value";
    EXPECT_EQ(keys.keys()[2].code, 0xC5);
    EXPECT_NE(keys.keys()[2].icon, nullptr) << "the generic icon of a picture that is not there";
    for (const HardwareKey& key : keys.keys())
        EXPECT_TRUE(key.command.empty());
}

// Reads the list as the device has it, without ShellButtons, and so depends on the other tests
// having restored it.
TEST_F(HardwareKeysTest, TheDevicesOwnButtonsWithTheirPictures)
{
    HardwareKeys keys(window, &listener);
    ASSERT_EQ(keys.keys().size(), 5u);
    const char16_t* const names[] = { u"Button 1", u"Button 2", u"Button 3", u"Button 4", u"Record" };
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(keys.keys()[i].code, int32_t(VK_APP1 + i));
        EXPECT_EQ(keys.keys()[i].name, names[i]);
        EXPECT_NE(keys.keys()[i].icon, nullptr);
    }
}

TEST_F(HardwareKeysTest, AssignedButtonsRunTheirCommandsAndOthersStayKeys)
{
    ShellButtons buttons(
        { { u"40C5", u"Record", nullptr }, { u"40C1", u"One", nullptr }, { u"40C3", u"Three", nullptr } });
    HardwareKeys keys(window, &listener);
    // The index counts in the list sorted by code: 0 is C1, 1 is C3 and 2 is C5. Play therefore
    // goes to VK_APP1 and Record to VK_APP5.
    keys.assign_command(0, u"Play");
    keys.assign_command(2, u"Record");
    // With three buttons, 3 is one past the end; it and -1 must be ignored without touching the
    // other assignments.
    keys.assign_command(3, u"Ignored");
    keys.assign_command(-1, u"Ignored");
    press(VK_APP1);
    press(VK_APP5);
    press(VK_APP3); // an empty command registers no hot key
    EXPECT_EQ(listener.commands, (std::vector<std::u16string> { u"Play", u"Record" }));
    // The key code serves as the hot key id, so a failing call shows that C3 was not registered.
    EXPECT_FALSE(UnregisterHotKey(window, 0xC3));
}

TEST_F(HardwareKeysTest, DeactivationGivesTheKeysUpOnlyWhenAskedTo)
{
    ShellButtons buttons({ { u"40C1", u"One", nullptr }, { u"40C2", u"Two", nullptr } });
    struct Case {
        bool unmap;
        size_t commands_after_deactivation;
    } cases[] = { { false, 1 }, { true, 0 } };
    // Without unmapping, the press while inactive still runs Play, so the counts are 1 and then 2.
    // With unmapping that press is lost and the counts are 0 and then 1, which also shows that
    // activation takes the key again.
    for (const Case& c : cases) {
        // Declared outside the inner block so that it outlives the HardwareKeys holding its
        // address and can show that nothing arrives after the destructor.
        Listener heard;
        {
            HardwareKeys keys(window, &heard);
            keys.assign_command(0, u"Play");
            keys.set_unmap_when_inactive(c.unmap);
            SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
            press(VK_APP1);
            EXPECT_EQ(heard.commands.size(), c.commands_after_deactivation) << "unmap " << c.unmap;
            SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
            press(VK_APP1);
            EXPECT_EQ(heard.commands.size(), c.commands_after_deactivation + 1) << "unmap " << c.unmap;
        }
        heard.commands.clear();
        press(VK_APP1);
        EXPECT_TRUE(heard.commands.empty()) << "the destructor gave the key up";
        EXPECT_FALSE(UnregisterHotKey(window, 0xC1));
    }
}

TEST_F(HardwareKeysTest, AHotKeyOfNoListedButtonOrWithoutListenerRunsNothing)
{
    ShellButtons buttons({ { u"40C1", u"One", nullptr } });
    HardwareKeys keys(window, &listener);
    keys.assign_command(0, u"Play");
    // The message is sent directly, since no button has C4 and a key press would raise no hot key
    // for it. The low word carries the modifiers and the high word the key.
    SendMessageW(window, WM_HOTKEY, 0xC4, MAKELPARAM(MOD_WIN, 0xC4));
    EXPECT_TRUE(listener.commands.empty());
    // Both objects now sit on the same window. The one without a listener must cope with the
    // message, and the first must still hear it, so exactly one Play is expected.
    HardwareKeys silent(window, nullptr);
    SendMessageW(window, WM_HOTKEY, 0xC1, MAKELPARAM(MOD_WIN, 0xC1));
    EXPECT_EQ(listener.commands, (std::vector<std::u16string> { u"Play" }));
}

} // namespace
