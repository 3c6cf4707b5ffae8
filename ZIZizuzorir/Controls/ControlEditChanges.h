#pragma once
// Whether the control edit dialog's working descriptor still equals its snapshot, so that its
// title carries the changed mark. LControlDescriptor::operator== is the wrong test here: it
// compares looks by their bases only and sub-controls by object, while the snapshot holds its
// own copies of the sub-controls and an edit may change only a look's overrides.
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"

namespace VX
{
// Same identifier, class, layout, create parameters, string table, font and its inheritance;
// the same skin with, slot by slot, looks over the same base with the same three overrides
// (text overrides by value, the shared "no text" one only by itself); and sub-controls equal in
// this same way, in the same order.
bool SameEdits(const LControlDescriptor& a, const LControlDescriptor& b);
}
