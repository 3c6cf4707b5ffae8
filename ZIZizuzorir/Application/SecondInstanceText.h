#pragma once
// The command line a second start of the program hands to the running one: a copy-data record
// of code 1125 holding UTF-8 text and its terminating zero (the text's length + 1 bytes). The
// record comes from another process, so nothing is read past the block it says it holds.
#include "Platform/Gui/MessageNumbers.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
constexpr ULONG_PTR kSecondInstanceCopyDataCode = 1125;

// The record's text, up to its first zero byte and at most its cbData bytes, as a wide string:
// a block without a zero gives exactly its bytes. False for another code, a block claimed
// without data, or text that cannot be converted.
bool ReadSecondInstanceText(const COPYDATASTRUCT& record, StringW* text);
}
