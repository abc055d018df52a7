// The terminal view: curses owns the terminal; one thread draws and reads keys.
//
// All curses calls happen on the view's thread. Signals only raise a flag that the
// thread acts on (it leaves curses, then the signal takes its default course), except
// faults, whose handler cannot wait: it writes the terminfo strings that leave the
// view, saved at the start, and puts the terminal modes back itself.
#include "tools/viren-pc/terminal_view.h"

#include <curses.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <future>
#include <thread>

#include "platform/host/runner.h"
#include "platform/host/cp866.h"
#include "platform/host/virtual_pc.h"
#include "tools/viren-pc/keys.h"
#include "tools/viren-pc/screen_view.h"

namespace viren_pc {
namespace {

constexpr int kQuitStatus = 130;
constexpr int kPollMilliseconds = 10;

std::thread viewThread;
std::atomic<bool> stopRequested{false};
std::atomic<int> pendingSignal{0};
std::promise<bool> viewOpened;

// For the fault handler: the terminal modes before the view and the bytes that
// leave it (rmcup, cnorm, sgr0 of the terminal's terminfo entry).
termios savedModes;
bool haveSavedModes = false;
char leaveBytes[256];
size_t leaveLength = 0;
std::atomic<bool> inView{false};

void AddLeaveString(const char* capability) {
  char* text = tigetstr(const_cast<char*>(capability));
  if (!text || text == reinterpret_cast<char*>(-1)) return;
  size_t length = strlen(text);
  if (leaveLength + length >= sizeof leaveBytes) return;
  memcpy(leaveBytes + leaveLength, text, length);
  leaveLength += length;
}

void LeaveInHandler() {
  if (!inView.exchange(false)) return;
  ssize_t ignored = write(STDOUT_FILENO, leaveBytes, leaveLength);
  (void)ignored;
  if (haveSavedModes) tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
}

void OnFault(int signal) {
  LeaveInHandler();
  std::signal(signal, SIG_DFL);
  raise(signal);
}

void OnStopSignal(int signal) { pendingSignal = signal; }

// Colour pairs, one for each foreground and background; pair 0, which curses keeps
// for the terminal's defaults, is made light grey on black and serves 07h.
struct Colours {
  bool sixteen = false;  // bright foregrounds as colours 8-15; else as bold
  bool any = false;

  void Init() {
    if (!has_colors() || start_color() == ERR) return;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    sixteen = COLORS >= 16 && COLOR_PAIRS >= 128;
    if (!sixteen && COLOR_PAIRS < 64) return;
    any = true;
    const int foregrounds = sixteen ? 16 : 8;
    for (int background = 0; background < 8; ++background) {
      for (int foreground = 0; foreground < foregrounds; ++foreground) {
        const int pair = Pair(foreground, background);
        if (pair) init_pair(static_cast<short>(pair), static_cast<short>(foreground), static_cast<short>(background));
      }
    }
  }

  // Terminal colours in; pair 0 is foreground 7 on background 0.
  int Pair(int foreground, int background) const {
    return sixteen ? background * 16 + (foreground ^ 7) : background * 8 + (foreground ^ 7);
  }

  attr_t Attributes(const CellColours& cell, short& pair) const {
    attr_t attributes = A_NORMAL;
    int foreground = cell.foreground;
    if (cell.bright) {
      if (sixteen) foreground += 8;
      else attributes |= A_BOLD;
    }
    if (cell.blink) attributes |= A_BLINK;
    pair = any ? static_cast<short>(Pair(foreground, cell.background)) : 0;
    if (!any && cell.background != 0) attributes |= A_REVERSE;
    return attributes;
  }
};

class View {
 public:
  bool Open() {
    // Glyphs go out as UTF-8 whatever the locale says.
    setlocale(LC_ALL, "");
    if (strcmp(nl_langinfo(CODESET), "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");
    haveSavedModes = tcgetattr(STDIN_FILENO, &savedModes) == 0;
    screen_ = newterm(nullptr, stdout, stdin);
    if (!screen_) return false;
    set_term(screen_);
    // A terminal that cannot place the cursor cannot show the page.
    char* cup = tigetstr(const_cast<char*>("cup"));
    if (!cup || cup == reinterpret_cast<char*>(-1)) {
      endwin();
      delscreen(screen_);
      screen_ = nullptr;
      return false;
    }
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    // The terminfo entry names the keys as the terminal sends them in keypad mode;
    // keys typed before the view switched it on come in the normal cursor mode.
    const struct {
      const char* sequence;
      int key;
    } kNormalModeKeys[] = {{"\x1b[A", KEY_UP},  {"\x1b[B", KEY_DOWN}, {"\x1b[C", KEY_RIGHT}, {"\x1b[D", KEY_LEFT},
                           {"\x1b[H", KEY_HOME}, {"\x1b[F", KEY_END},  {"\x1bOH", KEY_HOME},  {"\x1bOF", KEY_END}};
    for (const auto& normal : kNormalModeKeys) {
      if (key_defined(normal.sequence) <= 0) define_key(normal.sequence, normal.key);
    }
    set_escdelay(25);
    wtimeout(stdscr, kPollMilliseconds);
    leaveok(stdscr, FALSE);
    colours_.Init();
    for (int c = 0; c < 256; ++c) {
      const std::string& glyph = vpc::Cp866Glyph(static_cast<uint8_t>(c));
      mbstate_t state{};
      wchar_t wide = L'?';
      if (mbrtowc(&wide, glyph.data(), glyph.size(), &state) > glyph.size()) wide = L'?';
      glyphs_[c] = wide;
    }
    leaveLength = 0;
    AddLeaveString("sgr0");
    AddLeaveString("cnorm");
    AddLeaveString("rmcup");
    inView = true;
    return true;
  }

  void Close() {
    if (!inView.exchange(false)) return;
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
  }

  // Until Stop(), Ctrl-] or a signal.
  void Run() {
    for (;;) {
      if (int signal = pendingSignal.load()) {
        Close();
        std::signal(signal, SIG_DFL);
        raise(signal);
        return;
      }
      if (stopRequested) return;
      ReadKeys();
      Draw();
    }
  }

 private:
  bool Next(TerminalInput& input) {
    wint_t c;
    int kind = wget_wch(stdscr, &c);
    if (kind == ERR) return false;
    input.functionKey = kind == KEY_CODE_YES;
    input.value = static_cast<int>(c);
    return true;
  }

  void ReadKeys() {
    TerminalInput input;
    while (Next(input)) {
      if (input.functionKey && input.value == KEY_RESIZE) {
        dirty_ = true;
        continue;
      }
      if (!input.functionKey && input.value == 0x1B) {
        // Esc alone, or the Alt prefix of what came with it.
        nodelay(stdscr, TRUE);
        TerminalInput next;
        bool more = Next(next);
        wtimeout(stdscr, kPollMilliseconds);
        TerminalKey alt = more ? AltKeyOf(next) : TerminalKey{};
        if (alt.kind == TerminalKey::kKey) {
          Type(alt);
          continue;
        }
        Type(KeyOfInput(input));
        if (more) Type(KeyOfInput(next));
        continue;
      }
      Type(KeyOfInput(input));
    }
  }

  void Type(const TerminalKey& key) {
    if (key.kind == TerminalKey::kQuit) {
      Close();
      fprintf(stderr, "viren-pc: stopped (Ctrl-])\n");
      _exit(kQuitStatus);
    }
    if (key.kind != TerminalKey::kKey) return;
    // While the terminal is too small the page is not shown: a key typed then would
    // act on what the user cannot see, so it is dropped.
    int rows, columns;
    getmaxyx(stdscr, rows, columns);
    if (LayoutFor(columns, rows).fit == ViewFit::kTooSmall) return;
    if (key.key == kCtrlBreak) vpc::PushCtrlBreak();
    else vpc::PushKey(key.key);
  }

  void Fill(int top, int left, int rows, int columns, short pair) {
    cchar_t blank;
    const wchar_t text[] = {L' ', 0};
    setcchar(&blank, text, A_NORMAL, pair, nullptr);
    for (int row = top; row < top + rows; ++row) {
      for (int column = left; column < left + columns; ++column) mvadd_wch(row, column, &blank);
    }
  }

  void Draw() {
    const uint32_t generation = vpc::ScreenGeneration();
    if (!dirty_ && generation == drawnGeneration_) return;
    drawnGeneration_ = generation;
    int rows, columns;
    getmaxyx(stdscr, rows, columns);
    const ViewLayout layout = LayoutFor(columns, rows);
    if (dirty_) {
      erase();
      dirty_ = false;
    }
    if (layout.fit == ViewFit::kTooSmall) {
      erase();
      curs_set(0);
      int row = 0;
      for (const std::string& line : SizeMessageLines(columns, rows)) mvaddstr(row++, 0, line.c_str());
      refresh();
      return;
    }
    if (layout.fit == ViewFit::kFramed) {
      short pair;
      colours_.Attributes(ColoursOf(static_cast<uint8_t>((vpc::BorderColour() & 7) << 4)), pair);
      Fill(layout.top - 1, layout.left - 1, 1, kColumns + 2, pair);
      Fill(layout.top + kRows, layout.left - 1, 1, kColumns + 2, pair);
      Fill(layout.top, layout.left - 1, kRows, 1, pair);
      Fill(layout.top, layout.left + kColumns, kRows, 1, pair);
    }
    TextPage page;
    vpc::TextPage(page.data());
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        const uint8_t character = page[platform::CellOffset(column, row)];
        const uint8_t attribute = page[platform::CellOffset(column, row) + 1];
        short pair;
        const attr_t attributes = colours_.Attributes(ColoursOf(attribute), pair);
        const wchar_t text[] = {glyphs_[character], 0};
        cchar_t cell;
        setcchar(&cell, text, attributes, pair, nullptr);
        mvadd_wch(layout.top + row, layout.left + column, &cell);
      }
    }
    const bool cursorVisible = (vpc::CursorShape() & 0x2000) == 0;
    curs_set(cursorVisible ? 1 : 0);
    uint8_t cursorColumn, cursorRow;
    vpc::CursorPosition(cursorColumn, cursorRow);
    move(layout.top + cursorRow % kRows, layout.left + cursorColumn % kColumns);
    refresh();
  }

  SCREEN* screen_ = nullptr;
  Colours colours_;
  wchar_t glyphs_[256] = {};
  bool dirty_ = true;
  uint32_t drawnGeneration_ = ~0u;
};

void ThreadMain() {
  View view;
  const bool ok = view.Open();
  viewOpened.set_value(ok);
  if (!ok) return;
  view.Run();
  view.Close();
}

}  // namespace

bool TerminalView::Start() {
  struct sigaction stop{};
  stop.sa_handler = OnStopSignal;
  stop.sa_flags = SA_RESTART;
  sigemptyset(&stop.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &stop, nullptr);
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal, OnFault);
  std::future<bool> opened = viewOpened.get_future();
  viewThread = std::thread(ThreadMain);
  if (!opened.get()) {
    viewThread.join();
    return false;
  }
  return true;
}

void TerminalView::Stop() {
  stopRequested = true;
  if (viewThread.joinable() && viewThread.get_id() != std::this_thread::get_id()) viewThread.join();
}

}  // namespace viren_pc
