#pragma once
// Every filter factory of the wave and MIDI filters tells programs, in its device interface's
// registry key, which class opens it (the platform's kernel-streaming proxy) and its name.
#include "Platform/Ks/Ks.h"

// Writes "CLSID" and "FriendlyName" (REG_SZ) to the key of the factory's interface.
// PASSIVE_LEVEL.
NTSTATUS WriteFactoryInterfaceValues(PKSFILTERFACTORY factory, PCWSTR friendlyName);
