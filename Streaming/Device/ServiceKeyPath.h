#pragma once
// The driver's service key path, kept at driver entry for the devices' stored settings.
#include "Platform/Kernel/Wdm.h"

// Keeps a path of at most 255 bytes; a longer or missing one leaves the kept path empty.
void KeepServiceKeyPath(PCUNICODE_STRING path);
// The kept path, zero-terminated (empty when none was kept).
PCWSTR ServiceKeyPath();
