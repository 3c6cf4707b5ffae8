#pragma once
// A copy of a control descriptor that shares nothing one edit would change in the other: unlike
// LControlDescriptor::Clone, which shares layout, create parameters, string table and font, the
// copy has its own of each (the string table with its language), and its skin descriptor has its
// own copies of the nested controls unless asked to share them. GUI thread only.
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"

namespace VX
{
// The nested controls of a skin belong to the skin: every use of it shares them, as a reader
// building a description wants (copying them for each use would build every control a
// description expands to, before its size is checked). A copy that is edited apart from its
// source, an application skin's or an editor's working copy, copies them too.
enum class NestedControls
{
    Shared,
    Copied
};

// The copy, under the source's name and identity, with a copy of its skin descriptor.
RCPtr<LControlDescriptor> CopyControlDescriptor(const LControlDescriptor& source,
                                                NestedControls nested = NestedControls::Copied);
}
