#pragma once
// Moved to ui/panel/; this forward goes once every reader includes the new path.
#include "ui/panel/entry_text.h"
