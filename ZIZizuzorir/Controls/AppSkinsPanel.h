#pragma once
// VX::LAppSkinsPanel ("Framework.DiaplogAppSkinEditor.SkinsPanel"): the application editor's list
// of the application's skins, one row per skin with its name and its suffixes (".s1.s2"), the
// application's current skin in the list's alternate look. Its buttons add a skin (a copy of the
// selected one under a new name), edit the selected skin's name and suffixes, remove it, and load
// it into the running application; adding and editing ask the add/edit skin dialog of the
// editor's skin. The panel changes the description its host gave it and reports each change
// with "NID_VALUE_CHANGE" from itself (the added or edited skin as parameter, none after a load
// or a removal), and passes the list's selection changes on as "NID_SELECTION_CHANGE": also the
// one of an add or edit, after which the refilled list selects the current skin, so that the
// host shows and edits the skin the list selects. A load the running windows cannot take (a skin
// naming a class the program cannot create) is shown in the editor's error box and taken back:
// the windows keep the skin they had, and nothing is reported.
//
// The current skin can be neither edited nor removed, the editor's own skin ("Framework.Skinning")
// neither edited, removed nor loaded: it is what the editor is drawn with.
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/ControlBase/AppSkinSwitch.h"
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Controls/SkinContract.h"

namespace VX
{
class LApplicationDescriptor;
class LButton;
class LMultiColumnListBox;

class LAppSkinsPanel : public LHandlingControl<LAppSkinsPanel, LPanel>
{
public:
    LAppSkinsPanel(const RCPtr<LControl>& parent, const StringW& name);
    ~LAppSkinsPanel() override;

    static const SkinContract& Contract();

    // The panel's base, its parts bound (E_FAIL when one is missing), the column headers and the
    // handlers. E_FAIL when anything on the way throws the framework's runtime error.
    HRESULT Initialize() override;

    // The running application's skin switch (the application object); it outlives the panel
    // (null: loading and removing change no application).
    void SetSkinSwitch(IAppSkinSwitch* skinSwitch) { mSkinSwitch = skinSwitch; }
    // Lists the description's skins and selects the current one's row.
    void SetApplicationDescriptor(const RCPtr<LApplicationDescriptor>& description);
    // The skin of the selected row; null when none is selected.
    RCPtr<LAppSkin> GetSelectedSkin() const;
    // The selected row, -1 when none.
    int32_t GetSelectedIndex() const;
    // The selected skin's name; an empty name when none is selected.
    const AppSkinName& GetSelectedSkinName() const;
    // Removes the skin of the row, selects the row above (row 0 for the first) and keeps the
    // current skin current: 0. E_FAIL, nothing changed, for a row outside the list, the current
    // skin's row and the only skin.
    HRESULT RemoveSkinAt(int32_t row);

private:
    int32_t OnButtonClick(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                          int32_t extra);
    int32_t OnListSelectionChanged(const RCPtr<LNotificationDistributor>& sender,
                                   const RCPtr<LNotification>& notification, int32_t extra);
    // Edit and remove for a row that is neither the current skin's nor the editor's own, load
    // for one that is not the editor's own.
    void UpdateButtons(int32_t row);
    void LoadSelectedSkin();
    void AskToRemoveSelectedSkin();
    void AddOrEditSkin(bool add);
    // The index in the description of the skin a row shows (rows may be sorted by a header);
    // -1 when none.
    int32_t SkinIndexOfRow(int32_t row) const;
    int32_t CurrentSkinIndex() const;
    void ReportChange(const RCPtr<LRefCountedObject>& skin);

    RCPtr<LMultiColumnListBox> mList;
    RCPtr<LButton> mAddButton;
    RCPtr<LButton> mEditButton;
    RCPtr<LButton> mRemoveButton;
    RCPtr<LButton> mLoadButton;
    RCPtr<LApplicationDescriptor> mDescription;
    IAppSkinSwitch* mSkinSwitch = nullptr;
    bool mUpdating = false;
};
}
