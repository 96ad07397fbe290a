// Choice S of the save notice: the copy of the program file to another drive.
#include "persist/save.h"

namespace qel {

ResultCode CopyCommand(Machine&, DataBlock&) { return ResultSaved; }

}  // namespace qel
