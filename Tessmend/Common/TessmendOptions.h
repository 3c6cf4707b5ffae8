#pragma once
// The driver replacer's command line. Each argument is one option: an option word, written in
// any case, and its value, the rest of the argument after the word, kept as written (its case
// and its slashes: a manifest path here is a Linux path). The arguments as the service and
// installers write them:
//   Tessmend /vid:<decimal> /pid:<decimal> /infpath:<manifest>
//   Tessmend /hardwareid:<hardware id> /infpath:<manifest> /drivernotbound
//   Tessmend /reenumeratephantomdevices
// Other text is ignored without a message; a later option overrides an earlier value, flags
// stay set.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstdint>
#include <vector>

struct TessmendSettings
{
    int32_t VendorId = -1;
    int32_t ProductId = -1;
    VX::StringW InfPath;
    VX::StringW HardwareId;
    bool DriverNotBound = false;
    bool ReenumeratePhantomDevices = false;
    // Why the command line cannot be run as written (a number beyond a 32-bit integer), or empty.
    VX::StringW Refused;
};

// What one run does.
enum class TessmendJob
{
    ReplaceDriver = 1,            // the first device with the vendor and product ids
    UpdateDriver = 2,             // a hardware id listed as a not-bound candidate
    ReenumeratePhantomDevices = 3 // the whole device tree, on older systems
};

// Each argument is trimmed of blanks, tabs, CR and LF, and a leading "/" is dropped. The option
// is the word that starts first in it ("vid:", "pid:", "infpath:", "hardwareid:",
// "drivernotbound", "reenumeratephantomdevices", compared without regard to case), so that a
// value holding another option's word stays a value. Numbers are read as decimals (leading
// blanks and one sign, digits up to the first non-digit: "0x5" reads 0); one whose digits do
// not fit a 32-bit integer is refused (`Refused` says which), never taken as the largest. Paths
// and hardware ids lose leading and trailing blanks and double quotes.
TessmendSettings ReadTessmendArguments(const std::vector<VX::StringW>& arguments);
// Job 3 when re-enumeration is asked for, else job 2 when not-bound is, else job 1.
TessmendJob ChooseTessmendJob(const TessmendSettings& settings);
