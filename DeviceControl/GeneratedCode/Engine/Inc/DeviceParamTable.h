#pragma once
// The server's device parameters in one table. Each property of the device that the server
// reaches is one row: the module tree's slot it fills (if any), its device parameter (the id
// the middleware modules and the store use), its driver parameter (the id the driver access
// uses), the control filter's property behind it, and how its value is encoded at each step.
// The module tree (which module handles a device parameter), the middleware's translation,
// the store's id maps and the driver access all read this table; nothing else lists them.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceParamId.h"

#include <span>

// The driver access's ids, one per property it reads or writes.
enum DriverParamId : int32_t
{
    DriverSampleRate = -1024,
    DriverSampleRateList = -1023,
    DriverLatencies = -1022,
    DriverBufferSize = -1021,
    DriverBufferSizeLimits = -1020,
    DriverClockSourceIndex = -1019,
    DriverClockSourceList = -1018,
    DriverClockStatus = -1017,
    DriverDeviceVersionText = -1016,
    DriverFirmwareVersionText = -1015,
    DriverStreamingActive = -1014,
    DriverDeviceSetting = -1013,
    DriverStatusFlag = -1012,
    DriverUsbStatusFlag = -1011,
    DriverDeviceRequestEvent = -1010,
    DriverDeviceDataBlock = -1009,
    DriverInputPeakMeters = -1008,
    DriverOutputPeakMeters = -1007,
};

// The control filter's property sets (their GUIDs live with the driver's interface).
enum class DevicePropertySetId : uint8_t
{
    Device,        // DevicePropertySet
    Streaming,     // StreamingPropertySet
    DeviceRequest, // DeviceRequestPropertySet: a class request to the device
};

// Which module of the tree handles a device parameter: Device ends a client's write outside
// the tree, None has no module at all.
enum class DeviceParamModule : uint8_t
{
    None,
    Versions,
    DriverStandardProperties,
    AudioStatus,
    Device,
};

// How a value reads as a module value, as a device value (the bytes the store passes on) and
// as the property's payload.
enum class DeviceValueEncoding : uint8_t
{
    // Text: module text; device text of at most 64 bytes; property VersionInfoData printed as
    // "%lu.%lu.%lu.%lu" of the driver version (DeviceVersionText) or "%lu.%lu.%lu" of the
    // device version (FirmwareVersionText).
    DeviceVersionText,
    FirmwareVersionText,
    // Module int32; device u32 (at least 4 bytes come back); property u32.
    Word,
    // Module value passed unchanged; device exactly 4 bytes back; property u32.
    Flag,
    // Module double; device double; property u32 Hz.
    Rate,
    // Module [int32 current index, int32 sole index, double rate...]; device doubles, at least
    // three; property SampleRateInfoData and a SampleRateItemData per rate.
    RateList,
    // Module int32; device u32; property ClockSourceSelectData's selected index.
    ClockSourceIndex,
    // Module [[int32 index, int32 type]...]; device a DeviceValue::ClockSourceInstance per
    // source; property ClockSourceSelectData and a ClockSourceItemData per source.
    ClockSourceList,
    // Module [minimum, maximum, granularity]; device 3 u32; property BufferSizeLimitsData
    // without its preferred size.
    BufferSizeLimits,
    // No module value; device and property the property's minimumSize bytes.
    Block,
    // No module value; a class request to the device with the driver parameter as selector.
    DeviceRequest,
};

struct DeviceParamRow
{
    int32_t treeOffset;  // the tree's slot (offset from the root's first id); -1: none
    int32_t deviceParam; // DeviceParam::...
    int32_t driverParam; // DriverParamId
    DevicePropertySetId propertySet;
    uint32_t property; // the property's id in its set
    DeviceValueEncoding encoding;
    bool settable;        // the driver sets the property; else a write is a device request
    uint32_t minimumSize; // bytes: a driver read into less is refused; 0: no minimum
    DeviceParamModule module;
};

// Every row, in device parameter order.
std::span<const DeviceParamRow> DeviceParamRows();
// The row of a tree slot, device parameter or driver parameter; null for none.
const DeviceParamRow* FindDeviceParamOfTreeOffset(int32_t treeOffset);
const DeviceParamRow* FindDeviceParam(int32_t deviceParam);
const DeviceParamRow* FindDriverParam(int32_t driverParam);
