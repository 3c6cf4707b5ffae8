// libFuzzer entry point for saves of whole skin folders: the input plants a folder
// (SkinFolderInput.h) as for the folder target; a folder that loads is saved, as `tolvar-skin
// save` saves it, into a fresh folder holding, through links, the source's folders that a save
// does not write (its images and shared resources). The save either fails with its reason, having
// written nothing, or the saved folder loads to the description the source loaded to. Outside a
// sanitizer build the process runs within a limit of address space, so that memory running
// out in a save shows as the save's error, never as an abort.
#include "Programs/SkinTool/SkinDump.h"
#include "Programs/SkinTool/SkinSave.h"
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "tests/Programs/SkinTool/DumpAsJson.h"
#include "tests/ZIZizuzorir/ControlBase/SkinFolderInput.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/FuzzRequire.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using TestSupport::Require;

namespace
{
namespace fs = std::filesystem;

// One pair of folders per process, emptied for every input: the processes of a fork-mode run
// share the machine root.
const fs::path& Work()
{
    static const fs::path folder = [] {
        const char* machineRoot = std::getenv("TOLVAR_ROOT");
        return fs::path(machineRoot ? machineRoot : fs::temp_directory_path().string()) /
               ("skin-folder-save-fuzz-" + std::to_string(getpid()));
    }();
    return folder;
}

// Far above what a load within the skin bounds and its save take, far below what a save that
// held a tree of what it wrote took.
void LimitAddressSpace()
{
    static const bool limited = [] {
        if (TestSupport::kSanitizedBuild)
            return false;
        const rlim_t bytes = rlim_t{1} << 30;
        const rlimit limit = {bytes, bytes};
        return setrlimit(RLIMIT_AS, &limit) == 0;
    }();
    (void)limited;
}

// The description part of a folder's dump (without the storage kind, which a save of an XML
// skin changes), as JSON reads it; empty when nothing loads.
std::string Description(const fs::path& folder, int32_t& storageKind)
{
    const VX::StringW root(folder.string().c_str());
    VX::SkinUtils::SetSkinSourceRoot(root);
    VX::RCPtr<VX::LControlFactory> factory = VX::LControlFactory::Create(root);
    std::string text;
    if (factory->LoadApplicationDescriptor(root, VX::kLcidEnglish) >= 0)
    {
        storageKind = factory->GetStorageKind();
        text = SkinTool::DumpApplicationDescriptor(*factory->GetApplicationDescriptor(), storageKind, root);
        text.erase(0, std::min(text.size(), text.find('\n') + 1));
    }
    VX::SkinUtils::SetSkinSourceRoot(VX::StringW());
    return text;
}

// The folders a save does not write, the target's own links to the source's: they hold for
// the readers what the source's hold, whatever it is (FIFOs, links, folders and sparse files in
// place of images included), and nothing is copied.
void LinkUnsavedFolders(const fs::path& source, const fs::path& target)
{
    for (const char* kept : {"Images", "SharedComponents/Images", "SharedComponents/Looks",
                             "SharedComponents/NonClientLists", "SharedComponents/Parts"})
    {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(source / kept, error)))
            continue;
        fs::create_directories((target / kept).parent_path());
        fs::create_symlink(source / kept, target / kept, error);
    }
}

// Every file below the folder, by path.
std::set<fs::path> FilesBelow(const fs::path& folder)
{
    std::set<fs::path> files;
    std::error_code error;
    // Links are not followed: the linked folders are entries of their own.
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (!fs::is_directory(entry->symlink_status(error)))
            files.insert(entry->path());
    return files;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LimitAddressSpace();
    const fs::path source = Work() / "source";
    const fs::path target = Work() / "target";
    fs::remove_all(Work());
    fs::create_directories(source);
    fs::create_directories(target);
    SkinFuzz::PlantSkinFolder(source.string(), data, size);

    int32_t storageKind = 0;
    std::string original = Description(source, storageKind);
    if (!original.empty())
    {
        if (storageKind == VX::LControlFactory::kStorageXml)
            original = SkinToolTest::DumpAsJson(original);
        LinkUnsavedFolders(source, target);
        const std::set<fs::path> linked = FilesBelow(target);
        std::string error;
        std::vector<std::string> passedOver;
        const HRESULT saved = SkinTool::SaveSkinSource(VX::StringW(source.string().c_str()),
                                                       VX::StringW(target.string().c_str()), error, passedOver);
        VX::SkinUtils::SetSkinSourceRoot(VX::StringW());
        if (saved < 0)
        {
            // A save that cannot be made says why and writes nothing.
            Require(!error.empty());
            Require(FilesBelow(target) == linked);
        }
        else
        {
            int32_t savedKind = 0;
            Require(Description(target, savedKind) == original);
        }
    }
    fs::remove_all(Work());
    return 0;
}
