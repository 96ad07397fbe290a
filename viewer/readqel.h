// readqel: shows MANUAL.QEL from the current directory, by hand or automatically at
// adjustable rates. Takes no arguments, writes no file, always ends with exit code 0.
#pragma once

#include "viewer/manual_path.h"

namespace qel {

class Machine;

void ReadqelMain(Machine& m);

}  // namespace qel
