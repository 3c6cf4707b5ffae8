#pragma once
// The property items of the control filter's private sets, one table per set.
#include "Platform/Ks/Ks.h"

extern const KSPROPERTY_ITEM DevicePropertyItems[];
extern const ULONG DevicePropertyItemCount;
extern const KSPROPERTY_ITEM DeviceRequestPropertyItems[];
extern const ULONG DeviceRequestPropertyItemCount;
extern const KSPROPERTY_ITEM AuxStreamingPropertyItems[];
extern const ULONG AuxStreamingPropertyItemCount;
extern const KSPROPERTY_ITEM StreamingPropertyItems[];
extern const ULONG StreamingPropertyItemCount;
