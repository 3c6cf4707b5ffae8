#pragma once
// How the device screens find their named parts among their children.
#include "ZIZizuzorir/ControlBase/Control.h"

#include <string>

namespace VX
{
// The direct child of that name when it is a T; null otherwise.
template <class T>
RCPtr<T> FindPart(const LControl& control, const WCHAR* name)
{
    return RCPtr<T>(dynamic_cast<T*>(control.GetChildControl(StringW(name)).Get()));
}

// Raises the screens' runtime error of a missing part: "Null Pointer : <owner> couldn't find
// <part>".
[[noreturn]] inline void RaiseMissingPart(const char* owner, const char* part)
{
    VX_THROW_RUNTIME_ERROR(std::string("Null Pointer : ") + owner + " couldn't find " + part);
}
}
