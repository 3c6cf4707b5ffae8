#pragma once
// `tolvar-skin generate ROOT`: the skin editor's code generation after a save, run over the skin
// source root ROOT: the framework's control types registered, the description loaded from ROOT,
// then the class list, the registration header and the skeleton sources rendered, and written
// together or not at all; each step's result printed.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <string>

namespace SkinTool
{
// 0 when every file was written, `report` holding a line per step, "<step>: <code>". E_FAIL,
// nothing written, when the description does not load (with the reason in `report`), when a
// step would refuse a class, a child or a class list (`report` holds "refused, nothing written:"
// and each cause, one a line), or when a file cannot be written ("nothing written: " and the
// file, below the root, with why).
HRESULT GenerateSkinCode(const VX::StringW& root, std::string& report);
}
