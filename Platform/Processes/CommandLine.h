#pragma once
// The process's command line, as Windows programs read it. Linux hands a program its
// arguments already split; GetCommandLineW joins them again by the Windows quoting rules, so
// that CommandLineToArgvW splits the text back into the same arguments. A program started
// as `Tesshub DeviceID="X"` from a shell therefore sees the argument DeviceID=X, exactly as
// it would after Windows split that command line.
#include "Platform/Base/WinDef.h"

#include <string>
#include <vector>

using HLOCAL = void*;

// The same text for the whole life of the process.
LPWSTR GetCommandLineW();
// Splits by the Windows rules: the program name ends at the first blank (or, quoted, at the
// next quote); in the other arguments blanks separate outside quotes, quotes group and are
// removed, "" inside quotes is one quote, and 2n backslashes before a quote are n backslashes
// (2n + 1: n and a literal quote); other backslashes are kept. An empty text gives the
// program's path. One block of memory, freed with LocalFree; null (ERROR_INVALID_PARAMETER)
// without a count.
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count);
// Frees what CommandLineToArgvW returned; null.
HLOCAL LocalFree(HLOCAL memory);

namespace Platform
{
// The command line GetCommandLineW gives for these arguments (the program first, UTF-8).
std::u16string JoinCommandLine(const std::vector<std::string>& arguments);
}
