// State of the start program that its entry settles and its start menu reads.
#pragma once

#include "runtime/short_string.h"

// True only when controller identification found the system's own controller.
extern bool ControllerPresent;

// Identity texts 3 and 4, fetched by the main sequence for the menu title.
extern ShortString RussianDisplayText;
extern ShortString EnglishDisplayText;
