// The run-time binding of the client library: where it is found, how missing exports answer,
// and that only the last binding of the process releases and unloads the library.
#include "DeviceControl/GeneratedCode/Engine/Inc/TesslinkInterface.h"
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"
#include "tests/DeviceControl/GeneratedCode/Engine/Client/ClientDoubles.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Installation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace
{
using VX::StringW;
using VX::TesslinkInterface;
using VX::Variant;

void SetInstallationValue(const char16_t* name, const char* text)
{
    TestSupport::SetInstallationValue(name, text);
}

std::string Narrow(const StringW& text)
{
    return text.ToNarrow().GetString();
}

TEST(TesslinkInterfaceTest, TheInstalledPathJoinsBothValuesAsTheyStand)
{
    EXPECT_TRUE(TesslinkInterface::GetInstalledLibraryPath().IsEmpty());
    SetInstallationValue(u"SoftwarePath", "C:\\App");
    EXPECT_TRUE(TesslinkInterface::GetInstalledLibraryPath().IsEmpty()) << "TesslinkLib missing";
    SetInstallationValue(u"TesslinkLib", "Tesslink.dll");
    EXPECT_EQ(Narrow(TesslinkInterface::GetInstalledLibraryPath()), "C:\\App\\Tesslink.dll");
    SetInstallationValue(u"SoftwarePath", "C:\\App\\");
    EXPECT_EQ(Narrow(TesslinkInterface::GetInstalledLibraryPath()), "C:\\App\\\\Tesslink.dll");

    // Without an installed path the library is the one next to the program.
    std::string beside = Narrow(TesslinkInterface::GetProgramFolderLibraryPath());
    EXPECT_EQ(beside, TestSupport::BuiltFile("libTesslink.so"));
    TestSupport::FakeBoundTransport transport;
    SetInstallationValue(u"TesslinkLib", ""); // both read, but no such file
    ASSERT_EQ(transport.Initialize(), 0);
    EXPECT_FALSE(transport.GetInterface()->IsLoaded());

    SetInstallationValue(u"TesslinkLib", "Tesslink.dll");
    SetInstallationValue(u"SoftwarePath", "");
    EXPECT_TRUE(TesslinkInterface::GetInstalledLibraryPath().IsEmpty()) << "an empty folder is no installation";
}

// The loader would search its own folders for a bare name, the working folder for a relative
// one, and would open the program itself for an empty one.
TEST(TesslinkInterfaceTest, OnlyAnAbsolutePathIsLoaded)
{
    for (const char16_t* path : {u"", u"libTesslink.so", u"./libTesslink.so", u"bin\\libTesslink.so"})
        EXPECT_FALSE(TesslinkInterface(StringW(path)).IsLoaded()) << Narrow(StringW(path));
    EXPECT_TRUE(TesslinkInterface(StringW(TestSupport::BuiltFile("libTesslink.so").c_str())).IsLoaded());

    // An installation whose folder is relative names no library, even one that is there from
    // the working folder.
    std::filesystem::path library(TestSupport::BuiltFile("libTesslink.so"));
    std::string folder = std::filesystem::relative(library.parent_path()).string();
    ASSERT_FALSE(folder.empty());
    ASSERT_NE(folder[0], '/');
    SetInstallationValue(u"SoftwarePath", folder.c_str());
    SetInstallationValue(u"TesslinkLib", library.filename().string().c_str());
    VX::RCPtr<LDeviceCommunicationInterfaceT<1>> transport(new LDeviceCommunicationInterfaceT<1>);
    ASSERT_EQ(transport->Initialize(), 0);
    EXPECT_FALSE(transport->GetInterface()->IsLoaded());
}

TEST(TesslinkInterfaceTest, MissingLibraryOrExportsAnswerMinusOne)
{
    TesslinkInterface none(StringW(u"/nonexistent/libTesslink.so"));
    EXPECT_FALSE(none.IsLoaded());
    Variant device, list, value;
    VX::ParamDescriptor descriptor;
    EXPECT_EQ(none.FindDevices(nullptr, 0, &list), -1);
    EXPECT_EQ(none.ConnectDevice(&device, nullptr, nullptr), -1);
    EXPECT_EQ(none.RequestParamValuesFor(&device, &descriptor), -1);
    EXPECT_EQ(none.SetParamValue(&device, &descriptor, &value), -1);
    EXPECT_FALSE(none.IsDeviceConnected(&device, 1, 500));

    TesslinkInterface stub(StringW(TestSupport::BuiltFile("libStubTesslink.so").c_str()));
    ASSERT_TRUE(stub.IsLoaded());
    EXPECT_EQ(stub.GetParamValue(&device, &descriptor, &value), -1) << "an export the stub lacks";
    EXPECT_TRUE(stub.IsDeviceConnected(&device, 1, 500));
    descriptor.id = 4;
    EXPECT_EQ(stub.RequestParamValuesFor(&device, &descriptor), 1);
    EXPECT_EQ(stub.RequestParamValuesFor(&device, nullptr), 0) << "the empty list";
}

TEST(TesslinkInterfaceTest, OnlyTheLastBindingReleasesAll)
{
    // The test's own load of the stub reads its count.
    HMODULE probe = LoadLibraryW(StringW(TestSupport::BuiltFile("libStubTesslink.so").c_str()).GetString());
    ASSERT_NE(probe, nullptr);
    auto calls = reinterpret_cast<int32_t (*)()>(GetProcAddress(probe, "StubTesslink_ReleaseAllCalls"));
    ASSERT_NE(calls, nullptr);

    auto first = std::make_unique<TesslinkInterface>(StringW(TestSupport::BuiltFile("libStubTesslink.so").c_str()));
    auto missing = std::make_unique<TesslinkInterface>(StringW(u"/nonexistent/libTesslink.so"));
    auto second = std::make_unique<TesslinkInterface>(StringW(TestSupport::BuiltFile("libStubTesslink.so").c_str()));
    int32_t before = TesslinkInterface::GetInstanceCount();
    first.reset();
    second.reset();
    EXPECT_EQ(calls(), 0) << "a binding without the library still counts";
    EXPECT_EQ(TesslinkInterface::GetInstanceCount(), before - 2);
    missing.reset();
    EXPECT_EQ(calls(), 0) << "the last one had no library to release";

    first = std::make_unique<TesslinkInterface>(StringW(TestSupport::BuiltFile("libStubTesslink.so").c_str()));
    second = std::make_unique<TesslinkInterface>(StringW(TestSupport::BuiltFile("libStubTesslink.so").c_str()));
    first.reset();
    EXPECT_EQ(calls(), 0);
    second.reset();
    EXPECT_EQ(calls(), 1);
    FreeLibrary(probe);
}
}
