/*
 * Holds the one environment pointer that controls ask through; it is never null, and the object
 * behind it is not owned.
 */
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"

#include "ZIZizuzorir/ControlBase/NullControlEnvironment.h"

namespace VX
{
namespace
{
LNullControlEnvironment nullEnvironment;
IControlEnvironment* installed = &nullEnvironment;
}

IControlEnvironment& GetControlEnvironment()
{
    return *installed;
}

void SetControlEnvironment(IControlEnvironment* environment)
{
    installed = environment ? environment : &nullEnvironment;
}
}
