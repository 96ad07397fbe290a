// The test kit's fault injector: a handler on interrupt 21h in front of DOS that carries out
// a test's FaultPlan. Installed on every scripted machine before its program starts.
#pragma once
#include "tests/testkit/fault_plan.h"

namespace qel {
class Machine;
}

namespace qel::testkit {

// Puts the injector in front of the DOS handler now in the vector table; `plan` is read at
// every call, so a test may change it while the program runs.
void InstallFaultHooks(Machine& m, FaultPlan& plan);

}  // namespace qel::testkit
