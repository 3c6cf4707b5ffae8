// The JSON skin store's file side over a skin source tree in the test's machine root: image and
// shared resource names listed (regular files of the exact extension, each image once, sorted),
// image paths found in the image folders and nowhere else.
#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "tests/support/MemberAccount.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace VX;
namespace fs = std::filesystem;

namespace
{
// Keeps the order of the array, so the comparisons below also check the sorting.
std::vector<std::string> Names(const StringArrayT& names)
{
    std::vector<std::string> list;
    for (const StringW& name : names)
        list.emplace_back(name.ToNarrow().GetString());
    return list;
}

// Each test gets its own source tree. The source root is set for the whole process, so it must be
// cleared again after the test or later ones would look into this tree.
class JsonSkinFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        // The folder is named after the running test, which keeps the trees of different tests
        // apart.
        mRoot = fs::path(TestSupport::MachineRoot()) / testing::UnitTest::GetInstance()->current_test_info()->name();
        // The names cover the rules of listing: a.png stands in both image folders, c.PNG differs
        // in case only, and outside.png lies beside the image folders, where a path with ".."
        // could reach it.
        for (const char* file :
             {"Images/a.png", "Images/B.png", "Images/c.PNG", "Images/notes.txt", "SharedComponents/Images/a.png",
              "SharedComponents/Images/shared.png", "SharedComponents/Looks/Plain.lkd",
              "SharedComponents/Parts/Fill.vpt", "SharedComponents/NonClientLists/Frame.ncl", "outside.png"})
        {
            fs::create_directories((mRoot / file).parent_path());
            // The content is no image or JSON: listing and path lookup go by name and file type
            // alone.
            std::ofstream(mRoot / file) << "x";
        }
        // Folders with a matching extension, and below them a link to a regular file. None of the
        // three may be listed, so the extension is not enough and a link does not count as its
        // target.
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
    // The order is by character code, so the capital B comes before a. Image names keep their
    // extension, while looks, lists and parts lose theirs.
    EXPECT_EQ((std::vector<std::string>{"B.png", "a.png", "shared.png"}), Names(JsonSkinStore::GetImageFileNames()));
    EXPECT_EQ(std::vector<std::string>{"Plain"}, Names(JsonSkinStore::ListLookNames()));
    EXPECT_EQ(std::vector<std::string>{"Frame"}, Names(JsonSkinStore::ListNonClientListNames()));
    EXPECT_EQ(std::vector<std::string>{"Fill"}, Names(JsonSkinStore::ListVisualPartNames()));

    // A root that does not exist gives empty lists, not an exception.
    SkinUtils::SetSkinSourceRoot(StringW((mRoot / "missing").string().c_str()));
    EXPECT_TRUE(Names(JsonSkinStore::GetImageFileNames()).empty());
    EXPECT_TRUE(Names(JsonSkinStore::ListLookNames()).empty());
}

// Looks for the whole line, so both the folder and the reason must match exactly.
bool Holds(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A shared folder that is there but cannot be listed (a loop of links, a file in its place, one
// its reader may not read) lists nothing, never raises, and is named with why; the others list
// as before.
TEST_F(JsonSkinFiles, AFolderThatCannotBeListedListsNothingAndIsNamedWithWhy)
{
    const fs::path looks = mRoot / "SharedComponents/Looks", parts = mRoot / "SharedComponents/Parts",
                   lists = mRoot / "SharedComponents/NonClientLists", images = mRoot / "SharedComponents/Images";
    for (const fs::path& folder : {looks, images})
    {
        // The folder has to go first, since a link cannot be created over an existing path. The
        // link then points to itself, so following it can never end.
        fs::remove_all(folder);
        fs::create_symlink(folder, folder);
    }
    fs::remove_all(parts);
    std::ofstream(parts) << "x";
    EXPECT_TRUE(Names(JsonSkinStore::ListLookNames()).empty());
    EXPECT_TRUE(Names(JsonSkinStore::ListVisualPartNames()).empty());
    // Only shared.png is lost with the shared image folder; a.png is still found in the other one.
    EXPECT_EQ((std::vector<std::string>{"B.png", "a.png"}), Names(JsonSkinStore::GetImageFileNames()));
    EXPECT_EQ(std::vector<std::string>{"Frame"}, Names(JsonSkinStore::ListNonClientListNames()));
    // Read after the listings above, since it is they that note the folders they could not list.
    const std::vector<std::string>& unlisted = JsonSkinStore::GetUnlistedFolders();
    EXPECT_TRUE(Holds(unlisted, looks.string() + ": a loop of links"));
    EXPECT_TRUE(Holds(unlisted, images.string() + ": a loop of links"));
    EXPECT_TRUE(Holds(unlisted, parts.string() + ": not a folder"));

    // A folder its reader may not read: a member of the access group, not root, who owns none.
    gid_t group;
    // Skipping leaves the test here, with the checks above already made.
    if (!TestSupport::AccessGroupOfTest(&group))
        GTEST_SKIP() << "no access group here to stand for a user without the right to read";
    // The member needs the right to pass through each folder on the way. Without it the refusal
    // would come from a parent and not from the folder under test.
    for (const fs::path& folder : {fs::path(TestSupport::MachineRoot()), mRoot, mRoot / "SharedComponents"})
        fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(lists, fs::perms::none);
    // Root is not held back by permission bits, so the check has to run as the member. The left
    // side of the && must come first: its listing is what puts the folder among the unlisted ones.
    EXPECT_EQ(TestSupport::AsMember([&] {
                  const bool listed =
                      Names(JsonSkinStore::ListNonClientListNames()).empty() &&
                      Holds(JsonSkinStore::GetUnlistedFolders(), lists.string() + ": Permission denied");
                  return listed ? 0 : 1;
              }),
              0)
        << "the member lists nothing of the folder and is told why";
    // Gives the owner the rights back, without which the tree could not be cleared away by a user
    // other than root.
    fs::permissions(lists, fs::perms::owner_all);
}

// A name in both folders resolves to Images first, as a.png shows. The file ../outside.png does
// exist from there, so its empty result comes from the rule against leaving the image folders and
// not from a missing file.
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

namespace
{
// Replaces a file that is already there, which lets a test correct a bad one. The stream is a
// temporary, so the text is written out and the file closed before the next statement reads it.
void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// One store runs through all the steps, and their order matters: the part Late, loaded first, is
// used by the list and the looks further down.
TEST_F(JsonSkinFiles, SharedResourcesAreReadOnFirstUseAndKept)
{
    JsonSkinStore store;
    store.SetRootFolder(StringW(mRoot.string().c_str()));
    const fs::path parts = mRoot / "SharedComponents/Parts", lists = mRoot / "SharedComponents/NonClientLists",
                   looks = mRoot / "SharedComponents/Looks";

    // No file: nothing, and a file written later is found.
    EXPECT_FALSE(store.LoadVisualPartDescriptor(StringW(u"Late")));
    Write(parts / "Late.vpt", R"({"width": 2, "height": 2, "resize": "tile", "colorizer": {"type": "solid",
        "color": "#00000012"}})");
    RCPtr<LVisualPartDescriptor> late = store.LoadVisualPartDescriptor(StringW(u"Late"));
    ASSERT_TRUE(late && late->GetColorizer());
    // The last two digits of the colour, 12, are its alpha, which ToARGB puts in the top byte. The
    // resize word "tile" reads as type 1 below.
    EXPECT_EQ(0x12000000u, late->GetColorizer()->GetColor().ToARGB());
    EXPECT_EQ(1, late->GetResizeType());
    // Kept, whatever the root.
    store.SetRootFolder(StringW(u"/elsewhere"));
    // Compares pointers: the store must hand out the same object, not an equal one read again.
    EXPECT_EQ(late, store.LoadVisualPartDescriptor(StringW(u"Late")));

    // Files that do not read give nothing and are read again.
    const struct
    {
        const char* text;
    } rejected[] = {
        {R"({"width": 1, "height": 1, "resize": "center", "imageFile": "", "imageLocX": 0, "imageLocY": 0})"},
        {R"({"width": 1, "height": 1, "resize": "expand", "colorizer": {"type": "solid", "color": "#000000FF"}})"},
        {R"({"width": 1, "height": 1, "resize": "stretch"})"},
        {R"({"width": 1, "height": 1, "resize": "stretch", "imageFile": "../x.png", "imageLocX": 0, "imageLocY": 0})"},
        {R"({"width": 1, "height": 1, "resize": "stretch", "colorizer": {"type": "solid", "color": "#F00"}})"},
    };
    // Unlike files that do read, these have, among other things, the resize word "expand", neither
    // an image nor a colorizer, an image path that leads out of its folder, or a colour of three
    // digits.
    for (const auto& c : rejected)
    {
        // The same name is used each time, and again for the good file afterwards. If a failure
        // were kept, that last load would fail too.
        Write(parts / "Bad.vpt", c.text);
        EXPECT_FALSE(store.LoadVisualPartDescriptor(StringW(u"Bad"))) << c.text;
    }
    Write(parts / "Bad.vpt", R"({"width": 1, "height": 1, "resize": "stretch", "imageFile": "knob.png",
        "imageLocX": 0, "imageLocY": 0})");
    // Two roots are at work: the file is read from the skin source root although the store's root
    // is now /elsewhere, while the image path is built on the store's root. The image itself need
    // not exist for the descriptor to load.
    RCPtr<LVisualPartDescriptor> fixed = store.LoadVisualPartDescriptor(StringW(u"Bad"));
    ASSERT_TRUE(fixed);
    EXPECT_EQ("/elsewhere/Images/knob.png", std::string(fixed->GetImage().mFileName.ToNarrow().GetString()));

    // A look over a list that does not exist is kept as none, even once the list exists.
    Write(looks / "Framed.lkd", R"({"clientPart": {"name": "Late", "offsetLeft": 0, "offsetTop": 0,
        "offsetRight": 0, "offsetBottom": 0}, "nonClientList": "Frame2"})");
    // Its client part Late is already loaded, so the missing list is the only reason for the
    // failure.
    EXPECT_FALSE(store.LoadLookDescriptor(StringW(u"Framed")));
    Write(lists / "Frame2.ncl", R"({"parts": [{"name": "Late", "offsetLeft": 1, "width": 3}]})");
    EXPECT_FALSE(store.LoadLookDescriptor(StringW(u"Framed")));
    // The list does load, although the look failed for want of it: a missing list is not
    // remembered, only the look's failure is. That is why the complete look further down needs a
    // new name.
    RCPtr<LNonClientList> list = store.LoadNonClientList(StringW(u"Frame2"));
    ASSERT_TRUE(list);
    ASSERT_EQ(1u, list->GetDockedParts().GetCount());
    // The docked part refers to the kept descriptor itself, not to a copy of it.
    EXPECT_EQ(late, list->GetDockedParts().GetAt(0)->Get()->GetDescriptor());
    Write(lists / "Odd.ncl", R"({"parts": {}})");
    // The parts must be an array; an object in their place makes the whole list unreadable.
    EXPECT_FALSE(store.LoadNonClientList(StringW(u"Odd")));

    // A look with its list and text, asked for through the registries.
    Write(looks / "Full.lkd", R"({"clientPart": {"name": "Late", "offsetLeft": 1, "offsetTop": 2,
        "offsetRight": -1, "offsetBottom": -2}, "nonClientList": "Frame2", "text": {"xAlignment": 0.5,
        "xRelOffset": [0, 1], "xAbsOffset": [2, -2], "yAlignment": 1, "yRelOffset": [0, 1], "yAbsOffset": [0, -1],
        "part": "Late"}})");
    // The registry holds a pointer to a local store. It is taken back right after the lookup and
    // before the assertions, because a failing ASSERT returns at once and would leave the pointer
    // to a destroyed store behind.
    SetSkinStorage(&store);
    RCPtr<LLookDescriptorBase> full = GetSkinStorage().GetLookDescriptor(StringW(u"Full"));
    SetSkinStorage(nullptr);
    ASSERT_TRUE(full);
    // List and foreground part are the objects loaded earlier, so resources that name each other
    // share one instance per name.
    EXPECT_EQ(list, full->GetNonClientList());
    ASSERT_TRUE(full->GetTextDescriptor());
    EXPECT_EQ(late, full->GetTextDescriptor()->mForegroundPart);
    EXPECT_EQ(2, full->GetClientPart()->GetOffsets().mTop);
}
}
