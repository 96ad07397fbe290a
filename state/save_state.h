// Change tracking: which setting groups differ from the last save, and the menu's save state.
//
// SaveFlags (in the image) holds the two switches and one "unchanged since the last save" bit
// per group; LastSaveFlags is the same byte as the last save (or start-up) left it. Groups whose
// changes are not marked by the commands themselves are compared with copies kept beside the
// image (DataBlock::Save): the five colours and the history position; the hotkey's copy lies
// in the image (SavedHotkey).
#pragma once
#include <string>

#include "state/data_block.h"

namespace qel {

// Recomputes the hotkey, history and colour bits of SaveFlags and UnsavedChanges, and paints
// the menu's save state. Every command that changes a saved setting calls it afterwards.
void UpdateSaveState(DataBlock& d);

// The save-state update the switches, the colour command, the exit and the save share: runs
// UpdateSaveState; with nothing unsaved paints " NONE    " (or "  SAVED  " at the end of a
// save) and takes the red off both switch records; otherwise takes the red off the switch
// records only when both switches stand as at the last save, and else paints "NOT SAVED".
void RefreshSaveState(DataBlock& d, bool at_end_of_save = false);
// Row 2, columns 14 to 27 of the menu (both switch records) in the Shift and Alt keys colour.
void UnmarkSwitchArea(DataBlock& d);

// The values the comparison looks at, as they stand now.
ColorCopies CurrentColors(const SettingsImage& image);
HistoryPosition CurrentHistoryPosition(const SettingsImage& image);

// New copies of the colours and of the history position (start-up and every save).
void TakeSaveCopies(DataBlock& d);

// Start-up: every group counts as unchanged (SaveFlags bits 3 to 7 set; the hotkey's copy
// of the last save is the hotkey), the copy of the last save takes SaveFlags, and the copies
// are taken. Runs after start-up has looked at bit 7 as stored in the file.
void StartSaveTracking(DataBlock& d);

// The exit's save summary: 9 rows of 12 characters, a "*" before each group changed since
// the last save and a blank before the others.
std::string SaveSummaryBox(const DataBlock& d);

}  // namespace qel
