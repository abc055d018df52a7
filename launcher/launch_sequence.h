// The launch sequence: BLINKMOD.DLL "HIDE", START.DLL, VIRMAIN.DLL with the menu
// code, BLINKMOD.DLL "STANDART".
#pragma once

#include <cstdint>

// The launcher's start-up step: keeps the interrupt vectors as DOS handed them over.
void LaunchSequenceStartup();

// Runs the children in their fixed order. The launcher then ends with exit code 0.
void RunLaunchSequence();

// The menu code from START.DLL's return code: its low byte, 9 taken as 0, and 0 when
// START.DLL could not be started at all.
uint8_t MenuCodeOf(bool started, uint16_t returnCode);
