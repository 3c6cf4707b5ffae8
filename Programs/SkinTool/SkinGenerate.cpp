#include "Programs/SkinTool/SkinGenerate.h"

#include "ZIZizuzorir/Application/ControlTypes.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Controls/CodeGeneratorSteps.h"

#include <new>

namespace SkinTool
{
using namespace VX;

namespace
{
HRESULT Generate(const StringW& root, std::string& report)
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
    // does; then every file is written in one commit: a refused or failed run leaves the root as
    // it was.
    SkinUtils::GeneratedFiles generated;
    if (const SkinUtils::GeneratorResult check =
            SkinUtils::RenderGeneratedFiles(*factory, frameworkClassNames, generated);
        check.code < 0)
    {
        report = "refused, nothing written:\n" + check.message + "\n";
        return E_FAIL;
    }
    std::string failure;
    if (JsonSkinWriter::SaveFiles(root, generated.files, &failure) < 0)
    {
        report = "nothing written: " + failure + "\n";
        return E_FAIL;
    }
    for (const auto& [step, code] : generated.steps)
        report += std::string(step) + ": " + std::to_string(code) + "\n";
    return 0;
}
}

HRESULT GenerateSkinCode(const StringW& root, std::string& report)
{
    // Memory running out fails the run, which has written nothing then, never the program.
    try
    {
        return Generate(root, report);
    }
    catch (const std::bad_alloc&)
    {
        report = "nothing written: out of memory\n";
        return E_FAIL;
    }
}
}
