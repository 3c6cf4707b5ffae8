// The XML fixture's documents and image compiled into this program as its resources: the
// source "::" dumps as the folder does, with "::" image paths; and the fixture's controls drawn
// offscreen look exactly like the same controls of an equivalent JSON description (whose
// skin objects have names of their own, so that each side draws its own parts and bitmaps).
#include "Programs/SkinTool/SkinDump.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/JsonSkinReader.h"
#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"
#include "ZIZizuzorir/ControlBase/Look.h"
#include "tests/Programs/SkinTool/ExpectedText.h"
#include "tests/ZIZizuzorir/Renderer/RendererTestSupport.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/Image.h"
#include "tests/support/Gui/ImageComparison.h"

#include <sstream>

using namespace VX;
using TestSupport::Gui::Image;

namespace
{
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

TEST(XmlSkinResources, TheCompiledInDocumentsDumpAsTheFolderDoes)
{
    std::ostringstream dump;
    std::string error;
    ASSERT_EQ(SkinTool::DumpSkinSource(StringW(u"::"), dump, error), 0) << error;
    std::string text = dump.str();
    ASSERT_NE(text.find("storage kind 1\napplication \"::\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("image \"corner.png\" \"::corner.png\""), std::string::npos) << text;
    ReplaceAll(text, "application \"::\"", "application \"XmlFixture\"");
    ReplaceAll(text, "\"::corner.png\"", "\"Images/corner.png\"");
    SkinToolTest::ExpectText(TestSupport::SourcePath("tests/Programs/SkinTool/ExpectedXmlDump.txt"), "XmlResourceDump",
                             text);
}

// Every look of the control and of its sub-controls, each at the size of its control's layout,
// drawn by the GDI+ renderer into an offscreen context over a grey background.
std::vector<Image> DrawLooks(const LControlDescriptor& control)
{
    std::vector<Image> images;
    const int32_t width = static_cast<int32_t>(control.mLayout->mAxes[0].size.absOffset);
    const int32_t height = static_cast<int32_t>(control.mLayout->mAxes[1].size.absOffset);
    const LSkinDescriptor& skin = *control.GetSkinDescriptor();
    for (uint32_t i = 0; skin.GetLookDescriptors() && i < skin.GetLookDescriptors()->GetCount(); ++i)
    {
        const RCPtr<LLookDescriptor>& descriptor = *skin.GetLookDescriptors()->GetAt(i);
        if (!descriptor)
            continue;
        RCPtr<LRenderer> renderer(new LGDIRenderer());
        RCPtr<LRenderContextInfo> context;
        EXPECT_EQ(S_OK, renderer->InitRenderContextInfo({0, 0, width, height}, nullptr, false, context));
        RCPtr<LLook> look = LLook::Create(descriptor, false);
        look->SetSize(width, height);
        renderer->RenderStart(context);
        renderer->FillRect({0, 0, width, height}, ColorRGBA::FromARGB(0xFF808080u), false);
        RectList everything;
        everything.AddRect(EdgeRect{0, 0, width, height});
        look->DrawNonClient(*renderer, everything);
        look->DrawClient(*renderer, everything);
        renderer->RenderFinish(context);
        auto* gdi = dynamic_cast<LGDIRenderContextInfo*>(context.Get());
        Image image = Image::Filled(width, height, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.At(x, y) = RendererTests::SurfacePixel(*gdi->mFrontSurface, x, y);
        images.push_back(image);
    }
    for (uint32_t i = 0; i < skin.GetSubControls()->GetCount(); ++i)
    {
        const LControlDescriptor& child = **skin.GetSubControls()->GetAt(i);
        if (child.GetSkinDescriptor() && child.GetSkinDescriptor()->GetLookDescriptors())
            for (Image& image : DrawLooks(child))
                images.push_back(image);
    }
    return images;
}

TEST(XmlSkinResources, AControlFromXmlDrawsLikeTheSameControlFromJson)
{
    // The XML documents first: the JSON reader's registrations then meet them.
    RCPtr<LControlFactory> factory = LControlFactory::Create(StringW(u"::"));
    ASSERT_EQ(0, factory->LoadApplicationDescriptor(StringW(u"::"), kLcidEnglish));
    ASSERT_EQ(LControlFactory::kStorageXml, factory->GetStorageKind());
    const LAppSkin& xmlSkin = **factory->GetApplicationDescriptor()->GetSkins().GetAt(0);
    const LControlDescriptor& fromXml = **xmlSkin.GetControlDescriptors().GetAt(0);

    RCPtr<LApplicationDescriptor> json;
    std::string error;
    ASSERT_EQ(0, JsonSkinReader::ReadApplicationDescriptor(
                     json,
                     JsonSkinStore::ReadFile(
                         StringW(TestSupport::SourcePath("tests/Programs/SkinTool/XmlFixtureEquivalent.dsc").c_str())),
                     StringW(u"::"), &error))
        << error;
    const LControlDescriptor& fromJson = **(*json->GetSkins().GetAt(0))->GetControlDescriptors().GetAt(0);
    ASSERT_EQ(u"mainControl", std::u16string(fromJson.GetControlName().GetString()));

    std::vector<Image> xmlImages = DrawLooks(fromXml), jsonImages = DrawLooks(fromJson);
    // The panel's look and the label's.
    ASSERT_EQ(2u, xmlImages.size());
    ASSERT_EQ(2u, jsonImages.size());
    for (size_t i = 0; i < xmlImages.size(); ++i)
        EXPECT_TRUE(TestSupport::Gui::ImagesEqual(xmlImages[i], jsonImages[i])) << i;
    // The corner image, the frame's line and the shaded client part are all drawn.
    EXPECT_EQ(0xFFFFFFFFu, xmlImages[0].At(0, 0));
    EXPECT_EQ(0xFF000000u, xmlImages[0].At(10, 0));
    EXPECT_NE(0xFF808080u, xmlImages[0].At(10, 10));
    factory->SetApplicationDescriptor(nullptr);
}
}
