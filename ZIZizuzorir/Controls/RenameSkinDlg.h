#pragma once
// VX::LRenameSkinDlg ("Framework.Skinning.DialogRenameSkin"): the skin editor's modal dialog that
// asks for a new name of a named item of the skin description (a look, a visual part, a
// non-client list, a control class or a control's skin) and refuses every name in use, compared
// exactly. For a control's skin it also offers three ways of applying the name, one group of
// option buttons: rename all instances (0), branch to a new skin (1), branch and revert all
// others (2). Its title names the kind of item: "Rename " and the kind word, or "Rename/Branch
// Skin" while the options are shown.
//
// A control class name becomes a folder name, a class list record and identifiers of generated
// code: renaming a "Control Class", OK stays disabled for a name that is no class name, or whose
// generated code another class of the description (the renamed one aside) would clash with, or
// generated code cannot hold (EditorNameRules.h's NewControlClassNameRefusal); a control
// skin's name names its file: renaming a "Skin", for a name that would take another skin's file
// (EditorNameRules.h), and for one in use in another letter case (the readers find a skin file
// by its name in any case). While OK is disabled for a name typed, "labelReason" says why.
#include "ZIZizuzorir/Controls/Dialog.h"
#include "ZIZizuzorir/Controls/SkinContract.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

namespace VX
{
class LButton;
class LLabel;
class LTextBox;

class LRenameSkinDlg : public LHandlingControl<LRenameSkinDlg, LDialog>
{
public:
    // The kind word of a control class, whose new name must be a class name.
    static const WCHAR kControlClassKind[];
    // The kind word of a control's skin, whose new name must be a control skin name.
    static const WCHAR kControlSkinKind[];

    LRenameSkinDlg(const RCPtr<LControl>& parent, const StringW& name);
    ~LRenameSkinDlg() override;

    static const SkinContract& Contract();

    // Binds the parts of the contract (E_FAIL when one is missing); the current name read-only,
    // the rename-all option on, OK disabled.
    HRESULT Initialize() override;
    // Attached to its window: the title, then the base's.
    void RegisterNotifications() override;

    // The kind word for the title, the current name shown, the names the new one must differ
    // from; hides the options.
    void SetCurrentSkin(const StringW& kind, const StringW& current, const StringArrayT& namesInUse);
    void SetOptionsVisible(bool visible);
    // The new name: 0 when it is not in use; E_FAIL otherwise, `name` written all the same.
    HRESULT GetNewSkinName(StringW& name) const;
    // The option chosen (1 when the branch button is on, else 2 when the branch-and-revert
    // button is, else 0), then as GetNewSkinName, but `name` unchanged for a name in use.
    HRESULT GetRenameResult(StringW& name, int32_t& option) const;
    // Index of the first name in use equal to the text (exactly); -1 when none.
    int32_t FindNameInUse(const StringW& text) const;
    // The title the window shows.
    StringW GetTitle() const;

private:
    int32_t OnNewNameChanged(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                             int32_t extra);
    // Why the name is refused; empty when it is accepted.
    StringW Refusal(const StringW& name) const;

    RCPtr<LTextBox> mCurrentNameBox;
    RCPtr<LTextBox> mNewNameBox;
    RCPtr<LButton> mRenameAllButton;
    RCPtr<LButton> mBranchButton;
    RCPtr<LButton> mBranchAndRevertButton;
    RCPtr<LButton> mOkButton;
    RCPtr<LLabel> mReasonLabel;
    StringW mKind;
    StringArrayT mNamesInUse;
};
}
