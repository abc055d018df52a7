// A run log: the one form in which every machine reports a run, the DOS test harness
// (HARNESS.LOG) and the virtual PC (viren-pc --log) alike. This writer is
// freestanding, for both targets; the host reads the log back with
// testbed/run/run_log.h.
//
// One record a line, ended by CR LF, numbers hexadecimal (N of wait, screen, key,
// break and exhausted decimal):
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
// and, where only the virtual PC observes it:
//   cursor N COL ROW         the cursor at wait N (0-based, as the BIOS keeps it)
//   final-border CC          the border after the child ended
//   child-signal N SS        program N was ended by host signal SS
//   key-read KKKK            a key code a program took, in order
//   out PORT VALUE NAME      a write to the timer's or interrupt controller's ports,
//                            in order, by the program NAME (written as a child's)
//   dropped-outs N           port writes beyond those the log keeps
//   trace TEXT               a line of the machine's own trace, as it stands
#pragma once

#include <cstdint>

namespace run_log {

// The log's records: each line is a keyword, then that many fields separated by
// one blank (the list above).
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
constexpr LogRecord kLogCursor{"cursor", 3};
constexpr LogRecord kLogFinalBorder{"final-border", 1};
constexpr LogRecord kLogChildSignal{"child-signal", 2};
constexpr LogRecord kLogKeyRead{"key-read", 1};
constexpr LogRecord kLogOut{"out", 3};
constexpr LogRecord kLogDroppedOuts{"dropped-outs", 1};
constexpr LogRecord kLogTrace{"trace", 1};  // the rest of the line is the text
constexpr LogRecord kLogEnd{"end", 0};

// How the log writes the mask's secret in a child's name or tail.
constexpr char kMaskedSecret = '-';

// Writes records through `put`, one character at a time.
class RecordWriter {
 public:
  using Put = void (*)(void* sink, char c);
  constexpr RecordWriter(Put put, void* sink) : put_(put), sink_(sink) {}

  // The mask's secret (up to 128 bytes, kept by the caller) for the screens, names
  // and tails written after it.
  void SetMask(const uint8_t* secret, int length) {
    mask_ = secret;
    maskLength_ = length;
  }

  // A record of numbers: the keyword, then each value with its digits.
  void Record(const LogRecord& record) { Begin(record), End(); }
  void Record(const LogRecord& record, uint32_t a, int digitsA);
  void Record(const LogRecord& record, uint32_t a, int digitsA, uint32_t b, int digitsB);
  void Record(const LogRecord& record, uint32_t a, int digitsA, uint32_t b, int digitsB, uint32_t c,
              int digitsC);
  // Numbered with N in decimal (wait, key, break, exhausted): kDecimal as digits.
  static constexpr int kDecimal = 0;

  // A screen record (number 0: none, for final-screen) of a text page of `bytes`
  // bytes, whose secret's cells are masked in place first.
  void Screen(const LogRecord& record, int number, uint8_t* page, uint16_t bytes);
  // wait N TIMER BORDER MODE PROGRAM.
  void Wait(int number, uint8_t timer, uint8_t border, uint8_t mode, uint16_t program);
  // child N DEPTH NAME TAIL: `tail` is the length byte, then up to 127 bytes.
  void Child(int number, uint8_t depth, const char* name, int nameLength, const uint8_t* tail);
  // out PORT VALUE NAME.
  void Out(uint32_t port, uint32_t value, const char* name, int nameLength);
  // child-report N HEX.
  void ChildReport(int number, const char* text, int length);
  // error TEXT.
  void Error(const char* text);

 private:
  void Begin(const LogRecord& record);
  void Field(uint32_t value, int digits);
  void Char(char c) { put_(sink_, c); }
  void Hex(uint32_t value, int digits);
  void Decimal(uint32_t value);
  void MaskedHex(const uint8_t* bytes, int count);
  void End() { Char('\r'), Char('\n'); }

  Put put_;
  void* sink_;
  const uint8_t* mask_ = nullptr;
  int maskLength_ = 0;
};

}  // namespace run_log
