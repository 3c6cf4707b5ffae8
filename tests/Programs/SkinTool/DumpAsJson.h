#pragma once
// The dump of a description as it reads once saved as JSON: an application skin's font there
// holds only family, size and style, so the overflows of an XML skin's font are not set.
#include <string>

namespace SkinToolTest
{
inline std::string DumpAsJson(const std::string& description)
{
    std::string converted;
    size_t start = 0;
    bool skinFont = false;
    while (start < description.size())
    {
        size_t end = description.find('\n', start);
        end = end == std::string::npos ? description.size() : end + 1;
        std::string line = description.substr(start, end - start);
        const size_t overflow = line.find(" overflow ");
        if (skinFont && line.rfind("  font ", 0) == 0 && overflow != std::string::npos)
            line = line.substr(0, overflow) + " overflow -1 -1\n";
        skinFont = line.rfind("skin ", 0) == 0;
        converted += line;
        start = end;
    }
    return converted;
}
}
