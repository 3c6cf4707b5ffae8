/*
 * Renders everything one generator run would write into memory, keyed by path, and touches no file
 * itself. The class list comes first because the registrations, the skeletons and the header that
 * includes them are all made from it. Each later step works on the same list, and two of them take
 * the running result along.
 */
#include "ZIZizuzorir/Controls/CodeGeneratorSteps.h"

#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Controls/ControlClassRegistrations.h"
#include "ZIZizuzorir/Controls/SkeletonSources.h"

#include <filesystem>

namespace VX::SkinUtils
{
namespace
{
namespace fs = std::filesystem;

// Adds a header that is rewritten only when its text changes: 1 when the file holds it already.
HRESULT AddIfChanged(const fs::path& path, const std::string& text, GeneratedFiles& generated)
{
    // A file left out of the map is not written at all; the 1 becomes the step's code and, not
    // being negative, is no failure.
    if (JsonSkinWriter::HoldsText(path.string(), text))
        return 1;
    generated.files[path.string()] = text;
    return 0;
}
}

GeneratorResult RenderGeneratedFiles(const LControlFactory& factory, const StringArrayT& frameworkClassNames,
                                     GeneratedFiles& generated)
{
    generated = GeneratedFiles();
    ControlClassList list;
    GeneratorResult result = UpdatedControlClassList(factory, list);
    // The output was reset above, so a caller reusing an object finds neither files nor steps from
    // an earlier run.
    if (result.code < 0)
        return result;
    generated.files[ControlClassListPath()] = FormatControlClassList(list);
    generated.steps.emplace_back("class list", 0);

    const fs::path code(JsonSkin::ToUtf8(GetGeneratedCodeFolder()));
    const std::string registrations = FormatControlClassRegistrations(list, result);
    generated.steps.emplace_back("registrations",
                                 AddIfChanged(code / "ControlClassRegistrations.h", registrations, generated));

    const fs::path skeletons = fs::path(JsonSkin::ToUtf8(GetAppSkinsFolder())) / "SkeletonSources";
    for (const SkeletonFiles& skeleton : PlanSkeletonSources(factory, list, frameworkClassNames, result))
    {
        generated.files[(skeletons / (skeleton.stem + ".cpp")).string()] = skeleton.source;
        generated.files[(skeletons / (skeleton.stem + ".h")).string()] = skeleton.header;
    }
    generated.steps.emplace_back(
        "skeletons",
        AddIfChanged(code / "AppControls_pch.h", MakeAppControlsHeader(list, frameworkClassNames), generated));
    // Past the class list no step stops the run, so the files may be filled although the code is
    // negative: the caller must check it before writing.
    return result;
}
}
