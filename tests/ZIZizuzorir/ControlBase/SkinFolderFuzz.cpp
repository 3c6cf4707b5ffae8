// libFuzzer entry point for whole skin folders: the input plants a folder (SkinFolderInput.h) of
// JSON and XML skin files, external control skin files and their variants, images (valid,
// truncated, sparse, oversized), skeleton templates, FIFOs, links and loops of links, sparse and
// oversized files and locked folders, and the control factory loads it as the panel started on a
// skin source folder does. The load ends, in bounded time and memory, either with a description
// or with a reason; a description that loads is dumped, its controls are made and drawn as
// `tolvar-skin render` draws them, the shared folders are listed as the editor lists them, and
// its control code is generated as `tolvar-skin generate` does, which ends with its files or
// with the reasons.
#include "tests/support/FuzzRequire.h"
#include "Programs/SkinTool/SkinDump.h"
#include "Programs/SkinTool/SkinGenerate.h"
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "tests/ZIZizuzorir/ControlBase/SkinFolderInput.h"
#include "tests/ZIZizuzorir/ControlBase/SkinFuzzChecks.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using TestSupport::Require;

namespace
{
namespace fs = std::filesystem;

// One folder per process, emptied for every input: the processes of a fork-mode run share the
// machine root.
const fs::path& Folder()
{
    static const fs::path folder = [] {
        const char* machineRoot = std::getenv("TOLVAR_ROOT");
        return fs::path(machineRoot ? machineRoot : fs::temp_directory_path().string()) /
               ("skin-folder-fuzz-" + std::to_string(getpid()));
    }();
    return folder;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace VX;
    const fs::path& folder = Folder();
    SkinFuzz::RemoveSkinFolder(folder.string());
    fs::create_directories(folder);
    SkinFuzz::PlantSkinFolder(folder.string(), data, size);

    SkinFuzz::StartControlMaking();
    const StringW source(folder.string().c_str());
    SkinUtils::SetSkinSourceRoot(source);
    HRESULT result = E_FAIL;
    {
        // A factory of its own for every folder, whose store answers the skin model's questions
        // for shared resources while the controls are made.
        RCPtr<LControlFactory> factory = LControlFactory::Create(StringW(u"Fuzz"));
        result = factory->LoadApplicationDescriptor(source, kLcidEnglish);
        Require(result >= 0 || !factory->GetLoadError().empty());
        if (result >= 0)
        {
            const RCPtr<LApplicationDescriptor> application = factory->GetApplicationDescriptor();
            Require(bool(application));
            SkinTool::DumpApplicationDescriptor(*application, factory->GetStorageKind(), source);
            SkinFuzz::CreateEveryControl(application, /*draw*/ true);
            // The lists of the editor's look, part and image choices.
            LControlFactory::GetLookNames();
            LControlFactory::GetNonClientListNames();
            LControlFactory::GetVisualPartNames();
            factory->GetImageFileNames();
        }
    }
    if (result >= 0)
    {
        std::string report;
        Require(SkinTool::GenerateSkinCode(source, report) >= 0 || !report.empty());
    }
    SkinUtils::SetSkinSourceRoot(StringW());
    SkinFuzz::RemoveSkinFolder(folder.string());
    return 0;
}
