// The entries the package installer calls around installing and removing the product. Each
// ignores its arguments and answers 0, so the installer never stops because of this library.
#include "setup/today_item.h"
#include "win/kernel.h"
#include "win/setup.h"

SETUP_ENTRY BOOL WINAPI DllMain(HANDLE, DWORD, LPVOID)
{
    return TRUE;
}

// Before the files are copied: the Today screen lets go of the item whose library may change.
INSTALL_INIT_ANSWER WINAPI Install_Init(HWND, BOOL, BOOL, LPCWSTR)
{
    register_today_item(false);
    return INSTALL_INIT_CONTINUE;
}

// After the files are copied: the item is registered again.
INSTALL_EXIT_ANSWER WINAPI Install_Exit(HWND, LPCWSTR, WORD, WORD, WORD, WORD, WORD)
{
    register_today_item(true);
    return INSTALL_EXIT_DONE;
}

UNINSTALL_INIT_ANSWER WINAPI Uninstall_Init(HWND, LPCWSTR)
{
    register_today_item(false);
    return UNINSTALL_INIT_CONTINUE;
}

UNINSTALL_EXIT_ANSWER WINAPI Uninstall_Exit(HWND)
{
    return UNINSTALL_EXIT_DONE;
}
