#pragma once
// Whether two texts name one file or folder, however each is spelled: the installation's values
// hold the folder as one run of the step spelled it (through a link, with "./" or ".."), and a
// later run may spell it otherwise.
#include <string>

namespace Installation
{
// The same text; or, when both are there, the same file (device and inode); or, when either is
// gone, the same lexically normal path. Both are absolute paths.
bool SamePath(const std::string& a, const std::string& b);
}
