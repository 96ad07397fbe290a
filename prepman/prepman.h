// prepqel: rewrites MANUAL.QEL in the current directory with every byte of value 80h or above
// replaced by a blank, for printers without the PC character set.
#pragma once

namespace qel {

class Machine;

void PrepqelMain(Machine& m);

}  // namespace qel
