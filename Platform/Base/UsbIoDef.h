#pragma once
// The device interface class that the USB bus registers for every USB device it enumerates
// (a composite device's parent, not its functions).
#include "Platform/Base/WinDef.h"

constexpr GUID GUID_DEVINTERFACE_USB_DEVICE = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
