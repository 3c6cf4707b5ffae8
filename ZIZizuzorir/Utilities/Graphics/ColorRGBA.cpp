#include "ZIZizuzorir/Utilities/Graphics/ColorRGBA.h"

#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstdio>
#include <cstring>

namespace VX
{
namespace
{
constexpr float kByteToUnit = 0.003921569f; // 1/255

float Unit(uint32_t byte)
{
    return static_cast<float>(byte & 0xFF) * kByteToUnit;
}

// A component times 255, rounded half away from zero and limited to a byte.
uint32_t RoundedByte(float component)
{
    float scaled = component * 255.0f;
    float rounded = scaled < 0 ? scaled - 0.5f : scaled + 0.5f;
    if (!(rounded > 0)) // NaN too
        return 0;
    return rounded >= 255.0f ? 255u : static_cast<uint32_t>(rounded);
}

// A component times 255, truncated toward zero and limited to a byte.
uint32_t TruncatedByte(float component)
{
    float scaled = component * 255.0f;
    if (!(scaled > 0))
        return 0;
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}
}

ColorRGBA ColorRGBA::FromARGB(const uint32_t& packed)
{
    return {Unit(packed >> 16), Unit(packed >> 8), Unit(packed), Unit(packed >> 24)};
}

ColorRGBA& ColorRGBA::FromHexText(const char* text)
{
    if (!text)
        return *this;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    size_t length = std::strlen(text);
    // At most eight digits, up to the first character that is none; no digit leaves 0.
    unsigned int value = 0;
    std::sscanf(text, "%8x", &value);
    switch (length)
    {
    case 2:
        alpha = Unit(value);
        break;
    case 8:
        alpha = Unit(value >> 24);
        [[fallthrough]];
    case 6:
        red = Unit(value >> 16);
        green = Unit(value >> 8);
        blue = Unit(value);
        break;
    default:
        break;
    }
    return *this;
}

uint32_t ColorRGBA::ToARGB() const
{
    return RoundedByte(alpha) << 24 | RoundedByte(red) << 16 | RoundedByte(green) << 8 | RoundedByte(blue);
}

StringW ColorRGBA::ToHexText() const
{
    return StringW::Format(u"0x%02x%02x%02x%02x", TruncatedByte(alpha), TruncatedByte(red), TruncatedByte(green),
                           TruncatedByte(blue));
}
}
