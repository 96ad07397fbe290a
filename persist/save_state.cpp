// Change tracking of the setting groups.
#include "persist/save_state.h"

namespace qel {

void UpdateSaveState(DataBlock&) {
  // Filled in with the save command; until then nothing is compared.
}

}  // namespace qel
