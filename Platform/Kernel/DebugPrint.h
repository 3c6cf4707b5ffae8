#pragma once
// The kernel debugger output of the host: standard error, or a capture sink in tests.
#include "Platform/Base/WinDef.h"

#include <string>

ULONG DbgPrint(PCSTR format, ...) __attribute__((format(printf, 1, 2)));

#define KdPrint(args) DbgPrint args

// Test hook: while capturing, output is kept (and not printed); TakeCapturedDebugOutput
// returns and clears what was kept.
void KernelDebugCapture(bool enable);
std::string TakeCapturedDebugOutput();
