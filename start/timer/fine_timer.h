// The fine timer: channel 0 of the interval timer in mode 2, read to one input clock.
#pragma once

#include <cstdint>

void SetTimerMode2();
void SetTimerMode3();
int32_t ReadFineTime();

// The module's start-up step: exit handler at the head of the chain, mode 2,
// calibration. Its exit handler restores mode 3.
void FineTimerStartup();
