#pragma once
// The server's device parameters: the module-local ids through which the middleware modules
// reach the device, each standing for one property of the driver. Values travel as byte
// blocks (little-endian u32s and doubles) unless noted.
#include <cstdint>

// Written DeviceParam::SampleRate and so on; the ids are plain int32 values.
using DeviceParamId = int32_t;

namespace DeviceParam
{
enum : int32_t
{
    DeviceVersionText = -255,   // text, at most 64 bytes
    FirmwareVersionText = -254, // text, at most 64 bytes
    StreamingActive = -253,     // u32
    StatusFlag = -252,          // u32
    SampleRate = -251,          // double, Hz
    SampleRateList = -250,      // doubles: current index, sole index (-1: none), rates in Hz
    ClockSourceIndex = -249,    // u32
    ClockSourceList = -248,     // ClockSourceInstance per source
    ClockStatus = -247,         // u32
    BufferSize = -246,          // u32, frames
    BufferSizeLimits = -245,    // u32 minimum, maximum, granularity (frames)
    Latencies = -244,           // u32 input, output (frames); no module parameter
    DeviceSetting = -243,       // u32
    UsbStatusFlag = -239,       // u32
    DeviceRequestEvent = -238,  // the device raised a request
    DeviceDataBlock = -237,
    InputPeakMeters = -236,
    OutputPeakMeters = -235,
};
}
