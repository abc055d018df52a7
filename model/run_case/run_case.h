// A run case: the one form in which a test case reaches every machine, the DOS test
// harness (CASE.TXT) and the virtual PC (viren-pc --case) alike. The host writes it
// (testbed/run/run_case.h); this reader is freestanding, for both targets.
//
// One statement a line, numbers in hexadecimal without prefix, '#' starts a comment:
//   target NAME.EXT          the program to run, in the current directory
//   tail 05 20 41 42 43 0D   the exact command tail bytes (length byte first)
//   key 1C0D                 a key as int 16h AH=00h returns it (scan << 8 | char)
//   break                    Ctrl-Break: int 1Bh is raised, then key 0000h is served
//   pci PCI.BIN              serve int 1Ah AH=B1h from this PCI image
//                            (model/pci/pci_bios_model.h); without it the harness
//                            passes the calls on to the BIOS underneath
//   videomode 13             int 10h AH=00h with AL=13h before the target runs;
//                            without it the mode stays as the machine left it
//   timermode 2              channel 0 of the 8254 programmed to mode 2 (0-5; low then
//                            high byte, binary, reload 65536) before the target runs
//   screens 10               how many key-wait screens to keep (default 10h)
//   failread INF\TEST.INF 1000 5
//                            reads of that file (as opened, letters in either case)
//                            fail with DOS error 5 once 1000h bytes were delivered:
//                            a read that would deliver more fails as a whole, the
//                            file position unchanged; error 0 or none: 1Eh. Up to
//                            four statements
//   hole DF7                 the target is loaded into a hole of DF7h paragraphs of
//                            free memory, the largest free block, with a guard block
//                            of the harness's own right above it, filled with A5h and
//                            checked after the child up to the end of the child's
//                            64 KiB segment (a .COM program reaches no further)
//   mask 56 49 52 ...        a secret (the launch token, up to 128 bytes) that no
//                            screen in the log shows: its cells read "<launch token>"
//                            and '*' (model/text_page/page_mask.h)
#pragma once

#include <cstdint>

namespace run_case {

constexpr int kMaxKeys = 256;
constexpr int kDefaultScreens = 16;
constexpr int kMaxScreens = 32;
constexpr int kMaxMaskBytes = 128;
constexpr int kMaxReadFaults = 4;
constexpr int kMaxFileName = 12;   // NAME.EXT
constexpr int kMaxReadFaultPath = 63;
constexpr uint16_t kDefaultReadFaultError = 0x1E;  // "read fault"
constexpr uint32_t kMaxHoleParagraphs = 0xA000;
constexpr uint8_t kMaxTimerMode = 5;

struct Key {
  uint16_t key;  // scan << 8 | char; 0 for a Ctrl-Break
  bool isBreak;
};

struct ReadFault {
  char path[kMaxReadFaultPath + 1];  // ASCIIZ, as the case gave it
  uint32_t offset;
  uint16_t error;
};

struct Case {
  char target[kMaxFileName + 1];
  uint8_t tail[128];  // length byte, then the bytes and the carriage return
  Key keys[kMaxKeys];
  int keyCount;
  int screens;
  char pciImage[kMaxFileName + 1];  // "" without a pci statement
  bool videoModeGiven;
  uint8_t videoMode;
  bool timerModeGiven;
  uint8_t timerMode;
  uint8_t mask[kMaxMaskBytes];
  int maskLength;
  bool holeGiven;
  uint16_t holeParagraphs;
  ReadFault readFaults[kMaxReadFaults];
  int readFaultCount;
};

// Reads the case text `text` of `length` bytes into `into`, which must be
// zero-initialised; the text is cut into words in place. Returns what is wrong with
// it, or null.
const char* ParseCase(char* text, uint16_t length, Case& into);

}  // namespace run_case
