#pragma once
// Drives the next modal loop for a test, so that DoModal returns without a person: the test
// queues what the loop does (set a text, pick an item, click a button, end with a result), then
// runs the code that shows a dialog modally, directly or by input it makes. The steps run one
// after another inside the loop, on the dialog that loop shows (the modal root window's dialog,
// found when a step runs), each as a message of a script window that the loop takes. A step
// that finds no modal dialog waits, quietly, for the test application's next modal loop.
#include "Platform/Gui/GuiTypes.h"
#include "ZIZizuzorir/Controls/Dialog.h"
#include "tests/support/Gui/ScriptWindow.h"

#include <functional>
#include <string>
#include <vector>

namespace TestSupport::Gui
{
class ModalDriver
{
public:
    // A step on the running dialog; false stops the script: the loop is ended with -1, so that a
    // failing test does not wait for ever.
    using Step = std::function<bool(const VX::RCPtr<VX::LDialog>& dialog)>;

    ModalDriver();
    ~ModalDriver();
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // The text of the control at the path below the dialog ("panel/textBoxName").
    ModalDriver& SetText(const std::string& path, const std::string& text);
    // The item at the index of the combo box or list box at the path.
    ModalDriver& PickItem(const std::string& path, int32_t index);
    // A left click on the control at the path, as the window's input (posted to its native window).
    ModalDriver& Click(const std::string& path);
    // Closes the dialog with the result, as its buttons do.
    ModalDriver& EndWith(int32_t result);
    // Any other step.
    ModalDriver& Then(Step step);

    // Posts the first step; the steps run in the next loop that takes the thread's messages.
    // Call before the code that runs the dialog.
    void Start();
    // What went wrong, one text per failed step, and the step that still waits for a modal
    // dialog; empty when all ran.
    std::vector<std::string> Failures() const;
    // The steps that ran.
    size_t StepsRun() const { return mNext; }

    // The dialog of the modal root window of the application, the last one when several are
    // modal; null when none is.
    static VX::RCPtr<VX::LDialog> ModalDialog();

    // The test application calls this as a modal window's loop is about to run: a driver whose
    // step waits for a dialog posts it again, for that loop to take.
    static void ModalLoopStarting();

private:
    void RunNext();

    ScriptWindow mScript;
    std::vector<std::pair<std::string, Step>> mSteps;
    size_t mNext = 0;
    // The next step found no modal dialog and waits for a modal loop. Posting it again at once
    // instead would starve the thread: its posted messages are taken before input, so the step
    // would be taken again and again before the input that opens the dialog, and the dialog's
    // loop would then run with no step to end it.
    bool mWaitingForLoop = false;
    std::vector<std::string> mFailures;
};
}
