// The two fixed screens of readqel: the IntroScreen shown before the manual, and the
// HeaderLine on row 0 with the mode, the direction, the rate and the last movement.
#pragma once
#include <array>

#include "viewer/row_cycle.h"
#include "viewer/viewer_state.h"

namespace qel {

inline constexpr Attribute kHeaderAttribute = 0x01;
inline constexpr Attribute kLiveFieldAttribute = 0x0B;
inline constexpr Attribute kIntroTextAttribute = 0x0B;
inline constexpr Attribute kIntroTitleAttribute = 0x0A;
inline constexpr Attribute kIntroFrameAttribute = 0x08;

using ScreenCells = std::array<RowCells, kScreenRows>;

ScreenCells IntroScreen();
RowCells HeaderRow(const ViewerState& state);

// Shows the IntroScreen, parks the cursor and waits for a key, which it drops.
void ShowIntro(Viewer& v);
// Draws the HeaderLine when it is due, keeping the cursor where it is.
void DrawHeader(Viewer& v);

}  // namespace qel
