// The user's terminal for the length of a run: raw input (Ctrl-C arrives as byte 03h), the
// alternate screen, the application keypad, and the kitty keyboard protocol where the terminal
// has it. Whatever the session changes it puts back: on destruction, at exit, on a crash
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, after which the signal takes its default course),
// and when a signal ends the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT): then EndingSignal
// says so, the program ends at its next look at the terminal, cleaning up behind it, and
// EndAsTheSignalSays finishes the process as the signal would have.
//
// A stop signal (SIGTSTP: kill -TSTP; Ctrl-Z stays a key) gives the terminal back as at exit,
// and continuing takes it again (raw modes, keypad, kitty flags); the display then redraws the
// whole picture. The host does this at its next look at the terminal (TakeStopRequest,
// Suspend; TakeContinued after a stop the session did not see, SIGSTOP).
//
// When input or output is not a terminal (tests, pipes) the session leaves them alone and
// only reads. One session may own the terminal at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/key_input.h"

namespace qel {

class KeyDecoder;

// Takes the answer to the cursor style query (ESC P flag $ r Ps SP q ESC \) out of `in`: the
// style, kUnknownCursorStyle for an answer that names none (the terminal does not know the
// query), nothing while no whole answer is there.
inline constexpr int kUnknownCursorStyle = -1;
std::optional<int> TakeCursorStyleAnswer(std::vector<uint8_t>& in);

class TerminalSession {
 public:
  // Kitty flags pushed: disambiguate (1), report event types (2), report all keys as escape
  // codes (8), report the text a key types (16).
  static constexpr unsigned kKittyFlags = 1 | 2 | 8 | 16;

  explicit TerminalSession(int in_fd = 0, int out_fd = 1);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // True when the session set up a real terminal.
  bool IsTerminal() const { return owns_terminal_; }
  int InputFd() const { return in_fd_; }
  int OutputFd() const { return out_fd_; }

  // Readable after the terminal changed size; TakeResize drains it and tells whether a
  // change came since the last call.
  int ResizeFd() const { return resize_pipe_[0]; }
  bool TakeResize();
  // Columns and rows of the terminal (80 x 25 when it does not say).
  void Size(int* cols, int* rows) const;

  // The bytes waiting on input, at most `n`; never blocks. 0 when none.
  size_t Read(uint8_t* buf, size_t n);
  // Input has ended (end of file or hang-up).
  bool InputEnded() const { return input_ended_; }

  // Asks the terminal for the kitty keyboard protocol (waiting at most `timeout_ms` for the
  // answer) and switches it on when offered; keys typed meanwhile go to `early_keys`.
  void EnableKittyKeyboard(KeyDecoder& decoder, std::vector<KeyInput>& early_keys,
                           int timeout_ms = 300);
  // Asks the terminal where its cursor is (waiting at most `timeout_ms`); true with its row
  // and column (from 0). What the terminal sent besides the answer (keys typed meanwhile) is
  // left in `other_input`.
  // The terminal is asked for its cursor style at the same time; the answer, where it comes
  // first, is taken out too.
  bool QueryCursor(int* row, int* col, std::vector<uint8_t>* other_input, int timeout_ms);
  // The same without the style: where the terminal has moved its cursor (a terminal that
  // changes size may move its rows, to bring rows back from its scrollback or to keep the
  // cursor's row in view).
  bool QueryCursorPosition(int* row, int* col, std::vector<uint8_t>* other_input, int timeout_ms);
  // The cursor style (DECSCUSR's number) the terminal had at the start: what it answered,
  // else 0, the terminal's default.
  int TerminalCursorStyle() const { return terminal_cursor_style_; }
  // A program changed the cursor's style: the terminal's own comes back at the end.
  void RestoreCursorStyleAtEnd();

  // The same without waiting: the query goes out now, and the protocol is switched on when
  // the decoder has seen the terminal offer it.
  void QueryKittyKeyboard(KeyDecoder& decoder);
  void ActivateKittyIfOffered(KeyDecoder& decoder);
  bool KittyActive() const { return kitty_active_; }

  // Puts the terminal back as it was; safe to call more than once.
  void Restore();

  // The terminating signal that came, or 0.
  static int EndingSignal();
  // After everything is cleaned up: ends the process by that signal (returns when none came).
  static void EndAsTheSignalSays();
  // A stop was asked for (once per request).
  bool TakeStopRequest();
  // The process was continued after a stop the session did not make itself.
  bool TakeContinued();
  // Gives the terminal back, stops the process, and takes the terminal again on continuing.
  void Suspend();
  // Takes the terminal again: raw modes, keypad, the kitty flags if they were on.
  void Resume();

 private:
  void WriteAll(const char* data, size_t n);
  void TakeOutput(int in_fd, int out_fd);
  void SetTerminalCursorStyle(int style);

  int in_fd_;
  int out_fd_;
  bool owns_terminal_ = false;
  bool kitty_active_ = false;
  bool input_ended_ = false;
  int terminal_cursor_style_ = 0;
  int resize_pipe_[2] = {-1, -1};
};

}  // namespace qel
