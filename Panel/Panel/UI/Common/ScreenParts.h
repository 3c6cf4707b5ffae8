#pragma once
// How the device screens report a named part missing among their children.
#include "ZIZizuzorir/ControlBase/Control.h"

#include <string>

namespace VX
{
// Raises the screens' runtime error of a missing part: "Null Pointer : <owner> couldn't find
// <part>".
[[noreturn]] inline void RaiseMissingPart(const char* owner, const char* part)
{
    VX_THROW_RUNTIME_ERROR(std::string("Null Pointer : ") + owner + " couldn't find " + part);
}

// The part of that name into `part`; a missing one raises the missing-part error of `owner`.
template <class T>
void FindRequiredPart(const LControl& control, const char* owner, const char* name, RCPtr<T>& part)
{
    StringW wide;
    wide.ConvertFrom(name);
    part = control.GetPart<T>(wide);
    if (!part)
        RaiseMissingPart(owner, name);
}
}
