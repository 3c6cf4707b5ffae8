#pragma once
// The control types the framework's controls register with the control factory at start-up:
// one table of rows, each a control class's create function under its type names and, for the
// framework's own classes, the class name the skin editor's code generator treats as the
// framework's. The table names every control class, so it lies above them all.
#include "ZIZizuzorir/ControlBase/ControlTypeRows.h"

namespace VX
{
// The framework's rows in registration order: the framework's controls first, the skin
// editor's after them.
const std::vector<ControlTypeRow>& FrameworkControlTypes();
}
