#pragma once
// Turns the compiler's pretty function name into the qualified name that exception texts
// show: no return type, no parameter list, template parameters replaced by their arguments.
//   "void VX::ConstRCPtr<T>::Unshare() [with T = VX::LFont]" -> "VX::ConstRCPtr<VX::LFont>::Unshare"
#include <string>
#include <string_view>

namespace VX::Detail
{
std::string QualifiedFunctionName(std::string_view prettyFunction);
}
