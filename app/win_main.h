// The program's entry, its start-up and shut-down, and the paths it starts from.
#pragma once

#include "win/types.h"

#include <string>

// The program: single instance, Document, main skin, language texts, main form, the command
// line, the message loop, then shut-down in order. 0 on every path.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show);

// The platform's command line as it stands (no trimming, no quotes removed).
std::u16string command_line_text(LPCWSTR command_line);

// "%app_path%\skins\Default\Default.skin".
std::u16string default_main_skin_path();

// Whether the dialog skin can serve the program: valid, with a variant of every form the
// program opens in it for the screen.
bool dialog_skin_is_usable();
