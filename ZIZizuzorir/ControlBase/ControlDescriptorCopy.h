#pragma once
// A copy of a control descriptor that shares nothing one edit would change in the other: unlike
// LControlDescriptor::Clone, which shares layout, create parameters, string table and font, the
// copy has its own of each (the string table with its language), and its skin descriptor has its
// own copies of the nested controls. GUI thread only.
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"

namespace VX
{
// The copy, under the source's name and identity, with a copy of its skin descriptor.
RCPtr<LControlDescriptor> CopyControlDescriptor(const LControlDescriptor& source);
}
