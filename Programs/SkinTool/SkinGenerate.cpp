#include "Programs/SkinTool/SkinGenerate.h"

#include "ZIZizuzorir/Application/ControlTypes.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Controls/CodeGeneratorSteps.h"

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
    // What a step would refuse is judged before any file is written, as the editor's export
    // does: a refused run leaves the root as it was.
    if (const SkinUtils::GeneratorResult check = SkinUtils::CheckCodeGeneratorSteps(*factory, frameworkClassNames);
        check.code < 0)
    {
        report = "refused, nothing written:\n" + check.message + "\n";
        return E_FAIL;
    }
    HRESULT outcome = 0;
    for (const SkinUtils::CodeGeneratorStep& step : SkinUtils::CodeGeneratorSteps(*factory, frameworkClassNames))
    {
        const SkinUtils::GeneratorResult result = step.run();
        // A failure is told by its causes, one a line, not by its result code.
        report += std::string(step.name) + ": " + (result.code < 0 ? "failed" : std::to_string(result.code)) + "\n";
        if (!result.message.empty())
            report += result.message + "\n";
        if (result.code < 0)
            outcome = E_FAIL;
    }
    return outcome;
}
}
