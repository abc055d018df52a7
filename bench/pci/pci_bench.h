// The PCI name database benchmark, shared by its DOS image and its host program.
#pragma once

#include <cstdint>

// What each target supplies: figure output and a clock.
void BenchOut(const char* text, uint16_t length);
uint32_t BenchMicroseconds();  // free-running; differences of it are elapsed time

// DOS read calls made so far (counted around platform::DosRead).
uint32_t DosReadCalls();

// Runs the measurements on DATA\PCI.DAT in the current directory and prints them.
void RunPciBench();
