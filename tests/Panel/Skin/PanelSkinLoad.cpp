/*
 * Loads the description through the JSON skin reader, and joins the faults of the single checks,
 * in a fixed order, into one list.
 */
#include "tests/Panel/Skin/PanelSkinChecks.h"

#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"
#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"

namespace PanelSkinChecks
{
VX::RCPtr<VX::LApplicationDescriptor> LoadDescription(const VX::StringW& skinFolder, std::string& error)
{
    VX::RCPtr<VX::LApplicationDescriptor> application;
    VX::JsonSkinReader::LoadApplicationDescriptor(application, skinFolder,
                                                  VX::JsonSkinStore::ApplicationDescriptionName(), &error);
    return application;
}

Faults CheckAll(const VX::LApplicationDescriptor& application)
{
    Faults faults;
    // No check stops the next one, and a fault that two checks find, such as too few skins, is
    // listed twice.
    for (auto check : {CheckLookedUpNames, CheckStrings, CheckAuthorRules, CheckLargeHalf})
        for (const std::string& fault : check(application))
            faults.push_back(fault);
    return faults;
}
}
