#pragma once
// What the combo view and the combo slider share: both show a number as their text and drop
// down a part that edits it, kept inside the root control (as the combo menu keeps its menu).
#include "ZIZizuzorir/Controls/DropDownControl.h"

namespace VX
{
// The look of a drop-down control by its state: 6 disabled; open 5 hovered, else 4; closed 2
// hovered, plus 1 with the focus in it.
uint32_t ComboLookIndex(const LDropDownControl& control, bool open);

// The value in range as the control shows it: without decimals.
StringW ComboValueText(const LControl& control);

// Places the owner's drop-down part on an axis (0 x, 1 y) at the offset its skin gives it,
// moved back so that it ends at the root control's far edge when it would pass it, and, with
// `keepStart`, forward so that it does not start before the root's near edge.
void PlaceInsideRoot(const LControl& owner, LControl& part, int32_t axis, bool keepStart);
}
