// What the DOS test harness and its host-side runner agree on: file names, the case
// file's statements, the PCI image and the log's lines.
//
// Case file (CASE.TXT in the current directory), one statement a line, numbers in
// hexadecimal without prefix:
//   target NAME.EXT          the program to run, in the current directory
//   tail 05 20 41 42 43 0D   the exact command tail bytes (length byte first)
//   key 1C0D                 a key as int 16h AH=00h returns it (scan << 8 | char)
//   break                    Ctrl-Break: int 1Bh is raised, then key 0000h is served
//   pci PCI.BIN              serve int 1Ah AH=B1h from this PCI image; without
//                            it the calls go on to the BIOS underneath
//   videomode 13             int 10h AH=00h with AL=13h before the target runs;
//                            without it the mode stays as DOS left it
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
//
// Log (HARNESS.LOG), one record a line, numbers hexadecimal:
//   start-mode MM            the video mode the target was started in (AH=0Fh, AL)
//   wait N TIMER BORDER MODE PROGRAM
//                            key wait N (from 1): 8254 ch. 0 status, border colour,
//                            video mode (int 10h AH=0Fh, AL), the child that waited
//                            (its child record's N; 0 when not kept)
//   screen N HEX...          the 4000-byte text page at wait N, 8000 hex digits
//   key N KKKK | break N     what wait N was served
//   exhausted N              the script was used up at wait N (served as Ctrl-Break)
//   exhausted-peek           the script was used up while the target kept peeking
//                            (served as Ctrl-Break after 10000 empty peeks)
//   border CC                each border set through int 10h AX=1001h, in order
//   forced                   the harness ended a child that kept waiting for keys
//   child N DEPTH NAME TAIL  program N (from 1, in start order) was started by an
//                            EXEC the harness saw, DEPTH deep (0: by the harness,
//                            1: by the target, ...): NAME is the length of the name
//                            as the EXEC passed it, then its bytes; TAIL the command
//                            tail's length byte, then its bytes; all in hex, and a
//                            '-' in either for each occurrence of the mask's secret
//   child-end N RRRR         program N ended: int 21h AH=4Dh, type << 8 | exit code
//   child-error N EEEE       program N could not be started: the EXEC's DOS error
//   child-report N HEX       the first row of the page at program N's end that starts
//                            with "Runtime error ", trailing blanks cut, in hex
//   dropped-children N       programs started beyond those the harness keeps
//   exec-error EEEE          EXEC failed with this DOS error
//   return RRRR              int 21h AH=4Dh after the child: type << 8 | exit code
//   final-timer SS           8254 channel 0 status after the child ended
//   final-break FF           the BIOS's Ctrl-Break flag (0040:0071h, bit 7) after the
//                            child: 80 set, 00 clear
//   final-mode MM            the video mode after the child ended (AH=0Fh, AL)
//   final-screen HEX...      the text page after the child ended
//   vector NN BEFORE AFTER   a vector that differs after the child (SSSSOOOO each)
//   memory BEFORE AFTER      largest free block in paragraphs before EXEC and after
//   guard PPPP CCCCCCCC      with a hole: the guard's paragraphs checked, and how many
//                            of their bytes and of its memory control block changed
//   dropped-screens N        key waits whose screens did not fit
//   error TEXT               the harness could not do its job
//   end                      the log is complete
#pragma once

#include <cstdint>

#include "model/pci/pci_bios_model.h"

namespace dosharness {

constexpr const char kCaseFileName[] = "CASE.TXT";
constexpr const char kLogFileName[] = "HARNESS.LOG";
constexpr const char kHarnessFileName[] = "HARNESS.COM";

constexpr int kMaxScriptEntries = 256;
constexpr int kDefaultScreens = 16;
constexpr int kMaxScreens = 32;
constexpr int kMaxMaskBytes = 128;
constexpr uint16_t kDefaultReadFaultError = 0x1E;  // "read fault"

// The log's records: each line is a keyword, then that many fields separated by
// one blank (the list above). The harness writes them, the host reads them.
struct LogRecord {
  const char* keyword;
  int fields;
};
constexpr LogRecord kLogHarness{"harness", 1};  // the log format's version
constexpr LogRecord kLogStartMode{"start-mode", 1};
constexpr LogRecord kLogWait{"wait", 5};
constexpr LogRecord kLogScreen{"screen", 2};
constexpr LogRecord kLogKey{"key", 2};
constexpr LogRecord kLogBreak{"break", 1};
constexpr LogRecord kLogExhausted{"exhausted", 1};
constexpr LogRecord kLogExhaustedPeek{"exhausted-peek", 0};
constexpr LogRecord kLogBorder{"border", 1};
constexpr LogRecord kLogDroppedBorders{"dropped-borders", 1};
constexpr LogRecord kLogForced{"forced", 0};
constexpr LogRecord kLogChild{"child", 4};
constexpr LogRecord kLogChildEnd{"child-end", 2};
constexpr LogRecord kLogChildError{"child-error", 2};
constexpr LogRecord kLogChildReport{"child-report", 2};
constexpr LogRecord kLogDroppedChildren{"dropped-children", 1};
constexpr LogRecord kLogExecError{"exec-error", 1};
constexpr LogRecord kLogReturn{"return", 1};
constexpr LogRecord kLogFinalTimer{"final-timer", 1};
constexpr LogRecord kLogFinalBreak{"final-break", 1};
constexpr LogRecord kLogFinalMode{"final-mode", 1};
constexpr LogRecord kLogFinalScreen{"final-screen", 1};
constexpr LogRecord kLogVector{"vector", 3};
constexpr LogRecord kLogMemory{"memory", 2};
constexpr LogRecord kLogGuard{"guard", 2};
constexpr LogRecord kLogDroppedScreens{"dropped-screens", 1};
constexpr LogRecord kLogError{"error", 1};  // the rest of the line is the text
constexpr LogRecord kLogEnd{"end", 0};

// How the log writes the mask's secret in a child's name or tail.
constexpr char kMaskedSecret = '-';
// The start of a run-time error report, as the run-time prints it.
constexpr const char kRuntimeErrorPrefix[] = "Runtime error ";

// Programs started through EXEC that the harness keeps (the target's children and
// theirs), and how deep EXECs may nest for it to see their ends.
constexpr int kMaxChildren = 16;
constexpr int kMaxExecDepth = 8;

// What the guard block above a hole is filled with.
constexpr uint8_t kGuardByte = 0xA5;

// Key waits with the script used up before the harness ends the child itself.
constexpr int kExhaustedWaitLimit = 8;

// The PCI image (PCI.BIN) is laid out as model/pci/pci_bios_model.h says; the
// harness holds one of up to this many bytes.
constexpr uint16_t kPciMaxImageBytes = pci_model::kPciImageMaxBytes;

}  // namespace dosharness
