// The commit of a skin folder's files as a caller in the program sees it: the check a caller puts
// in front of it, asked with the folder locked, and a refusal that writes nothing.
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/SkinFolderLock.h"
#include "tests/support/FolderContents.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace VX;
namespace fs = std::filesystem;

namespace
{
// The check runs once per commit, with the folder locked against every other writer, and a text
// it returns refuses the commit with that text, nothing written; the check of an inner scope
// stands for its own life only.
TEST(SkinFolderCommit, TheCommitCheckIsAskedWithTheFolderLockedAndItsRefusalWritesNothing)
{
    const fs::path root = fs::path(TestSupport::MachineRoot()) / "skin";
    const StringW folder(root.string().c_str());
    const JsonSkinWriter::RenderedFiles files = {{(root / "GeneratedCode/A.h").string(), "a"},
                                                 {(root / "AppSkins/B.h").string(), "b"}};
    int asked = 0;
    bool lockedMeanwhile = false;
    std::string refusal = "the files changed on disk since they were read";
    JsonSkinWriter::CommitCheck check([&] {
        ++asked;
        lockedMeanwhile = !SkinFolderLock(root, std::nothrow).Held();
        return refusal;
    });
    std::string failure;
    EXPECT_EQ(JsonSkinWriter::SaveFiles(folder, files, &failure), E_FAIL);
    EXPECT_NE(failure.find(refusal), std::string::npos) << failure;
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(lockedMeanwhile);
    EXPECT_FALSE(fs::exists(root)) << "nothing made, the folder neither";

    {
        JsonSkinWriter::CommitCheck inner([] { return std::string("inner"); });
        EXPECT_EQ(JsonSkinWriter::SaveFiles(folder, files, &failure), E_FAIL);
        EXPECT_EQ(failure, "inner");
    }
    refusal.clear();
    EXPECT_EQ(JsonSkinWriter::SaveFiles(folder, files, &failure), 0) << failure;
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(TestSupport::FolderContents(root), (std::map<std::string, std::string>{{"AppSkins", "(folder)"},
                                                                                     {"AppSkins/B.h", "b"},
                                                                                     {"GeneratedCode", "(folder)"},
                                                                                     {"GeneratedCode/A.h", "a"}}));
}
}
