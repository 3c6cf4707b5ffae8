/*
 * Checks how a font description is completed from a base: fields it sets win, the others are taken
 * over, and a relative size is multiplied by that of the base. The first test goes through the
 * fields one at a time and then all together, comparing whole descriptions as text. The second
 * chains two resolutions, as happens along a path from a system font over a skin to a control. The
 * result of one step is the base of the next.
 */
#include "ZIZizuzorir/ControlBase/FontDescriptor.h"

#include <gtest/gtest.h>

namespace VX
{
namespace
{
// A style or overflow of -1 and a size of 0 mean that the field is not set. Style 0 is a real
// value, which is why the style needs -1 for that.
LFontDescriptor Font(const char16_t* family, int32_t style, float size, bool relative, int32_t xOverflow,
                     int32_t yOverflow)
{
    LFontDescriptor font;
    font.mFamily = StringW(family);
    font.mStyle = style;
    font.mSize = size;
    font.mSizeIsRelative = relative;
    font.mXOverflow = xOverflow;
    font.mYOverflow = yOverflow;
    return font;
}

// Each field a font sets replaces the base's; what it leaves unset comes from the base, and a
// relative size scales the base's.
TEST(FontDescriptor, ResolvingAgainstABaseTakesEachFieldTheFontSets)
{
    const LFontDescriptor base = Font(u"Sans", 1, 10, false, kTextOverflowClip, kTextOverflowWrap);
    const struct
    {
        const char* what;
        LFontDescriptor font;
        LFontDescriptor expected;
    } cases[] = {
        {"nothing set", LFontDescriptor(), base},
        {"family", Font(u"Serif", -1, 0, false, -1, -1),
         Font(u"Serif", 1, 10, false, kTextOverflowClip, kTextOverflowWrap)},
        {"style 0 is set", Font(u"", 0, 0, false, -1, -1),
         Font(u"Sans", 0, 10, false, kTextOverflowClip, kTextOverflowWrap)},
        {"absolute size", Font(u"", -1, 14, false, -1, -1),
         Font(u"Sans", 1, 14, false, kTextOverflowClip, kTextOverflowWrap)},
        {"relative size", Font(u"", -1, 1.5f, true, -1, -1),
         Font(u"Sans", 1, 15, false, kTextOverflowClip, kTextOverflowWrap)},
        {"relative flag without a size", Font(u"", -1, 0, true, -1, -1), base},
        {"overflows", Font(u"", -1, 0, false, kTextOverflowExpand, kTextOverflowClip),
         Font(u"Sans", 1, 10, false, kTextOverflowExpand, kTextOverflowClip)},
        {"everything", Font(u"Mono", 2, 0.5f, true, kTextOverflowWrap, kTextOverflowExpand),
         Font(u"Mono", 2, 5, false, kTextOverflowWrap, kTextOverflowExpand)},
    };
    // A relative size comes out absolute: 1.5 over a base of 10 gives 15 with the relative flag
    // cleared. Without a size the flag has nothing to scale, and the base's 10 remains.
    for (const auto& c : cases)
    {
        RCPtr<LFontDescriptor> resolved = c.font.ResolveAgainst(base);
        ASSERT_TRUE(resolved) << c.what;
        // The result is an object of its own even when nothing is set and it equals the base.
        EXPECT_NE(resolved.Get(), &base) << c.what;
        EXPECT_EQ(resolved->ToString().ToNarrow().GetString(),
                  std::string(c.expected.ToString().ToNarrow().GetString()))
            << c.what;
    }
}

// Resolving along a path: a relative size over a relative size multiplies twice.
TEST(FontDescriptor, ResolvedFontsChainAlongAPath)
{
    const LFontDescriptor system = Font(u"Sans", 0, 8, false, -1, -1);
    const LFontDescriptor skin = Font(u"", -1, 2, true, -1, -1);
    const LFontDescriptor control = Font(u"Serif", -1, 0.75f, true, -1, -1);
    // The skin is resolved first, 2 times 8 = 16, then the control over that, 0.75 times 16 = 12.
    // The inner result is a temporary that lives until the end of the statement, long enough for
    // the outer call to read it.
    RCPtr<LFontDescriptor> resolved = control.ResolveAgainst(*skin.ResolveAgainst(system));
    EXPECT_EQ(resolved->mFamily, StringW(u"Serif"));
    EXPECT_FLOAT_EQ(resolved->mSize, 12);
    EXPECT_EQ(resolved->mStyle, 0);
}
}
}
