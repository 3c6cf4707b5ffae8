#pragma once
// Event sets the device context raises on its filters.
#include "Platform/Base/WinDef.h"

// Event 0: a device value may have changed (control filters).
constexpr GUID DevicePropertySetId = {0x55A8C0F3, 0x67A0, 0x4AF8, {0x9C, 0x0D, 0xEC, 0x86, 0xAE, 0x3F, 0x67, 0x89}};
// Event 0: the device model has a request result (control filters).
constexpr GUID DeviceRequestPropertySetId = {
    0x3961234E, 0xB801, 0x4B28, {0x8F, 0xAA, 0x5B, 0xB5, 0xDC, 0x0E, 0xF6, 0x10}};
// KSEVENTSETID_PinCapsChange, event 0 KSEVENT_PINCAPS_FORMATCHANGE (wave filters).
constexpr GUID PinCapsChangeEventSetId = {0xDD4F192E, 0x3B78, 0x49AD, {0xA5, 0x34, 0x2C, 0x31, 0x5B, 0x82, 0x20, 0x00}};
constexpr ULONG KSEVENT_PINCAPS_FORMATCHANGE = 0;
