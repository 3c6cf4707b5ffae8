/*
 * Checks how bytes are loaded either from a resource compiled into the program, when the path
 * starts with "::", or from a regular file on disk. The expected content is the fixture's source
 * file, read at run time. A failed load must return E_FAIL and leave the output empty, whatever
 * the caller had in it. Where a resource is looked up depends on the global VX::ResourceModule, so
 * the test that changes it has to set it back.
 */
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
#include <unistd.h>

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

// Limit in bytes handed to the loads below. The fixture has to fit within it, and the reason texts
// in WholeFiles spell the number out, so they change together.
constexpr uint64_t kBound = 1024;

std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(ResourceLoader, ResourcesOfTheProgramByNameAndType)
{
    std::vector<uint8_t> bytes;
    // The dot and the space of the name both match an underscore in SKIN_MAIN_JSON, and letter
    // case is ignored.
    ASSERT_EQ(VX::LoadFileOrResource(u"::skin.main json", u"VXJSON", kBound, bytes), S_OK);
    EXPECT_EQ(Text(bytes), Fixture());
    // Without this, a fixture that could not be opened would read as empty text and equal an empty
    // result.
    ASSERT_FALSE(bytes.empty());

    const void* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(VX::LoadResource(u"skin_main_json", u"vxjson", &data, &length), S_OK) << "letter case does not count";
    EXPECT_EQ(std::string(static_cast<const char*>(data), length), Fixture());

    // A known name under the wrong type, an unknown name, and a prefix with no name after it.
    struct
    {
        const char16_t* Path;
        const char16_t* Type;
    } missing[] = {{u"::skin.main json", u"VXXML"}, {u"::skin.other json", u"VXJSON"}, {u"::", u"VXJSON"}};
    for (const auto& miss : missing)
    {
        // Filled beforehand, so that the empty vector below proves the failing call cleared it.
        bytes.assign(3, 1);
        EXPECT_EQ(VX::LoadFileOrResource(miss.Path, miss.Type, kBound, bytes), E_FAIL);
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(ResourceLoader, TheResourceModuleDecidesWhereToLook)
{
    // A module handle under which nothing is registered.
    VX::ResourceModule = reinterpret_cast<HMODULE>(0x1000);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(VX::LoadFileOrResource(u"::skin.main json", u"VXJSON", kBound, bytes), E_FAIL);
    VX::ResourceModule = GetModuleHandleW(nullptr);
    EXPECT_EQ(VX::LoadFileOrResource(u"::skin.main json", u"VXJSON", kBound, bytes), S_OK);
    // The variable outlives this test, so a handle left in it would still be in force for later
    // loads in the same process.
    VX::ResourceModule = nullptr;
}

TEST(ResourceLoader, WholeFiles)
{
    std::string root = TestSupport::MachineRoot();
    // The length is given because the text holds a zero byte: built from the literal alone, the
    // string would end after the brace.
    std::ofstream(root + "/skin.json", std::ios::binary) << std::string("{\0}", 3);
    std::ofstream(root + "/empty.json", std::ios::binary);
    mkdir((root + "/folder.json").c_str(), 0755);
    // Never written to: a read that waited for a writer would wait for ever.
    mkfifo((root + "/fifo.json").c_str(), 0644);

    std::vector<uint8_t> bytes;
    ASSERT_EQ(VX::LoadFileOrResource(StringW((root + "/skin.json").c_str()), u"VXJSON", kBound, bytes), S_OK);
    EXPECT_EQ(Text(bytes), std::string("{\0}", 3));
    // An empty file is a success with no bytes. The vector still holds three from the load before,
    // so this also shows that old content is replaced.
    EXPECT_EQ(VX::LoadFileOrResource(StringW((root + "/empty.json").c_str()), u"VXJSON", kBound, bytes), S_OK);
    EXPECT_TRUE(bytes.empty());
    // Past the caller's bound: refused before it is read, however large it says it is.
    std::ofstream(root + "/large.json", std::ios::binary) << std::string(kBound + 1, ' ');
    std::ofstream(root + "/sparse.json", std::ios::binary).close();
    // Sets the size to 2^40 bytes without writing any data, so a loader that allocated by size
    // before checking the bound would show up here.
    ASSERT_EQ(truncate((root + "/sparse.json").c_str(), off_t{1} << 40), 0);
    struct
    {
        const char* Name;
        const char* Reason;
    } bad[] = {{"/missing.json", "not found"},
               {"/folder.json", "a folder, not a regular file"},
               {"/fifo.json", "a FIFO, not a regular file"},
               {"/large.json", "larger than 1024 bytes"},
               {"/sparse.json", "larger than 1024 bytes"}};
    for (const auto& file : bad)
    {
        bytes.assign(3, 1);
        // Fresh for each row, so a reason left by the previous file cannot satisfy the check.
        std::string reason;
        EXPECT_EQ(VX::LoadFileOrResource(StringW((root + file.Name).c_str()), u"VXJSON", kBound, bytes, &reason),
                  E_FAIL)
            << file.Name;
        EXPECT_EQ(reason, file.Reason);
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(ResourceLoader, IntoAMovableGlobalBlock)
{
    void* block = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(VX::LoadFileOrResourceGlobal(u"::SKIN.MAIN.JSON", u"VXJSON", kBound, &block, &length), S_OK);
    ASSERT_TRUE(block);
    EXPECT_EQ(length, Fixture().size());
    EXPECT_EQ(GlobalSize(block), Fixture().size());
    // The handle of a movable block is not to be used as its address; the lock supplies the
    // address, which holds until the unlock.
    const void* bytes = GlobalLock(block);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(static_cast<const char*>(bytes), length), Fixture());
    GlobalUnlock(block);
    // GlobalFree returns null on success and hands the handle back on failure, hence the opposite
    // expectations of the two calls.
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalFree(block), block) << "freed already";

    // The variable still holds the freed handle here, so the null afterwards shows that a failed
    // load overwrites it.
    EXPECT_EQ(VX::LoadFileOrResourceGlobal(u"::missing", u"VXJSON", kBound, &block, &length), E_FAIL);
    EXPECT_EQ(block, nullptr);
}
}
