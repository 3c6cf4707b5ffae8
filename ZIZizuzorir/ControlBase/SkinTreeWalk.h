#pragma once
// Walks of a control description's tree that do not recurse: descriptions come from files, and
// their depth must not decide the stack's. Sub-controls are those of a control's skin
// descriptor; a sub-control list may be shared by several controls (a control skin used more
// than once), and a walk meets it once per use, as the controls made from it will.
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"

#include <functional>

namespace VX
{
class LStringTable;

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
// The same sum of `weight` of every control made, each use of a shared list counted again.
uint64_t CountExpanded(const RCPtrArray<LControlDescriptor>& controls, uint64_t limit,
                       const std::function<uint64_t(const LControlDescriptor&)>& weight);
// The texts of a table: one per id and language.
uint64_t CountStringTexts(const LStringTable* table);
// The string texts the controls made carry, every control holding a copy of its table's.
uint64_t CountExpandedStringTexts(const RCPtrArray<LControlDescriptor>& controls, uint64_t limit);
}
