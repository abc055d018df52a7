// The refusal screen: what the start program shows when it was not started by the launcher.
#pragma once

#include "runtime/short_string.h"

// Clears the screen to white on black and writes the message in Russian, English,
// German and French, eleven lines through the console, naming the system as
// `systemName`. The caller waits for the key and ends the program.
void ShowRefusalScreen(StringView systemName);
