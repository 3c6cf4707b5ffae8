// tolvar-skin over the XML fixture folder, which holds no "Application.dsc": the control
// factory falls back on the XML skin documents, and the dump (storage kind 1) equals the
// committed text, images found in the folder's image folder.
#include "tests/Programs/SkinTool/ExpectedText.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"

namespace
{
const std::string kFixture = TestSupport::SourcePath("tests/Programs/SkinTool/XmlFixture");

TEST(XmlSkinTool, TheXmlFixtureFolderDumpsToTheCommittedText)
{
    auto result = TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"), {"dump", kFixture});
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    // The fallback shows as the storage kind of the text, not as an error.
    EXPECT_EQ(result.Errors, "");
    // The description is named after its source.
    std::string text = result.Output;
    const std::string named = "application \"" + kFixture + "\"";
    ASSERT_NE(text.find(named), std::string::npos) << text;
    text.replace(text.find(named), named.size(), "application \"XmlFixture\"");
    SkinToolTest::ExpectText(TestSupport::SourcePath("tests/Programs/SkinTool/ExpectedXmlDump.txt"), "XmlFolderDump",
                             text);
}
}
