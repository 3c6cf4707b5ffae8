#pragma once
// What the driver-replacement trigger matches and the replacer's argument lists. Every value
// from the registry is one argument exactly as stored: the lists are passed as they are,
// never joined into a command line that is parsed again, so no value can add an option.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ReplacerArguments
{
// The index of the first candidate that the lower-case path contains, or -1.
int FirstContainedCandidate(const VX::StringW& path, const std::vector<VX::StringW>& candidates);
// A not-bound candidate as it stands in a USB device path: its parent's id (cut before the
// first "&mi_"), with "\" turned into "#".
VX::StringW ParentPattern(const VX::StringW& candidate);
// program, "/vid:<decimal>", "/pid:<decimal>", "/infpath:<path>"
std::vector<std::string> ClassDriver(const VX::StringW& program, uint32_t vendorId, uint32_t productId,
                                     const VX::StringW& infPath);
// program, "/hardwareid:<candidate>", "/infpath:<path>", "/drivernotbound"
std::vector<std::string> NotBound(const VX::StringW& program, const VX::StringW& candidate, const VX::StringW& infPath);
}
