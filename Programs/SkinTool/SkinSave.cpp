#include "Programs/SkinTool/SkinSave.h"

#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"

namespace SkinTool
{
using namespace VX;

HRESULT SaveSkinSource(const StringW& source, const StringW& target, std::string& error,
                       std::vector<std::string>& passedOver)
{
    // A factory copies the skin source root when it is made, and a factory with a root loads
    // from and saves into that root.
    SkinUtils::SetSkinSourceRoot(source == u"::" ? StringW() : source);
    RCPtr<LControlFactory> reader = LControlFactory::Create(source);
    if (reader->LoadApplicationDescriptor(source, kLcidEnglish) < 0)
    {
        error = "no skin description could be loaded: " + reader->GetLoadError();
        return E_FAIL;
    }
    passedOver = reader->GetPassedOverFiles();
    if (const std::string loss = reader->DescribeLoss(); !loss.empty())
    {
        error = "the skin description could not be saved: " + loss;
        return E_FAIL;
    }
    SkinUtils::SetSkinSourceRoot(target);
    RCPtr<LControlFactory> writer = LControlFactory::Create(target);
    // Points the writer's store at the target; what it finds there does not matter.
    writer->LoadApplicationDescriptor(target, kLcidEnglish);
    if (writer->SaveApplicationDescriptor(reader->GetApplicationDescriptor()) < 0)
    {
        error = "the skin description could not be saved: " + writer->GetSaveError();
        return E_FAIL;
    }
    return 0;
}
}
