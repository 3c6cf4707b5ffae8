#pragma once
// VX::LDriverStandardProperties: the driver's standard settings, offsets
//   0 buffer size, 1 buffer size limits, 2 sample rate, 3 rate list, 4 clock source,
//   5 clock source list, 6 clock status.
// A client may set the buffer size, the sample rate and the clock source; the other four are
// the device's to report. The values are read from the device once it is open.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceInterface.h"
#include "Tesshub/Middleware/CommonMiddleware/Src/MiddlewareModule.h"

namespace VX
{
class LDriverStandardProperties : public LMiddlewareModuleT<IDriverStandardProperties>
{
public:
    enum Offset : int32_t
    {
        BufferSizeOffset = 0,
        BufferSizeLimitsOffset = 1,
        SampleRateOffset = 2,
        SampleRateListOffset = 3,
        ClockSourceOffset = 4,
        ClockSourceListOffset = 5,
        ClockStatusOffset = 6,
    };

    LDriverStandardProperties();

protected:
    // 256 frames; [16, 2048, 16]; 44100.0 Hz; [0, false, 44100.0]; source 0; one source
    // [0, "spdf"]; true.
    void GetDefault(int32_t offset, Variant& value) const override;
};
}
