// Shared fonts by family (ignoring case), size and style, their metrics asked of the main
// renderer once, and the installed font families.
#include "ZIZizuzorir/Renderer/Font.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/support/Gui/FixedMetricRenderer.h"
#include "tests/support/Gui/FixtureFonts.h"

#include <gtest/gtest.h>

using namespace VX;

namespace
{
// Ids are counted over the whole process, so the expected 1 to 4 hold only while no earlier test
// in the same process has asked for a font.
TEST(FontList, OneFontPerFamilyIgnoringCaseSizeAndStyleWithIdsFromOne)
{
    RCPtr<LFont> first = LFont::GetFont(u"Arial", 10, 0);
    EXPECT_EQ(LFont::GetUniqueID(*first), 1); // the first font of the process
    struct Case
    {
        const char16_t* family;
        float size;
        int32_t style;
        int32_t id; // 0: the first font itself
    };
    // Rows run in order, as ids go out at the first request: size 10.5 takes 2, style 1 takes 3,
    // the repeated 10.5 must come back as 2, and Arial Black then takes 4.
    const Case cases[] = {
        {u"Arial", 10, 0, 0}, {u"arial", 10, 0, 0},    {u"ARIAL", 10, 0, 0},       {u"Arial", 10.5f, 0, 2},
        {u"Arial", 10, 1, 3}, {u"Arial", 10.5f, 0, 2}, {u"Arial Black", 10, 0, 4},
    };
    for (const Case& c : cases)
    {
        RCPtr<LFont> font = LFont::GetFont(c.family, c.size, c.style);
        if (c.id == 0)
        {
            EXPECT_EQ(font, first);
        }
        EXPECT_EQ(LFont::GetUniqueID(*font), c.id == 0 ? 1 : c.id);
        EXPECT_GE(LFont::FindFont(c.family, c.size, c.style), 0);
    }
    EXPECT_EQ(first->GetFamily(), StringW(u"Arial")); // as first requested
    // Nothing above asked for size 11, so a matching family and style are not enough to be found.
    EXPECT_EQ(LFont::FindFont(u"Arial", 11, 0), -1);
}

TEST(FontList, ReleasingTakesTheFontOffTheList)
{
    // This reference keeps the object alive once the list has let go of it, so the second release
    // can be tried on it and the new font cannot take its address.
    RCPtr<LFont> font = LFont::GetFont(u"Released Sans", 9, 2);
    EXPECT_EQ(font->ReleaseInternalReferences(), S_OK);
    EXPECT_EQ(LFont::FindFont(u"Released Sans", 9, 2), -1);
    EXPECT_EQ(font->ReleaseInternalReferences(), E_FAIL);
    EXPECT_NE(LFont::GetFont(u"Released Sans", 9, 2), font);
}

TEST(FontList, MetricsAreAskedOfTheMainRendererOnceMeasured)
{
    RCPtr<LFont> font = LFont::GetFont(u"Measured Sans", 12, 0);
    EXPECT_EQ(font->GetHeight(), -1); // no main renderer yet: asked again later

    RCPtr<TestSupport::Gui::LFixedMetricRenderer> renderer(new TestSupport::Gui::LFixedMetricRenderer(7, -1));
    SetMainRenderer(renderer);
    EXPECT_EQ(font->GetHeight(), -1);
    EXPECT_EQ(font->GetHeight(), -1);
    // Both calls after the renderer was set went through to it; a kept -1 would leave the count at
    // 1.
    EXPECT_EQ(renderer->MetricsAsked(), 2); // a negative height is no measurement

    renderer->SetLineHeight(16);
    EXPECT_EQ(font->GetHeight(), 16);
    // Ascent counts upwards from the baseline as negative: 4 - (-12) gives the height of 16.
    EXPECT_EQ(font->GetAscent(), -12);
    EXPECT_EQ(font->GetDescent(), 4);
    renderer->SetLineHeight(30);
    EXPECT_EQ(font->GetHeight(), 16); // kept
    EXPECT_EQ(renderer->MetricsAsked(), 3);
    // The main renderer is shared by the process, so it is taken away again for the tests that
    // follow.
    SetMainRenderer(nullptr);
}

TEST(FontList, InstalledFamiliesAreFoundByFamilyAndFullName)
{
    TestSupport::Gui::UseFixtureFonts();
    struct Case
    {
        const char16_t* name;
        bool installed;
    };
    const Case cases[] = {{u"DejaVu Sans", true}, {u"dejavu sans", true},     {u"DEJAVU SANS", true},
                          {u"DejaVu", false},     {u"No Such Family", false}, {u"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(EnumerateInstalledFontFamilies(c.name), c.installed) << StringW(c.name).ToNarrow().GetString();
}

TEST(FontList, AFullNameEndingInRegularIsListedAsItsFamily)
{
    struct Case
    {
        const char16_t* fullName;
        const char16_t* listed;
    };
    // Only a closing " Regular" with a family before it is cut. " Regular" alone would leave an
    // empty name, so it stays whole.
    const Case cases[] = {
        {u"Montserrat Regular", u"Montserrat"},
        {u"DejaVu Sans", u"DejaVu Sans"},
        {u"Montserrat Bold", u"Montserrat Bold"},
        {u"Regular", u"Regular"},
        {u" Regular", u" Regular"},
        {u"Sans Regular Italic", u"Sans Regular Italic"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InstalledFamilyName(c.fullName), StringW(c.listed)) << StringW(c.fullName).ToNarrow().GetString();
}
}
