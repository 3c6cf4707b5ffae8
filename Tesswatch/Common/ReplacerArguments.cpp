/*
 * Finds which hardware id candidate occurs in a device path and builds the replacer's two argument
 * lists, with the program's path made native and text options narrowed.
 */
#include "Tesswatch/Common/ReplacerArguments.h"

#include "Platform/Files/FilePaths.h"

namespace ReplacerArguments
{
namespace
{
std::string Option(const char16_t* name, const VX::StringW& value)
{
    VX::StringW option(name);
    option += value;
    return option.ToNarrow().GetString();
}
}

int FirstContainedCandidate(const VX::StringW& path, const std::vector<VX::StringW>& candidates)
{
    // Only the path is lowered here, so the candidates have to be in lower case already.
    VX::StringW lower = path.ToLower();
    for (size_t i = 0; i < candidates.size(); ++i)
        if (lower.Find(candidates[i]) >= 0)
            return static_cast<int>(i);
    return -1;
}

VX::StringW ParentPattern(const VX::StringW& candidate)
{
    VX::StringW pattern = candidate;
    // For example, "usb\vid_1234&pid_5678&mi_00" is cut to "usb\vid_1234&pid_5678" and then
    // becomes "usb#vid_1234&pid_5678"; a candidate without "&mi_" keeps its whole length.
    int32_t function = pattern.Find(VX::StringW(u"&mi_"));
    if (function >= 0)
        pattern = pattern.Mid(0, function);
    pattern.ReplaceChars(u"\\", u'#');
    return pattern;
}

std::vector<std::string> ClassDriver(const VX::StringW& program, uint32_t vendorId, uint32_t productId,
                                     const VX::StringW& infPath)
{
    return {Platform::NativePath(program.GetString()), "/vid:" + std::to_string(vendorId),
            "/pid:" + std::to_string(productId), Option(u"/infpath:", infPath)};
}

std::vector<std::string> NotBound(const VX::StringW& program, const VX::StringW& candidate, const VX::StringW& infPath)
{
    return {Platform::NativePath(program.GetString()), Option(u"/hardwareid:", candidate),
            Option(u"/infpath:", infPath), "/drivernotbound"};
}
}
