// The launch protocol between the launcher and its children: every child's command
// tail is the launch token, one blank and a keyword (or, for VIRMAIN.DLL, the menu
// code as two hexadecimal digits); START.DLL answers with its exit code.
#pragma once

#include <cstdint>

// BLINKMOD.DLL's keywords: "HIDE" on the first run, "STANDART" on the last.
// "STANDART" is also the one keyword START.DLL accepts.
inline constexpr char kHideKeyword[] = "HIDE";
inline constexpr char kStandartKeyword[] = "STANDART";

// START.DLL's exit code for a start its launch guard refused; the launcher takes it
// as 0 and starts nothing more.
inline constexpr uint8_t kRefusedStart = 9;
