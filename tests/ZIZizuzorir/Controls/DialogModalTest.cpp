// A dialog run modally in a window of its own on an Xvfb of the test's own, its buttons clicked
// with real input (XTest): a click on "buttonNo" ends the loop with 7, the window's close request
// with 2 (Cancel), and a closing that a receiver refuses keeps the loop running.
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/ScriptWindow.h"

#include "Platform/Gui/Messages.h"
#include "ZIZizuzorir/Application/RootWindow.h"

#include <functional>
#include <optional>
#include <utility>

namespace
{
using namespace ScrollingTests;
using namespace TestSupport::Gui;

class DialogModalTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        app = new ControlsApplication;
        app->Start();
        ASSERT_EQ(app->CreateMainWindow(0), S_OK);
        ASSERT_TRUE(script.Create());
    }
    void TearDown() override
    {
        if (dialog)
            dialog->ReleaseInternalReferences();
        // The main window object goes with its window.
        if (TestWindow* main = app->MainWindow())
            main->DestroyWindow();
        PumpMessages();
        app->top->ReleaseInternalReferences();
    }

    // A parentless dialog of the descriptor with "buttonYes" and "buttonNo". Each has a solid
    // look: a control without one draws nothing, and what is not drawn takes no pointer input
    // (nor do its children, which are reached through the parent's looks).
    void MakeDialog()
    {
        RCPtr<LControlDescriptor> descriptor = DescribeAs(u"Framework.Dialog", u"dialog", {0, 0, 200, 100});
        SetLooks(descriptor, {SolidLook(0xFF404040u)});
        for (auto [name, x] : {std::pair{u"buttonYes", 10.0}, std::pair{u"buttonNo", 60.0}})
        {
            RCPtr<LControlDescriptor> button = DescribeAs(u"Framework.Button", name, {x, 70, 40, 20});
            SetLooks(button, {SolidLook(0xFFC0C0C0u)});
            AddChild(descriptor, button);
        }
        dialog = RCPtr<LDialog>::Downcast(LControl::Create<LDialog>(nullptr, descriptor));
        ASSERT_TRUE(dialog);
    }
    // Runs the dialog modally from the main loop; `during` runs inside the modal loop. The
    // result of DoModal.
    int32_t RunModal(const std::function<void()>& during)
    {
        int32_t result = -1;
        script.steps[WM_APP] = [&] {
            script.PostMessage(WM_APP + 1);
            result = dialog->DoModal();
            PostQuitMessage(0);
        };
        script.steps[WM_APP + 1] = during;
        script.PostMessage(WM_APP);
        app->MainLoop();
        return result;
    }
    // A real click (XTest) on the dialog's button, from inside the modal loop. When the click
    // should have closed the dialog with `closesWith` but did not, the loop is ended all the
    // same: the test fails instead of waiting for ever.
    void Click(const char* button, std::optional<int32_t> closesWith = std::nullopt)
    {
        RCPtr<LRootWindow> window = LRootWindow::Of(*dialog);
        ASSERT_TRUE(window && window->GetWindowServices());
        ControlInput input(window->GetWindowServices()->GetNativeHandle(), dialog, InputRoute::XTest);
        EXPECT_TRUE(input.Click(button));
        if (closesWith && dialog->GetResult() != *closesWith)
            window->EndModal(-1);
    }

    RCPtr<ControlsApplication> app;
    ScriptWindow script;
    RCPtr<LDialog> dialog;
};

TEST_F(DialogModalTest, AClickOnNoEndsTheModalLoopWithSeven)
{
    MakeDialog();
    bool wasModal = false;
    int32_t result = RunModal([&] {
        RCPtr<LRootWindow> window = LRootWindow::Of(*dialog);
        wasModal = window && window->GetWindowServices() && window->GetWindowServices()->IsModal();
        Click("buttonNo", 7);
    });
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(dialog->GetResult(), 7);
}

TEST_F(DialogModalTest, TheWindowsCloseRequestEndsTheLoopWithCancel)
{
    MakeDialog();
    int32_t result = RunModal([&] {
        HWND native = LRootWindow::Of(*dialog)->GetWindowServices()->GetNativeHandle();
        SendMessageW(native, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    EXPECT_EQ(result, 2);
}

TEST_F(DialogModalTest, ARefusedClosingKeepsTheLoopRunning)
{
    MakeDialog();
    RCPtr<NotificationCounter> closing = NotificationCounter::Listen(dialog, u"NID_DIALOG_CLOSING");
    RCPtr<NotificationCounter> closed = NotificationCounter::Listen(dialog, u"NID_DIALOG_CLOSED");
    bool refuse = true;
    closing->onReceive = [&](const RCPtr<LRefCountedObject>& parameter) {
        RCPtr<LCancelArgs>::Downcast(parameter)->mCancel = refuse;
    };
    int32_t result = RunModal([&] {
        Click("buttonYes");
        EXPECT_EQ(closed->count, 0);
        // The refused close left the loop running: the next message still reaches it.
        script.steps[WM_APP + 2] = [&] {
            refuse = false;
            Click("buttonNo", 7);
        };
        script.PostMessage(WM_APP + 2);
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(closing->count, 2);
    EXPECT_EQ(closed->count, 1);
}
}
