#pragma once
// The readable name of a run-time type ("VX::LBitmap"), for exception texts and default
// object texts.
#include <string>
#include <typeinfo>

namespace VX
{
std::string TypeName(const std::type_info& type);
}
