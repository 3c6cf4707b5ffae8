// The status bar of the fixture skin: posted texts shown on the next idle pass (the newest
// only), texts set at once, the default text, and the queue closed with the window.
#include "tests/ZIZizuzorir/Controls/ControlFixture.h"

#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/StatusBar.h"
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"

namespace
{
using namespace ControlTests;
using ControlTest::Narrow;

using StatusBarTest = ControlFixture;

TEST_F(StatusBarTest, OfThreeTextsPostedBetweenTwoIdlePassesOnlyTheThirdIsShown)
{
    RCPtr<LStatusBar> status = Get<LStatusBar>("status");
    ASSERT_TRUE(status->GetLabel());
    EXPECT_EQ(Narrow(status->GetLabel()->GetText()), "Ready");
    for (const char16_t* text : {u"one", u"two", u"three"})
        EXPECT_EQ(status->PostStatusText(text), S_OK);
    // Posting alone leaves the label as it was; all three posts report S_OK although two of the
    // texts are never shown.
    EXPECT_EQ(Narrow(status->GetLabel()->GetText()), "Ready") << "not before the idle pass";
    Idle();
    EXPECT_EQ(Narrow(status->GetLabel()->GetText()), "three");
}

TEST_F(StatusBarTest, ATextSetAtOnceAfterAPostedOneStays)
{
    RCPtr<LStatusBar> status = Get<LStatusBar>("status");
    status->PostStatusText(u"posted");
    EXPECT_EQ(status->SetStatusText(u"at once"), S_OK);
    EXPECT_EQ(Narrow(status->GetLabel()->GetText()), "at once");
    // A text still queued from before would replace "at once" in this pass, so the check after it
    // shows that setting directly also overrules the older post.
    Idle();
    EXPECT_EQ(Narrow(status->GetLabel()->GetText()), "at once");
}

TEST_F(StatusBarTest, TheDefaultTextIsTheLabelsLabelEntryAndEmptyWithoutOne)
{
    RCPtr<LStatusBar> status = Get<LStatusBar>("status");
    StringW text;
    status->GetDefaultText(text);
    EXPECT_EQ(Narrow(text), "Ready");

    RCPtr<LStatusBar> bare(dynamic_cast<LStatusBar*>(CreateTopLevel(u"bareStatus").Get()));
    ASSERT_TRUE(bare);
    ASSERT_TRUE(bare->GetLabel());
    // Filled beforehand, so an empty result proves that GetDefaultText clears its argument when
    // there is no entry, rather than leaving it untouched.
    text = u"something";
    bare->GetDefaultText(text);
    EXPECT_EQ(Narrow(text), "");
    bare->Close();
}

TEST_F(StatusBarTest, TheStatusBarNeverTakesTheFocusAndKeepsItsHeight)
{
    RCPtr<LStatusBar> status = Get<LStatusBar>("status");
    EXPECT_FALSE(status->IsFocusable());
    EXPECT_EQ(status->GetDefaultHeight(), 20);
}

TEST_F(StatusBarTest, ASetTextRepaintsTheWholeWindow)
{
    RCPtr<LStatusBar> status = Get<LStatusBar>("status");
    // Forgets rectangles recorded while the control was set up, so that what is found below comes
    // from SetStatusText.
    native.invalidated.clear();
    status->SetStatusText(u"repaint");
    ASSERT_FALSE(native.invalidated.empty());
    // Only the last rectangle is compared; smaller ones recorded before it would not fail the
    // test.
    EXPECT_EQ(native.invalidated.back(), (RectT<int32_t>{0, 0, 200, 140}));
}

TEST_F(StatusBarTest, ReleasingTheLinksClosesTheQueueAndDropsWhatWasPosted)
{
    RCPtr<LStatusBar> status = Get<LStatusBar>("status");
    status->PostStatusText(u"late");
    status->Close();
    status->ReleaseInternalReferences();
    // No idle pass runs after the post, so the zero count comes from closing and releasing, not
    // from the text being shown. A post after that is refused with E_FAIL instead of being queued.
    EXPECT_EQ(status->GetCount(), 0u);
    EXPECT_EQ(status->PostStatusText(u"later"), E_FAIL);
}
}
