// Files and folders: CreateFileW and friends, find handles, attributes, disk space.
#pragma once
#include "win/types.h"
