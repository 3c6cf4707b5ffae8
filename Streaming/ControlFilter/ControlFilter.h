#pragma once
// The control filter: the driver's private door for the device control server and the ASIO
// driver, found under the topology category by its reference GUID. Windows audio never opens
// it.
#include "Platform/Ks/Ks.h"

extern const KSFILTER_DESCRIPTOR ControlFilterDescriptor;
