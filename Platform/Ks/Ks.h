#pragma once
// What driver code includes in place of the kernel-streaming library's headers.
#include "Platform/Kernel/Wdm.h"
#include "Platform/Ks/KsObjectBag.h"
#include "Platform/Ks/KsDevice.h"
#include "Platform/Ks/KsFilter.h"
#include "Platform/Ks/KsAutomation.h"
#include "Platform/Ks/KsEvent.h"
#include "Platform/Ks/KsQueue.h"
#include "Platform/Ks/KsPin.h"
#include "Platform/Ks/KsClock.h"
#include "Platform/Ks/KsFilterLayout.h"
#include "Platform/Ks/KsInterfaceKey.h"
