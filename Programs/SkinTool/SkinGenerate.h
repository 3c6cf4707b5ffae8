#pragma once
// `tolvar-skin generate ROOT`: the skin editor's code generation after a save, run over the skin
// source root ROOT: the framework's control types registered, the description loaded from ROOT,
// then the class list, the registration header and the skeleton sources, in that order, each
// step's result printed.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <string>

namespace SkinTool
{
// 0 when every step succeeded; E_FAIL when the description does not load (with the reason in
// `report`), when a step would refuse a class, a child or a class list (nothing written; `report`
// holds "refused, nothing written:" and each cause, one a line), or a step failed in writing.
// `report` holds a line per step run, "<step>: <code>", followed by what failed.
HRESULT GenerateSkinCode(const VX::StringW& root, std::string& report);
}
