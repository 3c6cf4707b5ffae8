#pragma once
// A row of control types to register with the control factory, and their registration; the
// application registers the table it is given at start-up.
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <vector>

namespace VX
{
struct ControlTypeRow
{
    // In registration order.
    std::vector<const WCHAR*> typeNames;
    ControlCreateFunction create;
    // The class name without namespace; null for the skin editor's classes, which add none.
    const WCHAR* frameworkClassName;
};

// Registers each row's type names in table order and appends its class name, when it has one,
// to `classNames`. A name registered already keeps its first function. A negative result of the
// factory raises "Failed Result".
void RegisterControlTypes(LControlFactory& factory, const std::vector<ControlTypeRow>& rows, StringArrayT& classNames);
}
