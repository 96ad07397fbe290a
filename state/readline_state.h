// What the line editor keeps for the keys a bash user expects beside the Part's own: the last
// cut for Ctrl-Y, the lines Up, Down and Ctrl-R step through, what Tab's last completion left,
// and the history file's path.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"
#include "state/line_chars.h"

namespace qel {

struct ReadlineState {
  LineChars KillText;  // the last cut (Ctrl-K, Ctrl-U, Ctrl-W), put back by Ctrl-Y
  // The lines Up steps through, newest first: the ring's entries, then the history file's
  // lines not among them. Gathered at the first Up or Ctrl-R of a line.
  std::vector<LineChars> RecallLines;
  bool RecallGathered = false;
  int RecallIndex = -1;    // the recall line shown; -1 the line as typed
  LineChars TypedLine;   // the line as typed before the first Up
  bool PasteStopped = false;  // a pasted line did not fit: the rest of the paste is dropped
  // The line an ambiguous Tab left, and where it starts on the screen: a Tab on that line
  // again lists the names it could go on with.
  std::string CompletedLine;
  ScreenPos CompletedStart;
  bool CompletionAmbiguous = false;
  std::string HistoryFile;  // the history file's path (empty: none)
  bool HistoryFileKnown = false;
};

}  // namespace qel
