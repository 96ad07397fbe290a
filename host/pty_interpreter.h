// The interpreter kept for the whole session (platform/host.h, HostInterpreter) in a
// pseudo-terminal of its own. Used by the real and the scripted back-end.
#pragma once
#include <memory>
#include <string_view>

#include "platform/host.h"

namespace qel {

// True for the interpreters this back-end knows how to keep (bash).
bool CanKeepInterpreter(std::string_view program);

// Starts `spec.program` kept for the session; see Host::StartInterpreter.
std::unique_ptr<HostInterpreter> StartPtyInterpreter(const ChildSpec& spec, bool startup_file,
                                                     InterpreterFailure* failure, int* dos_error);

}  // namespace qel
