#pragma once
// VX::LAddEditControlDlg ("Framework.Skinning.DialogAddEditChildControl"): the skin editor's modal
// dialog in which the author chooses the class, the name and the skin of a child control, a new
// one or one being edited. The class list holds every class of the description, sorted, and takes
// a typed class as a new one; the skin list shows the registered skins of the chosen class. The
// dialog changes no description: its caller reads it after OK.
//
// OK is enabled only for a name (ASCII letters and digits, the box takes no others) that no
// control in use has, ignoring case, and a class that is a class name (EditorNameRules.h): a
// class name becomes a folder name, a class list record and identifiers of generated code, so a
// new one must not make the code of another class of the description, nor any code generated
// code cannot hold (NewControlClassNameRefusal). Both
// are judged as they are typed, the class as its box shows it; while OK is disabled,
// "labelReason" says why.
#include "ZIZizuzorir/Controls/Dialog.h"
#include "ZIZizuzorir/Controls/SkinContract.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

namespace VX
{
class LButton;
class LComboBox;
class LLabel;
class LListBox;
class LTextBox;

class LAddEditControlDlg : public LHandlingControl<LAddEditControlDlg, LDialog>
{
public:
    LAddEditControlDlg(const RCPtr<LControl>& parent, const StringW& name);
    ~LAddEditControlDlg() override;

    static const SkinContract& Contract();

    // Binds the parts of the contract (E_FAIL when one is missing), fills the class list and
    // selects its first class with that class's skins; OK disabled.
    HRESULT Initialize() override;

    // For an edit: the title becomes the string "LABEL_EDIT_CHILD_DIALOG" (empty without it),
    // then the class is selected (appended when the list lacks it) and the name shown: 0. E_FAIL,
    // after the title, for an empty class or name.
    HRESULT SetControl(const StringW& className, const StringW& controlName);
    // Selects the skin of that name: 0; 1 for an empty name (nothing done); E_FAIL when the list
    // lacks it, the first skin then selected.
    HRESULT SetSkinName(const StringW& skinName);
    // The control names the new name must differ from (ignoring case). 0.
    HRESULT SetSkinNames(const StringArrayT& namesInUse);
    // The class and the name: 0; E_FAIL, both unchanged, when either is empty.
    HRESULT GetControl(StringW& className, StringW& controlName) const;
    // The selected skin's name, empty for none: 1 when empty, else 0.
    HRESULT GetSkinName(StringW& skinName) const;
    // The skin list anew with the registered skins of the class, the first selected: their
    // number.
    virtual int32_t FillSkinList(const StringW& className);

private:
    int32_t OnDialogClosing(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);
    int32_t OnClassSelected(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);
    int32_t OnNameChanged(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                          int32_t extra);
    int32_t OnClassTyped(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                         int32_t extra);
    // The class as the class box shows it: typed into its text box, or chosen.
    StringW ShownClass() const;
    // Why the name and class shown are refused; empty when they are accepted.
    StringW Refusal() const;
    // Why the class may not be chosen: the description's classes may, a new one as its name and
    // generated code allow.
    StringW ClassRefusal(const StringW& className) const;
    void UpdateOkButton();

    RCPtr<LComboBox> mClassComboBox;
    RCPtr<LTextBox> mNameBox;
    RCPtr<LListBox> mSkinList;
    RCPtr<LButton> mOkButton;
    RCPtr<LLabel> mReasonLabel;
    StringArrayT mNamesInUse;
    StringArrayT mDescriptionClasses; // the classes of the description when the dialog was made
    bool mNameAccepted = false;       // the name as it last changed: not empty and not in use
};
}
