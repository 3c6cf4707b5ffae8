// Fuzzing the splitting of command lines: the input is UTF-16 text (two bytes a unit, up to
// the first null). Splitting must end with a null-terminated list of at least the program, and
// the arguments joined again as a launcher joins them must split back into the same arguments.
#include "Platform/Processes/CommandLine.h"
#include "Platform/Text/TextConversion.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Split(const std::u16string& line)
{
    int count = -1;
    LPWSTR* arguments = CommandLineToArgvW(line.c_str(), &count);
    if (!arguments || count < 1 || arguments[count] != nullptr)
        __builtin_trap();
    std::vector<std::string> split;
    for (int i = 0; i < count; ++i)
        split.push_back(Platform::Utf16ToUtf8(arguments[i]));
    LocalFree(arguments);
    return split;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string line(size / 2, u'\0');
    if (!line.empty())
        std::memcpy(line.data(), data, line.size() * 2);
    line.resize(std::char_traits<char16_t>::length(line.c_str()));
    if (line.empty())
        return 0; // the program's own path
    std::vector<std::string> arguments = Split(line);

    // A program name knows no escapes: one that holds a quote (no file name on Windows) cannot
    // always be joined so that it splits back.
    if (arguments[0].find('"') != std::string::npos)
        return 0;
    std::u16string joined = Platform::JoinCommandLine(arguments);
    if (joined.empty())
        return 0;
    if (Split(joined) != arguments)
        __builtin_trap();
    return 0;
}
