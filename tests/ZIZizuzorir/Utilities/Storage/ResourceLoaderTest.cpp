#include "ZIZizuzorir/Utilities/Storage/ResourceLoader.h"

#include "Platform/Files/GlobalMemory.h"
#include "Platform/Files/Resources.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace
{
using VX::StringW;

// The fixture compiled into this test program as the resource SKIN_MAIN_JSON of type VXJSON.
std::string Fixture()
{
    std::ifstream in(TestSupport::SourcePath("tests/ZIZizuzorir/Utilities/Storage/Fixtures/SkinMain.json"),
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(ResourceLoader, ResourcesOfTheProgramByNameAndType)
{
    std::vector<uint8_t> bytes;
    ASSERT_EQ(VX::LoadFileOrResource(u"::skin.main json", u"VXJSON", bytes), S_OK);
    EXPECT_EQ(Text(bytes), Fixture());
    ASSERT_FALSE(bytes.empty());

    const void* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(VX::LoadResource(u"skin_main_json", u"vxjson", &data, &length), S_OK) << "letter case does not count";
    EXPECT_EQ(std::string(static_cast<const char*>(data), length), Fixture());

    struct
    {
        const char16_t* Path;
        const char16_t* Type;
    } missing[] = {{u"::skin.main json", u"VXXML"}, {u"::skin.other json", u"VXJSON"}, {u"::", u"VXJSON"}};
    for (const auto& miss : missing)
    {
        bytes.assign(3, 1);
        EXPECT_EQ(VX::LoadFileOrResource(miss.Path, miss.Type, bytes), E_FAIL);
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(ResourceLoader, TheResourceModuleDecidesWhereToLook)
{
    // A module handle under which nothing is registered.
    VX::ResourceModule = reinterpret_cast<HMODULE>(0x1000);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(VX::LoadFileOrResource(u"::skin.main json", u"VXJSON", bytes), E_FAIL);
    VX::ResourceModule = GetModuleHandleW(nullptr);
    EXPECT_EQ(VX::LoadFileOrResource(u"::skin.main json", u"VXJSON", bytes), S_OK);
    VX::ResourceModule = nullptr;
}

TEST(ResourceLoader, WholeFiles)
{
    std::string root = TestSupport::MachineRoot();
    std::ofstream(root + "/skin.json", std::ios::binary) << std::string("{\0}", 3);
    std::ofstream(root + "/empty.json", std::ios::binary);
    mkdir((root + "/folder.json").c_str(), 0755);
    // Never written to: a read that waited for a writer would wait for ever.
    mkfifo((root + "/fifo.json").c_str(), 0644);

    std::vector<uint8_t> bytes;
    ASSERT_EQ(VX::LoadFileOrResource(StringW((root + "/skin.json").c_str()), u"VXJSON", bytes), S_OK);
    EXPECT_EQ(Text(bytes), std::string("{\0}", 3));
    EXPECT_EQ(VX::LoadFileOrResource(StringW((root + "/empty.json").c_str()), u"VXJSON", bytes), S_OK);
    EXPECT_TRUE(bytes.empty());
    for (const char* bad : {"/missing.json", "/folder.json", "/fifo.json"})
    {
        bytes.assign(3, 1);
        EXPECT_EQ(VX::LoadFileOrResource(StringW((root + bad).c_str()), u"VXJSON", bytes), E_FAIL) << bad;
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(ResourceLoader, IntoAMovableGlobalBlock)
{
    void* block = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(VX::LoadFileOrResourceGlobal(u"::SKIN.MAIN.JSON", u"VXJSON", &block, &length), S_OK);
    ASSERT_TRUE(block);
    EXPECT_EQ(length, Fixture().size());
    EXPECT_EQ(GlobalSize(block), Fixture().size());
    const void* bytes = GlobalLock(block);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(static_cast<const char*>(bytes), length), Fixture());
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalFree(block), block) << "freed already";

    EXPECT_EQ(VX::LoadFileOrResourceGlobal(u"::missing", u"VXJSON", &block, &length), E_FAIL);
    EXPECT_EQ(block, nullptr);
}
}
