#include "ZIZizuzorir/Controls/CodeGeneratorSteps.h"

#include "ZIZizuzorir/Controls/ControlClassRegistrations.h"
#include "ZIZizuzorir/Controls/SkeletonSources.h"

namespace VX::SkinUtils
{
std::vector<CodeGeneratorStep> CodeGeneratorSteps(const LControlFactory& factory,
                                                  const StringArrayT& frameworkClassNames)
{
    return {
        {"class list", [&factory] { return WriteControlClassList(factory); }},
        {"registrations", [] { return WriteControlClassRegistrations(); }},
        {"skeletons",
         [&factory, &frameworkClassNames] { return GenerateSkeletonSources(factory, frameworkClassNames); }},
    };
}
}
