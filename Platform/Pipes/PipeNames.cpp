/*
 * Maps a Windows pipe name to the file name of its socket; folding case first makes names that
 * differ only in ASCII case share one socket.
 */
#include "Platform/Pipes/PipeNames.h"

#include "Platform/Core/MachineRoot.h"
#include "Platform/Text/TextConversion.h"
#include "Platform/Core/WinError.h"

namespace Platform
{
namespace
{
constexpr char16_t kPrefix[] = u"\\\\.\\pipe\\";
constexpr size_t kPrefixLength = sizeof kPrefix / sizeof kPrefix[0] - 1;
// Room for "/proc/self/fd/N/" in a 108-byte socket address.
constexpr size_t kMaxSocketName = 80;

char16_t FoldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}
}

bool PipeSocketName(LPCWSTR pipeName, std::string* socketName)
{
    std::u16string name;
    for (size_t i = 0; pipeName && pipeName[i]; ++i)
        name += FoldAscii(pipeName[i]);
    // An empty NAME is refused too: the prefix has 9 characters, so `\\.\pipe\Ab` (11) passes and
    // leaves `ab`.
    if (name.size() <= kPrefixLength || name.compare(0, kPrefixLength, kPrefix) != 0)
    {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    std::string rest = Utf16ToUtf8(name.data() + kPrefixLength, name.size() - kPrefixLength);
    // The rest must name one entry inside PipeFolder(); a slash, `.` or `..` would name another
    // place.
    if (rest.find('/') != std::string::npos || rest == "." || rest == "..")
    {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    if (rest.size() > kMaxSocketName)
    {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    *socketName = rest;
    return true;
}

std::string PipeFolder()
{
    return RunFolder() + "/pipe";
}
}
