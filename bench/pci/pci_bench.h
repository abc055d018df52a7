// The PCI name database benchmark, shared by its DOS image and its host program.
#pragma once

#include <cstdint>

// What each target supplies: figure output, a clock and the bare reference scan.
void BenchOut(const char* text, uint16_t length);
uint32_t BenchMicroseconds();  // free-running; differences of it are elapsed time

// One bare pass over the file at `path`: 32 KiB reads, every CR found with one string
// instruction; with `findCtrlZ`, each block also searched once for a Ctrl-Z first. The
// bytes read, the CRs in *lineEnds; FFFFFFFFh when the open fails.
extern "C" uint32_t ReferenceScanPass(const char* path, uint32_t* lineEnds, uint32_t findCtrlZ);

// DOS read calls made so far: on DOS those that reach int 21h, on the host those the
// virtual PC's call recorder sees.
uint32_t DosReadCalls();

// Runs the measurements on DATA\PCI.DAT in the current directory and prints them;
// the times are judged against their goal only with `judgeTimes` (on DOS), and are
// for information elsewhere.
void RunPciBench(bool judgeTimes);
