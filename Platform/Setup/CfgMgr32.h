#pragma once
// The configuration manager's calls that reach the device tree as a whole: the device host's.
#include "Platform/Base/WinDef.h"

using DEVINST = DWORD;
using PDEVINST = DEVINST*;
using CONFIGRET = DWORD;

constexpr CONFIGRET CR_SUCCESS = 0x00000000;
constexpr CONFIGRET CR_INVALID_POINTER = 0x00000003;
constexpr CONFIGRET CR_INVALID_FLAG = 0x00000004;
constexpr CONFIGRET CR_INVALID_DEVNODE = 0x00000005;
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0000000D;
constexpr CONFIGRET CR_FAILURE = 0x00000013;
constexpr CONFIGRET CR_ACCESS_DENIED = 0x00000033;

constexpr ULONG CM_LOCATE_DEVNODE_NORMAL = 0x00000000;
constexpr ULONG CM_LOCATE_DEVNODE_PHANTOM = 0x00000001;
constexpr ULONG CM_REENUMERATE_NORMAL = 0x00000000;
constexpr ULONG CM_REENUMERATE_SYNCHRONOUS = 0x00000001;

// The root of the device tree (no id, or "HTREE\ROOT\0"), or a present device by instance id.
CONFIGRET CM_Locate_DevNodeW(PDEVINST devInst, const WCHAR* deviceId, ULONG flags);
// Asks the host to enumerate again: every present interface is reported again. Answers root
// only (CR_ACCESS_DENIED); CR_FAILURE without a host.
CONFIGRET CM_Reenumerate_DevNode(DEVINST devInst, ULONG flags);
