#include "DeviceControl/GeneratedCode/Engine/Inc/DriverStandardDefaults.h"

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

void GetDriverStandardDefault(int32_t offset, const BufferSizeRange& range, Variant& value)
{
    switch (offset)
    {
    case 0: // buffer size
        value.SetInt32(256);
        break;
    case 1: // its range
    {
        Variant items[3] = {Int32(range.Minimum), Int32(range.Maximum), Int32(range.Step)};
        value.SetArray(items, 3);
        break;
    }
    case 2: // sample rate
        value.SetDouble(44100.0);
        break;
    case 3: // rate list
    {
        Variant list[3] = {Int32(0), Variant(), Variant()};
        list[1].SetBool(false);
        list[2].SetDouble(44100.0);
        value.SetArray(list, 3);
        break;
    }
    case 4: // clock source
        value.SetInt32(0);
        break;
    case 5: // clock source list
    {
        Variant source[2] = {Int32(0), Int32(kSpdifClockType)};
        Variant entry;
        entry.SetArray(source, 2);
        value.SetArray(&entry, 1);
        break;
    }
    default: // clock status
        value.SetBool(true);
        break;
    }
}
}
