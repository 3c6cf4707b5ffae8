#pragma once
// The skin editor's own application skin, "Framework.Skinning": every editor dialog and panel is
// made from its control descriptors. It comes from the skin source tree
// ("SharedComponents/Skins/Framework.Skinning.appskin"), never from the program's resources.
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/ControlBase/Control.h"

namespace VX
{
class LApplicationDescriptor;
class LControlFactory;

extern const WCHAR kSkinEditorSkinName[];

// The colorizer, part, non-client list or look names without the editor's own skin's (all named
// "Skinning."): what an author is offered to choose from, so that no choice names one of them in
// the application's skin files.
void LeaveOutSkinEditorRecords(StringArrayT& names);
// The control skin names without the editor's own ("Skinning..."), for the same reason.
void LeaveOutSkinEditorSkins(StringArrayT& names);

// The application's control factory; null without one.
LControlFactory* GetFactory();
// The application description of the application's control factory; null without a factory.
RCPtr<LApplicationDescriptor> GetFactoryApplication();

// The skin of the application's control factory named "Framework.Skinning" (in any letter case)
// without suffixes; a null handle when the description has none or there is no factory.
RCPtr<LAppSkin> GetSkinEditorSkin();

// Appends the descriptor (none for null) and its sub-controls at every depth, walked without
// recursion (a skin may nest deeply).
void AddWithSubControls(RCPtrArray<LControlDescriptor>& list, const RCPtr<LControlDescriptor>& descriptor);

// The control descriptors that are the editor's, not the author's: those of the editor's skin with
// their sub-controls at every depth, and those of the controls the editor's windows show (rows
// made from its templates among them). The author's skin-wide edits pass over them.
RCPtrArray<LControlDescriptor> GetSkinEditorDescriptors();

// The control the editor's skin names, made by the application's control factory; null without a
// factory. An error of the making (the factory's runtime error for a class nobody registered) is
// shown in the editor's error box and gives null: the command that asked for the control then
// goes no further and changes nothing.
RCPtr<LControl> MakeEditorControl(const WCHAR* name);

// A control made for a window of its own that never got one: closed and its tree released, since
// each child holds its parent.
void DiscardUnopened(const RCPtr<LControl>& made);
// Shows (when asked) the window of the control and brings it to the top; nothing without one.
void BringWindowToFront(const LControl& control, bool show);

// One of the editor skin's dialogs for one modal run, closed and its tree released when the scope
// ends, on every path: each child holds its parent, so a dialog only closed would never be freed.
// Null when the skin makes a control of another type, which is released at once.
template <class T>
class EditorDialog
{
public:
    explicit EditorDialog(const WCHAR* name) : mMade(MakeEditorControl(name)), mDialog(dynamic_cast<T*>(mMade.Get()))
    {
        if (mMade && !mDialog)
            Release();
    }
    ~EditorDialog() { Release(); }
    EditorDialog(const EditorDialog&) = delete;
    EditorDialog& operator=(const EditorDialog&) = delete;

    explicit operator bool() const { return bool(mDialog); }
    T* operator->() const { return mDialog.Get(); }

private:
    void Release()
    {
        if (!mMade)
            return;
        mMade->Close();
        mMade->ReleaseInternalReferences();
        mDialog = nullptr;
        mMade = nullptr;
    }

    RCPtr<LControl> mMade;
    RCPtr<T> mDialog;
};
}
