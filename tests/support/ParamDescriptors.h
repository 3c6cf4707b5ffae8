// A descriptor of a parameter without an index, for tests that name parameters by id.
#pragma once

#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"

#include <cstdint>

namespace TestSupport
{
inline VX::ParamDescriptor Param(int32_t id)
{
    VX::ParamDescriptor descriptor;
    descriptor.id = id;
    return descriptor;
}
}
