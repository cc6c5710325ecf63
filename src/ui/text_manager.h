#pragma once
// Moved to ui/annotations/; this forward goes once every reader includes the new path.
#include "ui/annotations/text_manager.h"
