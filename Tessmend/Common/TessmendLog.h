#pragma once
// The driver replacer's reports: event-log entries under the source "Tessmend", one text each
// (at most 255 characters, a longer one cut there), of the error or the information type.
// Texts with values are composed before they are logged; a composed text is reported as it
// is, never used as a format again.
#include "Platform/Base/WinDef.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

// Dropped silently when the source cannot be registered.
void LogEvent(WORD type, const VX::StringW& text);
// An error entry "Error: 0x%08X - %s" with the calling thread's last error and its system text.
void LogLastError();
