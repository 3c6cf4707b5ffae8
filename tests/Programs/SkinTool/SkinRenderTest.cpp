// tolvar-skin render run as the separate program it is, over the controls' fixture skin: a
// button of an image and colour looks drawn exactly as the committed golden image, a label's
// ink inside the text box the label measures in this process, and the errors.
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Renderer/Gdi/GDIRenderer.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/Programs/SkinTool/BoundedRun.h"
#include "tests/ZIZizuzorir/Controls/ControlFixture.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/FixtureFonts.h"
#include "tests/support/Gui/ImageComparison.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SkinLayoutText.h"
#include "tests/support/TestRoot.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{
using namespace TestSupport::Gui;

const std::string kFixture = ControlTests::FixtureSkinFolder().ToNarrow().GetString();

class SkinRender : public testing::Test
{
protected:
    void SetUp() override { UseFixtureFonts(); }

    // The control rendered into a PNG file of the test's machine root, read back.
    Image Render(const std::string& control)
    {
        std::string png = (fs::path(TestSupport::MachineRoot()) / (control + ".png")).string();
        auto result =
            TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"), {"render", kFixture, control, png});
        EXPECT_EQ(result.ExitCode, 0) << result.Errors;
        return LoadPng(png);
    }
};

TEST_F(SkinRender, AButtonOfImageAndColourLooksEqualsTheGoldenImage)
{
    Image image = Render("pictureButton");
    ASSERT_EQ(image.Width, 30);
    ASSERT_EQ(image.Height, 20);
    // What the golden image shows, checked on its own: the blue frame around the 8-pixel
    // tiles, which start at the client's corner.
    EXPECT_TRUE(RegionIsColor(image, {0, 0, 30, 2}, 0xFF0000C0u));
    EXPECT_TRUE(RegionIsColor(image, {0, 0, 3, 20}, 0xFF0000C0u));
    EXPECT_TRUE(RegionIsColor(image, {3, 2, 7, 6}, 0xFFFFC800u));
    EXPECT_TRUE(RegionIsColor(image, {7, 2, 11, 6}, 0xFF00A0FFu));
    EXPECT_TRUE(RegionIsColor(image, {11, 2, 15, 6}, 0xFFFFC800u)) << "tiled, not stretched";
    EXPECT_TRUE(ImagesEqual(
        image, GoldenImage(TestSupport::SourcePath("tests/fixtures/golden/skin-render-button.png"), image)));
}

TEST_F(SkinRender, ALabelsInkLiesInTheTextBoxItMeasures)
{
    Image image = Render("renderLabel");
    ASSERT_EQ(image.Width, 100);
    ASSERT_EQ(image.Height, 24);

    // The same label laid out here, with the renderer the tool draws with.
    SkinnedTests::SkinnedApplication app;
    ASSERT_TRUE(ControlTests::UseFixtureSkin(app));
    VX::SetMainRenderer(new VX::LGDIRenderer);
    VX::RCPtr<VX::LRootWindow> window(new VX::LRootWindow(nullptr, nullptr));
    window->SetWindowRect({0, 0, 100, 24});
    VX::RCPtr<VX::LControl> label = app.CreateControl(u"renderLabel", window);
    ASSERT_TRUE(label);
    window->SetRootControl(label);
    VX::RCPtr<VX::LFontText> text = label->GetLook(-1)->GetTextObject();
    ASSERT_TRUE(text);
    text->Layout();
    ASSERT_EQ(text->mLineRects.GetCount(), 1u);
    const VX::RectT<float>& line = *text->mLineRects.GetAt(0);
    // The text box begins 2 pixels in from the left and at the top.
    const double left = 2 + line.x, top = line.y, right = left + line.width, bottom = top + line.height;

    std::optional<RECT> ink = InkBox(image, {0, 0, 100, 24}, 0xFFFFFFFFu);
    ASSERT_TRUE(ink) << "the label's text is drawn";
    EXPECT_GE(ink->left, std::floor(left) - 1);
    EXPECT_GE(ink->top, std::floor(top) - 1);
    EXPECT_LE(ink->right, std::ceil(right) + 1);
    EXPECT_LE(ink->bottom, std::ceil(bottom) + 1);
    EXPECT_GT(ink->right - ink->left, line.width / 2) << "the whole text, not a part of it";

    window->SetRootControl(nullptr);
    window->ReleaseInternalReferences();
    VX::SetMainRenderer(nullptr);
    VX::SkinUtils::SetSkinSourceRoot(VX::StringW());
}

TEST_F(SkinRender, AMissingControlOrAnUnwritableFileIsAnError)
{
    std::string png = (fs::path(TestSupport::MachineRoot()) / "none.png").string();
    auto missing =
        TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"), {"render", kFixture, "noSuchControl", png});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_NE(missing.Errors.find("no top-level control of that name"), std::string::npos) << missing.Errors;
    EXPECT_FALSE(fs::exists(png));
    auto unwritable = TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"),
                                              {"render", kFixture, "pictureButton", "/nonexistent/x.png"});
    EXPECT_EQ(unwritable.ExitCode, 1);
    EXPECT_NE(unwritable.Errors.find("PNG file could not be written"), std::string::npos) << unwritable.Errors;
    EXPECT_EQ(
        TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"), {"render", kFixture, "pictureButton"}).ExitCode,
        2);
}

// A skin folder of the test's own whose current skin has the top-level panel "top" of that size,
// holding a panel "inner" of the class.
std::string SkinFolder(const std::string& name, double width, double height,
                       const std::string& innerClass = "Framework.Panel")
{
    const fs::path folder = fs::path(TestSupport::MachineRoot()) / name;
    fs::create_directories(folder);
    std::string layout = TestSupport::SkinLayoutText();
    for (double size : {width, height})
    {
        const std::string from = R"("size": {"reference": "self", "relOffset": 0, "absOffset": 0})";
        std::ostringstream to;
        to << R"("size": {"reference": "self", "relOffset": 0, "absOffset": )" << std::fixed << size << "}";
        layout.replace(layout.find(from), from.size(), to.str());
    }
    std::ofstream(folder / "Application.dsc")
        << R"({"name": "Sized", "controls": [{"class": "Framework.Panel", "skin": "Main", "lookList": [],
        "subControls": [{"name": "inner", "class": ")" +
               innerClass + R"(", "skin": "Inner", "layout": )" + TestSupport::SkinLayoutText() +
               R"(}]}, {"class": ")" + innerClass + R"(", "skin": "Inner", "lookList": []}],
        "skins": [{"name": "Main", "subControls": [{"name": "top", "class": "Framework.Panel", "skin": "Main",
        "layout": )" +
               layout + "}]}]}";
    return folder.string();
}

TEST_F(SkinRender, AClassTheToolCannotMakeIsAnErrorNamingIt)
{
    const struct
    {
        std::string source;
        std::string control;
        std::string named;
    } cases[] = {
        // The shipped panel's main control is of the panel program's own class.
        {TestSupport::SourcePath("Panel/Panel/Skin"), "mainControl",
         R"(the class "ControlPanel.MainControl" of the control "mainControl" cannot be made)"},
        {SkinFolder("unknown", 20, 10, "My.Unknown"), "top", R"(the class "My.Unknown" of the control "inner")"},
    };
    for (const auto& c : cases)
    {
        const std::string png = (fs::path(TestSupport::MachineRoot()) / "unmade.png").string();
        auto result =
            TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"), {"render", c.source, c.control, png});
        EXPECT_EQ(result.ExitCode, 1) << result.Errors;
        EXPECT_NE(result.Errors.find(c.named), std::string::npos) << result.Errors;
        EXPECT_FALSE(fs::exists(png));
    }
}

// The pixels of a control of a million pixels a side would take terabytes; one of 30,000 took
// gigabytes before it was drawn.
TEST_F(SkinRender, AControlLargerThanAnImageMayBeIsRefusedWithinAMemoryLimit)
{
    const struct
    {
        double width, height;
        int exitCode;
    } cases[] = {
        {16384, 2, 0},     {16385, 2, 1}, {2, 16385, 1}, {6000, 6000, 1}, // more than 2^25 pixels
        {30000, 30000, 1}, {1e6, 1e6, 1}, {2e9, 2e9, 1},                  // near the largest offset
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::string png = (fs::path(TestSupport::MachineRoot()) / "sized.png").string();
        fs::remove(png);
        auto result =
            SkinToolTest::RunSkinToolWithinMemoryLimit({"render", SkinFolder("sized", c.width, c.height), "top", png});
        EXPECT_EQ(result.ExitCode, c.exitCode) << result.Errors;
        if (c.exitCode == 0)
        {
            EXPECT_EQ(LoadPng(png).Width, 16384);
            continue;
        }
        EXPECT_NE(result.Errors.find("pixels, more than an image may have (16384 a side, 33554432 in all)"),
                  std::string::npos)
            << result.Errors;
        EXPECT_FALSE(fs::exists(png));
    }
}

// The largest control an image may hold takes more than the limit to draw today: a failed
// allocation is an error naming the cause, never an abort.
TEST_F(SkinRender, AControlThatCannotBeDrawnWithinTheMemoryIsAnError)
{
    if (TestSupport::kSanitizedBuild)
        GTEST_SKIP() << "a sanitizer build runs the tool without a limit of memory";
    const std::string png = (fs::path(TestSupport::MachineRoot()) / "largest.png").string();
    auto result =
        SkinToolTest::RunSkinToolWithinMemoryLimit({"render", SkinFolder("largest", 16384, 2048), "top", png});
    if (result.ExitCode == 0)
        return; // drawn within the limit after all
    EXPECT_EQ(result.ExitCode, 1) << result.Errors;
    EXPECT_NE(result.Errors.find("there is not enough memory to make and draw the control"), std::string::npos)
        << result.Errors;
    EXPECT_FALSE(fs::exists(png));
}
}
