// The virtual PC on the terminal, through curses: the text page drawn in its colours
// and keys typed to the programs, on a thread of its own while viren-pc waits for
// the program it runs.
#pragma once

namespace viren_pc {

// Start() takes over the terminal and returns once it is in the view's mode; Stop()
// gives it back as it was. Every other way out gives it back too: Ctrl-] (viren-pc
// then exits with 130), SIGINT, SIGTERM, SIGHUP (viren-pc then dies of that signal),
// and a fault of viren-pc itself. One view a process.
class TerminalView {
 public:
  bool Start();
  void Stop();
};

}  // namespace viren_pc
