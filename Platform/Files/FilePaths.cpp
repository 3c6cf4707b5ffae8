#include "Platform/Files/FilePaths.h"
#include "Platform/Text/TextConversion.h"

namespace Platform
{
std::string NativePath(LPCWSTR path)
{
    std::string native = Utf16ToUtf8(path);
    for (char& c : native)
        if (c == '\\')
            c = '/';
    return native;
}
}
