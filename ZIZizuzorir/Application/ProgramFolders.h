#pragma once
// The program's folders by path id: 0 the program file's folder, 1 "::" (the program's
// embedded resources), 2 the common application data and 3 the user's application data, each
// with a level for the maker and one for the product below it (both made, names made valid
// file names), 4 the user's documents. A folder that is not available gives the empty text.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
// Raises "Out of Range" with "Unknown Path ID." for an id outside 0 to 4.
StringW GetProgramFolder(int32_t pathId, const StringW& company, const StringW& product);
}
