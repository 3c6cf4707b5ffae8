#include "Programs/SkinTool/SkinGenerate.h"

#include "ZIZizuzorir/Application/ControlTypes.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Controls/ControlClassRegistrations.h"
#include "ZIZizuzorir/Controls/SkeletonSources.h"

#include <functional>

namespace SkinTool
{
using namespace VX;

HRESULT GenerateSkinCode(const StringW& root, std::string& report)
{
    SkinUtils::SetSkinSourceRoot(root);
    RCPtr<LControlFactory> factory = LControlFactory::Create(root);
    StringArrayT frameworkClassNames;
    RegisterControlTypes(*factory, FrameworkControlTypes(), frameworkClassNames);
    if (factory->LoadApplicationDescriptor(root, kLcidEnglish) < 0)
    {
        report = "no skin description could be loaded: " + factory->GetLoadError() + "\n";
        return E_FAIL;
    }
    const std::pair<const char*, std::function<SkinUtils::GeneratorResult()>> steps[] = {
        {"class list", [&] { return SkinUtils::WriteControlClassList(*factory); }},
        {"registrations", [] { return SkinUtils::WriteControlClassRegistrations(); }},
        {"skeletons", [&] { return SkinUtils::GenerateSkeletonSources(*factory, frameworkClassNames); }},
    };
    HRESULT outcome = 0;
    for (const auto& [name, step] : steps)
    {
        const SkinUtils::GeneratorResult result = step();
        report += std::string(name) + ": " + std::to_string(result.code) + "\n";
        if (!result.message.empty())
            report += result.message + "\n";
        if (result.code < 0)
            outcome = E_FAIL;
    }
    return outcome;
}
}
