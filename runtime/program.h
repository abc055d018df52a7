// Program start and end: the start-up of a program's modules, the chain of exit
// handlers, program end with an exit code and the run-time error report.
#pragma once

#include <cstdint>

// Each program supplies these two: its modules' start-up steps, in their fixed
// order, and its main sequence.
void ProgramStartup();
void ProgramMain();

// The run-time's own start-up, then ProgramStartup, ProgramMain and Halt(0). The
// back-end's entry calls it.
[[noreturn]] void RunProgram();

// The exit chain. A module keeps the head it found and installs its own handler;
// the handler puts the kept head back first, so the earlier handlers run after it.
using ExitHandler = void (*)();
ExitHandler ExitChainHead();
void SetExitChainHead(ExitHandler handler);

// Ends the program with `code` after every exit handler has run and every vector
// the run-time hooked has been put back.
[[noreturn]] void Halt(uint8_t code);

// Prints "Runtime error N at SSSS:OOOO." for the call at `address` and halts with N.
[[noreturn]] void RunError(uint8_t number, const void* address);
