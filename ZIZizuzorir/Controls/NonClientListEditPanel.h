#pragma once
// VX::LNonClientListEditPanel ("Framework.NonClientListPanel"): the skin editor's panel for the
// non-client list of a look, the docked parts drawn around a control's client area: a named list
// or none, docked parts added and removed, and the selected docked part's visual part (in a part
// panel of its own, "panelPart"), docking edges with their offsets and an optional own width and
// height; a context-menu command on the name renames the list.
//
// Lists and docked parts are shared registry objects and never change in place: each edit takes
// the list equal to the edited docked parts from the registry (an equal one, or a new anonymous
// one named "*" and its key). An edit changes only what was edited: offsets the inputs show
// clamped stay as loaded until the user changes them, and the docked part keeps its visual part
// (named or not) unless the part panel reports a change of it. The host hears
// "NID_VALUE_CHANGE" from the panel and reads it with GetNonClientList. Loading a list with
// SetNonClientList reports nothing; renaming changes the registry by name and reports nothing.
//
// In override mode (a look's override of a list) the override button says whether the look
// overrides its list at all; outside it the button is on and out of sight.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/EditorInputs.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Controls/SkinContract.h"

namespace VX
{
class LButton;
class LComboBox;
class LLabel;
class LNonClientList;
class LNumericUpDown;
class LPartEditPanel;

class LNonClientListEditPanel : public LHandlingControl<LNonClientListEditPanel, LPanel>
{
public:
    // The name box's first item, for no list.
    static const WCHAR kNoListText[];
    // The offsets' bounds; widths and heights run from 1 to kMaxOffset.
    static constexpr int32_t kMaxOffset = 9999;

    LNonClientListEditPanel(const RCPtr<LControl>& parent, const StringW& name);
    ~LNonClientListEditPanel() override;

    static const SkinContract& Contract();

    // The panel base's failure unchanged; E_FAIL when a part is missing or of another class, or
    // the set-up raises a runtime error.
    HRESULT Initialize() override;
    // Gives up the name box's hold on the panel as its menu receiver, then the base's.
    HRESULT ReleaseInternalReferences() override;

    // Shows the list (null, the shared empty list or one without docked parts: none) without a
    // report. 0.
    HRESULT SetNonClientList(const RCPtr<LNonClientList>& list, bool overrideMode, bool overrideOn);
    // The list shown; null for none, and in override mode while the override is off. 0.
    HRESULT GetNonClientList(RCPtr<LNonClientList>& list) const;
    // A list of the docked parts with the last one once more, then reported. 0.
    virtual HRESULT AddDockedPart();
    // A list of the docked parts without the selected one, then reported; a list keeps its last
    // docked part. 0.
    virtual HRESULT RemoveDockedPart();

private:
    bool IsOverrideOn() const;
    // The names of the named lists after the item for none.
    void FillNames();
    // Loads the list as it is now and reports it.
    void LoadAndReport(const RCPtr<LNonClientList>& list);
    void ReportChange();

    int32_t OnOverrideOrExpandChanged(const RCPtr<LNotificationDistributor>& sender,
                                      const RCPtr<LNotification>& notification, int32_t extra);
    int32_t OnNameSelected(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                           int32_t extra);
    int32_t OnDockedPartSelected(const RCPtr<LNotificationDistributor>& sender,
                                 const RCPtr<LNotification>& notification, int32_t extra);
    int32_t OnDockingChanged(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                             int32_t extra);
    int32_t OnAddClicked(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                         int32_t extra);
    int32_t OnRemoveClicked(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);
    int32_t OnRenameNonClientList(const RCPtr<LNotificationDistributor>& sender,
                                  const RCPtr<LNotification>& notification, int32_t extra);

    RCPtr<LPanel> mHeaderPanel;
    RCPtr<LPanel> mNameRow;
    RCPtr<LPanel> mListEditor;
    RCPtr<LPanel> mDockedPartRow;
    RCPtr<LButton> mOverrideButton;
    RCPtr<LButton> mExpandButton;
    RCPtr<LComboBox> mNameBox;
    RCPtr<LButton> mAddButton;
    RCPtr<LComboBox> mDockedPartBox;
    RCPtr<LLabel> mCountLabel;
    RCPtr<LButton> mRemoveButton;
    RCPtr<LPanel> mDockingPanel;
    RCPtr<LPartEditPanel> mPartEditor;
    RCPtr<LButton> mBottomEdge;
    RCPtr<LButton> mFixedHeight;
    RCPtr<LButton> mLeftEdge;
    RCPtr<LButton> mRightEdge;
    RCPtr<LButton> mTopEdge;
    RCPtr<LButton> mFixedWidth;
    RCPtr<LNumericUpDown> mBottomOffset;
    RCPtr<LNumericUpDown> mHeight;
    RCPtr<LNumericUpDown> mLeftOffset;
    RCPtr<LNumericUpDown> mRightOffset;
    RCPtr<LNumericUpDown> mTopOffset;
    RCPtr<LNumericUpDown> mWidth;
    RCPtr<LControl> mTopCaption;
    RCPtr<LControl> mLeftCaption;
    RCPtr<LControl> mBottomCaption;
    RCPtr<LControl> mRightCaption;
    // The offsets, width and height of the docked part shown, as loaded.
    LoadedValue mLoadedTop, mLoadedLeft, mLoadedBottom, mLoadedRight, mLoadedWidth, mLoadedHeight;
    bool mOverrideMode = false;
    RCPtr<LNonClientList> mList;
    // The panel fills its own inputs: their changes are not the user's.
    bool mUpdating = false;
    // The part panel has been given a docked part's visual part.
    bool mPartShown = false;
    // The name box holds the panel as its menu receiver.
    bool mIsMenuReceiver = false;
};
}
