#pragma once
// The control types the framework registers with the control factory at start-up: one table of
// rows, each a control class's create function under its type names and, for the framework's
// own classes, the class name the skin editor's code generator treats as the framework's.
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

// The framework's rows in registration order: the framework's controls first, the skin
// editor's after them.
const std::vector<ControlTypeRow>& FrameworkControlTypes();

// Registers each row's type names in table order and appends its class name, when it has one,
// to `classNames`. A name registered already keeps its first function. A negative result of the
// factory raises "Failed Result".
void RegisterControlTypes(LControlFactory& factory, const std::vector<ControlTypeRow>& rows, StringArrayT& classNames);
}
