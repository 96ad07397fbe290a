// readqel's keys, by hand and in auto mode, with the automatic paging and scrolling and their
// rates. Ends only by quitting or by a read error.
#pragma once
#include "viewer/viewer_state.h"

namespace qel {

[[noreturn]] void RunKeyLoop(Viewer& v);

// Waits DelayCount units (a busy loop, then a keyboard check); a waiting key ends it at once
// and stays waiting.
void AutoDelay(Viewer& v);

}  // namespace qel
