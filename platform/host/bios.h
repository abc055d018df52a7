// The virtual PC's BIOS services, one function per interrupt.
#pragma once

#include "platform/platform.h"

namespace vpc {

void VideoBios(platform::Registers& regs);     // int 10h
void KeyboardBios(platform::Registers& regs);  // int 16h
void PciBios(platform::Registers& regs);       // int 1Ah AH=B1h

}  // namespace vpc
