// Every service of the device's system interface.
#pragma once
#include "win/types.h"
#include "win/kernel.h"
#include "win/sync.h"
#include "win/files.h"
#include "win/registry.h"
#include "win/user.h"
#include "win/gdi.h"
#include "win/shell.h"
#include "win/menu.h"
#include "win/commctrl.h"
#include "win/mmsystem.h"
#include "win/com.h"
