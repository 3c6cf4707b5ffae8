// The dump of the description compiled into this program: the fixture's application
// description, application skin file and images are its resources, and the source "::" reads
// them. Image paths then name resources, and no control skin file is looked for, so the
// external knob falls back to the description's own record; no editor skin is compiled in.
#include "Programs/SkinTool/SkinDump.h"
#include "tests/Programs/SkinTool/ExpectedText.h"
#include "tests/support/BuildPaths.h"

#include <sstream>

TEST(SkinResourceDump, TheCompiledInDescriptionDumpsToTheCommittedText)
{
    std::ostringstream text;
    std::string error;
    ASSERT_EQ(SkinTool::DumpSkinSource(VX::StringW(u"::"), text, error), 0) << error;
    SkinToolTest::ExpectText(TestSupport::SourcePath("tests/Programs/SkinTool/ExpectedResourceDump.txt"),
                             "ResourceDump", text.str());
}
