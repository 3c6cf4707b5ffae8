#pragma once
// VX::LAddEditAppSkinDlg ("Framework.Skinning.DialogAddEditSkin"): the skin editor's modal dialog
// that asks for an application skin's name and suffixes, when the skins panel adds a skin or
// edits one. The suffixes are one text, joined with "."; the dialog changes no description: its
// caller reads the name back after OK.
//
// OK stays without effect, and the dialog says why in its "labelReason", while the name and
// suffixes are refused (EditorNameRules.h's AppSkinNameRefusal): an empty name, the editor's own
// skin's name with any suffixes (the export would take it for the editor's skin), or the full
// name of another skin in use, ignoring case (the two would share their controls; the edited
// skin may keep its own).
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/Controls/Dialog.h"
#include "ZIZizuzorir/Controls/SkinContract.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"

namespace VX
{
class LLabel;
class LTextBox;

class LAddEditAppSkinDlg : public LHandlingControl<LAddEditAppSkinDlg, LDialog>
{
public:
    LAddEditAppSkinDlg(const RCPtr<LControl>& parent, const StringW& name);
    ~LAddEditAppSkinDlg() override;

    static const SkinContract& Contract();

    // Binds the parts of the contract: E_FAIL when one is missing.
    HRESULT Initialize() override;

    // The names of the application's skins in skin order, and the index of the one edited (-1:
    // a new skin). For an edit the title becomes the string "LABEL_EDIT_SKIN_DIALOG" (empty
    // without it) and the boxes show that entry: 0. E_FAIL for -1 (boxes and title as the skin
    // made them) and, after the title, for an index past the names.
    HRESULT SetSkinNames(const Array<AppSkinName>& names, int32_t index);
    // The name and suffixes typed: 0. E_FAIL, `name` unchanged, for an empty name.
    HRESULT GetSkinName(AppSkinName& name) const;

    // The suffixes of a suffix text: each "." ends one suffix, an empty one too; the text after
    // the last "." is one only when it is not empty. 0.
    static HRESULT ParseSuffixes(const StringW& text, StringArrayT& suffixes);
    // The suffixes joined with "." between them.
    static StringW JoinSuffixes(const StringArrayT& suffixes);

private:
    int32_t OnDialogClosing(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);

    RCPtr<LTextBox> mNameBox;
    RCPtr<LTextBox> mSuffixBox;
    RCPtr<LLabel> mReasonLabel;
    Array<AppSkinName> mNamesInUse;
    int32_t mEditedIndex = -1;
};
}
