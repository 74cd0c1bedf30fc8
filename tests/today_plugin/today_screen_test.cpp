// The Today screen with the product installed: it loads our item library by its key, lays the
// item out at the height the item reports, rebuilds on the reload broadcast, moves the selection
// and sends the action key to the item one way only.
#include "install_package.h"
#include "today/today_screen.h"
#include "today_fixture.h"
#include "win/registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace today_test;

const char16_t items_key[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Today\\Items\\";

// Waits for the condition without assuming how long the busy machine takes.
template <typename Condition> bool wait_for(Condition condition, int seconds = 30)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<HWND> item_windows()
{
    std::vector<HWND> found;
    HWND today = platform::today_screen_window();
    if (!today)
        return found;
    EnumChildWindows(
        today,
        [](HWND child, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

void delete_key(const std::u16string& full_path)
{
    HKEY root = nullptr;
    const std::u16string rest = reg_split_root(full_path, root);
    RegDeleteKeyW(root, rest.c_str());
}

RECT rect_in_today(HWND child)
{
    RECT r {}, today {};
    GetWindowRect(child, &r);
    GetWindowRect(platform::today_screen_window(), &today);
    return { r.left - today.left, r.top - today.top, r.right - today.left, r.bottom - today.top };
}

class TodayScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(test_support::install_package()); }

    void SetUp() override { ASSERT_TRUE(platform::start_today_screen()); }
    void TearDown() override { platform::stop_today_screen(); }

    static void reload() { PostMessageW(HWND_BROADCAST, WM_WININICHANGE, 0xF2, 0); }
};

TEST_F(TodayScreenTest, ShowsTheInstalledItem)
{
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"SYSTEM/ShellAPIReady");
    EXPECT_EQ(WaitForSingleObject(ready, 0), WAIT_OBJECT_0);
    CloseHandle(ready);
    const std::vector<HWND> items = item_windows();
    ASSERT_EQ(items.size(), 1u);
    char16_t name[64] = {};
    GetClassNameW(items[0], name, 64);
    EXPECT_EQ(std::u16string(name), u"TesmarTodayClassWavorium");
    RECT client {};
    GetClientRect(platform::today_screen_window(), &client);
    const RECT r = rect_in_today(items[0]);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom - r.top, 60); // "Main" at scale 1
    EXPECT_EQ(r.right - r.left, client.right);
    uint32_t enabled = 0;
    EXPECT_TRUE(reg_get_dword(item_key, u"Enabled", enabled));
    EXPECT_EQ(enabled, 1u);
}

// Keys the Today screen cannot use are passed over; ours still shows, below an item ordered first.
TEST_F(TodayScreenTest, ItemsFromTheKeys)
{
    const std::u16string wavorium = std::u16string(items_key) + u"Wavorium";
    std::u16string library;
    ASSERT_TRUE(reg_get_string(wavorium, u"DLL", library));
    const struct {
        const char16_t* name;
        const char16_t* dll;
        uint32_t type, enabled, order;
    } extra[] = {
        { u"Missing", u"\\Program Files\\Nobody\\none.dll", 4, 1, 0 },
        { u"Mail", u"", 2, 1, 0 },
        { u"Second", nullptr, 4, 1, 0 }, // our library again, first by its order
        { u"Off", nullptr, 4, 0, 0 },
    };
    for (const auto& e : extra) {
        const std::u16string key = std::u16string(items_key) + e.name;
        reg_set_string(key, u"DLL", e.dll ? e.dll : library);
        reg_set_dword(key, u"Type", e.type);
        reg_set_dword(key, u"Enabled", e.enabled);
        reg_set_dword(key, u"Order", e.order);
    }
    reg_set_dword(wavorium, u"Order", 5);
    const std::vector<platform::TodayItemKey> keys = platform::read_today_item_keys();
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys.back().name, u"Wavorium");

    reload();
    // "Second" replaces the one plug-in object of the library; the Wavorium key then builds it
    // again: one item window remains, and the Today screen goes on.
    EXPECT_TRUE(wait_for([] { return item_windows().size() == 1; }));
    for (const auto& e : extra)
        delete_key(std::u16string(items_key) + e.name);
    reload();
    EXPECT_TRUE(
        wait_for([] { return item_windows().size() == 1 && rect_in_today(item_windows()[0]).top == 0; }));
}

// Uninstalling takes the item away and installing brings it back, while the screen runs.
TEST_F(TodayScreenTest, ReloadBroadcastRebuilds)
{
    const std::u16string wavorium = std::u16string(items_key) + u"Wavorium";
    // The entry writes "Enabled" 0 before it builds the item's window and 1 after: it has returned
    // once a new window shows and the value reads 1 again (a value written before then is lost).
    auto built_anew = [&](HWND old) {
        uint32_t enabled = 0;
        return item_windows().size() == 1 && item_windows()[0] != old
            && reg_get_dword(wavorium, u"Enabled", enabled) && enabled == 1;
    };
    ASSERT_EQ(item_windows().size(), 1u);
    const HWND first = item_windows()[0];
    reload();
    ASSERT_TRUE(wait_for([&] { return built_anew(first); }));
    EXPECT_FALSE(IsWindow(first));

    reg_set_dword(wavorium, u"Enabled", 0);
    reload();
    EXPECT_TRUE(wait_for([] { return item_windows().empty(); }));
    reg_set_dword(wavorium, u"Enabled", 1);
    reload();
    EXPECT_TRUE(wait_for([&] { return built_anew(nullptr); }));
    // A change of the screen rebuilds as well.
    const HWND before = item_windows()[0];
    PostMessageW(HWND_BROADCAST, WM_WININICHANGE, 0x3002, 0);
    EXPECT_TRUE(wait_for([&] { return item_windows().size() == 1 && item_windows()[0] != before; }));
}

// Down selects the item (its first control takes the focus); the action key then reaches it
// once, as a tap at (1, 1) or as WM_TODAYCUSTOM_ACTION by its Selectability: the activate button
// asks the program to show itself exactly once.
TEST_F(TodayScreenTest, SelectionAndActionKey)
{
    FakeMain main;
    ASSERT_TRUE(main.ready());
    const std::u16string wavorium = std::u16string(items_key) + u"Wavorium";
    for (uint32_t selectability : { 1u, 0u }) {
        SCOPED_TRACE(selectability);
        reg_set_dword(wavorium, u"Selectability", selectability);
        const HWND before = item_windows().empty() ? nullptr : item_windows()[0];
        reload();
        ASSERT_TRUE(wait_for([&] { return item_windows().size() == 1 && item_windows()[0] != before; }));
        HWND today = platform::today_screen_window();
        main.shared->shows = 0;
        SendMessageW(today, WM_KEYDOWN, VK_DOWN, 0);
        SendMessageW(today, WM_KEYDOWN, VK_RETURN, 0);
        EXPECT_EQ(main.shared->shows, 1);
    }
    reg_set_dword(wavorium, u"Selectability", 1);
}

// An item's background comes from the Today screen at the item's place: the rules of the pattern
// line up with those of the screen around it.
TEST(TodayBackground, WatermarkAtTheItemsPlace)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 40);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const struct {
        int origin_y, scale;
        std::vector<int> rules; // rows of the 40 painted
    } cases[] = {
        { 0, 1, { 0, 8, 16, 24, 32 } },
        { 60, 1, { 4, 12, 20, 28, 36 } },
        { 60, 2, { 4, 5, 20, 21, 36, 37 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin_y);
        const RECT all { 0, 0, 40, 40 };
        platform::paint_today_background(dc, all, POINT { 0, c.origin_y }, c.scale);
        std::vector<int> drawn;
        const COLORREF plain = GetPixel(dc, 3, c.rules.back() + c.scale);
        for (int y = 0; y < 40; ++y)
            if (GetPixel(dc, 3, y) != plain)
                drawn.push_back(y);
        EXPECT_EQ(drawn, c.rules);
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

} // namespace
