#pragma once
// The device interfaces of one class that are present now: for the start's scans, where each
// is treated as if it had just arrived, and for finding the device behind a path.
#include "Platform/Base/WinDef.h"
#include "Platform/Setup/SetupApi.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <functional>
#include <vector>

// Calls `visit` with the device-information list, the device and the path of each present
// interface of `interfaceClass`, in the enumeration's order, until it answers false. False
// when the list cannot be made.
bool VisitPresentInterfaces(const GUID& interfaceClass,
                            const std::function<bool(HDEVINFO, SP_DEVINFO_DATA&, const VX::StringW&)>& visit);

// The interface paths of `interfaceClass`, in the enumeration's order; none when the list
// cannot be made.
std::vector<VX::StringW> PresentInterfaces(const GUID& interfaceClass);
