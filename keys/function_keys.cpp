#include "keys/function_keys.h"

#include "console/console.h"

namespace qel {

ResultCode DispatchFunctionKey(Machine& m, DataBlock&) {
  DiscardKey(m);
  return ResultUnchanged;
}

}  // namespace qel
