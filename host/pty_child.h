// A child program in a pseudo-terminal of its own (80 x 25, resized on request for a
// full-screen child): a new session whose process group the layer can stop, continue and end
// as a whole. Used by the real and the scripted back-end.
#pragma once
#include <memory>

#include "platform/host.h"

namespace qel {

// Starts `spec` in a pseudo-terminal. The child's environment also names a private file in
// kChildDirectoryFileVariable (platform/dos_exec.h); what the child leaves there is its
// FinalDirectory. On failure returns null with the DOS error code in `dos_error`: 2 when the
// program does not exist or cannot be run, 3 when the directory does not exist, 4 when no
// pseudo-terminal is free, 8 when no process can be created, 11 when the file is no program
// the host can start.
std::unique_ptr<HostChild> StartPtyChild(const ChildSpec& spec, int* dos_error);

}  // namespace qel
