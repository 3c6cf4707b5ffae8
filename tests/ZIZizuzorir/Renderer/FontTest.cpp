// Shared fonts: one object per family (ignoring case), size and style.
#include "ZIZizuzorir/Renderer/Font.h"

#include <gtest/gtest.h>

namespace
{
TEST(Font, OneFontPerFamilyIgnoringCaseSizeAndStyle)
{
    VX::RCPtr<VX::LFont> font = VX::LFont::GetFont(u"Listed Sans", 10, 0);
    EXPECT_EQ(VX::LFont::GetFont(u"Listed Sans", 10, 0), font);
    EXPECT_EQ(VX::LFont::GetFont(u"listed SANS", 10, 0), font);
    EXPECT_EQ(font->GetFamily(), VX::StringW(u"Listed Sans"));
    EXPECT_GE(VX::LFont::FindFont(u"LISTED SANS", 10, 0), 0);
    EXPECT_EQ(VX::LFont::FindFont(u"Listed Sans", 11, 0), -1);

    int32_t id = VX::LFont::GetUniqueID(*font);
    EXPECT_GE(id, 1);
    // 10.5 differs from 10 only in its fraction, so a size cut to a whole number would find the
    // first font again.
    VX::RCPtr<VX::LFont> larger = VX::LFont::GetFont(u"Listed Sans", 10.5f, 0);
    VX::RCPtr<VX::LFont> bold = VX::LFont::GetFont(u"Listed Sans", 10, VX::LFont::StyleBold);
    EXPECT_NE(larger, font);
    EXPECT_NE(bold, font);
    // Ids follow each other as fonts are made, so no other font may be created in between; the
    // FindFont miss at size 11 used none.
    EXPECT_EQ(VX::LFont::GetUniqueID(*larger), id + 1);
    EXPECT_EQ(VX::LFont::GetUniqueID(*bold), id + 2);
}
}
