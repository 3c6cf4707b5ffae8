/*
 * Tests for rooted paths and turns UTF-16 paths into UTF-8 with forward slashes.
 */
#include "Platform/Files/FilePaths.h"
#include "Platform/Text/TextConversion.h"

BOOL PathIsRelativeW(LPCWSTR path)
{
    return !path || (path[0] != u'\\' && path[0] != u'/');
}

namespace Platform
{
std::string NativePath(LPCWSTR path)
{
    std::string native = Utf16ToUtf8(path);
    // Bytewise replacement works because UTF-8 multi-byte characters never contain a backslash
    // byte.
    for (char& c : native)
        if (c == '\\')
            c = '/';
    return native;
}
}
