// SHGetFileInfo: the system image-list index of a file (5 for a name that names none) and an icon
// the caller owns.
#include "win/files.h"
#include "win/gdi.h"
#include "win/kernel.h"
#include "win/shell.h"

#include <gtest/gtest.h>

namespace {

// Asks the shell for the index and icon of paths that exist and paths that do not, then draws one
// icon into a bitmap to check its pixels. It creates its own text file first and deletes it at the
// end.
TEST(ShellFileInfo, IndexAndIconOfPresentAndMissingFiles)
{
    HANDLE file = CreateFileW(u"\\file_info.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    struct Case {
        const char16_t* path;
        int index;
    } cases[]
        = { { u"\\file_info.txt", 6 }, { u"\\missing.bmp", 5 }, { u"\\missing.bmp,-2", 5 }, { u"", 5 } };
    for (const Case& c : cases) {
        SHFILEINFO info {};
        // Nonzero for missing and empty paths too: they get index 5 and an icon rather than a
        // failure.
        EXPECT_NE(
            SHGetFileInfo(c.path, 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_SMALLICON),
            DWORD_PTR(0));
        EXPECT_EQ(info.iIcon, c.index) << (&c - cases);
        ASSERT_NE(info.hIcon, nullptr);
        EXPECT_TRUE(DestroyIcon(info.hIcon));
    }
    {
        // The seeded button picture is the icon: framed in black, the button's colour inside.
        SHFILEINFO picture {};
        ASSERT_NE(SHGetFileInfo(u"\\Windows\\appbutton1.bmp", 0, &picture, sizeof picture,
                      SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_SMALLICON),
            DWORD_PTR(0));
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP target = CreateBitmap(16, 16, 1, 32, nullptr);
        HGDIOBJ previous = SelectObject(dc, target);
        EXPECT_TRUE(DrawIconEx(dc, 0, 0, picture.hIcon, 16, 16, 0, nullptr, DI_NORMAL));
        EXPECT_EQ(GetPixel(dc, 0, 0) & 0xFFFFFF, 0u);
        // A COLORREF keeps red in the lowest byte, so red 0x20 and blue 0xC0 trade places; the
        // mask drops the top byte.
        EXPECT_EQ(GetPixel(dc, 3, 3) & 0xFFFFFF, COLORREF(0xC06020)) << "0x2060C0 as a COLORREF";
        // A bitmap cannot be deleted while selected into a DC, so the previous one goes back
        // first.
        SelectObject(dc, previous);
        DeleteObject(target);
        DeleteDC(dc);
        DestroyIcon(picture.hIcon);
    }
    // Zeroed, so hIcon stays null unless the call fills it.
    SHFILEINFO info {};
    EXPECT_NE(SHGetFileInfo(u"\\file_info.txt", 0, &info, sizeof info, SHGFI_SYSICONINDEX), DWORD_PTR(0));
    EXPECT_EQ(info.hIcon, nullptr) << "no icon unless asked for";
    EXPECT_EQ(SHGetFileInfo(u"\\file_info.txt", 0, &info, 4, SHGFI_SYSICONINDEX), DWORD_PTR(0))
        << "a structure too small";
    DeleteFileW(u"\\file_info.txt");
}

} // namespace
