// Text laid out in a box, measured by a renderer of fixed metrics: 7 pixels per UTF-16 unit.
#include "ZIZizuzorir/Renderer/FontText.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/support/Gui/FixedMetricRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VX;

namespace
{
class FontTextTest : public testing::Test
{
protected:
    void SetUp() override { SetMainRenderer(renderer); }
    void TearDown() override { SetMainRenderer(nullptr); }

    // A text whose font is `lineHeight` pixels high.
    RCPtr<LFontText> Text(const std::u16string& text, int32_t lineHeight = 14)
    {
        renderer->SetLineHeight(lineHeight);
        RCPtr<LFontText> made(new LFontText);
        made->mText = text.c_str();
        made->mFont = LFont::GetFont(u"Fixed", float(lineHeight), 0);
        made->mFont->GetHeight(); // measured now, at this line height
        return made;
    }

    static std::vector<std::u16string> Lines(const StringArrayT& lines)
    {
        std::vector<std::u16string> out;
        for (const StringW& line : lines)
            out.emplace_back(line.GetString(), size_t(line.GetLength()));
        return out;
    }

    RCPtr<TestSupport::Gui::LFixedMetricRenderer> renderer{new TestSupport::Gui::LFixedMetricRenderer};
};

TEST_F(FontTextTest, WrapsAtSpacesAndAfterHyphensNeverInsideAWord)
{
    struct Case
    {
        std::u16string text;
        int32_t width;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {u"one two three", 20, {u"one", u"two", u"three"}}, // narrower than any word
        {u"well-known words", 50, {u"well-", u"known", u"words"}},
        {u"a b", 21, {u"a", u"b"}}, // exactly as wide: the whole must be strictly narrower
        {u"a b", 22, {u"a b"}},
        {u"ab   cd", 14, {u"ab", u"cd"}},                  // continuation lines drop leading spaces
        {u"ab    ", 20, {u"ab", u"  ", u"  "}},            // spaces that do not fit stay
        {u"line1\r\nline2", 1000, {u"line1\r", u"line2"}}, // only LF splits
        {u"", 100, {u""}},
        {u"a\n\nb", 100, {u"a", u"", u"b"}},
        {u"trailing-", 14, {u"trailing-"}}, // a hyphen at the very end is no break
        {u"x-y-z", 30, {u"x-y-", u"z"}},
    };
    for (const Case& c : cases)
    {
        RCPtr<LFontText> text = Text(c.text);
        StringArrayT lines;
        text->WrapLines(renderer.Get(), c.width, lines);
        EXPECT_EQ(Lines(lines), c.lines) << std::string(c.text.begin(), c.text.end()) << " in " << c.width;
    }
}

TEST_F(FontTextTest, LinesArePlacedByLineHeightAndAlignment)
{
    struct Case
    {
        std::u16string text;
        int32_t lineHeight;
        float alignX, alignY;
        std::vector<RectT<float>> rects; // in a box of 100 by 100
    };
    const Case cases[] = {
        {u"a\nb\nc", 20, 0, 0.5f, {{0, 20, 7, 20}, {0, 40, 7, 20}, {0, 60, 7, 20}}},
        {u"abc\nab", 14, 1, 1, {{79, 72, 21, 14}, {86, 86, 14, 14}}},
        {u"abc", 14, 0.5f, 0, {{39.5f, 0, 21, 14}}},
        {u"", 14, 0, 0.5f, {{0, 43, 0, 14}}}, // one empty line
        // Taller than the box: centred, the block starts above it.
        {u"1\n2\n3\n4\n5\n6\n7\n8",
         20,
         0,
         0.5f,
         {{0, -30, 7, 20},
          {0, -10, 7, 20},
          {0, 10, 7, 20},
          {0, 30, 7, 20},
          {0, 50, 7, 20},
          {0, 70, 7, 20},
          {0, 90, 7, 20},
          {0, 110, 7, 20}}},
    };
    for (const Case& c : cases)
    {
        RCPtr<LFontText> text = Text(c.text, c.lineHeight);
        text->mBoxWidth = text->mBoxHeight = 100;
        text->mAlignX = c.alignX;
        text->mAlignY = c.alignY;
        ASSERT_EQ(text->Layout(), c.rects.size());
        for (uint32_t i = 0; i < c.rects.size(); ++i)
            EXPECT_EQ(*text->mLineRects.GetAt(i), c.rects[i])
                << std::string(c.text.begin(), c.text.end()) << " line " << i;
    }
}

TEST_F(FontTextTest, WrappedLayoutUsesTheBoxWidthAndKeepsItsLinesUntilEmptied)
{
    RCPtr<LFontText> text = Text(u"one two three");
    text->mWrap = true;
    text->mBoxWidth = 20;
    EXPECT_EQ(text->Layout(), 3u);
    text->mBoxWidth = 1000; // the arrays are a cache: nothing changes until they are emptied
    EXPECT_EQ(text->Layout(), 3u);
    text->mLines.Clear();
    text->mLineRects.Clear();
    EXPECT_EQ(text->Layout(), 1u);
}

// A font whose renderer reports a line height of -1 once made the block height a huge unsigned
// product, and the lines landed far outside the box: such a height counts as 0.
TEST_F(FontTextTest, ANegativeLineHeightCountsAsZero)
{
    RCPtr<LFontText> text = Text(u"a\nb\nc", -1);
    EXPECT_EQ(text->mFont->GetHeight(), -1);
    text->mBoxWidth = text->mBoxHeight = 100;
    text->mAlignY = 0.5f;
    ASSERT_EQ(text->Layout(), 3u);
    for (const RectT<float>& rect : text->mLineRects)
        EXPECT_EQ(rect.y, 50);
    EXPECT_EQ(text->GetHeightForWidth(100), 0);
}

TEST_F(FontTextTest, NaturalWidthIsTheWidestUnwrappedLineRoundedUp)
{
    renderer->SetWidth(u"ten", 10.0f);
    renderer->SetWidth(u"over", 10.02f);
    struct Case
    {
        std::u16string text;
        int32_t width;
    };
    const Case cases[] = {{u"ten\nover", 11}, {u"ten", 10}, {u"", 0}, {u"one two three", 91}};
    for (const Case& c : cases)
    {
        RCPtr<LFontText> text = Text(c.text);
        text->mWrap = true;
        text->mBoxWidth = 20;
        EXPECT_EQ(text->GetNaturalWidth(), c.width) << std::string(c.text.begin(), c.text.end());
    }
}

TEST_F(FontTextTest, BoundsAndHeightForAWidth)
{
    RCPtr<LFontText> text = Text(u"ab\nabcd");
    text->mBoxWidth = text->mBoxHeight = 100;
    text->mAlignX = 1;
    EXPECT_EQ(text->GetTextBounds(), (PointT<int32_t>{100, 28})); // the origin is always inside

    RCPtr<LFontText> wrapped = Text(u"one two three");
    EXPECT_EQ(wrapped->GetHeightForWidth(20), 14);
    wrapped->mWrap = true;
    EXPECT_EQ(wrapped->GetHeightForWidth(20), 42);
    EXPECT_EQ(wrapped->mLines.GetCount(), 0u); // the layout's arrays are not touched
}
}
