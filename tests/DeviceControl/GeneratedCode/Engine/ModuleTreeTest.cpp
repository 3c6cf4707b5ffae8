/*
 * Builds the module tree with LRootModule::Create and checks how parameter ids map onto its
 * modules. SetFirstParamID on the root hands each module the start of its own run of ids, and
 * GetOwnerModule leads from such an id back to the module. The fixed negative ids go through
 * GetModuleForParam instead, which is used here without any SetFirstParamID call. A module asked
 * for an id outside its run raises std::logic_error, which LogicErrorOf turns into text, while a
 * module without a parent answers with failure codes or empty values.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"

#include "tests/support/ParamDescriptors.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{
using TestSupport::Param;
using VX::RCPtr;
using VX::Variant;

// The logic error's text, or "" when nothing was raised.
template <class Call>
std::string LogicErrorOf(Call call)
{
    // Only std::logic_error is caught; an exception of another type leaves the helper and fails
    // the test.
    try
    {
        call();
    }
    catch (const std::logic_error& error)
    {
        return error.what();
    }
    return "";
}

TEST(ModuleTreeTest, FirstIdsAreHandedDownAndIdsFindTheirModules)
{
    // The start of 100 shows that the runs are relative to the first id: versions then own 100 and
    // 101, driver properties 102 to 108, audio status 109 and 110, and hardware config 111. With 0
    // alone, a lookup that ignored the start would pass.
    for (int32_t first : {0, 100})
    {
        RCPtr<VX::LRootModule> root = VX::LRootModule::Create();
        root->SetFirstParamID(nullptr, first, 0);
        RCPtr<IDevice> device = root->GetDevice();
        EXPECT_EQ(device->GetFirstParamID(), first);
        EXPECT_EQ(device->GetVersions()->GetFirstParamID(), first);
        EXPECT_EQ(device->GetDriverStandardProperties()->GetFirstParamID(), first + 2);
        EXPECT_EQ(device->GetAudioStatus()->GetFirstParamID(), first + 9);
        EXPECT_EQ(device->GetHardwareConfig()->GetFirstParamID(), first + 11);

        // Offsets at both ends of each run, then the first one past the last run and the one
        // before the first, which have no owner.
        const std::pair<int32_t, LParameterizedModule*> owners[] = {
            {0, device->GetVersions().Get()},
            {1, device->GetVersions().Get()},
            {2, device->GetDriverStandardProperties().Get()},
            {8, device->GetDriverStandardProperties().Get()},
            {9, device->GetAudioStatus().Get()},
            {10, device->GetAudioStatus().Get()},
            {11, device->GetHardwareConfig().Get()},
            {12, nullptr},
            {-1, nullptr},
        };
        for (const auto& [offset, module] : owners)
            EXPECT_EQ(root->GetOwnerModule(first + offset), module) << first << " + " << offset;
        EXPECT_EQ(root->GetOwnerModule(first - 1), nullptr);
    }
}

TEST(ModuleTreeTest, DeviceParametersAreRoutedToTheModulesThatTranslateThem)
{
    RCPtr<VX::LRootModule> root = VX::LRootModule::Create();
    RCPtr<IDevice> device = root->GetDevice();
    // Both ends of each module's group are listed. The device's own ids are not one unbroken
    // range: -242 and -240 lead nowhere although -243 and -239 lead to the device.
    const std::pair<int32_t, LParameterizedModule*> routes[] = {
        {-255, device->GetVersions().Get()},
        {-254, device->GetVersions().Get()},
        {-253, device->GetAudioStatus().Get()},
        {-252, device->GetAudioStatus().Get()},
        {-251, device->GetDriverStandardProperties().Get()},
        {-244, device->GetDriverStandardProperties().Get()},
        {-243, device.Get()},
        {-239, device.Get()},
        {-238, device.Get()},
        {-242, nullptr},
        {-240, nullptr},
        {-235, nullptr},
        {-4, nullptr},
    };
    for (const auto& [id, module] : routes)
        EXPECT_EQ(root->GetModuleForParam(Param(id)), module) << id;
}

TEST(ModuleTreeTest, AModuleOutOfPlaceOrAskedForAnotherIdRaises)
{
    RCPtr<VX::LRootModule> root = VX::LRootModule::Create();
    root->SetFirstParamID(nullptr, 0, 0);
    RCPtr<IDevice> device = root->GetDevice();

    RCPtr<IAudioStatus> status = device->GetAudioStatus();
    // The audio status belongs at 9, after two version ids and seven driver property ids, so 10 is
    // out of place.
    std::string text = LogicErrorOf([&] { status->SetFirstParamID(device.Get(), 10, 0); });
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with this prefix.
    EXPECT_EQ(text.rfind("Logic Error : Invalid FirstParamID : ", 0), 0u) << text;
    EXPECT_NE(text.find("SetFirstParamID"), std::string::npos) << text;
    EXPECT_EQ(status->GetFirstParamID(), 10); // kept even so

    Variant value;
    RCPtr<IHardwareConfig> config = device->GetHardwareConfig();
    // Hardware config owns id 11 alone, so 12 is one too high and 10, below, one too low. The
    // driver properties end at 8, which makes 9 the first id they refuse.
    EXPECT_EQ(LogicErrorOf([&] {
                  config->GetParamValueLocal(value, Param(12));
              }).rfind("Logic Error : VX::LHardwareConfig::GetParamValueLocal", 0),
              0u);
    EXPECT_FALSE(LogicErrorOf([&] { config->GetParamValueDefault(value, 10); }).empty());
    EXPECT_FALSE(
        LogicErrorOf([&] { device->GetDriverStandardProperties()->GetParamValueLocal(value, Param(9)); }).empty());

    // The device module owns no ids: only module-local ids may pass through it.
    EXPECT_FALSE(LogicErrorOf([&] { device->SetParamValueLocal(Param(3), value, /*fromDevice*/ false); }).empty());
    EXPECT_EQ(device->SetParamValueLocal(Param(-129), value, /*fromDevice*/ false),
              -1); // reaches the root, outside the tree
}

TEST(ModuleTreeTest, AModuleWithoutParentAnswersEmpty)
{
    // SetFirstParamID is not called in this test, so the modules have not been placed in the tree.
    RCPtr<VX::LRootModule> root = VX::LRootModule::Create();
    RCPtr<IVersions> versions = root->GetDevice()->GetVersions();
    Variant value;
    value.SetInt32(1);
    EXPECT_EQ(versions->SetParamValueChild(Param(0), value, /*fromDevice*/ false), -1);
    EXPECT_EQ(versions->RequestParamValue(Param(0), value), E_FAIL);
    versions->GetParamValueChild(value, Param(0));
    EXPECT_TRUE(value.IsEmpty());
    // Filled again before the next read, so that an empty result proves the call cleared the value
    // and did not merely leave it alone.
    value.SetInt32(1);
    versions->GetCachedParamValue(value, Param(0));
    EXPECT_TRUE(value.IsEmpty());
}
}
