#include "tests/ZIZizuzorir/Controls/EditorDialogFixture.h"

#include "tests/support/Gui/ControlInput.h"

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
    RCPtr<LControl> found = TestSupport::Gui::ControlInput(nullptr, control, TestSupport::Gui::InputRoute::Posted)
                                .Find(Narrow(StringW(path)));
    return found ? Narrow(found->GetText()) : std::string("<no ") + Narrow(StringW(path)) + ">";
}

StringW EditorDialogFixture::Wide(const std::string& text)
{
    StringW wide;
    wide.AssignNarrow(text.c_str());
    return wide;
}

std::string EditorDialogFixture::Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}
}
