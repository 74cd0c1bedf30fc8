// Drawing: device contexts, bitmaps, DIB sections, blits, brushes, pens, regions, fonts and text.
#pragma once
#include "win/types.h"
