// The DOS services that the programs' own platform (platform/platform.h) does
// without and that the test harness, the probes and the benchmarks need: memory
// blocks, far memory, writing files, the current directory. Dos build only.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace dos_services {

using platform::DosError;

// DOS memory blocks (int 21h AH=48h/49h) and the largest free block in paragraphs.
DosError DosAllocate(uint16_t paragraphs, uint16_t& segment);
DosError DosFree(uint16_t segment);
DosError DosResizeBlock(uint16_t segment, uint16_t paragraphs);
uint16_t DosLargestFreeBlock();

// Bytes between this program's segment and far memory.
void FarWrite(uint16_t segment, uint16_t offset, const void* source, uint16_t count);
void FarRead(uint16_t segment, uint16_t offset, void* destination, uint16_t count);

// Creates (or truncates) a file for writing (int 21h AH=3Ch), writes (AH=40h).
DosError DosCreate(const char* path, uint16_t& handle);
DosError DosWrite(uint16_t handle, const void* buffer, uint16_t count);
DosError DosWriteFar(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count);
// Writes every buffer DOS holds back to its disk (int 21h AH=0Dh).
void DosFlushBuffers();

// Writes to standard output (handle 1), so that a benchmark's figures can be
// redirected to a file.
DosError DosWriteOut(const void* buffer, uint16_t count);

// Makes `path` the current directory (int 21h AH=3Bh); false when DOS refuses it.
bool DosChangeDirectory(const char* path);

}  // namespace dos_services
