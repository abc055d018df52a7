// State of the start program: zero and empty at start, like all its module state.
#include "start/start_state.h"

bool ControllerPresent;
ShortString RussianDisplayText;
ShortString EnglishDisplayText;
