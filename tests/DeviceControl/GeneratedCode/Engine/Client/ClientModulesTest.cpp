// The client's generated modules and root: defaults, where writes go, and the cached mode of
// a root that reached no device.
#include "DeviceControl/GeneratedCode/Engine/Inc/AudioStatus.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/Device.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"
#include "tests/DeviceControl/GeneratedCode/Engine/Client/ClientDoubles.h"
#include "tests/support/ParamDescriptors.h"
#include "tests/support/VariantValues.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using namespace TestSupport;
using VX::RCPtr;
using VX::Variant;

int32_t CountReports(void* count, const VX::Array<VX::ParamValue>*, int32_t)
{
    ++*static_cast<int*>(count);
    return 0;
}

// A root started over a transport bound to a FakeLibrary, online unless asked otherwise.
struct Tree
{
    explicit Tree(bool cached = false)
    {
        EXPECT_EQ(transport->Initialize(), 0);
        root = VX::LRootModule::Create(cached);
        root->Initialize(&CountReports, &reports, RCPtr<LParamCache>(new LParamCache(12)), transport, 0);
        if (!cached)
        {
            EXPECT_GE(root->ConnectDevice(Text("device")), 0);
        }
    }
    FakeLibrary& Library() { return *transport->Library(); }
    std::string LastCall() { return Library().Calls().back(); }
    // The last two calls, as "first, second".
    std::string LastTwoCalls()
    {
        std::vector<std::string> calls = Library().Calls();
        return calls.size() < 2 ? "" : calls[calls.size() - 2] + ", " + calls.back();
    }

    RCPtr<FakeBoundTransport> transport{new FakeBoundTransport};
    RCPtr<VX::LRootModule> root;
    int reports = 0;
};

TEST(ClientModulesTest, TheCacheStartsWithEveryParametersDefault)
{
    Tree tree(true);
    // clang-format off
    const std::pair<int32_t, Variant> defaults[] = {
        {0, Variant()},
        {1, Variant()},
        {2, Int(256)},
        {3, ListOf({Int(64), Int(4096), Int(32)})},
        {4, Double(44100.0)},
        {5, ListOf({Int(0), Bool(false), Double(44100.0)})},
        {6, Int(0)},
        {7, ListOf({ListOf({Int(0), Int(0x73706466)})})},
        {8, Bool(true)},
        {9, Bool(false)},
        {10, Bool(false)},
        {11, Int(0)},
    };
    // clang-format on
    for (const auto& [id, expected] : defaults)
    {
        Variant value;
        EXPECT_EQ(tree.root->GetParamValue(Param(id), value), 0) << id;
        EXPECT_TRUE(value == expected) << id;
    }
    EXPECT_EQ(tree.reports, 0) << "defaults are not reported";
}

TEST(ClientModulesTest, AGeneratedModuleSendsModuleLocalIdsToTheDeviceAndRefusesOthers)
{
    Tree tree;
    RCPtr<IAudioStatus> status = tree.root->GetDevice()->GetAudioStatus();
    // The hardware settings module writes by the same rule.
    const struct
    {
        LParameterizedModule* module;
        int32_t outside;
    } modules[] = {{status.Get(), 11}, {tree.root->GetDevice()->GetHardwareConfig().Get(), 12}};
    for (const auto& m : modules)
    {
        EXPECT_EQ(m.module->SetParamValueLocal(Param(m.outside), Int(1), /*fromDevice*/ false), -1)
            << "outside its block";
        EXPECT_EQ(m.module->SetParamValueLocal(Param(-2), Bool(true), /*fromDevice*/ false), -1) << "a built-in id";
        EXPECT_EQ(m.module->SetParamValueLocal(Param(-200), Int(5), /*fromDevice*/ false), 1);
        EXPECT_EQ(tree.LastCall(), "set -200");
    }
    size_t calls = tree.Library().Calls().size();
    EXPECT_EQ(status->SetParamValueLocal(Param(-200), Int(6), /*fromDevice*/ true), 1);
    EXPECT_EQ(tree.Library().Calls().size(), calls) << "a device's value is not sent back";
    Variant unread;
    EXPECT_THROW(status->GetParamValueLocal(unread, Param(12)), std::logic_error);

    // In a tree of another kind (here a device module on its own) there is no device side.
    RCPtr<VX::LDevice> lone = VX::LDevice::Create();
    lone->SetFirstParamID(nullptr, 0, 0);
    EXPECT_EQ(lone->GetAudioStatus()->SetParamValueLocal(Param(-200), Int(5), /*fromDevice*/ false), -1);
}

TEST(ClientModulesTest, AWriteIsCachedAndReportedBeforeItGoesToTheDeviceUnlessTheRootIsCached)
{
    Tree online;
    EXPECT_EQ(online.root->SetParamValue(Param(4), Double(48000.0)), 0);
    EXPECT_EQ(online.reports, 1);
    // Each write is followed by a request of its parameter: the server answers no write the
    // device refused, and its answer to the request is the value the device holds.
    EXPECT_EQ(online.LastTwoCalls(), "set 4, request 1");
    ASSERT_FALSE(online.Library().Requests().empty());
    VX::ParamDescriptor requested;
    ASSERT_EQ(online.Library().Requests().back().GetAt(0, requested.id, requested.index), S_OK);
    EXPECT_EQ(requested.id, 4);
    EXPECT_EQ(online.root->SetParamValue(Param(4), Double(48000.0)), 0);
    EXPECT_EQ(online.reports, 1) << "unchanged: not reported again";
    EXPECT_EQ(online.LastTwoCalls(), "set 4, request 1") << "but written again";
    EXPECT_EQ(online.root->SetParamValue(Param(12), Int(1)), E_FAIL);

    Tree cached(true);
    size_t calls = cached.Library().Calls().size();
    EXPECT_EQ(cached.root->SetParamValue(Param(2), Int(512)), 0);
    EXPECT_EQ(cached.reports, 1);
    EXPECT_EQ(cached.Library().Calls().size(), calls) << "the transport is not asked";
    Variant size;
    cached.root->GetParamValue(Param(2), size);
    EXPECT_TRUE(size == Int(512));
    Variant name;
    EXPECT_EQ(cached.root->GetParamValue(Param(-8), name), 0) << "built-in ids still go to the transport";
    EXPECT_EQ(cached.LastCall(), "get -8");
}
}
