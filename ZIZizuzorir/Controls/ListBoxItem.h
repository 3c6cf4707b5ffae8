#pragma once
// VX::LListBoxItem ("Framework.ListBoxItem" and its editable variants): one row of a list box.
// It shows the item record the list gave it last (the list rebinds rows as it scrolls), picks
// its look from the item's selection, hover, press and enabled state, and may edit the item in
// place through its child "editable": a text box, a combo box or a numeric up-down. The
// editor shows while the row has the focus; its report becomes "NID_ITEM_EDITED" with the new
// text as a string wrapper.
//
// Looks: 0..6 unselected (plain, hover, pressed, alt, alt hover, alt pressed, disabled), 7..13
// the same selected; a separator always shows 13.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/ObjectBase/StringableArray.h"

namespace VX
{
// The text of an item's data object: empty for none; for an array of choices the text kept in
// its tag (a string wrapper), empty without one; else the object's own text.
StringW ListItemText(const RCPtr<LTaggableObject>& data);
// The data object as an array of choices; null when it is none.
RCPtr<LTaggableArray> AsChoices(const RCPtr<LTaggableObject>& data);

// One item of a list: its data, its selection value (selected from 0.5) and its flags.
struct ListItemData
{
    RCPtr<LTaggableObject> data;
    double selection = 0;
    bool altLook = false;
    bool separator = false;
    bool hidden = false;

    // The data compared by identity.
    bool operator==(const ListItemData& other) const
    {
        return data.Get() == other.data.Get() && selection == other.selection && altLook == other.altLook &&
               separator == other.separator && hidden == other.hidden;
    }
    bool operator!=(const ListItemData& other) const { return !(*this == other); }
};

class LListBoxItem : public LHandlingControl<LListBoxItem, LControl>
{
public:
    LListBoxItem(const RCPtr<LControl>& parent, const StringW& name);
    ~LListBoxItem() override;

    // E_FAIL: a row's text comes only from its record.
    HRESULT SetText(const StringW& text) override;
    // Enabled exactly with data and no separator; the look of GetLookState.
    void UpdateValueDisplay() override;
    // The look, then the editor shown or hidden as the focus comes and goes.
    void UpdateConditions(const RCPtr<LConditionsParam>& record) override;
    StringW GetLookName(uint32_t index) const override;
    // Escape and Return from the editor end the editing.
    void OnKeyUp(const RCPtr<LKeyParam>& key) override;
    // Tab inside an editing row: the row takes the focus back and moves it on.
    void MoveFocus(const RCPtr<LKeyParam>& key) override;
    // The list's "LIST_ITEM_" create parameters, applied to a numeric up-down editor: 0; 1
    // without such parameters or editor.
    HRESULT ApplyCreateParams() override;
    void PostInitialize() override;
    StringW GetToolTipText() const override;
    // A press in drop-down mode is the list's; a press on a focused editing row opens the
    // editor again.
    int32_t BeginCapture(int32_t button, int32_t x, int32_t y) override;

    // Binds the record: 1 when it equals the row's copy, else 0.
    virtual HRESULT SetItemData(const ListItemData& record, bool relayout);
    virtual int32_t GetLookState() const;
    // The editor's report: "NID_ITEM_EDITED" with the editor's text as a string wrapper. 1.
    virtual int32_t EndEdit(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);
    // Loads the editor without its report reaching EndEdit: 0; E_FAIL without a usable editor.
    virtual HRESULT SetEditorValue(const StringW& text);

    // The record's text: empty for a separator or without data.
    StringW GetItemText() const;
    // The width with the empty text and the height with a tall text; a height of 0 or less
    // gives 14 and E_FAIL.
    HRESULT MeasureRow(int32_t& textMargin, int32_t& rowHeight);
    HRESULT SetSeparator(bool separator);
    int32_t GetSeparatorHeight();
    bool HasComboEditor() const;
    bool HasEditor() const { return bool(mEditor); }
    const RCPtr<LControl>& GetEditor() const { return mEditor; }
    void SetDropDownMode(bool dropDown) { mDropDownMode = dropDown; }
    // The row shows its list's tool tip when it has none of its own.
    void UseParentToolTip() { mUseParentToolTip = true; }
    // The press under way was handed to another row: this row does not take the capture.
    void ForgoNextCapture() { mForgoCapture = true; }
    const ListItemData& GetRecord() const { return mRecord; }

private:
    // The editor is shown: visible with a width and height above 0.
    bool IsEditorShown() const;
    void ShowEditor(bool show);

    bool mDropDownMode = false;
    RCPtr<LControl> mEditor;
    bool mChoicesPending = false;
    ListItemData mRecord;
    bool mForgoCapture = false;
};
}
