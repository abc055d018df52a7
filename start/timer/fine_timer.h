// The fine timer: channel 0 of the interval timer in mode 2, read to one input clock.
#pragma once

#include <cstdint>

// Channel 0 in mode 2 (rate generator) or mode 3 (square wave), reload 65536 in both,
// so IRQ0 and the BIOS clock keep their 18.2 Hz.
void SetTimerMode2();
void SetTimerMode3();

// Fine time: the BIOS tick word in the high half, the input clocks elapsed since the
// counter's last reload in the low half. One step is one input clock (about 0.838 us);
// the value grows by 65536 a tick and wraps with the tick word. Returns with interrupts
// enabled, whatever they were on entry.
int32_t ReadFineTime();

// ReadOverhead: the smallest difference between two back-to-back readings over 1000
// pairs, in input clocks, starting from 32767.
int32_t CalibrateFineTime();

// The module's start-up step: exit handler at the head of the chain, mode 2,
// calibration. Returns ReadOverhead, which nothing in START.DLL goes on to use:
// the 2000 readings are the step's work.
int32_t FineTimerStartup();

// The exit handler: puts the chain head it found back, then restores mode 3.
void FineTimerExit();
