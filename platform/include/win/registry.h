// The registry: keys and values by handle.
#pragma once
#include "win/types.h"
