#pragma once
// Job 2 of the driver replacer: a function of a composite device without a driver, listed by
// its upper-case hardware id among the value names of the key
// "Software\Kestrin\Audio\Drivers\{b236854b-ad12-4738-8957-310027b8f57e}\DriverNotBoundCandidates"
// in the 32-bit view, gets the manifest's driver through newdev's forced update, and its
// candidate value is struck once that worked.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

// -1 with an error entry without a hardware id or a path; 0, logging nothing, when the id is
// no candidate (names compare case-sensitively with the upper-case id, so only upper-case names
// match) or the list cannot be read; else 0 when the update worked, -1 (the last error logged)
// when it did not.
int UpdateDriver(const VX::StringW& hardwareId, const VX::StringW& infPath);
