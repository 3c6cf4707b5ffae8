#pragma once
// The string class's names, for headers that only pass strings around.
#include "Platform/Base/WinDef.h"

namespace VX
{
template <class T, class TOther>
class StringT;
using StringW = StringT<WCHAR, char>;
using StringA = StringT<char, WCHAR>;
}
