// The XML DOM: documents and nodes.
#pragma once
#include "win/types.h"
