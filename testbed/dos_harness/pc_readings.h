// What the harness reads from and sets on the PC around the target: the timer's
// status and mode, the video mode, the border, the BIOS's break flag, the text page;
// and the scratch page that carries pages and blocks on their way to far memory.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace dosharness {

// 8254 channel 0's status (read-back command, channel 0 only).
uint8_t TimerStatus();
// Channel 0 in `mode`, low then high byte, binary, reload 0 (65536), as a program
// before the target could have left it.
void SetTimerMode(uint8_t mode);
// Bit 7 of the BIOS's Ctrl-Break flag byte at 0040:0071h.
uint8_t BiosBreakFlag();
// The current video mode as int 10h AH=0Fh reports it in AL (bit 7 included).
uint8_t CurrentVideoMode();
void SetVideoMode(uint8_t mode);
// The overscan register (int 10h AX=1008h).
uint8_t BorderColour();
// The text page into `into` (kTextPageBytes).
void CopyPage(uint8_t* into);

// One text page of scratch memory, shared by the harness's steps (never two at once).
struct Scratch {
  uint8_t page[platform::kTextPageBytes];
};
extern Scratch scratch;

}  // namespace dosharness
