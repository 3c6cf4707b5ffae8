// The control edit dialog opened on the fixture's live label, in a window of its own on the
// test's Xvfb beside the application's main window: outside its texts it looks as its reviewed
// reference image; real input through XTest on its layout page moves the label, and on its looks
// page turns the label's text red through the override panel, each edit reaching every
// descriptor of the label's identity and marking the title.
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Application/WindowOSServices.h"
#include "ZIZizuzorir/ControlBase/LookDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/ControlBase/VisualPartDescriptor.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/SizeOrPositionPanel.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "Platform/Gui/VirtualKeys.h"
#include "Platform/Gui/WindowGeometry.h"
#include "Platform/Gui/WindowState.h"
#include "tests/ZIZizuzorir/Controls/ControlEditFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/Image.h"
#include "tests/support/Gui/ImageComparison.h"
#include "tests/support/Gui/MessagePump.h"

#include <optional>

namespace
{
using namespace EditorTests;
using namespace TestSupport::Gui;
using ScrollingTests::NotificationCounter;

// The dialog's client area is placed at y 10 and is 740 high, so it ends at y 750, above the main
// window's client area at y 780.
constexpr int kWidth = 920, kHeight = 740;
const char kLooks[] = "tabControl/pageHolder/looklist/";
const char kOverride[] = "tabControl/pageHolder/looklist/tabControl/pageHolder/overrideLook/";

// Holds what the tests share: the live label, the dialog opened on it, the dialog's native window,
// the input that drives it and a counter of update notifications. The tests start with the dialog
// open and idle.
class ControlEditOnScreen : public ControlEditDialogs
{
protected:
    void SetUp() override
    {
        ControlEditDialogs::SetUp();
        // A fatal failure in the base set-up returns only from that function, so it has to be
        // checked here before the main window is used.
        if (HasFatalFailure())
            return;
        // The application's window below, clear of the dialog's.
        PlaceClient(main->m_hWnd, 20, 780, 320, 200);
        caption = Live("caption");
        dialog = OpenForControl(caption);
        ASSERT_TRUE(dialog);
        RCPtr<LRootWindow> root = LRootWindow::Of(*dialog);
        ASSERT_TRUE(root && root->GetWindowServices());
        window = root->GetWindowServices()->GetNativeHandle();
        PlaceClient(window, 300, 10, kWidth, kHeight);
        PumpMessages();
        // Built once the window is in its final place and its messages have been pumped, because
        // the input works on real screen positions.
        input.emplace(window, dialog, InputRoute::XTest);
        input->Step(50); // the window's redraw timer
        // Listening starts last, so that what the opening of the dialog causes is not part of the
        // count.
        updates =
            NotificationCounter::Listen(GetApplicationNotificationCenter(), u"NID_CONTROL_EDIT_DLG_DESCRIPTOR_UPDATED");
    }
    void TearDown() override
    {
        // TearDown runs even when an assertion ended SetUp early, in which case there is no
        // counter yet.
        if (updates)
            updates->UnregisterAll();
        // The input was built on the dialog and its window, so it goes first; the references to
        // the controls are dropped before the base class tears down.
        input.reset();
        dialog = nullptr;
        caption = nullptr;
        ControlEditDialogs::TearDown();
    }

    // Returns false at once if the click could not be made, so callers wrap it in an assertion to
    // stop there and not go on with the wrong page open.
    bool Click(const std::string& path)
    {
        if (!input->Click(path))
            return false;
        input->Step(50);
        AdvanceClock(1000, 10); // the panels' animations to their end
        return true;
    }

    // The application's window as drawn now.
    Image MainShot()
    {
        // Moves the clock on before the capture, so that a redraw still waiting for its timer is
        // in the picture.
        AdvanceClock(50, 10);
        return CaptureWindow(main->m_hWnd);
    }

    RCPtr<LControl> caption;
    RCPtr<LControlEditDlg> dialog;
    HWND window = nullptr;
    std::optional<ControlInput> input;
    RCPtr<NotificationCounter> updates;
};

TEST_F(ControlEditOnScreen, LooksAsItsReferenceOutsideItsTexts)
{
    input->Step(50);
    ExpectLooksAsReference(
        window, dialog,
        TestSupport::SourcePath("tests/ZIZizuzorir/Controls/ControlEditScreens/control-edit-dialog.png"));
}

TEST_F(ControlEditOnScreen, AnXPositionTypedOnTheLayoutPageMovesTheLabel)
{
    const RECT before = WindowRect(caption);
    const Image shot = MainShot();
    const uint32_t white = 0xFFFFFFFFu;
    // The strip at the label's left edge serves as its marker. It must be white before the edit,
    // or its change afterwards would prove nothing.
    ASSERT_TRUE(RegionIsColor(shot, {before.left, before.top, before.left + 2, before.bottom}, white));
    // A second dialog on the same identity, opened from the stored descriptor and not from the
    // live control, to show that an edit in the first one reaches it.
    RCPtr<LControlEditDlg> other = OpenForDescriptor(Stored(caption), Names({u"Main", u"mainControl"}));
    ASSERT_TRUE(other);
    // Out of sight, so that the input reaches the first dialog's window.
    LRootWindow::Of(*other)->GetWindowServices()->ShowWindow(SW_HIDE);
    PumpMessages();

    ASSERT_TRUE(Click("tabControl/buttonHolder/layout"));
    ASSERT_TRUE(Click("tabControl/pageHolder/layout/xPosition/relativeAbsolutePanel/numericUpDownAbsSize/textBox"));
    // End puts the caret behind the last character, and five backspaces then clear a text of up to
    // five characters, such as 120.5. A longer one would leave its first characters in front of
    // the 90.
    for (int key : {VK_END, VK_BACK, VK_BACK, VK_BACK, VK_BACK, VK_BACK})
    {
        ASSERT_TRUE(input->Key(key, true));
        ASSERT_TRUE(input->Key(key, false));
    }
    ASSERT_TRUE(input->Type("90"));
    ASSERT_TRUE(input->Key(VK_RETURN, true));
    ASSERT_TRUE(input->Key(VK_RETURN, false));
    input->Step(50);

    const RECT after = WindowRect(caption);
    EXPECT_EQ(after.left, 90);
    const Image moved = MainShot();
    EXPECT_TRUE(RegionIsColor(moved, {after.left, after.top, after.left + 2, after.bottom}, white));
    // Tells something only while the old strip lies outside the label's new area, which starts at
    // x 90.
    EXPECT_FALSE(RegionIsColor(moved, {before.left, before.top, before.left + 2, before.bottom}, white))
        << "the label left its old place";
    // With a start position of 0, rfind can match only at the very beginning, so this tests that
    // the title starts with the mark.
    EXPECT_NE(Narrow(dialog->GetTitle()).rfind("(*", 0), std::string::npos);
    // Deliver has to come before the count is read. One is expected for the whole edit, although
    // it took several keystrokes.
    Deliver();
    EXPECT_EQ(updates->count, 1);
    LayoutPosition shown;
    ASSERT_EQ(PartAt<LSizeOrPositionPanel>(other, "tabControl/pageHolder/layout/xPosition")->GetPosition(&shown), S_OK);
    EXPECT_NEAR(shown.absOffset, 90, 1e-9) << "the other dialog of the label's identity reloaded";
}

// The External File button shows the skin's flag, which its click leaves as it is: after a click
// it still shows the flag, on or off.
TEST_F(ControlEditOnScreen, TheExternalFileButtonShowsTheSkinsFlagAfterAClick)
{
    ASSERT_TRUE(Click("tabControl/buttonHolder/looklist"));
    const std::string path = std::string(kLooks) + "buttonIsExternalFile";
    RCPtr<LButton> button = PartAt<LButton>(dialog, path);
    ASSERT_TRUE(button);
    const RCPtr<LSkinDescriptor>& skin = dialog->GetWorkingDescriptor()->GetSkinDescriptor();
    ASSERT_TRUE(skin);
    // Both values are needed: a click that toggled the flag would fail in either round, but a
    // button stuck in one state would pass one of them.
    for (bool stored : {false, true})
    {
        SCOPED_TRACE(stored ? "stored in a file of its own" : "stored inline");
        skin->mStoredExternally = stored;
        // The flag was written straight into the skin, so the page has to be refreshed before the
        // button can show it.
        dialog->RefreshLooksTab();
        ASSERT_EQ(button->IsOn(), stored);
        ASSERT_TRUE(Click(path));
        EXPECT_EQ(skin->mStoredExternally, stored);
        EXPECT_EQ(button->IsOn(), stored);
    }
    // Neither the direct writes nor the two clicks may count as an edit.
    EXPECT_FALSE(dialog->IsChanged());
}

TEST_F(ControlEditOnScreen, TheOverridesRedTextReachesTheLabelAndEveryDescriptorOfItsIdentity)
{
    ASSERT_TRUE(Click("tabControl/buttonHolder/looklist"));
    ASSERT_TRUE(Click(std::string(kLooks) + "tabControl/buttonHolder/overrideLook"));
    ASSERT_TRUE(Click(std::string(kOverride) + "panelTextDescriptor/panelHeader/buttonOverrideTextDescriptor"));
    const std::string combo =
        std::string(kOverride) +
        "panelTextDescriptor/panelEditTextDescriptor/colorSelectorPanelFontPartColorizor/comboBoxColor";
    RCPtr<LComboBox> colors = PartAt<LComboBox>(dialog, combo);
    ASSERT_TRUE(colors && colors->GetListBox());
    // A negative index means that the list has no such entry, and the choice below needs a valid
    // one.
    const int32_t red = colors->GetListBox()->FindString(u"Red", true);
    ASSERT_GE(red, 0);
    ASSERT_TRUE(ChooseItem(*input, dialog, combo, red));
    input->Step(50);
    AdvanceClock(1000, 10);

    // The label's text is drawn in red.
    const RECT area = WindowRect(caption);
    const Image shot = MainShot();
    // Only fully opaque, pure red counts, so blended pixels at the edges of the letters do not; a
    // single solid pixel is enough.
    bool redInk = false;
    for (LONG y = area.top; y < area.bottom; ++y)
        for (LONG x = area.left; x < area.right; ++x)
            redInk = redInk || shot.At(x, y) == 0xFFFF0000u;
    EXPECT_TRUE(redInk) << "no red pixel in the label";

    // Every descriptor of the label's identity but the snapshot carries the override.
    const RCPtr<LControlIdentifier>& identity = caption->GetDescriptor()->GetIdentifier();
    // The list also holds descriptors of other identities, which the loop passes over.
    const RegisteredList<LControlDescriptor>& all = LControlDescriptor::GetRegistered();
    int carrying = 0;
    for (uint32_t i = 0; i < all.GetCount(); ++i)
    {
        LControlDescriptor* descriptor = all.GetAt(i);
        if (descriptor->GetIdentifier() != identity || descriptor == dialog->GetSnapshot().Get())
            continue;
        const RCPtr<LSkinDescriptor>& skin = descriptor->GetSkinDescriptor();
        // Only the first look is examined. A missing link anywhere in the chain gives null, which
        // ends as a failed expectation and not as a crash.
        const LLookDescriptor* look = skin && skin->GetLookDescriptors() && skin->GetLookDescriptors()->GetCount() > 0
                                          ? skin->GetLookDescriptors()->GetAt(0)->Get()
                                          : nullptr;
        const LLookTextDescriptor* text = look ? look->mTextDescriptor.Get() : nullptr;
        const bool isRed = text && text->mForegroundPart && text->mForegroundPart->GetColorizer() &&
                           text->mForegroundPart->GetColorizer()->GetColor().ToARGB() == 0xFFFF0000u;
        EXPECT_TRUE(isRed) << "descriptor " << i;
        carrying += isRed;
    }
    // Without this lower bound the loop would also pass if it had found no descriptor to check.
    EXPECT_GE(carrying, 2) << "the stored definition and the dialog's copy";
    EXPECT_NE(Narrow(dialog->GetTitle()).rfind("(*", 0), std::string::npos);
}
}
