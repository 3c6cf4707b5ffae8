#pragma once
// The driver's registry keys in the machine's registry store: "\Registry\Machine\..." is
// HKEY_LOCAL_MACHINE\..., "\Registry\User\..." is HKEY_USERS\..., so what the driver writes
// under its service key is what the system's programs and tolvar-reg read there.
#include "Platform/Kernel/RegistryStore.h"

// The host's store; any other kernel path names no key.
KernelRegistryStore& KernelMachineRegistryStore();
