#pragma once
// Debugger output of user-mode programs: standard error, a capture sink that tests read, or
// nothing.
#include "Platform/Base/WinDef.h"

#include <string>

// Any thread; each call is written whole.
void OutputDebugStringA(LPCSTR text);
// UTF-16 text, written as UTF-8.
void OutputDebugStringW(LPCWSTR text);

namespace Platform
{
// Test hook: while capturing, output is kept instead of printed; TakeDebugOutput returns and
// clears what was kept.
void CaptureDebugOutput(bool enable);
std::string TakeDebugOutput();
// While silenced (and not captured), output is dropped: for a command-line tool whose standard
// error speaks to its user in the tool's own words.
void SilenceDebugOutput(bool enable);
}
