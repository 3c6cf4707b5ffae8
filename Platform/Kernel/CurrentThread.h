#pragma once
// The identity of the thread that runs the caller, for code that must recognise itself (a
// thread cancelling requests whose completions may run on it). Any IRQL.
#include "Platform/Base/WinDef.h"

struct KTHREAD;
using PKTHREAD = KTHREAD*;

// Never null; distinct for every thread of the host.
PKTHREAD KeGetCurrentThread();
