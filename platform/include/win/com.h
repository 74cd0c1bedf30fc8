// COM initialisation and task memory.
#pragma once
#include "win/types.h"
