#pragma once
// The texts of the application's string table: the current skin's table, in its current
// language.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
// The text of the id; empty when there is no application, no current skin or no such entry.
StringW GetApplicationString(const WCHAR* id);
}
