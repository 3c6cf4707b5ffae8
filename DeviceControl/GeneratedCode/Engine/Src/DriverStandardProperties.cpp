#include "DeviceControl/GeneratedCode/Engine/Inc/DriverStandardProperties.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceChildModules.h"

namespace VX
{
namespace
{
// The four characters "spdf" read as one big-endian number.
constexpr int32_t kSpdifClockType = 0x73706466;

Variant Int32(int32_t value)
{
    Variant item;
    item.SetInt32(value);
    return item;
}
}

RCPtr<IDriverStandardProperties> LDriverStandardProperties::Create()
{
    return CreateGeneratedModule<LDriverStandardProperties, IDriverStandardProperties>();
}

void LDriverStandardProperties::GetDefault(int32_t offset, Variant& value) const
{
    switch (offset)
    {
    case BufferSizeOffset:
        value.SetInt32(256);
        break;
    case BufferSizeRangeOffset:
    {
        Variant range[3] = {Int32(64), Int32(4096), Int32(32)};
        value.SetArray(range, 3);
        break;
    }
    case SampleRateOffset:
        value.SetDouble(44100.0);
        break;
    case SampleRateListOffset:
    {
        Variant list[3] = {Int32(0), Variant(), Variant()};
        list[1].SetBool(false);
        list[2].SetDouble(44100.0);
        value.SetArray(list, 3);
        break;
    }
    case ClockSourceOffset:
        value.SetInt32(0);
        break;
    case ClockSourceListOffset:
    {
        Variant source[2] = {Int32(0), Int32(kSpdifClockType)};
        Variant entry;
        entry.SetArray(source, 2);
        value.SetArray(&entry, 1);
        break;
    }
    default: // ClockStatusOffset
        value.SetBool(true);
        break;
    }
}

RCPtr<IDriverStandardProperties> CreateDriverStandardPropertiesModule()
{
    return LDriverStandardProperties::Create();
}
}
