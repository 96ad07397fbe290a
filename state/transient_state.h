// What a restart at the shell loop's restart point resets: the transient state of hooks,
// screens and a save under way, which a Ctrl-Break (or a refused disk retry, or an aborted
// program) leaves as it stood when everything running was abandoned. Settings, SaveFlags,
// UnsavedChanges and the history are never part of it.
#pragma once

namespace qel {

struct DataBlock;

// The flags start-up's restart step clears before it installs the hooks: the hooks installed,
// the pop-up asked for or running, the alarm answered.
void ResetRestartFlags(DataBlock& d);

// Those of the restart step (hooks installed, pop-up asked for or running, alarm
// answered), the screens that were up (reminder screen, a saved screen or message row, the
// exit's save), a save under way, and the loop's last answer and pending run.
void ResetTransientState(DataBlock& d);

}  // namespace qel
