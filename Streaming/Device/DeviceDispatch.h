#pragma once
#include "Platform/Ks/Ks.h"

// The driver's device descriptor: its dispatch table and the static filters of the
// registered device parts (the control filter), descriptor version 0x100.
const KSDEVICE_DESCRIPTOR* DeviceDescriptor();
