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
    // The class the create function makes, without namespace: the implementing class the skin
    // editor's code generator names for these types.
    const WCHAR* className;
    // Whether the class counts as one of the framework's own, of which the code generator
    // writes no skeleton. The skin editor's panels make LPanel but add no name.
    bool frameworkClass = true;
};

// Registers each row's type names in table order with its class name, and appends the class
// name of each framework class row to `classNames`. A name registered already keeps its first
// function. A negative result of the factory raises "Failed Result".
void RegisterControlTypes(LControlFactory& factory, const std::vector<ControlTypeRow>& rows, StringArrayT& classNames);
}
