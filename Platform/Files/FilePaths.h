#pragma once
// Windows paths to Linux paths, for the file substitutes: UTF-16 becomes UTF-8 and both '\'
// and '/' separate folders, so that paths built either way reach the same file.
#include "Platform/Base/WinDef.h"

#include <string>

// Whether a path is relative: anything but a path from the root ('\' or '/' first), so null
// and empty paths are relative too. Code that must not search for a file by name loads only
// what is not relative.
BOOL PathIsRelativeW(LPCWSTR path);

namespace Platform
{
// Empty for null.
std::string NativePath(LPCWSTR path);
}
