#pragma once
// VX::LDriverStandardProperties (client): the driver's standard settings, offsets
//   0 buffer size, 1 buffer size range, 2 sample rate, 3 rate list, 4 clock source,
//   5 clock source list, 6 clock status.
#include "DeviceControl/GeneratedCode/Engine/Inc/GeneratedModule.h"

namespace VX
{
class LDriverStandardProperties : public LGeneratedModuleT<IDriverStandardProperties>
{
public:
    enum Offset : int32_t
    {
        BufferSizeOffset = 0,
        BufferSizeRangeOffset = 1,
        SampleRateOffset = 2,
        SampleRateListOffset = 3,
        ClockSourceOffset = 4,
        ClockSourceListOffset = 5,
        ClockStatusOffset = 6,
    };

    static RCPtr<IDriverStandardProperties> Create();

    // What the engine holds for the parameter at the offset until the device's value is read, a
    // stand-in no device gave: 256 frames; [64, 4096, 32]; 44100.0 Hz; [0, false, 44100.0];
    // source 0; one source [0, "spdf"]; true.
    static void GetStandIn(int32_t offset, Variant& value);

protected:
    // The stand-in.
    void GetDefault(int32_t offset, Variant& value) const override;
};
}
