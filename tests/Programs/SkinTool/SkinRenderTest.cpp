// tolvar-skin render run as the separate program it is, over the controls' fixture skin: a
// button of an image and colour looks drawn exactly as the committed golden image, a label's
// ink inside the text box the label measures in this process, and the errors.
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Renderer/Gdi/GDIRenderer.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/ZIZizuzorir/Controls/ControlFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/FixtureFonts.h"
#include "tests/support/Gui/ImageComparison.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <cmath>
#include <filesystem>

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
}
