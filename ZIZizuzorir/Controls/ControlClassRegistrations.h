#pragma once
// "ControlClassRegistrations.h" in the generated code folder: a function that registers every
// record of the class list with the control factory under its name, made from the class list
// and rewritten only when its text changes, so that what includes it is not rebuilt for
// nothing. It compiles against "ZIZizuzorir/Controls/GeneratedCodeSupport.h", which it
// includes, once the implementing classes are declared.
#include "ZIZizuzorir/Controls/ControlClassList.h"

namespace VX::SkinUtils
{
// The header's text: a record whose implementing class is no implementing class name, or whose
// generated class is refused (RefusedGeneratedClasses), is left out and named in `result`; names
// are escaped as string literal contents.
std::string FormatControlClassRegistrations(const ControlClassList& list, GeneratorResult& result);
}
