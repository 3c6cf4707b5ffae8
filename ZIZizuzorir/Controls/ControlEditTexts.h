#pragma once
// The texts the control edit dialog shows of what it edits: its window title and the class text
// of its info label.
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"

namespace VX
{
// "ROOT" for a control of an application skin, else the skin holding it ("class:skin"); then
// " : ", the class name, " : " and the control name; "(*<count>) " in front while `changed`.
StringW ControlEditTitle(const LControlDescriptor& edited, bool changed, uint32_t count);
// The class name, "  {", the run-time class of the control ("VX::LLabel") or
// "<No Runtime Control Being Edited>" without one, and "}".
StringW ControlClassText(const StringW& className, const LControl* control);
}
