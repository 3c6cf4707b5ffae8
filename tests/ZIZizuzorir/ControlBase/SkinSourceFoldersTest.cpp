// The skin source tree: folders under the root, shared file look-ups and the choice of skin
// files, over a tree of files the test writes; without a root nothing is a folder or found.
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

using namespace VX;
namespace fs = std::filesystem;

namespace
{
// Writes a tree of tiny files, points the process-wide skin source root at it and checks which
// paths the look-ups choose. Expected and found paths are compared as narrow text, so both sides
// must be built from the same root string. The choice of a skin file is checked through two
// routes, a direct search of a list of folders and a listing made once and then asked, and both
// must give the same answer. The parsing of file names is checked on its own, without files on
// disk.
std::string Narrow(const StringW& text)
{
    return StringA(text.GetString()).GetString();
}

StringW Wide(const std::string& text)
{
    return StringW(text.c_str());
}

StringArrayT List(std::initializer_list<const char16_t*> items)
{
    StringArrayT list;
    for (const char16_t* item : items)
        list.AddString(StringW(item));
    return list;
}

// The root is state shared by the whole process, so a test of this fixture may change or clear it,
// but TearDown must leave it empty for the tests that follow.
class SkinSourceTree : public testing::Test
{
protected:
    void SetUp() override
    {
        mRoot = fs::path(TestSupport::MachineRoot()) / "skins";
        // Some files are there to be passed over: Secret.lkd lies at the root, where only a name
        // that climbs out of the looks folder could reach it, and Main.SKN has an extension in the
        // wrong case.
        for (const char* file :
             {"AppSkins/Framework.Button/Main.skn", "AppSkins/Framework.Button/Main--Large.skn",
              "AppSkins/Framework.Button/Main--Red.skn", "SharedComponents/Skins/Framework.Button/Main--Red_Large.skn",
              "SharedComponents/Skins/Framework.Panel/MAIN.skn", "SharedComponents/Skins/Framework.Panel/Main.SKN",
              "SharedComponents/Looks/Plain.lkd", "SharedComponents/Parts/Knob.vpt",
              "SharedComponents/NonClientLists/Frame.ncl", "Secret.lkd"})
            Write(file);
        // A folder named like a file.
        fs::create_directories(mRoot / "SharedComponents/Looks/Folder.lkd");
        SkinUtils::SetSkinSourceRoot(Wide(mRoot.string()));
    }

    void TearDown() override { SkinUtils::SetSkinSourceRoot(StringW()); }

    // Only the names matter to the look-ups, so one byte of content will do. The stream is a
    // temporary, closed at the end of its statement, so the file is complete before any search
    // starts.
    void Write(const std::string& relative)
    {
        fs::create_directories((mRoot / relative).parent_path());
        std::ofstream(mRoot / relative) << "x";
    }

    std::string Path(const std::string& relative) const { return (mRoot / relative).string(); }

    fs::path mRoot;
};

TEST_F(SkinSourceTree, FoldersLieUnderTheRoot)
{
    EXPECT_TRUE(SkinUtils::HasSkinSourceRoot());
    EXPECT_EQ(mRoot.string(), Narrow(SkinUtils::GetSkinSourceRoot()));
    // Function pointers let one table serve twice: with a root, where each folder must be the root
    // plus its relative path, and without one, where each must be empty.
    struct Case
    {
        StringW (*folder)();
        const char* relative;
    };
    const Case cases[] = {
        {SkinUtils::GetImagesFolder, "Images"},
        {SkinUtils::GetAppSkinsFolder, "AppSkins"},
        {SkinUtils::GetGeneratedCodeFolder, "GeneratedCode"},
        {SkinUtils::GetSharedImagesFolder, "SharedComponents/Images"},
        {SkinUtils::GetSharedLooksFolder, "SharedComponents/Looks"},
        {SkinUtils::GetSharedNonClientListsFolder, "SharedComponents/NonClientLists"},
        {SkinUtils::GetSharedSkinsFolder, "SharedComponents/Skins"},
        {SkinUtils::GetSharedPartsFolder, "SharedComponents/Parts"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Path(c.relative), Narrow(c.folder()));

    SkinUtils::SetSkinSourceRoot(StringW());
    EXPECT_FALSE(SkinUtils::HasSkinSourceRoot());
    for (const Case& c : cases)
        EXPECT_TRUE(c.folder().IsEmpty()) << c.relative;
    EXPECT_TRUE(SkinUtils::FindSharedLookFile(StringW(u"Plain")).IsEmpty());
    EXPECT_TRUE(SkinUtils::SkinFileList::OfClass(StringW(u"Framework.Button"))
                    .FindBest(StringW(u"Main"), SkinUtils::SkinSuffixes())
                    .IsEmpty());
}

TEST_F(SkinSourceTree, SharedFileLookUpsFindFilesOfOneComponentNames)
{
    EXPECT_EQ(Path("SharedComponents/Looks/Plain.lkd"), Narrow(SkinUtils::FindSharedLookFile(StringW(u"Plain"))));
    EXPECT_EQ(Path("SharedComponents/Parts/Knob.vpt"), Narrow(SkinUtils::FindSharedPartFile(StringW(u"Knob"))));
    EXPECT_EQ(Path("SharedComponents/NonClientLists/Frame.ncl"),
              Narrow(SkinUtils::FindSharedNonClientListFile(StringW(u"Frame"))));
    // None of these may give a path. "Folder" exists but is a directory, and "../../Secret" would
    // lead from the looks folder to a file that does exist, so only refusing the name itself keeps
    // it from being found.
    for (const char16_t* name :
         {u"Folder", u"Missing", u"../../Secret", u"..", u"", u"a/Plain", u"C:Plain", u"\\Plain"})
        EXPECT_TRUE(SkinUtils::FindSharedLookFile(StringW(name)).IsEmpty()) << Narrow(StringW(name));
}

TEST_F(SkinSourceTree, SkinFilesOfTheApplicationComeFirstAndTheBestScoreWins)
{
    struct Case
    {
        const char16_t* className;
        const char16_t* skinName;
        StringArrayT suffixes;
        const char* expected; // empty: nothing found
    };
    // The first row shows that the score counts for more than the folder: the shared
    // Main--Red_Large.skn matches both suffixes and beats the application's Main--Red.skn. Empty
    // suffixes are ignored, suffixes and skin names match in any case, and "Main--Red" is no skin
    // name, because the name of a skin ends before the "--". Class or skin names that hold path
    // steps find nothing.
    const Case cases[] = {
        {u"Framework.Button", u"Main", List({u"Red", u"Large"}),
         "SharedComponents/Skins/Framework.Button/Main--Red_Large.skn"},
        {u"Framework.Button", u"Main", List({u"Red", u"", u"Blue"}), "AppSkins/Framework.Button/Main--Red.skn"},
        {u"Framework.Button", u"Main", List({u"large"}), "AppSkins/Framework.Button/Main--Large.skn"},
        {u"Framework.Button", u"Main", List({}), "AppSkins/Framework.Button/Main.skn"},
        {u"Framework.Button", u"Main--Red", List({}), ""},
        {u"Framework.Panel", u"Main", List({u"Red"}), "SharedComponents/Skins/Framework.Panel/MAIN.skn"},
        {u"Framework.Missing", u"Main", List({}), ""},
        {u"..", u"Main", List({}), ""},
        {u"Framework.Button/..", u"Main", List({}), ""},
        {u"Framework.Button", u"../Main", List({}), ""},
    };
    for (const Case& c : cases)
    {
        StringW found = SkinUtils::SkinFileList::OfClass(StringW(c.className))
                            .FindBest(StringW(c.skinName), SkinUtils::SkinSuffixes(c.suffixes));
        EXPECT_EQ(*c.expected ? Path(c.expected) : std::string(), Narrow(found)) << Narrow(StringW(c.skinName));
    }
}

// What both searches find in the folders: the search of one skin, and the listing a load makes
// once, which must agree.
std::string FindBoth(const StringArrayT& folders, const char16_t* skin, const StringArrayT& suffixes)
{
    // The search takes the empty suffixes out of the list it is given, so it works on a copy; the
    // listing below gets the list with the empty ones still in it.
    StringArrayT searched = suffixes;
    const std::string once = Narrow(SkinUtils::FindBestSkinFile(StringW(skin), searched, folders));
    EXPECT_EQ(once, Narrow(SkinUtils::SkinFileList(folders).FindBest(StringW(skin), SkinUtils::SkinSuffixes(suffixes))))
        << "the listing of a load finds what the search finds";
    return once;
}

TEST_F(SkinSourceTree, BestSkinFileScoresSuffixesByTheirPlaceInTheList)
{
    fs::path folder = mRoot / "scoring";
    for (const char* file :
         {"Main.skn", "Main--Large.skn", "Main--Red.skn", "Main--Blue.skn", "Other--Red.skn", "Dash---Red.skn"})
        Write("scoring/" + std::string(file));
    StringArrayT folders = List({});
    folders.AddString(Wide(folder.string()));

    // Both one-suffix files match, and "Red" wins because it stands before "Large" in the list.
    EXPECT_EQ((folder / "Main--Red.skn").string(), FindBoth(folders, u"Main", List({u"Red", u"Large"})));
    // No file has the suffix "Green", so the plain file is the fallback; files with suffixes that
    // were not asked for do not count.
    EXPECT_EQ((folder / "Main.skn").string(), FindBoth(folders, u"Main", List({u"Green"})));

    // A name before a third "-" stands for the skin with and without one "-", its suffix read
    // after the first "--" either way.
    for (const char16_t* skin : {u"Dash", u"dash-"})
    {
        // In "Dash---Red.skn" the first "--" follows "Dash", which leaves "-Red" as the suffix, so
        // asking for "Red" finds nothing.
        EXPECT_EQ((folder / "Dash---Red.skn").string(), FindBoth(folders, skin, List({u"-Red"})));
        EXPECT_TRUE(FindBoth(folders, skin, List({u"Red"})).empty());
    }

    // More suffixes than a 32-bit set holds: the first ones still decide.
    StringArrayT many;
    // "Red" stands at index 40 and "Large" at 70, so both lie beyond the first 32 places, and the
    // earlier of the two must still win. The other names match no file.
    for (int i = 0; i < 70; ++i)
        many.AddString(i == 40 ? StringW(u"Red") : StringW::Format(u"s%d", i));
    many.AddString(StringW(u"Large"));
    EXPECT_EQ((folder / "Main--Red.skn").string(), FindBoth(folders, u"Main", many));
}

TEST_F(SkinSourceTree, FindBestSkinFileChoosesAsItsExamplesSay)
{
    struct Case
    {
        std::vector<const char*> first, second; // the files of two folders, searched in order
        const char16_t* skin;
        StringArrayT suffixes;
        const char* expected; // "first/<file>" or "second/<file>"; empty: nothing found
    };
    // A file is a candidate only if all its suffixes are asked for: with "Red" alone,
    // Main--Red_Blue.skn is refused, and with no suffixes Main--Red.skn is too. Among candidates,
    // more matching suffixes beat fewer, as Main--Red_Large.skn shows against Main--Red.skn.
    const Case cases[] = {
        {{"Main.skn", "Main--Large.skn", "Main--Red.skn"},
         {},
         u"Main",
         List({u"Red", u"Large"}),
         "first/Main--Red.skn"},
        {{"Main.skn", "Main--Large.skn", "Main--Red.skn", "Main--Red_Large.skn"},
         {},
         u"Main",
         List({u"Red", u"Large"}),
         "first/Main--Red_Large.skn"},
        {{"Main--Blue.skn"}, {}, u"Main", List({u"Red"}), ""},
        {{"Main--Blue.skn", "Main.skn"}, {}, u"Main", List({u"Red"}), "first/Main.skn"},
        {{"Main.skn"}, {}, u"Main", List({}), "first/Main.skn"},
        {{"MAIN.skn"}, {}, u"Main", List({}), "first/MAIN.skn"},
        {{"Main.SKN"}, {}, u"Main", List({}), ""},
        {{"Main--Red.skn"}, {}, u"Main--Red", List({}), ""},
        {{"Main--Red.skn"}, {}, u"Main", List({}), ""},
        {{"Main--Red.skn"}, {}, u"Main", List({u"", u"red", u""}), "first/Main--Red.skn"},
        {{"Mainly.skn", "Main--Red_Blue.skn"}, {}, u"Main", List({u"Red"}), ""},
        // The application's folder comes first: of equal scores the first found wins, and the
        // second folder is searched for a better one.
        {{"Main--Red.skn"}, {"Main--Red.skn"}, u"Main", List({u"Red"}), "first/Main--Red.skn"},
        {{"Main.skn"}, {"Main--Red.skn"}, u"Main", List({u"Red"}), "second/Main--Red.skn"},
        {{}, {"Main.skn"}, u"Main", List({u"Red"}), "second/Main.skn"},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        // A folder of its own for each case keeps the files of earlier cases out of the search.
        const std::string folder = "examples" + std::to_string(index++);
        for (const char* file : c.first)
            Write(folder + "/first/" + file);
        // A case without files here leaves the folder uncreated, so both searches must also pass
        // over a folder that does not exist.
        for (const char* file : c.second)
            Write(folder + "/second/" + file);
        StringArrayT folders = List({});
        folders.AddString(Wide((mRoot / folder / "first").string()));
        folders.AddString(Wide((mRoot / folder / "second").string()));
        EXPECT_EQ(*c.expected ? (mRoot / folder / c.expected).string() : std::string(),
                  FindBoth(folders, c.skin, c.suffixes))
            << folder;
    }

    // The empty suffixes are taken out of the caller's list.
    StringArrayT suffixes = List({u"", u"Red", u"", u"Large", u""});
    // With no folders there is nothing to search, yet the list is still cleaned, and the remaining
    // suffixes keep their order.
    SkinUtils::FindBestSkinFile(StringW(u"Main"), suffixes, List({}));
    EXPECT_EQ(2u, suffixes.GetCount());
    EXPECT_TRUE(*suffixes.GetAt(0) == u"Red" && *suffixes.GetAt(1) == u"Large");
}

TEST(SkinFileName, Parses)
{
    struct Case
    {
        const char16_t* path;
        HRESULT result;
        const char16_t* name;
        std::vector<std::u16string> suffixes;
    };
    // Only the first "--" splits name from suffixes, and "_" then parts the suffixes. A trailing
    // "_" gives an empty last suffix, but a leading one belongs to the first suffix:
    // "Main--_Red.skn" has the single suffix "_Red". An empty name or an extension other than a
    // lower-case ".skn" is an error.
    const Case cases[] = {
        {u"/a/b/Main--Red_Large.skn", 0, u"Main", {u"Red", u"Large"}},
        {u"Main.skn", 0, u"Main", {}},
        {u"Main--.skn", 0, u"Main", {u""}},
        {u"Main--Red_.skn", 0, u"Main", {u"Red", u""}},
        {u"Main--_Red.skn", 0, u"Main", {u"_Red"}},
        {u"--Red.skn", E_INVALIDARG, u"", {}},
        {u".skn", E_INVALIDARG, u"", {}},
        {u"Main.SKN", E_INVALIDARG, u"", {}},
        {u"Main.lkd", E_INVALIDARG, u"", {}},
    };
    for (const Case& c : cases)
    {
        // Both results start out filled, to show that the parser clears them, on failure as well
        // as on success.
        StringW name(u"stale");
        StringArrayT suffixes = List({u"stale"});
        EXPECT_EQ(c.result, SkinUtils::ParseSkinFileName(StringW(c.path), name, suffixes)) << Narrow(StringW(c.path));
        EXPECT_TRUE(name == c.name);
        std::vector<std::u16string> got;
        for (uint32_t i = 0; i < suffixes.GetCount(); ++i)
            got.emplace_back(suffixes.GetAt(i)->GetString());
        EXPECT_EQ(c.suffixes, got);
    }
}
}
