// The dialog: its standard buttons close it with their result codes (names compared exactly),
// OK and Close only when they can take the focus, a receiver of the closing notification can
// keep it open, and the closed notification and hook follow a close.
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace ScrollingTests;

// A dialog that writes down its closed hook.
class HookedDialog : public LDialog
{
public:
    using LDialog::LDialog;
    // Counts calls, so a test can tell a close that ran once from one that was refused or ran
    // twice.
    void OnDialogClosed() override { ++closedHooks; }
    int closedHooks = 0;
};

// Has the signature the factory expects of a create function, which lets a descriptor's class name
// lead to the test's own dialog type.
RCPtr<LControl> CreateHookedDialog(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor)
{
    return LControl::Create<HookedDialog>(parent, descriptor);
}

class DialogTest : public testing::Test
{
protected:
    // Must run before MakeDialog, whose descriptor names this class. The application already
    // exists, because the member is constructed in place with the fixture.
    void SetUp() override { app->factory->RegisterControlCreateFunction(u"Test.HookedDialog", CreateHookedDialog); }
    void TearDown() override { app->top->ReleaseInternalReferences(); }

    // A dialog with a button for each part name.
    RCPtr<HookedDialog> MakeDialog(const std::vector<const char16_t*>& parts)
    {
        RCPtr<LControlDescriptor> descriptor = DescribeAs(u"Test.HookedDialog", u"dialog", {0, 0, 200, 100});
        double x = 0;
        for (const char16_t* part : parts)
        {
            // The buttons stand side by side, 20 wide with a gap of 5: x is 0, 25, 50 and so on.
            AddChild(descriptor, DescribeAs(u"Framework.Button", part, {x, 70, 20, 20}));
            x += 25;
        }
        return RCPtr<HookedDialog>::Downcast(app->Make(descriptor));
    }
    static void Click(const RCPtr<LControl>& button)
    {
        // Calls the handler without pointer input or hit testing, so the buttons need no looks
        // here.
        button->OnLeftClick(LMouseButtonParam::Create(1, {5, 5}, 0, 0, 0, 0));
    }

    std::optional<ControlsApplication> app{std::in_place};
};

// Works through a table with a new dialog for each name, so results and counts start afresh. The
// last four names differ from a standard one by case, a trailing space or a missing ending; they
// must leave the result at 0 and send neither notification.
TEST_F(DialogTest, EachStandardButtonClosesWithItsResult)
{
    const struct
    {
        const char16_t* part;
        int32_t result; // 0: not a standard button
    } cases[] = {
        {u"buttonOK", 1},    {u"buttonClose", 1},  {u"buttonCancel", 2}, {u"buttonAbort", 3},
        {u"buttonRetry", 4}, {u"buttonIgnore", 5}, {u"buttonYes", 6},    {u"buttonNo", 7},
        {u"ButtonOK", 0},    {u"buttonok", 0},     {u"buttonNo ", 0},    {u"button", 0},
    };
    for (const auto& c : cases)
    {
        RCPtr<HookedDialog> dialog = MakeDialog({c.part});
        ASSERT_TRUE(dialog);
        RCPtr<NotificationCounter> closing = NotificationCounter::Listen(dialog, u"NID_DIALOG_CLOSING");
        RCPtr<NotificationCounter> closed = NotificationCounter::Listen(dialog, u"NID_DIALOG_CLOSED");
        Click(dialog->GetChildControl(c.part));
        std::string label = StringW(c.part).ToNarrow().GetString();
        EXPECT_EQ(dialog->GetResult(), c.result) << label;
        EXPECT_EQ(closing->count, c.result ? 1 : 0) << label;
        EXPECT_EQ(closed->count, c.result ? 1 : 0) << label;
        EXPECT_EQ(dialog->closedHooks, c.result ? 1 : 0) << label;
        // The qualified name picks the control's own Close rather than the dialog's, which takes a
        // result code.
        dialog->LControl::Close();
    }
}

// The receiver writes its answer into the shared arguments object, which the dialog reads once the
// notification returns. The first close is refused and the second allowed, on the same dialog,
// which shows that a refusal does not block a later close.
TEST_F(DialogTest, AClosingReceiverCanKeepTheDialogOpen)
{
    RCPtr<HookedDialog> dialog = MakeDialog({u"buttonYes", u"buttonNo"});
    RCPtr<NotificationCounter> closing = NotificationCounter::Listen(dialog, u"NID_DIALOG_CLOSING");
    RCPtr<NotificationCounter> closed = NotificationCounter::Listen(dialog, u"NID_DIALOG_CLOSED");
    bool cancel = true;
    closing->onReceive = [&](const RCPtr<LRefCountedObject>& parameter) {
        auto args = RCPtr<LCancelArgs>::Downcast(parameter);
        // Inside the lambda a failed ASSERT leaves only the lambda, not the test.
        ASSERT_TRUE(args);
        EXPECT_FALSE(args->mCancel);
        args->mCancel = cancel;
    };
    Click(dialog->GetChildControl(u"buttonYes"));
    // A refused close still leaves its code behind, so a result other than 0 does not prove that
    // the dialog has closed.
    EXPECT_EQ(dialog->GetResult(), 6) << "set before the closing is asked about";
    EXPECT_EQ(closing->count, 1);
    EXPECT_EQ(closed->count, 0);
    EXPECT_EQ(dialog->closedHooks, 0);

    cancel = false;
    // The accepted close replaces the 6 with 7, and the closed notification and the hook each come
    // once in total, since the refused attempt added nothing.
    EXPECT_TRUE(dialog->Close(7));
    EXPECT_EQ(dialog->GetResult(), 7);
    EXPECT_EQ(closed->count, 1);
    EXPECT_EQ(dialog->closedHooks, 1);
}

TEST_F(DialogTest, ADialogIsAScrollView)
{
    // The view is 100 by 80 and is given an extent of 300 by 300. With the Y extent made automatic
    // only bar 1 shows; the single child ends at 20, well within the height of 80.
    RCPtr<LControlDescriptor> descriptor = DescribeView({100, 80}, true, true, {300, 300}, u"Framework.Dialog");
    AddChild(descriptor, DescribeAs(u"Framework.Button", u"buttonNo", {0, 0, 20, 20}));
    SetParams(descriptor, {{u"AUTO_CLIENT_EXTENT_Y", u"true"}});
    RCPtr<LDialog> dialog = RCPtr<LDialog>::Downcast(app->Make(descriptor));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->IsScrollBarShown(1));
    EXPECT_FALSE(dialog->IsScrollBarShown(0));
    EXPECT_EQ(dialog->OnMouseWheel(LPointWithModifiersParam::Create({1, 1}, 0, 0)), 0);
    // The standard buttons must keep working when the dialog's content can scroll.
    Click(dialog->GetChildControl(u"buttonNo"));
    EXPECT_EQ(dialog->GetResult(), 7);
}
}
