#pragma once
// The one component id every filter of this driver reports: the control filter in its
// descriptor, the wave and MIDI filters in their descriptors and through the ComponentId property.
#include "Platform/Base/KsCommon.h"

inline constexpr KSCOMPONENTID TolvarComponentId = {
    {0xD5A48096, 0x6D98, 0x11D1, {0xA2, 0x1A, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}},
    {0xBA5441A1, 0x713D, 0x47BD, {0x9A, 0xC1, 0x0D, 0xCE, 0xC9, 0xAF, 0x10, 0x00}},
    {},
    {},
    0x00070000,
    3502,
};
