#pragma once
// The device interfaces of one class that are present now, for the start's scans: each is
// treated as if it had just arrived.
#include "Platform/Base/WinDef.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <vector>

// The interface paths of `interfaceClass`, in the enumeration's order; none when the list
// cannot be made.
std::vector<VX::StringW> PresentInterfaces(const GUID& interfaceClass);
