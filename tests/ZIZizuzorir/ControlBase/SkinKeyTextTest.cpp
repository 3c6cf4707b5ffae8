// The key texts of the skin model's objects, the identity they have in the keys of the objects
// that hold them and in the names of anonymous ones, byte for byte.
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"

#include <gtest/gtest.h>

using namespace SkinTests;

namespace
{
// Builds one small family of skin objects, from a colorizer up through parts, docked parts, a
// non-client list and texts to a look, and compares the text each one writes with a literal. An
// object writes the objects it holds by their names, so they are made from the bottom up, and the
// anonymous colour part's text turns up again in the rows of the texts and the look that hold it.
// Registered names such as "Black" stand in those keys in place of the object's own values.
TEST(SkinKeyText, EveryKindOfSkinObjectWritesItsKeyText)
{
    RCPtr<LColorizer> black = LColorizer::RegisterNamed(StringW(u"Black"), {0, 0, 0, 1}, 0, {}, 0, 0, 0, 0);
    RCPtr<LVisualPartDescriptor> blackPart = LVisualPartDescriptor::FindOrCreateColorPart(black, {4, 4}, 0, 1, {});
    RCPtr<LVisualPartDescriptor> thumb = LVisualPartDescriptor::FindOrCreateImagePart(
        {StringW(u"slider_thumb_normal_large.png"), {0, 0, 176, 24}}, 2, nullptr, 1, {});
    // 0.01f has no exact binary value, so the key holds what the float really stores, to twenty
    // significant digits; 1 and 0.5 are exact and stay short.
    RCPtr<LVisualPartDescriptor> faint = LVisualPartDescriptor::FindOrCreateColorPart(black, {1, 2}, 1, 0.01f, {});
    // A region given as x, y, width, height is written as top, left, bottom, right: {1, 2, 3, 4}
    // becomes 2:1:6:4, since 2 + 4 = 6 and 1 + 3 = 4, and the mask's {5, 6, 7, 8} becomes
    // 6:5:14:12. The size 3:4 follows the image's region.
    RCPtr<LVisualPartDescriptor> masked = LVisualPartDescriptor::FindOrCreateImagePart(
        {StringW(u"a.png"), {1, 2, 3, 4}}, 3, black, 0.5f, {StringW(u"m.png"), {5, 6, 7, 8}});
    RCPtr<LVisualPartDescriptor> corner =
        LVisualPartDescriptor::RegisterNamedColorPart(StringW(u"PopupMenu.Dorvic.tl"), black, {3, 3}, 0, 1, {});
    ASSERT_TRUE(corner);

    // Width and height are written only when their flags are set, as tagged fields behind the four
    // offsets: W6 and H7 here, but H-2 alone for the next placement.
    LDockedPart::Offsets sized = Docked(5, -1, 2, -3, 4);
    sized.mHasWidth = true;
    sized.mWidth = 6;
    sized.mHasHeight = true;
    sized.mHeight = 7;
    LDockedPart::Offsets tall = Docked(8);
    tall.mHasHeight = true;
    tall.mHeight = -2;
    RCPtr<LDockedPart> topLeft = LDockedPart::FindOrCreate(corner, Docked(3));
    RCPtr<LDockedPart> bottom = LDockedPart::FindOrCreate(corner, tall);
    // The list joins its parts' keys with nothing between them, so the 8 that opens the second key
    // stands directly behind the name that ends the first.
    RCPtr<LNonClientList> frame = LNonClientList::FindOrCreate(Parts({topLeft, bottom}));

    TextPlacement centred;
    centred.mRightRel = 1;
    centred.mBottomRel = 1;
    centred.mAlignX = 0.5f;
    centred.mAlignY = 0.5f;
    LFontDescriptor arial;
    arial.mFamily = StringW(u"Arial");
    arial.mStyle = 1;
    arial.mSize = 11;
    arial.mXOverflow = 1;
    arial.mYOverflow = 1;
    // Without a font the text's key ends at the part's name; with one, a colon and the font's key
    // follow.
    RCPtr<LLookTextDescriptor> plainText(new LLookTextDescriptor(centred, blackPart, nullptr));
    RCPtr<LLookTextDescriptor> arialText(new LLookTextDescriptor(centred, blackPart, &arial));
    RCPtr<LLookDescriptorBase> look =
        LLookDescriptorBase::RegisterNamed(StringW(u"Key.Look"), Client(corner, 4, 0, -4, 0), frame, plainText);
    ASSERT_TRUE(look);

    const StringW P(u"AAAAAAAAAAAAAIA/AAAAAAAAAD8AAAAAAAAAAAAAgD8AAAAAAAAAPw==");
    const StringW B(u"*:0:0:0:0:4:4:0:Black:1::0:0:0:0");
    const struct
    {
        const char* What;
        StringW Actual;
        StringW Expected;
    } cases[] = {
        {"colour part", blackPart->ToString(), StringW(u":0:0:0:0:4:4:0:Black:1::0:0:0:0")},
        {"anonymous colour part's name", blackPart->GetName(), B},
        {"centred image region's name", thumb->GetName(),
         StringW(u"*slider_thumb_normal_large.png:0:0:24:176:176:24:2::1::0:0:0:0")},
        {"float modifier 0.01", faint->ToString(), StringW(u":0:0:0:0:1:2:1:Black:0.0099999997764825820923::0:0:0:0")},
        {"image with colorizer and mask", masked->ToString(),
         StringW(u"a.png:2:1:6:4:3:4:3:Black:0.5:m.png:6:5:14:12")},
        {"no region", ImageRegion{StringW(), {1, 2, 3, 4}}.ToString(), StringW(u":0:0:0:0")},
        {"image found below folders, named by its file alone",
         ImageRegion{StringW(u"/home/author/skin/Images/a.png"), {1, 2, 3, 4}}.ToString(), StringW(u"a.png:2:1:6:4")},
        {"docked part", topLeft->ToString(), StringW(u"3:0:0:0:0:PopupMenu.Dorvic.tl")},
        {"placement with width and height", sized.ToString(), StringW(u"5:-1:2:-3:4:W6:H7")},
        {"non-client list, keys sorted", frame->ToString(),
         StringW(u"3:0:0:0:0:PopupMenu.Dorvic.tl8:0:0:0:0:H-2:PopupMenu.Dorvic.tl")},
        {"empty non-client list", LNonClientList::GetEmpty()->ToString(), StringW()},
        {"default font", LFontDescriptor().ToString(), StringW(u":-1:0:0::-1:-1")},
        {"font", arial.ToString(), StringW(u"Arial:1:11:0::1:1")},
        {"centred whole-box placement", centred.ToBase64(), P},
        {"text with the default font", plainText->ToString(), P + StringW(u":") + B},
        {"text with a font", arialText->ToString(), P + StringW(u":") + B + StringW(u":Arial:1:11:0::1:1")},
        {"no text", LLookTextDescriptor::GetNoText()->ToString(),
         StringW(u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==:")},
        {"look", look->ToString(),
         StringW(u"15:4:0:-4:0:PopupMenu.Dorvic.tl:") + frame->GetName() + StringW(u":") + P + StringW(u":") + B},
        {"look entry", LLookDescriptor::Create(look)->ToString(), look->ToString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Actual, c.Expected) << c.What;
}
}
