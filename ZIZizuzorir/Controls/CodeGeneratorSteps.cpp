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

GeneratorResult CheckCodeGeneratorSteps(const LControlFactory& factory, const StringArrayT& frameworkClassNames)
{
    ControlClassList list;
    GeneratorResult result = UpdatedControlClassList(factory, list);
    if (result.code < 0)
        return result;
    FormatControlClassRegistrations(list, result);
    PlanSkeletonSources(factory, list, frameworkClassNames, result);
    return result;
}
}
