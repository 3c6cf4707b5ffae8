#pragma once
// VX::LAppChildrenPanel ("Framework.AppChildrenPanel"): the application editor's list of one
// application skin's child controls (the skin's top-level control descriptions), one row per
// child with its class and its control name in child order. Its buttons add a child, change the
// selected child's class, name and skin in place (through the child control dialog of the
// editor's skin) and remove it; a right click on a row selects it and shows the panel's context
// menu (its "CONTEXT_MENU" strings), with which the application editor takes the author to the
// child.
// The panel changes the skin it was given in place and reports each change once with
// "NID_VALUE_CHANGE" from itself (no parameter).
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Controls/SkinContract.h"

namespace VX
{
class LButton;
class LMultiColumnListBox;

class LAppChildrenPanel : public LHandlingControl<LAppChildrenPanel, LPanel>
{
public:
    LAppChildrenPanel(const RCPtr<LControl>& parent, const StringW& name);
    ~LAppChildrenPanel() override;

    static const SkinContract& Contract();

    // The panel's base, its parts bound (E_FAIL when one is missing), the column headers, the
    // handlers and the context menu of the panel's strings (when they make one menu). E_FAIL when anything on the way
    // throws the framework's runtime error.
    HRESULT Initialize() override;

    // Shows the skin's children: 0; E_INVALIDARG, nothing changed, for null. Another skin than
    // the one shown starts with its first child selected; the same one again (after a change in
    // place) keeps the selected row.
    HRESULT SetAppSkin(const RCPtr<LAppSkin>& skin);
    // Shows no skin and takes no edit until the next SetAppSkin: no rows, the buttons disabled.
    void Clear();
    const RCPtr<LAppSkin>& GetAppSkin() const { return mAppSkin; }

private:
    int32_t OnChildButton(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                          int32_t extra);
    int32_t OnSelectionChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                              int32_t extra);
    int32_t OnItemRightClick(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                             int32_t extra);
    // The context menu's commands, through the application editor the panel is in.
    int32_t OnGotoMenu(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                       int32_t extra);
    void AskToRemoveSelectedChild();
    void AddOrEditChild(bool edit);
    // Whether a top-level control may be given the class, new or instead of another: always in a
    // skin that is not running; in the running one only a class the factory creates, else the
    // error box says why.
    bool SkinMayTakeClass(const StringW& className) const;
    void ReportChange();
    void UpdateButtons();

    RCPtr<LMultiColumnListBox> mList;
    RCPtr<LButton> mAddButton;
    RCPtr<LButton> mEditButton;
    RCPtr<LButton> mRemoveButton;
    RCPtr<LAppSkin> mAppSkin;
};
}
