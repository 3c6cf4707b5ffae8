#pragma once
// A filter factory's device interface by name, and the registry key every device interface
// has for what programs should know of it (the class that opens it, its friendly name).
#include "Platform/Kernel/Registry.h"
#include "Platform/Ks/KsFilter.h"

// The symbolic link ("\\?\<instance>#{category}\<reference>") of the factory's interface under
// its first category; it names the interface whether or not it is switched on now. Null for
// a factory without categories. The text lives as long as the factory. PASSIVE_LEVEL.
PUNICODE_STRING KsFilterFactoryGetSymbolicLink(PKSFILTERFACTORY factory);

// Opens (creating as needed) the interface's key "Device Parameters" under the device classes
// in the machine's registry (\Registry\Machine\System\CurrentControlSet\Control\DeviceClasses).
// STATUS_OBJECT_NAME_INVALID for a link that does not name a device interface. Close the key
// with ZwClose. PASSIVE_LEVEL.
NTSTATUS IoOpenDeviceInterfaceRegistryKey(PUNICODE_STRING symbolicLinkName, ACCESS_MASK desiredAccess,
                                          PHANDLE deviceInterfaceKey);
