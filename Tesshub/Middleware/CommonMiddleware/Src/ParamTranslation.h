#pragma once
// What each module parameter means to the device: the device parameter behind it and the
// byte layout of the device value, as the device parameter table (DeviceParamTable.h) gives
// them. Module parameters are addressed by their offset in the tree (0-11); device values are
// byte blocks of little-endian u32s and doubles, except the version texts and the streaming
// states, which pass unchanged.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceParamTable.h"
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"

namespace DeviceValue
{
// One clock source as the device describes it.
struct ClockSourceInstance
{
    uint8_t reserved[8]; // zero when written
    uint32_t index;      // module entry item 0
    uint32_t type;       // module entry item 1: a four-character code, e.g. 0x73706466 "spdf"
};
static_assert(sizeof(ClockSourceInstance) == 16);
}

// The device parameter behind a tree offset; 0 for one without (HardwareConfig).
int32_t DeviceParamForModuleOffset(int32_t treeOffset);

// The device parameter (empty index) and device value for a module value: 0, or E_FAIL for
// an offset without a device parameter or a value of the wrong type or shape: the buffer size
// and the clock source (what the device takes) are an int32 of 0 or more, the rate a double of
// whole hertz (what the device's u32 holds exactly), the buffer size limits a list of exactly
// 3 items, the rate list one of at least 3, the clock source list a list of [index, type]
// entries.
HRESULT TranslateModuleParamValueToDeviceParamValue(int32_t treeOffset, const VX::Variant& moduleValue,
                                                    VX::ParamDescriptor& device, VX::Variant& deviceValue);

// The tree offset and module value for a device value; false for a device parameter without
// a module parameter (-244 among them) or a value that does not read: no bytes, a text of
// more than 64 bytes, a rate list of fewer than 3 doubles, a value shorter than its layout,
// streaming states that are not exactly 4 bytes.
bool TranslateDeviceParamValueToModuleParamValue(int32_t deviceParam, const VX::Variant& deviceValue,
                                                 int32_t& treeOffset, VX::Variant& moduleValue);
