// The F1 menu: a complete screen image kept in the settings image, shown by copying it to the
// screen, and the status records that paint its changing items into it.
#pragma once
#include <cstdint>
#include <string_view>

#include "state/data_block.h"
#include "state/menu_status.h"

namespace qel {

class Machine;




// The menu as start-up and a save leave it: every macro field in its block's colour, fields
// showing an emptied slot ("-") blank again.
void SettleMacroFields(DataBlock& d);

// The colour status: "Color " and the command-screen colour's two digits, in that colour.
void PaintColorStatus(DataBlock& d);

// Start-up's preparation of the menu image: the macro fields settled, the save state " NONE    ",
// the colour status painted afresh (a saved image may still hold the red of the change just
// saved), and its colours noted as those the image is painted in.
void PrepareMenuImage(DataBlock& d);

// Paints macro slot `macro` (0 for Shift-F1 to 29 for Alt-F10) into its field, in red. A
// closing NUL of a text without return position shown in the field becomes a second Return.
void PaintMacroField(DataBlock& d, int macro, bool has_return_position);

// The F1 command: the menu until any key (or a change of Shift, Ctrl, Alt); the screen as it
// was afterwards. Answers ResultUnchanged.
ResultCode ShowMenu(Machine& m, DataBlock& d);

}  // namespace qel
