#pragma once
// VX::LComboBox ("Framework.ComboBox", "Framework.ComboTextBox"): shows one chosen item and
// opens a list of choices below or above itself, whichever side has room. The choices are its
// child "listBox", a list box in drop-down mode; an optional text box "textBox" makes the text
// editable, typing a choice's text choosing it. Text is matched against the items ignoring
// case.
//
// Create parameter "INITIAL_SELECTED_INDEX" (default 0): the item chosen once the items of the
// string table ("ITEM.n") are loaded, without a notification.
//
// Notifications: "NID_DROPDOWN_OPENING" before the list is placed, "NID_SELECTION_CHANGE" when
// another item is chosen, and the text box's validation and text changes passed on.
//
// With the add-typed-text flag (off by default), a text typed into the text box that matches no
// item becomes a new last item and is chosen: a list of known names that the user may extend.
//
// Looks: 0 "COMBO_CLOSED", 1 closed focused, 2 closed hover, 3 closed hover focused, 4 open,
// 5 open hover, 6 disabled.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/DropDownControl.h"
#include "ZIZizuzorir/ObjectBase/StringableArray.h"

namespace VX
{
class LListBox;
class LTextBox;

class LComboBox : public LHandlingControl<LComboBox, LDropDownControl>
{
public:
    LComboBox(const RCPtr<LControl>& parent, const StringW& name);
    ~LComboBox() override;

    // Chooses the item of that text (ignoring case): 0; 1 when the text did not change.
    HRESULT SetText(const StringW& text) override;
    void UpdateConditions(const RCPtr<LConditionsParam>& record) override;
    StringW GetLookName(uint32_t index) const override;
    // Down and Return open the list, Escape closes it.
    int32_t OnKeyDown(const RCPtr<LKeyParam>& key) override;
    void OnKeyUp(const RCPtr<LKeyParam>& key) override;
    // E_FAIL without "listBox".
    HRESULT Initialize() override;
    HRESULT ApplyCreateParams() override;
    void PostInitialize() override;
    StringW GetToolTipText() const override;
    bool IsDropDownOpen() const override;
    HRESULT OpenDropDown(bool open) override;

    // The list's SetItemCount, the choice cleared when it is gone; E_FAIL without a list.
    virtual int32_t SetItemCount(int32_t count);
    virtual HRESULT SetItemTexts(const IIterable<StringW>& strings);
    // E_INVALIDARG for no array, E_FAIL without a list.
    virtual HRESULT SetItems(const RCPtr<LTaggableArray>& items);
    // The index chosen; -1 for none or an index out of range.
    virtual int32_t SetSelectedIndex(int32_t index);
    virtual void UpdateLook();

    int32_t AddString(const StringW& text);
    int32_t InsertItem(int32_t index, const RCPtr<LTaggableObject>& data);
    HRESULT SetItemText(int32_t index, const StringW& text);
    const RCPtr<LTaggableObject>& GetItem(int32_t index) const;
    bool HasTextBox() const;
    void SetAddsTypedText(bool adds) { mAddsTypedText = adds; }
    bool AddsTypedText() const { return mAddsTypedText; }
    // E_FAIL without a text box.
    HRESULT SetReadOnly(bool readOnly);
    const RCPtr<LListBox>& GetListBox() const { return mListBox; }
    RCPtr<LTextBox> GetTextBox() const;
    int32_t GetSelectedIndex() const { return mSelectedIndex; }

private:
    int32_t OnListVisibilityChange(const RCPtr<LNotificationDistributor>& sender,
                                   const RCPtr<LNotification>& notification, int32_t extra);
    int32_t OnItemActivated(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);
    // The text box's notification passed on from the combo box.
    int32_t PassOn(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                   int32_t extra);
    int32_t OnTextValidated(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);
    int32_t OnTextBoxFocusChange(const RCPtr<LNotificationDistributor>& sender,
                                 const RCPtr<LNotification>& notification, int32_t extra);
    // Places the list below or above the combo box and selects the shown text's item.
    void PlaceList();

    RCPtr<LListBox> mListBox;
    int32_t mSelectedIndex = -1;
    int32_t mInitialSelectedIndex = 0;
    bool mAddsTypedText = false;
    PointT<double> mPressPoint;
};
}
