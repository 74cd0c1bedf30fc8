// Windows and messages: classes, windows, message queues, timers, input, painting, clipboard, cursors.
#pragma once
#include "win/types.h"
