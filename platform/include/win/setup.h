// The package installer's calls into a product's setup library: four entries bound by name.
#pragma once
#include "win/types.h"

// What the entries answer. The installer goes on after INSTALL_INIT_CONTINUE and
// UNINSTALL_INIT_CONTINUE and stops, with nothing changed, on any other answer.
enum INSTALL_INIT_ANSWER { INSTALL_INIT_CONTINUE = 0, INSTALL_INIT_CANCEL = 1 };
enum INSTALL_EXIT_ANSWER { INSTALL_EXIT_DONE = 0, INSTALL_EXIT_FAILED = 1 };
enum UNINSTALL_INIT_ANSWER { UNINSTALL_INIT_CONTINUE = 0, UNINSTALL_INIT_CANCEL = 1 };
enum UNINSTALL_EXIT_ANSWER { UNINSTALL_EXIT_DONE = 0 };

// Entries of a setup library are exported with C linkage; the library's other symbols stay hidden.
#define SETUP_ENTRY extern "C" __attribute__((visibility("default")))

// Before the product's files are copied. first_call is TRUE on the installer's first call;
// previously_installed tells whether the product is installed already; install_folder is the
// device path of the folder the files go to.
typedef INSTALL_INIT_ANSWER(WINAPI* INSTALL_INIT_ENTRY)(
    HWND parent, BOOL first_call, BOOL previously_installed, LPCWSTR install_folder);
// After the product's files are copied, with the counts of what failed.
typedef INSTALL_EXIT_ANSWER(WINAPI* INSTALL_EXIT_ENTRY)(HWND parent, LPCWSTR install_folder,
    WORD failed_folders, WORD failed_files, WORD failed_keys, WORD failed_values, WORD failed_shortcuts);
// Before the product's files are removed.
typedef UNINSTALL_INIT_ANSWER(WINAPI* UNINSTALL_INIT_ENTRY)(HWND parent, LPCWSTR install_folder);
// After the product's files are removed.
typedef UNINSTALL_EXIT_ANSWER(WINAPI* UNINSTALL_EXIT_ENTRY)(HWND parent);

SETUP_ENTRY INSTALL_INIT_ANSWER WINAPI Install_Init(
    HWND parent, BOOL first_call, BOOL previously_installed, LPCWSTR install_folder);
SETUP_ENTRY INSTALL_EXIT_ANSWER WINAPI Install_Exit(HWND parent, LPCWSTR install_folder, WORD failed_folders,
    WORD failed_files, WORD failed_keys, WORD failed_values, WORD failed_shortcuts);
SETUP_ENTRY UNINSTALL_INIT_ANSWER WINAPI Uninstall_Init(HWND parent, LPCWSTR install_folder);
SETUP_ENTRY UNINSTALL_EXIT_ANSWER WINAPI Uninstall_Exit(HWND parent);
