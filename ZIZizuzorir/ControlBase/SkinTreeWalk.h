#pragma once
// Walks of a control description's tree that do not recurse: descriptions come from files, and
// their depth must not decide the stack's. Sub-controls are those of a control's skin
// descriptor; a sub-control list may be shared by several controls (a control skin used more
// than once), and a walk meets it once per use, as the controls made from it will.
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"

#include <functional>

namespace VX
{
// Calls `visit` for every control below `root`, each before its own sub-controls, siblings in
// list order, with its parent and its depth (1 for the sub-controls of `root`). `visit` may
// change the controls but not the sub-control lists.
void ForEachSubControl(
    const LControlDescriptor& root,
    const std::function<void(const LControlDescriptor& parent, LControlDescriptor& control, uint32_t depth)>& visit);
// How many controls the controls and everything below them make, each use of a shared list
// counted again; a shared list is counted once. Past `limit` (or for a list inside itself)
// answers limit + 1.
uint64_t CountExpandedControls(const RCPtrArray<LControlDescriptor>& controls, uint64_t limit);
}
