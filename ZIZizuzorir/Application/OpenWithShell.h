#pragma once
// Opening a document, folder or web address with the program the desktop prefers for it.
#include "Platform/Base/WinDef.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
// 0 when the shell started its opener for the path or address; E_FAIL otherwise.
HRESULT OpenWithShell(const StringW& path);
}
