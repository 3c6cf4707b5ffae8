#pragma once
// The control types the framework's controls register with the control factory at start-up:
// one table of rows, each a control class's create function under its type names with the class
// it makes, and whether the skin editor's code generator treats that class as the framework's.
// The table names every control class, so it lies above them all.
#include "ZIZizuzorir/ControlBase/ControlTypeRows.h"

namespace VX
{
// The framework's rows in registration order: the framework's controls first, the skin
// editor's after them.
const std::vector<ControlTypeRow>& FrameworkControlTypes();
}
