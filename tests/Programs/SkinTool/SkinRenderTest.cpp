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
#include "tests/support/Imaging/ImageFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SkinLayoutText.h"
#include "tests/support/TestRoot.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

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

// A sub-control's layout of that size.
std::string SizedLayout(double width, double height)
{
    std::string layout = TestSupport::SkinLayoutText();
    for (double size : {width, height})
    {
        const std::string from = R"("size": {"reference": "self", "relOffset": 0, "absOffset": 0})";
        std::ostringstream to;
        to << R"("size": {"reference": "self", "relOffset": 0, "absOffset": )" << std::fixed << size << "}";
        layout.replace(layout.find(from), from.size(), to.str());
    }
    return layout;
}

// A skin folder of the test's own whose current skin has the top-level panel "top" of that size,
// holding a panel "inner" of the class.
std::string SkinFolder(const std::string& name, double width, double height,
                       const std::string& innerClass = "Framework.Panel")
{
    const fs::path folder = fs::path(TestSupport::MachineRoot()) / name;
    fs::create_directories(folder);
    const std::string layout = SizedLayout(width, height);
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

// A skin folder of the test's own whose top-level 8 × 8 panel "top" draws the parts (JSON
// records) through one look: the first as its client part, the others docked over it.
std::string PartsFolder(const std::string& name, const std::vector<std::string>& parts)
{
    const fs::path folder = fs::path(TestSupport::MachineRoot()) / name;
    fs::create_directories(folder / "Images");
    std::string records, docked;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        records += (i ? ", " : "") + parts[i];
        if (i > 0)
            docked += std::string(i > 1 ? ", " : "") + R"({"name": "P)" + std::to_string(i) +
                      R"(", "offsetLeft": 0, "offsetTop": 0, "width": 4, "height": 4})";
    }
    std::ofstream(folder / "Application.dsc")
        << R"({"name": "Parts", "colorizers": [{"name": "C", "type": "linearGradient", "color": "#FF0000FF",
        "gradientEndColor": "#0000FFFF", "gradientEndX": 1, "gradientEndY": 1}], "parts": [)"
        << records << R"(], "nonClientLists": [{"name": "N", "parts": [)" << docked
        << R"(]}], "looks": [{"name": "L", "nonClientList": "N", "clientPart": {"name": "P0", "offsetLeft": 0,
        "offsetTop": 0, "offsetRight": 0, "offsetBottom": 0}}],
        "controls": [{"class": "Framework.Panel", "skin": "Main", "lookList": ["L"]}],
        "skins": [{"name": "Standard", "subControls": [{"name": "top", "class": "Framework.Panel", "skin": "Main",
        "layout": )"
        << SizedLayout(8, 8) << "}]}]}";
    return folder.string();
}

std::string GradientPart(int index, int64_t width, int64_t height, const char* resize)
{
    return R"({"name": "P)" + std::to_string(index) + R"(", "width": )" + std::to_string(width) + R"(, "height": )" +
           std::to_string(height) + R"(, "resize": ")" + resize + R"(", "colorizer": "C"})";
}

// An image part of the file, placed in the folder's images as a blank image of that size.
std::string ImagePart(const std::string& folder, int index, uint32_t width, uint32_t height)
{
    const std::string file = "blank" + std::to_string(index) + ".png";
    TestSupport::WriteBytes((fs::path(folder) / "Images" / file).string(), TestSupport::EncodeBlankPng(width, height));
    return R"({"name": "P)" + std::to_string(index) + R"(", "width": )" + std::to_string(width) + R"(, "height": )" +
           std::to_string(height) + R"(, "resize": "stretch", "imageFile": ")" + file +
           R"(", "imageLocX": 0, "imageLocY": 0})";
}

// A part may declare any size a description can hold; drawn into 8 × 8 it costs what 8 × 8
// pixels cost, within the tool's memory limit, and shows what of it that drawing shows.
TEST_F(SkinRender, AGradientPartCostsWhatItIsDrawnAtWhateverSizeItDeclares)
{
    const struct
    {
        int64_t width, height;
        const char* resize;
        int x, y;      // a pixel of the picture
        uint32_t near; // its colour within a few steps
    } cases[] = {
        {16384, 16384, "stretch", 0, 0, 0xFFEF0010u},        {16384, 16384, "stretch", 7, 7, 0xFF1000EFu},
        {2147483647, 2147483647, "tile", 7, 7, 0xFFFF0000u}, // its first pixels
        {16384, 16384, "center", 4, 4, 0xFF800080u},         // its middle ones
        {2147483647, 16384, "stretch", 7, 7, 0xFF1000EFu},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " " << c.resize);
        const std::string folder =
            PartsFolder("gradient" + std::to_string(index++), {GradientPart(0, c.width, c.height, c.resize)});
        const std::string png = folder + "/top.png";
        auto result = SkinToolTest::RunSkinToolWithinMemoryLimit({"render", folder, "top", png});
        ASSERT_EQ(result.ExitCode, 0) << result.Errors;
        EXPECT_EQ(result.Errors, "");
        const uint32_t pixel = LoadPng(png).At(c.x, c.y);
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int(pixel >> shift & 0xFF), int(c.near >> shift & 0xFF), 4) << std::hex << pixel;
    }
}

// The tool and its arguments within `bytes` of address space.
TestSupport::ProgramResult RunSkinToolWithin(uint64_t bytes, const std::vector<std::string>& arguments)
{
    std::vector<std::string> words = TestSupport::WithinAddressSpace(bytes);
    words.push_back(TestSupport::BuiltFile("tolvar-skin"));
    words.insert(words.end(), arguments.begin(), arguments.end());
    return TestSupport::RunProgram(words[0], {words.begin() + 1, words.end()});
}

// An image of the largest size the decoder takes (128 MiB of pixels) is decoded within the
// limit, halfway between what the tool takes with it decoded and with the copy drawing makes of
// it too: that copy cannot be had, the picture is not written as if whole, and the tool names
// the part.
TEST_F(SkinRender, APartWhoseDrawingRunsOutOfMemoryIsAnErrorNamingIt)
{
    if (TestSupport::kSanitizedBuild)
        GTEST_SKIP() << "a sanitizer build runs the tool without a limit of memory";
    const std::string folder = (fs::path(TestSupport::MachineRoot()) / "largest-image").string();
    fs::create_directories(folder + "/Images");
    PartsFolder("largest-image", {ImagePart(folder, 0, 16384, 2048)});
    const std::string png = folder + "/top.png";
    auto result = RunSkinToolWithin(uint64_t{216} << 20, {"render", folder, "top", png});
    EXPECT_EQ(result.ExitCode, 1) << result.Errors;
    EXPECT_NE(result.Errors.find("the part \"P0\" could not be drawn: out of memory"), std::string::npos)
        << result.Errors;
    EXPECT_FALSE(fs::exists(png));
}

// Each image is within the decoder's bound, and together they pass the bound of what a
// program's images may hold: the one past it is left out, named with the reason, and the
// picture drawn without it.
TEST_F(SkinRender, ImagesPastTheirBoundTogetherAreLeftOutNamingTheImage)
{
    const std::string folder = (fs::path(TestSupport::MachineRoot()) / "many-images").string();
    fs::create_directories(folder + "/Images");
    std::vector<std::string> parts;
    for (int i = 0; i < 3; ++i)
        parts.push_back(ImagePart(folder, i, 4096, 4096));
    PartsFolder("many-images", parts);
    const std::string png = folder + "/top.png";
    // Room for all three, drawn.
    auto result = RunSkinToolWithin(uint64_t{768} << 20, {"render", folder, "top", png});
    EXPECT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_TRUE(fs::exists(png));
    const std::string reason = ": the images held would take more than 33554432 pixels together";
    int named = 0;
    for (int i = 0; i < 3; ++i)
        named += result.Errors.find("without the image " + folder + "/Images/blank" + std::to_string(i) + ".png" +
                                    reason) != std::string::npos;
    EXPECT_EQ(named, 1) << result.Errors;
}
}
