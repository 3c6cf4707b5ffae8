#pragma once
// Windows paths to Linux paths, for the file substitutes: UTF-16 becomes UTF-8 and both '\'
// and '/' separate folders, so that paths built either way reach the same file.
#include "Platform/Base/WinDef.h"

#include <string>

namespace Platform
{
// Empty for null.
std::string NativePath(LPCWSTR path);
}
