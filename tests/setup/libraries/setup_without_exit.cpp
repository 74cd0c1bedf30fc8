// A setup library that lacks Uninstall_Exit, which the installer refuses.
#include "win/setup.h"

INSTALL_INIT_ANSWER WINAPI Install_Init(HWND, BOOL, BOOL, LPCWSTR)
{
    return INSTALL_INIT_CONTINUE;
}

INSTALL_EXIT_ANSWER WINAPI Install_Exit(HWND, LPCWSTR, WORD, WORD, WORD, WORD, WORD)
{
    return INSTALL_EXIT_DONE;
}

UNINSTALL_INIT_ANSWER WINAPI Uninstall_Init(HWND, LPCWSTR)
{
    return UNINSTALL_INIT_CONTINUE;
}
