/*
 * Plays a list of prepared steps against a modal dialog from inside that dialog's own message
 * loop. The builder calls only store named functions; Start posts a message to the driver's script
 * window, and each such message makes RunNext run one step on the dialog found at that moment and
 * post the next. When no dialog is modal yet, the driver waits until ModalLoopStarting posts the
 * message again. A shared list of live drivers lets that static call reach them.
 */
#include "tests/support/Gui/ModalDriver.h"

#include "Platform/Gui/Messages.h"
#include "ZIZizuzorir/Application/FrameworkApp.h"
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "tests/support/Gui/ControlInput.h"

#include <algorithm>

namespace TestSupport::Gui
{
namespace
{
constexpr UINT kStepMessage = WM_APP + 87;

// The drivers alive on the test's thread, which a starting modal loop may concern.
std::vector<ModalDriver*>& LiveDrivers()
{
    static std::vector<ModalDriver*> drivers;
    return drivers;
}

VX::RCPtr<VX::LControl> Find(const VX::RCPtr<VX::LDialog>& dialog, const std::string& path)
{
    // No native window is needed just to look a control up.
    return ControlInput(nullptr, dialog, InputRoute::Posted).Find(path);
}
}

ModalDriver::ModalDriver()
{
    mScript.Create();
    mScript.steps[kStepMessage] = [this] { RunNext(); };
    LiveDrivers().push_back(this);
}

ModalDriver::~ModalDriver()
{
    // Taken off the list first, so that a modal loop starting later does not reach a destroyed
    // driver.
    std::erase(LiveDrivers(), this);
    mScript.DestroyWindow();
}

ModalDriver& ModalDriver::SetText(const std::string& path, const std::string& text)
{
    mSteps.emplace_back("set the text of " + path, [path, text](const VX::RCPtr<VX::LDialog>& dialog) {
        VX::RCPtr<VX::LControl> control = Find(dialog, path);
        if (control)
            control->SetText(VX::StringW(text.c_str()));
        // A path that finds no control fails the step, and so ends the dialog's loop.
        return bool(control);
    });
    return *this;
}

ModalDriver& ModalDriver::PickItem(const std::string& path, int32_t index)
{
    mSteps.emplace_back("pick item " + std::to_string(index) + " of " + path,
                        [path, index](const VX::RCPtr<VX::LDialog>& dialog) {
                            VX::RCPtr<VX::LControl> control = Find(dialog, path);
                            // The control's real type decides how the item is picked; a missing
                            // control, or one of another type, fails the step.
                            if (auto* combo = dynamic_cast<VX::LComboBox*>(control.Get()))
                                return combo->SetSelectedIndex(index) == index;
                            if (auto* list = dynamic_cast<VX::LListBox*>(control.Get()))
                                return list->SelectItems(index, 1) >= 0;
                            return false;
                        });
    return *this;
}

ModalDriver& ModalDriver::Click(const std::string& path)
{
    mSteps.emplace_back("click " + path, [path](const VX::RCPtr<VX::LDialog>& dialog) {
        VX::RCPtr<VX::LRootWindow> window = VX::LRootWindow::Of(*dialog);
        if (!window || !window->GetWindowServices())
            return false;
        // Built when the step runs, since the dialog's native window need not exist while the
        // script is being written.
        ControlInput input(window->GetWindowServices()->GetNativeHandle(), dialog, InputRoute::Posted);
        return input.Click(path);
    });
    return *this;
}

ModalDriver& ModalDriver::EndWith(int32_t result)
{
    mSteps.emplace_back("end with " + std::to_string(result),
                        [result](const VX::RCPtr<VX::LDialog>& dialog) { return dialog->Close(result); });
    return *this;
}

ModalDriver& ModalDriver::Then(Step step)
{
    mSteps.emplace_back("a step of the test's own", std::move(step));
    return *this;
}

void ModalDriver::Start()
{
    // The steps themselves are kept, so starting again replays the same script from its beginning.
    mNext = 0;
    mWaitingForLoop = false;
    mFailures.clear();
    mScript.PostMessage(kStepMessage);
}

std::vector<std::string> ModalDriver::Failures() const
{
    std::vector<std::string> failures = mFailures;
    if (mWaitingForLoop)
        failures.push_back(mSteps[mNext].first + ": no modal dialog");
    return failures;
}

void ModalDriver::ModalLoopStarting()
{
    for (ModalDriver* driver : LiveDrivers())
        if (driver->mWaitingForLoop)
        {
            // Cleared before posting, so one wait leads to one message; RunNext sets it again if
            // there is still no dialog.
            driver->mWaitingForLoop = false;
            driver->mScript.PostMessage(kStepMessage);
        }
}

VX::RCPtr<VX::LDialog> ModalDriver::ModalDialog()
{
    VX::LFrameworkApp* application = VX::LFrameworkApp::GetInstance();
    VX::RCPtr<VX::LDialog> found;
    for (uint32_t i = 0; application; ++i)
    {
        VX::RCPtr<VX::LRootWindow> window = application->GetRootWindow(i);
        if (!window)
            break;
        if (window->GetWindowServices() && window->GetWindowServices()->IsModal())
            if (auto* dialog = dynamic_cast<VX::LDialog*>(window->GetRootControl().Get()))
                found = dialog;
    }
    return found;
}

void ModalDriver::RunNext()
{
    if (mNext >= mSteps.size())
        return;
    VX::RCPtr<VX::LDialog> dialog = ModalDialog();
    if (!dialog)
    {
        // The loop that took the message is not the dialog's: the input or call that opens it
        // is still to come.
        mWaitingForLoop = true;
        return;
    }
    // The index moves on before the step runs, so a failed step counts as run too. The names refer
    // into mSteps, so a step must not add steps to its own driver.
    const auto& [what, step] = mSteps[mNext++];
    if (!step(dialog))
    {
        mFailures.push_back(what + ": failed");
        if (VX::RCPtr<VX::LRootWindow> window = VX::LRootWindow::Of(*dialog))
            window->EndModal(-1);
        return;
    }
    // Posted only after the step returns, so input that a click has posted is ahead of the next
    // step in the queue.
    if (mNext < mSteps.size())
        mScript.PostMessage(kStepMessage);
}
}
