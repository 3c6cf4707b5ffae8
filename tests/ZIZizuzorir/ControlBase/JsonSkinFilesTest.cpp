// The JSON skin store's file side over a skin source tree in the test's machine root: image and
// shared resource names listed (regular files of the exact extension, each image once, sorted),
// image paths found in the image folders and nowhere else.
#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"
#include "ZIZizuzorir/Controls/SkinSourceFolders.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace VX;
namespace fs = std::filesystem;

namespace
{
std::vector<std::string> Names(const StringArrayT& names)
{
    std::vector<std::string> list;
    for (const StringW& name : names)
        list.emplace_back(name.ToNarrow().GetString());
    return list;
}

class JsonSkinFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        mRoot = fs::path(TestSupport::MachineRoot()) / testing::UnitTest::GetInstance()->current_test_info()->name();
        for (const char* file :
             {"Images/a.png", "Images/B.png", "Images/c.PNG", "Images/notes.txt", "SharedComponents/Images/a.png",
              "SharedComponents/Images/shared.png", "SharedComponents/Looks/Plain.lkd",
              "SharedComponents/Parts/Fill.vpt", "SharedComponents/NonClientLists/Frame.ncl", "outside.png"})
        {
            fs::create_directories((mRoot / file).parent_path());
            std::ofstream(mRoot / file) << "x";
        }
        fs::create_directories(mRoot / "Images/folder.png");
        fs::create_directories(mRoot / "SharedComponents/Looks/x.lkd");
        fs::create_symlink(mRoot / "outside.png", mRoot / "Images/link.png");
        SkinUtils::SetSkinSourceRoot(StringW(mRoot.string().c_str()));
    }
    void TearDown() override { SkinUtils::SetSkinSourceRoot(StringW()); }

    fs::path mRoot;
};

TEST_F(JsonSkinFiles, ListsRegularFilesOfTheExactExtension)
{
    EXPECT_EQ((std::vector<std::string>{"B.png", "a.png", "shared.png"}), Names(JsonSkinStore::GetImageFileNames()));
    EXPECT_EQ(std::vector<std::string>{"Plain"}, Names(JsonSkinStore::GetLookNames()));
    EXPECT_EQ(std::vector<std::string>{"Frame"}, Names(JsonSkinStore::GetNonClientListNames()));
    EXPECT_EQ(std::vector<std::string>{"Fill"}, Names(JsonSkinStore::GetVisualPartNames()));

    SkinUtils::SetSkinSourceRoot(StringW((mRoot / "missing").string().c_str()));
    EXPECT_TRUE(Names(JsonSkinStore::GetImageFileNames()).empty());
    EXPECT_TRUE(Names(JsonSkinStore::GetLookNames()).empty());
}

TEST_F(JsonSkinFiles, FindsImagesInTheImageFoldersOnly)
{
    const struct
    {
        const char16_t* name;
        std::string path;
    } cases[] = {
        {u"a.png", (mRoot / "Images/a.png").string()},
        {u"shared.png", (mRoot / "SharedComponents/Images/shared.png").string()},
        {u"missing.png", ""},
        {u"../outside.png", ""},
        {u"..", ""},
        {u"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.path, std::string(GetSkinImagePath(StringW(c.name)).ToNarrow().GetString()))
            << StringW(c.name).ToNarrow().GetString();
}
}
