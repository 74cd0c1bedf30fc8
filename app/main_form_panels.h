// The four switchable panels of the main window.
#pragma once

#include "controls/control_panel.h"
#include "document/document.h"
#include "foundation/path.h"
#include "skin/form.h"

#include <string>
#include <vector>

#include "app/panel_file_explorer.h"
#include "app/panel_equalizer.h"
#include "app/panel_levels.h"
#include "app/panel_more_controls.h"
