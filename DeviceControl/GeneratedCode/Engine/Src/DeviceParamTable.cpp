/*
 * Holds one constant table that ties each device parameter to its driver parameter, the property
 * that carries it, its encoding, whether it can be written, a minimum size and the module it
 * belongs to. Three lookups search the table by tree offset, device parameter or driver parameter.
 * They share one search helper and return a pointer into the table, or null when no row matches.
 * The table has static storage, so such a pointer stays valid while the program runs and is not
 * the caller's to release.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceParamTable.h"

#include "Streaming/Interface/PrivatePropertySets.h"

#include <algorithm>

namespace
{
using Enc = DeviceValueEncoding;
using Module = DeviceParamModule;
using Set = DevicePropertySetId;
namespace Dev = DevicePropertySet;
namespace Str = StreamingPropertySet;

// Values for the written column. The flag belongs to the parameter and not to the property:
// ClockSourceIndex and ClockSourceList share Dev::ClockSourceSelect, yet only the first is
// settable.
constexpr bool kSettable = true;
constexpr bool kRead = false;

// clang-format off
const DeviceParamRow kRows[] = {
    // slot  device parameter                   driver parameter           set                property                encoding                   written    minimum                      module
    {0,  DeviceParam::DeviceVersionText,   DriverDeviceVersionText,   Set::Device,        Dev::VersionInfo,       Enc::DeviceVersionText,   kRead,     1,                           Module::Versions},
    {1,  DeviceParam::FirmwareVersionText, DriverFirmwareVersionText, Set::Device,        Dev::VersionInfo,       Enc::FirmwareVersionText, kRead,     1,                           Module::Versions},
    {9,  DeviceParam::StreamingActive,     DriverStreamingActive,     Set::Device,        Dev::StreamingActive,   Enc::Flag,                kRead,     4,                           Module::AudioStatus},
    {10, DeviceParam::StatusFlag,          DriverStatusFlag,          Set::Device,        Dev::StatusFlag,        Enc::Flag,                kRead,     4,                           Module::AudioStatus},
    {4,  DeviceParam::SampleRate,          DriverSampleRate,          Set::Device,        Dev::SampleRate,        Enc::Rate,                kSettable, 8,                           Module::DriverStandardProperties},
    {5,  DeviceParam::SampleRateList,      DriverSampleRateList,      Set::Device,        Dev::SampleRateInfo,    Enc::RateList,            kRead,     0,                           Module::DriverStandardProperties},
    {6,  DeviceParam::ClockSourceIndex,    DriverClockSourceIndex,    Set::Device,        Dev::ClockSourceSelect, Enc::ClockSourceIndex,    kSettable, 4,                           Module::DriverStandardProperties},
    {7,  DeviceParam::ClockSourceList,     DriverClockSourceList,     Set::Device,        Dev::ClockSourceSelect, Enc::ClockSourceList,     kRead,     0,                           Module::DriverStandardProperties},
    {8,  DeviceParam::ClockStatus,         DriverClockStatus,         Set::Device,        Dev::ClockStatus,       Enc::Word,                kRead,     4,                           Module::DriverStandardProperties},
    {2,  DeviceParam::BufferSize,          DriverBufferSize,          Set::Device,        Dev::BufferSize,        Enc::Word,                kSettable, 4,                           Module::DriverStandardProperties},
    {3,  DeviceParam::BufferSizeLimits,    DriverBufferSizeLimits,    Set::Streaming,     Str::BufferSizeLimits,  Enc::BufferSizeLimits,    kRead,     12,                          Module::DriverStandardProperties},
    {-1, DeviceParam::Latencies,           DriverLatencies,           Set::Streaming,     Str::Latencies,         Enc::Block,               kRead,     sizeof(LatenciesData),       Module::DriverStandardProperties},
    {-1, DeviceParam::DeviceSetting,       DriverDeviceSetting,       Set::Device,        Dev::DeviceSetting,     Enc::Word,                kSettable, 4,                           Module::Device},
    {-1, DeviceParam::UsbStatusFlag,       DriverUsbStatusFlag,       Set::Device,        Dev::UsbStatusFlag,     Enc::Word,                kRead,     4,                           Module::Device},
    {-1, DeviceParam::DeviceRequestEvent,  DriverDeviceRequestEvent,  Set::DeviceRequest, 0,                      Enc::DeviceRequest,       kRead,     0,                           Module::Device},
    {-1, DeviceParam::DeviceDataBlock,     DriverDeviceDataBlock,     Set::Device,        Dev::DeviceDataBlock,   Enc::Block,               kSettable, sizeof(DeviceDataBlockData), Module::None},
    {-1, DeviceParam::InputPeakMeters,     DriverInputPeakMeters,     Set::Device,        Dev::InputPeakMeters,   Enc::Block,               kRead,     sizeof(PeakMetersData),      Module::None},
    {-1, DeviceParam::OutputPeakMeters,    DriverOutputPeakMeters,    Set::Device,        Dev::OutputPeakMeters,  Enc::Block,               kRead,     sizeof(PeakMetersData),      Module::None},
};
// clang-format on

template <class Matches>
const DeviceParamRow* Find(Matches matches)
{
    // A linear scan in table order, so the first of several matching rows wins. The rows are not
    // sorted by slot (0, 1, 9, 10, 4 and so on), which rules out a binary search or using a slot
    // as the row's index: slot 2 sits at index 9.
    const DeviceParamRow* row = std::find_if(std::begin(kRows), std::end(kRows), matches);
    // The end iterator points past the last row and must not be dereferenced, so a failed search
    // becomes null here.
    return row == std::end(kRows) ? nullptr : row;
}
}

std::span<const DeviceParamRow> DeviceParamRows()
{
    // The span views the table without copying it and includes the rows whose slot is -1.
    return kRows;
}

const DeviceParamRow* FindDeviceParamOfTreeOffset(int32_t treeOffset)
{
    // Seven rows share slot -1 because they have no place in the tree. Without the sign test, a
    // lookup of -1 would return the first of them, Latencies. Offset 9 finds StreamingActive, and
    // 11 finds nothing.
    return treeOffset < 0 ? nullptr : Find([&](const DeviceParamRow& row) { return row.treeOffset == treeOffset; });
}

const DeviceParamRow* FindDeviceParam(int32_t deviceParam)
{
    // This also reaches rows without a tree slot, such as InputPeakMeters.
    return Find([&](const DeviceParamRow& row) { return row.deviceParam == deviceParam; });
}

const DeviceParamRow* FindDriverParam(int32_t driverParam)
{
    // The row found also holds the matching device parameter, so this lookup serves to translate
    // from the driver's numbering.
    return Find([&](const DeviceParamRow& row) { return row.driverParam == driverParam; });
}
