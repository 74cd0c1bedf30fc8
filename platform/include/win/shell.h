// Shell services: special folders, ShellExecuteExW, menu bar, input panel, gestures, Done button.
#pragma once
#include "win/types.h"
