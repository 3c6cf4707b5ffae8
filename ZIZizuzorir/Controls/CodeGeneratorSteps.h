#pragma once
// The skin editor's code generation after a save, as one list of steps in the order they must
// run: the class list, the registration header read from it, then the skeleton sources. The
// export of the application editor and `tolvar-skin generate` both run these.
#include "ZIZizuzorir/Controls/ControlClassList.h"

#include <functional>
#include <vector>

namespace VX::SkinUtils
{
struct CodeGeneratorStep
{
    // "class list", "registrations", "skeletons".
    const char* name;
    std::function<GeneratorResult()> run;
};

// The steps over the factory's description; the factory and the names are referred to, not
// copied, and must outlive the steps.
std::vector<CodeGeneratorStep> CodeGeneratorSteps(const LControlFactory& factory,
                                                  const StringArrayT& frameworkClassNames);
// What the steps would refuse over the factory's description, judged without writing a file: a
// class list that cannot be read, classes that cannot be registered or given a skeleton,
// children left out, missing templates. 0 when none; else E_FAIL naming each, one a line. What
// only writing shows (a file that cannot be written) is not judged.
GeneratorResult CheckCodeGeneratorSteps(const LControlFactory& factory, const StringArrayT& frameworkClassNames);
}
