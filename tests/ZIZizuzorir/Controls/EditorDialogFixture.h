#pragma once
// The skin editor's modal dialogs made from the shipped editor skin as their callers make them
// (through the factory, without a window), for the tests of each dialog.
#include "ZIZizuzorir/Controls/Dialog.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinFixture.h"
#include "tests/support/Gui/ControlInput.h"

#include <string>
#include <vector>

namespace EditorTests
{
class EditorDialogFixture : public EditorSkinFixture
{
protected:
    void TearDown() override;

    // The top-level record of the editor's skin made as a T; null (and a failure) when it is not.
    template <class T>
    RCPtr<T> Make(const char16_t* record)
    {
        RCPtr<T> made(dynamic_cast<T*>(CreateEditorControl(record).Get()));
        if (!made)
            ADD_FAILURE() << "the editor's skin makes no " << typeid(T).name() << " of its record";
        else
            mMade.push_back(RCPtr<LDialog>(made.Get()));
        return made;
    }

    // The text of the child at the path below the control.
    static std::string TextAt(const RCPtr<LControl>& control, const char16_t* path);
    static std::string Narrow(const StringW& text) { return text.ToNarrow().GetString(); }
    static StringW Wide(const std::string& text);
    // The test application opens a modal window of a fixed size; the program's window is the
    // size the dialog's skin gives it, which the running dialog's window takes here.
    static void FitWindowToDialog(const RCPtr<LDialog>& dialog);
    // Real input (XTest) to the running dialog's window.
    static TestSupport::Gui::ControlInput RealInput(const RCPtr<LDialog>& dialog);
    // The faults of the failures of a driver, one a line.
    static std::string Lines(const std::vector<std::string>& lines);

private:
    std::vector<RCPtr<LDialog>> mMade;
};
}
