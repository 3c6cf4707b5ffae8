/*
 * Ends the dialogs a test made and holds the helpers that read, size and drive them. Make, in the
 * header, records each dialog it creates in mMade, and TearDown closes and drops them before the
 * base fixture goes. FitWindowToDialog and RealInput work on the dialog's root window, so they
 * belong inside its modal loop.
 */
#include "tests/ZIZizuzorir/Controls/EditorDialogFixture.h"

#include "Platform/Gui/WindowGeometry.h"
#include "ZIZizuzorir/Application/RootWindow.h"
#include "tests/support/Gui/MessagePump.h"

namespace EditorTests
{
void EditorDialogFixture::TearDown()
{
    for (const RCPtr<LDialog>& dialog : mMade)
    {
        dialog->Close();
        dialog->ReleaseInternalReferences();
    }
    mMade.clear();
    EditorSkinFixture::TearDown();
}

std::string EditorDialogFixture::TextAt(const RCPtr<LControl>& control, const char16_t* path)
{
    // No window is needed, since the input object only looks the path up here.
    RCPtr<LControl> found = TestSupport::Gui::ControlInput(nullptr, control, TestSupport::Gui::InputRoute::Posted)
                                .Find(Narrow(StringW(path)));
    // A missing child yields a marker such as "<no buttonOK>", so a failed comparison names the
    // path.
    return found ? Narrow(found->GetText()) : std::string("<no ") + Narrow(StringW(path)) + ">";
}

StringW EditorDialogFixture::Wide(const std::string& text)
{
    StringW wide;
    wide.AssignNarrow(text.c_str());
    return wide;
}

void EditorDialogFixture::FitWindowToDialog(const RCPtr<LDialog>& dialog)
{
    const RCPtr<LControlDescriptor>& descriptor = dialog->GetDescriptor();
    RCPtr<LRootWindow> root = LRootWindow::Of(*dialog);
    if (!descriptor || !descriptor->mLayout || !root || !root->GetWindowServices())
        return;
    HWND window = root->GetWindowServices()->GetNativeHandle();
    RECT client{}, whole{};
    ::GetClientRect(window, &client);
    ::GetWindowRect(window, &whole);
    // Adds the frame, whole width less client width, to the layout's width: 300 + 400 - 390 makes
    // 310.
    int width = int(descriptor->mLayout->mAxes[0].size.absOffset) + (whole.right - whole.left) - client.right;
    int height = int(descriptor->mLayout->mAxes[1].size.absOffset) + (whole.bottom - whole.top) - client.bottom;
    ::MoveWindow(window, whole.left, whole.top, width, height, TRUE);
    TestSupport::Gui::PumpMessages();
}

TestSupport::Gui::ControlInput EditorDialogFixture::RealInput(const RCPtr<LDialog>& dialog)
{
    return TestSupport::Gui::ControlInput(LRootWindow::Of(*dialog)->GetWindowServices()->GetNativeHandle(), dialog,
                                          TestSupport::Gui::InputRoute::XTest);
}

// No failures give an empty string, which the tests expect.
std::string EditorDialogFixture::Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}
}
