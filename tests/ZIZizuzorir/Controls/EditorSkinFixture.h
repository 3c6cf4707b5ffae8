#pragma once
// The skin editor's tests on the shipped editor skin: a skin source folder of the test's own
// (in its machine root) holding the shipped "Framework.Skinning.appskin" beside an application
// description, and a test application started on it with the framework's control types
// registered and a main window, on the test's Xvfb, as the program starts with -SKIN_SOURCE.
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"
#include "tests/support/Gui/GuiTest.h"

#include <filesystem>
#include <string>

namespace EditorTests
{
using namespace VX;

// The shipped skin source tree, which holds the editor's skin.
std::filesystem::path ShippedSkinFolder();
// The editor's skin file within a skin source tree.
extern const char kEditorSkinFile[];
// Moves and sizes the native window so that its client area is the rectangle.
void PlaceClient(HWND window, int x, int y, int width, int height);
// A text of the editor as UTF-8, for messages and comparisons.
std::string Narrow(const StringW& text);
// Gives every record of the editor skin's file that is of the class (a dialog's record and its
// control skin) a class nobody registers: "Framework.Skinning.NoSuchDialog".
void UnregisterEditorSkinClass(const std::filesystem::path& file, const std::string& className);

// Starts the test's application on the skin source folder, as the program starts with
// -SKIN_SOURCE: the folder the skin source root, its application description loaded with its
// first skin current, and its main window made.
void StartEditorTestApplication(const std::filesystem::path& skinFolder,
                                RCPtr<ScrollingTests::ControlsApplication>& app);
// Ends the test's application: its main window destroyed, the messages that leaves handled, its
// top-level control's references released, `app` null and no skin source root.
void CloseEditorTestApplication(RCPtr<ScrollingTests::ControlsApplication>& app);

class EditorSkinFixture : public TestSupport::Gui::GuiTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The folder whose "AppSkins/Application.dsc" and "Images" stand beside the editor's skin: the
    // shipped one (the control panel's description, which has "toolTip" and "contextMenu").
    virtual std::filesystem::path ApplicationFolder() const { return ShippedSkinFolder(); }
    // The editor skin's file as the test wants it: the shipped one unless a test changes the copy.
    virtual void EditEditorSkin(const std::filesystem::path& file) {}
    // The application description's file as the test wants it, likewise.
    virtual void EditApplication(const std::filesystem::path& file) {}

    // A top-level control of the editor's skin, made as the editor makes its dialogs: through the
    // factory, from the skin, without a window. A path ("dialogAppSkinEditor/panelAppChildren")
    // makes the record at it, below a top-level record, as a control of its own.
    RCPtr<LControl> CreateEditorControl(const char16_t* name);

    std::filesystem::path skinFolder;
    RCPtr<ScrollingTests::ControlsApplication> app;
};
}
