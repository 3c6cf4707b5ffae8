// Short makers of variants for tests that build parameter values by hand.
#pragma once

#include "ZIZizuzorir/Utilities/Storage/Variant.h"

#include <cstdint>
#include <vector>

namespace TestSupport
{
inline VX::Variant Int(int32_t value)
{
    VX::Variant v;
    v.SetInt32(value);
    return v;
}

inline VX::Variant Bool(bool value)
{
    VX::Variant v;
    v.SetBool(value);
    return v;
}

// An integer argument is converted first: Double(3) passes 3.0 to SetDouble.
inline VX::Variant Double(double value)
{
    VX::Variant v;
    v.SetDouble(value);
    return v;
}

inline VX::Variant Text(const char* text)
{
    VX::Variant v;
    v.SetString(text);
    return v;
}

// Items are handed over as a pointer and a 32-bit count; an empty vector gives count 0, and its
// pointer may then be null.
inline VX::Variant ListOf(std::vector<VX::Variant> items)
{
    VX::Variant list;
    list.SetArray(items.data(), static_cast<uint32_t>(items.size()));
    return list;
}
} // namespace TestSupport
