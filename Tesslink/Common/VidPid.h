#pragma once
// The USB vendor and product ids in a device's hardware id ("USB\VID_1A2B&PID_00C4&REV_0213").
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstdint>

// Each id is the four characters after "VID_" or "PID_" (found without regard to case) read as
// hexadecimal digits of either case, most significant first; any other character, and a
// position past the end of the text, gives a digit of 0 ("12G4" reads 0x1204, "...VID_12" at
// the very end 0x1200). An id whose marker is missing is 0.
namespace Tesslink
{
void ParseVidPid(const VX::StringW& hardwareId, uint32_t& vendorId, uint32_t& productId);
}
