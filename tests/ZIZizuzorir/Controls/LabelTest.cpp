// Labels of the fixture skin: texts per look, focus, and the clipped text as tool tip.
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/ZIZizuzorir/Controls/ControlFixture.h"

#include "ZIZizuzorir/Controls/Label.h"
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"
#include "tests/support/Gui/FixedMetricRenderer.h"

namespace
{
using namespace ControlTests;
using ControlTest::Narrow;

using LabelTest = ControlFixture;

TEST_F(LabelTest, LookEntriesSetTheTextOfTheirLookAndASuffixThatIsNoNumberCountsAsLookZero)
{
    // The skin showed look 0, whose entry replaced the "LABEL" text.
    RCPtr<LLabel> caption = Get<LLabel>("caption");
    // The fixture skin has an entry whose suffix is no number, and seeing its text at look 0 shows
    // that such a suffix is read as 0.
    EXPECT_EQ(Narrow(caption->GetText()), "Not a number");
    EXPECT_EQ(caption->SetLookIndex(1), S_OK);
    EXPECT_EQ(Narrow(caption->GetText()), "Look one");
    EXPECT_EQ(caption->SetLookIndex(0), S_OK);
    EXPECT_EQ(Narrow(caption->GetText()), "Not a number");
    EXPECT_EQ(caption->SetLookIndex(5), E_INVALIDARG) << "no such look: the text stays";
    EXPECT_EQ(Narrow(caption->GetText()), "Not a number");
}

TEST_F(LabelTest, WithoutLookEntriesTheTextStaysWhenTheLookChanges)
{
    RCPtr<LLabel> plain = Get<LLabel>("plain");
    EXPECT_EQ(plain->SetLookIndex(1), S_OK);
    // The look index is checked too, so the unchanged text cannot be explained by a look change
    // that did not happen.
    EXPECT_EQ(plain->GetLookIndex(), 1);
    EXPECT_EQ(Narrow(plain->GetText()), "Plain");
}

TEST_F(LabelTest, ALabelNeverTakesTheFocus)
{
    RCPtr<LLabel> caption = Get<LLabel>("caption");
    EXPECT_FALSE(caption->IsFocusable()) << "not even with a tab stop of 0";
    // The focus is also asked for directly: the request must leave HasFocus false, whatever the
    // two queries answer.
    caption->SetFocus(true);
    EXPECT_FALSE(caption->HasFocus());
    EXPECT_FALSE(caption->CanReceiveFocus());
}

TEST_F(LabelTest, AClippedTextIsItsOwnToolTipAndOneThatFitsShowsTheToolTipText)
{
    // 7 pixels a character: the caption's text box is 116 pixels wide.
    SetMainRenderer(new TestSupport::Gui::LFixedMetricRenderer(7, 14));
    RCPtr<LLabel> caption = Get<LLabel>("caption");
    // Nine characters at 7 pixels make 63, which fits into 116, so the tool tip is the label's own
    // tool tip text, empty here.
    caption->SetText(u"Fits well");
    EXPECT_FALSE(caption->IsTextClipped());
    EXPECT_EQ(Narrow(caption->GetToolTipText()), "");
    // 25 characters at 7 pixels make 175, more than 116.
    caption->SetText(u"This text is far too long");
    EXPECT_TRUE(caption->IsTextClipped());
    EXPECT_EQ(Narrow(caption->GetToolTipText()), "This text is far too long");
    // The main renderer is shared by the whole program, so the fixed-width one is taken out before
    // other tests measure text with it.
    SetMainRenderer(nullptr);
}
}
