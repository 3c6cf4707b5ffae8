#pragma once
// The control edit dialog made from the shipped editor skin on a small application of the test's
// own ("ControlEditFixture": the skins "Main" and "Alt", each a main panel holding the label
// "caption" and the panel "inner" with the button "button", each with a look of its own and
// "inner" with a second one), whose main control fills the application's main window. Dialogs are
// opened as the editor opens them.
#include "ZIZizuzorir/Controls/ControlEditDlg.h"
#include "tests/ZIZizuzorir/ControlBase/DescriptorTestSupport.h"
#include "tests/ZIZizuzorir/Controls/ColorPanels.h"
#include "tests/support/Gui/TestWindow.h"

#include <vector>

namespace EditorTests
{
class ControlEditDialogs : public EditorSkinFixture
{
protected:
    std::filesystem::path ApplicationFolder() const override;
    void SetUp() override;
    void TearDown() override;

    // The dialog of the run-time control as the editor opens it; null when the skin makes none.
    RCPtr<LControlEditDlg> OpenForControl(const RCPtr<LControl>& control);
    // A new dialog shown in a window of its own and opened for the descriptor (without run-time
    // control) with its owners' path, by the opening's own steps: a second dialog of an identity
    // that is open already, which the editor's opening would bring to the front instead.
    RCPtr<LControlEditDlg> OpenForDescriptor(const RCPtr<LControlDescriptor>& descriptor, const StringArrayT& path);
    // The control at the path of names below the main control ("inner/button").
    RCPtr<LControl> Live(const std::string& path) const { return PartAt<LControl>(mainControl, path); }
    // The stored description of a run-time control.
    RCPtr<LControlDescriptor> Stored(const RCPtr<LControl>& control) const;
    // Delivers what was posted to the application notification center.
    static void Deliver();
    // Closes the dialog and releases its tree now.
    void Destroy(const RCPtr<LControlEditDlg>& dialog);

    TestSupport::Gui::TestWindow* main = nullptr; // the window object goes with its window
    RCPtr<LControl> mainControl;

private:
    RCPtr<LControlEditDlg> Show();

    std::vector<RCPtr<LControlEditDlg>> mDialogs;
};

// The fixture's description in English and German: the application offers both, and the label
// "caption" and each application skin have texts in both ("Caption" and "Beschriftung"; the
// skin's "STATUS_READY", "Ready" and "Bereit", which the running application reads as a status
// text).
void OfferGerman(const std::filesystem::path& description);

using DescriptorTests::Names;
// The x position the dialog's panel shows, set as the user would and applied.
void MoveX(const RCPtr<LControlEditDlg>& dialog, double x);
// The Go To Child item of the dialog's menu bar, whose sub-items the dialog makes.
RCPtr<LMenuItemDescriptor> GotoChildItem(const RCPtr<LControlEditDlg>& dialog);
}
