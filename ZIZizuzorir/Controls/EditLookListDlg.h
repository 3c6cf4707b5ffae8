#pragma once
// VX::LEditLookListDlg ("Framework.Skinning.DialogEditLookList"): the skin editor's modal dialog
// in which the author edits a skin's look list: one row per look slot, its label (the run-time
// control's look name, else "Look Index %02u:") and the name of the registered look in it, which
// the author may pick anew; the add button duplicates the selected slot, the remove button
// removes it. The dialog changes no description: its host reads the list back after Close.
//
// Reading back keeps what the author did not touch: a slot whose look name is the one it came
// with keeps its descriptor, overrides and all; a duplicated slot gets a copy with the same
// overrides; only a slot whose look was picked anew gets a new descriptor over that look.
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/Controls/Dialog.h"
#include "ZIZizuzorir/Controls/SkinContract.h"

#include <vector>

namespace VX
{
class LButton;
class LMultiColumnListBox;

class LEditLookListDlg : public LHandlingControl<LEditLookListDlg, LDialog>
{
public:
    // The look name of an empty slot, and the first choice of every row but the first.
    static const WCHAR kNoLook[];

    LEditLookListDlg(const RCPtr<LControl>& parent, const StringW& name);
    ~LEditLookListDlg() override;

    static const SkinContract& Contract();

    // Binds the parts of the contract (E_FAIL when one is missing or the list box has not two
    // columns) and hears the add and remove buttons.
    HRESULT Initialize() override;

    // The title: the string "LABEL" formatted with the skin's name and the control's name.
    void SetTitle(const StringW& skinName, const StringW& controlName);
    // One row per slot of the list, labelled by the run-time control's look names (null: by
    // index); the first row selected, remove enabled from two rows on. The list is neither kept
    // nor changed: 0; E_INVALIDARG, nothing changed, for a null list.
    HRESULT SetLookList(const RCPtr<LookDescriptorList>& looks, const RCPtr<LControl>& runtimeControl);
    // The list emptied (made when null) and filled with one entry per row. 0.
    HRESULT GetLookList(RCPtr<LookDescriptorList>& looks) const;

private:
    int32_t OnButtonClicked(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);

    RCPtr<LButton> mAddButton;
    RCPtr<LButton> mRemoveButton;
    RCPtr<LMultiColumnListBox> mLookList;
    RCPtr<LControl> mRuntimeControl;
    // The descriptor each row was filled with, in row order: what the row gives back while its
    // look name is unchanged.
    std::vector<RCPtr<LLookDescriptor>> mRowLooks;
};
}
