// The FreeType font renderer on the fixture DejaVu Sans, its glyphs handed to a recording
// glyph processor.
#include "ZIZizuzorir/Renderer/FontRenderer/FreetypeFontRenderer.h"

#include "ZIZizuzorir/Renderer/Font.h"
#include "ZIZizuzorir/Renderer/FontRenderer/FontFileInfo.h"
#include "tests/ZIZizuzorir/Renderer/FontRenderer/FontFileWriter.h"
#include "tests/ZIZizuzorir/Renderer/FontRenderer/RecordingGlyphProcessor.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/FixtureFonts.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <set>

namespace
{
using TestSupport::Fonts::RecordingGlyphProcessor;
using Glyph = VX::LGlyphProcessor::SGlyph;

// Each test gets a new fixture, and with it an empty recorder and the fixture font folder. The
// folder is read when a renderer is made while no other is alive, so a test that wants another
// folder must set it before its first MakeRenderer.
class FreetypeFontRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::Gui::UseFixtureFonts();
        UseFontFolder(TestSupport::SourcePath("tests/fixtures/fonts"));
    }
    void TearDown() override { unsetenv("TOLVAR_FONT_FOLDERS"); }

    // The folder the next first font renderer scans.
    static void UseFontFolder(const std::string& folder) { setenv("TOLVAR_FONT_FOLDERS", folder.c_str(), 1); }

    static VX::RCPtr<VX::LFreetypeFontRenderer> MakeRenderer(const VX::RCPtr<RecordingGlyphProcessor>& glyphs)
    {
        // The recorder takes both processor places, so the runs of MeasureText, which is given no
        // processor, are recorded as well.
        return new VX::LFreetypeFontRenderer(glyphs, glyphs);
    }

    static VX::RCPtr<VX::LFont> DejaVu(float size) { return VX::LFont::GetFont(u"DejaVu Sans", size, 0); }

    VX::RCPtr<RecordingGlyphProcessor> mGlyphs = new RecordingGlyphProcessor();
};

TEST_F(FreetypeFontRendererTest, AFontOf12PointsAt96DpiIsAtLeast16PixelsHigh)
{
    VX::RCPtr<VX::LFreetypeFontRenderer> renderer = MakeRenderer(mGlyphs);
    int32_t height = 0, ascent = 0, descent = 0;
    ASSERT_EQ(renderer->GetFontMetrics(DejaVu(12), height, ascent, descent), S_OK);
    // 12 points are 12 * 96 / 72 = 16 pixels for the em; a line may be higher than that, hence no
    // exact value.
    EXPECT_GE(height, 16);
    // y grows downwards from the baseline, so the ascent is negative and the descent positive.
    EXPECT_LT(ascent, 0);
    EXPECT_GT(descent, 0);
    EXPECT_GE(height, descent - ascent);
}

TEST_F(FreetypeFontRendererTest, BelowEightPointsGlyphsAreMonochromeFromEightAntiAliased)
{
    VX::RCPtr<VX::LFreetypeFontRenderer> renderer = MakeRenderer(mGlyphs);
    for (auto [size, monochrome] : {std::pair{7.5f, true}, std::pair{8.0f, false}})
    {
        SCOPED_TRACE(size);
        ASSERT_EQ(renderer->RenderString(u"Agw", DejaVu(size), mGlyphs, 0, 0, VX::LGlyphProcessor::RunDraw), 3);
        // The recorder starts its glyph list anew with each run: the second size finds 3 glyphs
        // here too, not 6.
        ASSERT_EQ(mGlyphs->mGlyphs.size(), 3u);
        // Collects the pixel values that occur anywhere in the three bitmaps.
        std::set<int> values;
        for (const Glyph& glyph : mGlyphs->mGlyphs)
        {
            ASSERT_TRUE(glyph.mBitmap);
            for (int32_t y = 0; y < glyph.mBitmap->GetHeight(); ++y)
            {
                for (int32_t x = 0; x < glyph.mBitmap->GetWidth(); ++x)
                    values.insert(*glyph.mBitmap->GetPixelAddress(x, y));
            }
        }
        // The monochrome size must show at least one full pixel, as blank bitmaps would otherwise
        // pass for monochrome.
        EXPECT_TRUE(values.count(255) || !monochrome);
        bool onlyFullOrEmpty = std::all_of(values.begin(), values.end(), [](int v) { return v == 0 || v == 255; });
        // For 8 points this asks for the opposite: some value strictly between 0 and 255 must
        // occur.
        EXPECT_EQ(onlyFullOrEmpty, monochrome);
    }
}

TEST_F(FreetypeFontRendererTest, TheEmptyStringMeasuresOneWideFromAscentToDescent)
{
    VX::RCPtr<VX::LFreetypeFontRenderer> renderer = MakeRenderer(mGlyphs);
    int32_t height = 0, ascent = 0, descent = 0;
    ASSERT_EQ(renderer->GetFontMetrics(DejaVu(10), height, ascent, descent), S_OK);
    VX::RectT<float> box = renderer->MeasureText(u"", DejaVu(10));
    // The box starts at the negative ascent and reaches down to the descent: -10 and 3 would give
    // a top of -10 and a height of 13. Its width is 1, not 0, though there is no text.
    EXPECT_EQ(box, (VX::RectT<float>{0, float(ascent), 1, float(descent - ascent)}));
    // Asking for the metrics opened no run, while measuring opened one even for the empty string.
    EXPECT_EQ(mGlyphs->mRunFlags, std::vector<uint32_t>{VX::LGlyphProcessor::RunMeasure});
}

TEST_F(FreetypeFontRendererTest, RunsPassTheirFlagsAndGlyphsInStringOrder)
{
    VX::RCPtr<VX::LFreetypeFontRenderer> renderer = MakeRenderer(mGlyphs);
    renderer->MeasureText(u"ab", DejaVu(10));
    renderer->RenderString(u"abc", DejaVu(10), mGlyphs, 5, 0, VX::LGlyphProcessor::RunDraw);
    // The flags of all runs are kept, in order: 3 for measuring, 15 for drawing. They are written
    // as numbers so that a change to the constants shows here.
    EXPECT_EQ(mGlyphs->mRunFlags, (std::vector<uint32_t>{3, 15}));
    // Each run that was begun has also been ended.
    EXPECT_EQ(mGlyphs->mOpenRuns, 0);
    ASSERT_EQ(mGlyphs->mGlyphs.size(), 3u);
    for (int32_t i = 0; i < 3; ++i)
    {
        // The 5 passed to RenderString is the index of the string's first character, so the glyphs
        // are numbered 5, 6 and 7.
        EXPECT_EQ(mGlyphs->mGlyphs[i].mIndex, 5 + i);
        EXPECT_EQ(mGlyphs->mGlyphs[i].mCharCode, u"abc"[i]);
        EXPECT_EQ(mGlyphs->mGlyphs[i].mPenY, 0);
    }
    EXPECT_LT(mGlyphs->mGlyphs[0].mPenX, mGlyphs->mGlyphs[1].mPenX);
    EXPECT_LT(mGlyphs->mGlyphs[1].mPenX, mGlyphs->mGlyphs[2].mPenX);
}

// U+4E00 is not in DejaVu Sans: "A", then "V" where the missing character would have begun
// (kerned against "A" as in "AV").
TEST_F(FreetypeFontRendererTest, AMissingCharacterIsSkippedAndTheNextGlyphTakesItsPlace)
{
    VX::RCPtr<VX::LFreetypeFontRenderer> renderer = MakeRenderer(mGlyphs);
    renderer->RenderString(u"AV", DejaVu(12), mGlyphs, 0, 0, VX::LGlyphProcessor::RunDraw);
    ASSERT_EQ(mGlyphs->mGlyphs.size(), 2u);
    float expectedX = mGlyphs->mGlyphs[1].mPenX;

    // Emptied so that the second run starts like the first, with no glyph answered from the cache.
    mGlyphs->mCache.clear();
    // The result counts the characters passed over, the missing one included, while only two
    // glyphs reach the processor.
    EXPECT_EQ(renderer->RenderString(u"A\u4E00V", DejaVu(12), mGlyphs, 0, 0, VX::LGlyphProcessor::RunDraw), 3);
    ASSERT_EQ(mGlyphs->mGlyphs.size(), 2u);
    EXPECT_EQ(mGlyphs->mGlyphs[1].mCharCode, u'V');
    // The index is the place in the string, so the skipped character leaves a gap from 0 to 2.
    EXPECT_EQ(mGlyphs->mGlyphs[1].mIndex, 2);
    EXPECT_EQ(mGlyphs->mGlyphs[1].mPenX, expectedX);
}

// A character past U+FFFF is two UTF-16 units and one glyph: U+1F600 (a face) and U+1D5A0 (a
// sans-serif mathematical A) are in DejaVu Sans. Each is handed on once, by its code point, at
// the index of its first unit, and takes room; a unit of no pair stands for U+FFFD.
TEST_F(FreetypeFontRendererTest, ACharacterPastUFFFFIsOneGlyphOfItsCodePoint)
{
    VX::RCPtr<VX::LFreetypeFontRenderer> renderer = MakeRenderer(mGlyphs);
    // The literal is split because "c" is a hexadecimal digit and would otherwise be read as part
    // of the escape before it. The units are a at 0, the face at 1 and 2, b at 3, the mathematical
    // A at 4 and 5, the lone surrogate at 6 and c at 7.
    const std::u16string text = u"a\U0001F600b\U0001D5A0\xD800"
                                u"c";
    // The result counts UTF-16 units: 8 here, for 6 glyphs.
    EXPECT_EQ(renderer->RenderString(text.c_str(), DejaVu(12), mGlyphs, 0, 0, VX::LGlyphProcessor::RunDraw),
              int32_t(text.size()));
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, u'a'},    {1, 0x1F600}, {3, u'b'},
                                                               {4, 0x1D5A0}, {6, 0xFFFD},  {7, u'c'}};
    ASSERT_EQ(mGlyphs->mGlyphs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(mGlyphs->mGlyphs[i].mIndex, expected[i].first) << i;
        EXPECT_EQ(mGlyphs->mGlyphs[i].mCharCode, expected[i].second) << i;
        // Glyph 0 is what a font shows for a character it lacks, so any other index means that the
        // character was found.
        EXPECT_NE(mGlyphs->mGlyphs[i].mGlyphIndex, 0u) << i;
        if (i > 0)
        {
            EXPECT_LT(mGlyphs->mGlyphs[i - 1].mPenX, mGlyphs->mGlyphs[i].mPenX) << i;
        }
    }
    // Measured the same way: wider than the text without them by at least the face's advance.
    const float with = renderer->MeasureText(u"a\U0001F600b", DejaVu(12)).width;
    const float without = renderer->MeasureText(u"ab", DejaVu(12)).width;
    // At 12 points the em is 16 pixels, so the face has to add more than half an em.
    EXPECT_GT(with, without + 8);
}

TEST_F(FreetypeFontRendererTest, ASecondRenderOfTheSameStringLoadsNoGlyph)
{
    VX::RCPtr<VX::LFreetypeFontRenderer> renderer = MakeRenderer(mGlyphs);
    renderer->RenderString(u"Tolvar", DejaVu(11), mGlyphs, 0, 0, VX::LGlyphProcessor::RunDraw);
    // A copy, as the next run replaces the recorder's list.
    std::vector<Glyph> first = mGlyphs->mGlyphs;
    ASSERT_EQ(first.size(), 6u);

    renderer->RenderString(u"Tolvar", DejaVu(11), mGlyphs, 0, 0, VX::LGlyphProcessor::RunDraw);
    // 0 is the processor's answer for a glyph it already has. No bitmap is made for it then, which
    // the loop below checks.
    EXPECT_EQ(mGlyphs->mAnswers, std::vector<uint16_t>(6, 0));
    ASSERT_EQ(mGlyphs->mGlyphs.size(), 6u);
    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_FALSE(mGlyphs->mGlyphs[i].mBitmap);
        EXPECT_EQ(mGlyphs->mGlyphs[i].mPenX, first[i].mPenX);
        EXPECT_EQ(mGlyphs->mGlyphs[i].mGlyphIndex, first[i].mGlyphIndex);
    }

    // What the processor keeps is all the renderer uses: a glyph loaded from the font would
    // bring its own advance (and kerning shifts with the font's own glyphs only).
    for (auto& [key, glyph] : mGlyphs->mCache)
        glyph.mAdvance = Glyph::PackAdvance(10 * 64, 0);
    // "l" occurs in "Tolvar", so all three glyphs come from the cache, where the advance is now 10
    // * 64 sixty-fourths of a pixel, that is 10 pixels.
    renderer->RenderString(u"lll", DejaVu(11), mGlyphs, 0, 0, VX::LGlyphProcessor::RunDraw);
    ASSERT_EQ(mGlyphs->mGlyphs.size(), 3u);
    EXPECT_EQ(mGlyphs->mGlyphs[1].mPenX - mGlyphs->mGlyphs[0].mPenX, 10);
    EXPECT_EQ(mGlyphs->mGlyphs[2].mPenX - mGlyphs->mGlyphs[1].mPenX, 10);
}

TEST_F(FreetypeFontRendererTest, AGlyphTallerThan127PixelsKeepsItsBox)
{
    VX::RCPtr<VX::LFreetypeFontRenderer> renderer = MakeRenderer(mGlyphs);
    // 150 points are 150 * 96 / 72 = 200 pixels for the em, which takes the box of "W" past 127,
    // the most a signed byte can hold.
    renderer->RenderString(u"W", DejaVu(150), mGlyphs, 0, 0, VX::LGlyphProcessor::RunDraw);
    ASSERT_EQ(mGlyphs->mGlyphs.size(), 1u);
    const Glyph& glyph = mGlyphs->mGlyphs[0];
    ASSERT_TRUE(glyph.mBitmap);
    EXPECT_GT(glyph.mBitmap->GetHeight(), 127);
    EXPECT_GT(glyph.mBitmap->GetWidth(), 127);
    EXPECT_LT(glyph.mTop, -127);
    // Bottom and right lie one past the last pixel, so the plain differences equal the bitmap's
    // height and width.
    EXPECT_EQ(glyph.mBottom - glyph.mTop, glyph.mBitmap->GetHeight());
    EXPECT_EQ(glyph.mRight - glyph.mLeft, glyph.mBitmap->GetWidth());
}

// Every inked pixel of the rendered bitmaps, placed at its glyph's pen position, lies inside
// the box that measuring the same text gives.
TEST_F(FreetypeFontRendererTest, TheInkOfTheGlyphsLiesInsideTheMeasuredBox)
{
    // Measuring has a recorder of its own, so that the glyphs it keeps do not answer for those
    // rendered into mGlyphs.
    VX::RCPtr<RecordingGlyphProcessor> measuring = new RecordingGlyphProcessor();
    VX::RCPtr<VX::LFreetypeFontRenderer> renderer = MakeRenderer(measuring);
    for (float size : {7.5f, 12.0f, 30.0f})
    {
        for (const char16_t* text : {u"Hxgj", u"jump, Quay!", u"{|}"})
        {
            SCOPED_TRACE(testing::Message() << size << " " << std::u16string(text).size());
            VX::RectT<float> box = renderer->MeasureText(text, DejaVu(size));
            // With an empty cache, each different character brings its bitmap at least once in the
            // run below.
            mGlyphs->mCache.clear();
            renderer->RenderString(text, DejaVu(size), mGlyphs, 0, 0, VX::LGlyphProcessor::RunDraw);
            // Counted so that blank bitmaps cannot pass: without ink none of the checks in the
            // loop would run.
            int inked = 0;
            // A character met again in the run is answered from the processor's cache.
            std::map<int32_t, VX::RCPtr<VX::LPixelBuffer<unsigned char>>> bitmaps;
            for (const Glyph& glyph : mGlyphs->mGlyphs)
            {
                if (glyph.mBitmap)
                    bitmaps.emplace(glyph.mCharCode, glyph.mBitmap);
                // The index operator adds an empty pointer for a character that never brought a
                // bitmap, and the next line stops the test on it.
                const VX::RCPtr<VX::LPixelBuffer<unsigned char>>& bitmap = bitmaps[glyph.mCharCode];
                ASSERT_TRUE(bitmap);
                for (int32_t y = 0; y < bitmap->GetHeight(); ++y)
                {
                    for (int32_t x = 0; x < bitmap->GetWidth(); ++x)
                    {
                        if (*bitmap->GetPixelAddress(x, y) == 0)
                            continue;
                        ++inked;
                        // A pixel's place is the pen position plus the box's corner plus its place
                        // in the bitmap: pen 20, left 1 and column 3 give 24.
                        float px = glyph.mPenX + float(glyph.mLeft + x), py = glyph.mPenY + float(glyph.mTop + y);
                        EXPECT_GE(px, box.x);
                        // The right and bottom edges lie just outside the box, hence "less than"
                        // here and "at least" on the other sides.
                        EXPECT_LT(px, box.x + box.width);
                        EXPECT_GE(py, box.y);
                        EXPECT_LT(py, box.y + box.height);
                    }
                }
            }
            EXPECT_GT(inked, 0);
        }
    }
}

TEST_F(FreetypeFontRendererTest, DestroyingOneFontRendererLeavesAnotherWorking)
{
    VX::RCPtr<VX::LFreetypeFontRenderer> first = MakeRenderer(mGlyphs);
    VX::RCPtr<RecordingGlyphProcessor> otherGlyphs = new RecordingGlyphProcessor();
    VX::RCPtr<VX::LFreetypeFontRenderer> second = MakeRenderer(otherGlyphs);
    VX::RectT<float> before = second->MeasureText(u"Window", DejaVu(12));
    // Rules out that the comparisons below merely match two empty boxes.
    EXPECT_GT(before.width, 20);

    first = nullptr;
    // Without this the kept glyphs would answer, and the second renderer would not have to load
    // from its font after the first is gone.
    otherGlyphs->mCache.clear();
    EXPECT_EQ(second->MeasureText(u"Window", DejaVu(12)), before);
    EXPECT_EQ(second->RenderString(u"Window", DejaVu(12), otherGlyphs, 0, 0, VX::LGlyphProcessor::RunDraw), 6);
    EXPECT_EQ(otherGlyphs->mGlyphs.size(), 6u);

    // The last one gone, the next one made starts FreeType again.
    second = nullptr;
    VX::RCPtr<VX::LFreetypeFontRenderer> third = MakeRenderer(mGlyphs);
    mGlyphs->mCache.clear();
    EXPECT_EQ(third->MeasureText(u"Window", DejaVu(12)), before);
}

TEST_F(FreetypeFontRendererTest, AFamilyWithoutFilesIsDrawnInAnother)
{
    VX::RCPtr<VX::LFreetypeFontRenderer> renderer = MakeRenderer(mGlyphs);
    VX::RCPtr<VX::LFont> unknown = VX::LFont::GetFont(u"No Such Family", 12, 0);
    // The unknown family falls back to the desktop's, which is DejaVu Sans here, so both fonts
    // lead to the same file and the same box.
    EXPECT_EQ(renderer->MeasureText(u"Window", unknown), renderer->MeasureText(u"Window", DejaVu(12)));
}

// Without any font file nothing throws: metrics fail, nothing is drawn, and measuring gives
// the empty box.
TEST_F(FreetypeFontRendererTest, WithoutFontFilesTextOperationsFailQuietly)
{
    std::string empty = TestSupport::MachineRoot() + "/no-fonts";
    std::filesystem::create_directories(empty);
    // Replaces the folder set in SetUp, and has to come before the renderer is made.
    UseFontFolder(empty);
    VX::RCPtr<VX::LFreetypeFontRenderer> renderer = MakeRenderer(mGlyphs);
    // 7 is a mark: a call that fails must leave the height as it was.
    int32_t height = 7, ascent = 7, descent = 7;
    EXPECT_EQ(renderer->GetFontMetrics(DejaVu(12), height, ascent, descent), E_FAIL);
    EXPECT_EQ(height, 7);
    EXPECT_EQ(renderer->RenderString(u"text", DejaVu(12), mGlyphs, 0, 0, VX::LGlyphProcessor::RunDraw), 0);
    // The failure comes before any run is begun, so the processor hears nothing.
    EXPECT_TRUE(mGlyphs->mRunFlags.empty());
    EXPECT_EQ(renderer->MeasureText(u"text", DejaVu(12)), (VX::RectT<float>{0, 0, 1, 0}));
}

// A collection whose first font cannot be opened (it has no outlines) and whose second is
// DejaVu Sans: the renderer opens the second.
TEST_F(FreetypeFontRendererTest, AFontOfACollectionIsOpenedAtItsIndex)
{
    std::string folder = TestSupport::MachineRoot() + "/collection";
    std::filesystem::create_directories(folder);
    std::string dejaVu = TestSupport::Fonts::ReadFile(TestSupport::SourcePath("tests/fixtures/fonts/DejaVuSans.ttf"));
    TestSupport::Fonts::WriteFile(
        folder + "/Pair.ttc",
        TestSupport::Fonts::Collection({TestSupport::Fonts::NameOnlyFont("Stub Sans", "Regular"), dejaVu}));
    UseFontFolder(folder);
    VX::RCPtr<VX::LFreetypeFontRenderer> renderer = MakeRenderer(mGlyphs);
    // The scan found DejaVu Sans at index 1 of the collection. Opening index 0 instead would give
    // no face, and the result would be 0 rather than 4.
    EXPECT_EQ(renderer->RenderString(u"Pair", DejaVu(12), mGlyphs, 0, 0, VX::LGlyphProcessor::RunDraw), 4);
    EXPECT_EQ(mGlyphs->mGlyphs.size(), 4u);
}

TEST_F(FreetypeFontRendererTest, SizesThatAreNoPositiveNumberOfPointsMakeNoFace)
{
    VX::RCPtr<VX::LFreetypeFontRenderer> renderer = MakeRenderer(mGlyphs);
    // NaN fails every comparison, so a test for "zero or less" alone would let it through, and
    // infinity would pass a test for "more than zero".
    for (float size : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        int32_t height = 0, ascent = 0, descent = 0;
        EXPECT_EQ(renderer->GetFontMetrics(DejaVu(size), height, ascent, descent), E_FAIL) << size;
        EXPECT_EQ(renderer->RenderString(u"x", DejaVu(size), mGlyphs, 0, 0, VX::LGlyphProcessor::RunDraw), 0);
    }
}

// The font folders may be anyone's: a FIFO put in a font file's place, after the folder was listed,
// holds neither the scan of the file's names nor the face made from it; the font just is not there.
TEST_F(FreetypeFontRendererTest, AFifoInAFontFilesPlaceHoldsNothing)
{
    const std::string folder = TestSupport::MachineRoot() + "/swapped";
    std::filesystem::create_directories(folder);
    const std::string font = folder + "/DejaVuSans.ttf";
    std::filesystem::copy_file(TestSupport::SourcePath("tests/fixtures/fonts/DejaVuSans.ttf"), font);
    UseFontFolder(folder);
    const std::u16string fifo(font.begin(), font.end());
    // Gives a reader held in the FIFO's open its end, so that a failed case ends.
    auto release = [&] {
        // With O_NONBLOCK this open fails at once while no reader is there, so it cannot be held
        // itself. When a reader is waiting it succeeds, the reader's open returns, and the close
        // then gives it the end of the file.
        int writer = open(font.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
    };
    // Waits up to a minute for the task, then records the failure and frees the reader every 100
    // milliseconds until the task ends. The destructor of a future from std::async waits for its
    // task, so leaving a held one behind would hang the test.
    auto within = [&](std::future<void>& done, const char* what) {
        if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        {
            ADD_FAILURE() << what << " is held in the open of a FIFO";
            while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
                release();
        }
    };

    // Made while the real font is still in place, so that its table lists the file; only then is
    // the file replaced by the FIFO under the same name.
    VX::RCPtr<VX::LFreetypeFontRenderer> renderer = MakeRenderer(mGlyphs);
    ASSERT_EQ(unlink(font.c_str()), 0);
    ASSERT_EQ(mkfifo(font.c_str(), 0600), 0);
    // The async policy forces a thread of its own: a deferred task would not run under wait_for
    // and would never be reported ready.
    std::future<void> face = std::async(std::launch::async, [&] {
        int32_t height = 0, ascent = 0, descent = 0;
        // Coming back at all is what counts here, so the result is not looked at.
        renderer->GetFontMetrics(DejaVu(12), height, ascent, descent);
    });
    within(face, "the face");

    std::future<void> scan = std::async(std::launch::async, [&] {
        VX::LFontFileTable table;
        // The path is handed over directly, so the scan meets the FIFO itself and must add no
        // family for it.
        table.Scan({fifo});
        EXPECT_EQ(table.GetCount(), 0);
    });
    within(scan, "the scan");
}
}
