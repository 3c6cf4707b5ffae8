#pragma once
// VX::LTextBox ("Framework.TextBox"): the editable one-line text field: a caret, a selection,
// keyboard editing with word moves, the clipboard's edit kinds, a character filter, a maximum
// length, a hint shown while the box is empty and unfocused, and a validation step that
// listeners may refuse or rewrite. The text is the control's text; it is the content of a
// scroll view whose extent is the size of the laid-out text, so a caret moved past an edge of
// the text area takes the text with it, and a selection dragged past an edge scrolls on.
//
// Its context menu is the edit menu: cut, copy, paste and delete, sent as the clipboard's edit
// requests.
//
// Notifications it sends: "NID_TEXTBOX_TEXT_CHANGE" (the box itself) after every change of the
// text, "NID_CLIENT_EXTENT_CHANGE" when the text's size changed, and "NID_TEXTBOX_VALIDATING"
// and "NID_TEXTBOX_VALIDATED" with a LTextValidationParams.
//
// Looks: 0 enabled, 1 hot, 2 the background under the hint, 3 focused, 4 focused and hot,
// 6 disabled, 9 the hint (its text is the hint), 10 and 11 the selection highlight when focused
// (11 when hot). The text area is look 0's client part.
#include "ZIZizuzorir/Controls/ScrollView.h"

namespace VX
{
// The payload of validation: a listener may change the text, or clear `valid` to refuse it.
class LTextValidationParams : public virtual LRefCountedObject
{
public:
    LTextValidationParams(const StringW& text, const StringW& previousText) : text(text), previousText(previousText) {}

    StringW text;
    StringW previousText; // the validated text before this validation
    bool valid = true;
};

class LTextBox : public LScrollView
{
public:
    LTextBox(const RCPtr<LControl>& parent, const StringW& name);

    // Becomes the validated text too; the caret goes to 0 and the selection is cleared.
    HRESULT SetText(const StringW& text) override;
    const PointT<double>& SetScrollOffset(const PointT<double>& offset) override;
    bool IsEditTarget() const override { return true; }
    // Kinds 0 delete, 1 cut, 2 copy, 3 paste. A read-only box copies only; a paste must fit the
    // maximum length and pass the character filter as typing would.
    bool CanPerformEdit(int32_t kind) const override;
    HRESULT PerformEdit(int32_t kind) override;
    // Validates first when the box has the focus.
    HRESULT SetFocus(bool forward) override;
    // The focus stays while validation refuses the text.
    bool CanReleaseFocus() override;
    // Tells the root window when text input starts and ends.
    void UpdateConditions(const RCPtr<LConditionsParam>& record) override;
    HRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    void OnLeftMouseDown(const RCPtr<LMouseButtonParam>& param) override;
    // During a left drag: the selection follows the pointer, and a pointer beyond the text
    // area scrolls the text toward it.
    void OnMouseMove(const RCPtr<LPointWithModifiersParam>& param) override;
    // A double click or a Ctrl+click selects the word at the caret.
    void LeftClickAction(const RCPtr<LMouseButtonParam>& param) override;
    int32_t OnKeyDown(const RCPtr<LKeyParam>& key) override;
    // The caret's blink.
    void OnIdle() override;
    int32_t DrawContent(const RCPtr<LRenderer>& renderer) override;
    HRESULT Initialize() override;
    StringW GetToolTipText() const override;
    // The base's, then the edit menu made once the application has its framework strings.
    void RegisterNotifications() override;
    // The four edit commands are enabled as the clipboard can perform them now: 0; 1 for any
    // other command.
    HRESULT GetMenuCommandState(const RCPtr<LMenuDescriptor>& menu, uint32_t index, const StringW& commandId,
                                MenuItemState& state) override;

    // 0 when the text changed, 1 when it was equal already.
    virtual HRESULT ReplaceText(const StringW& text, bool caretReset);

    void SetMaxLength(int32_t length);
    HRESULT SetMultiLine(bool multiLine);
    HRESULT SetReadOnly(bool readOnly);
    bool IsMultiLine() const { return mMultiLine; }
    bool IsReadOnly() const { return mReadOnly; }
    // `accept`: only the listed characters may be typed; otherwise they may not.
    void SetCharacterFilter(const StringW& characters, bool accept);
    // Sends "NID_TEXTBOX_VALIDATING"; when the text is still valid takes a rewritten text, makes
    // it the validated text and sends "NID_TEXTBOX_VALIDATED". The params.
    RCPtr<LTextValidationParams> Validate();

    int32_t GetCaret() const { return mCaret; }
    int32_t GetSelectionStart() const { return mSelectionStart; }
    int32_t GetSelectionLength() const { return mSelectionLength; }
    StringW GetSelectedText() const { return mText.Mid(mSelectionStart, mSelectionLength); }
    const StringW& GetHintText() const { return mHintText; }
    const StringW& GetValidatedText() const { return mValidatedText; }
    bool IsCaretShown() const { return mCaretShown; }
    const RectT<float>& GetCaretRect() const { return mCaretRect; }
    // The character index at a point of the box: the nearer boundary of the character there.
    int32_t GetIndexAtPoint(PointT<int32_t> point) const;
    // Moves the caret (without a selection the anchor too). E_INVALIDARG outside 0..length;
    // 1 when it stays (forced: placed again); 0 when it moved.
    HRESULT MoveCaret(int32_t index, bool forced);
    // The selection from the anchor to the index, then the caret to the index.
    void ExtendSelection(int32_t index);
    // -1 clears; 0 with -1 selects everything; else both ends inclusive, when inside the text.
    void SelectRange(int32_t first, int32_t last);
    int32_t NextWordStart(int32_t from) const;
    int32_t PreviousWordStart(int32_t from) const;

private:
    struct Metrics
    {
        RectT<double> area;    // look 0's client part
        PointT<double> origin; // where the first line starts
        double lineHeight = 0;
    };
    Metrics TextMetrics() const;
    double WidthOf(const StringW& text) const;
    bool HasLook(int32_t index) const;
    void UpdateLooks();
    void PlaceCaret();
    // The largest offset that still shows text: its width less the text area's, plus 3.
    double LargestUsefulOffset() const;
    // Scrolls as little as brings the caret into the text area.
    void ScrollToCaret();
    void ClearSelection();
    // Removes the characters unless the box is read-only; false when nothing could be removed.
    bool DeleteRange(int32_t start, int32_t count);
    bool DeleteSelectionOr(int32_t start, int32_t count);
    // Whether typing the character would be refused (not printable, or filtered out).
    bool RefusesTyped(WCHAR character) const;
    int32_t TypeCharacter(WCHAR character);
    int32_t OnVirtualKey(const KeyCode& key);
    void SelectWordAtCaret();
    HRESULT Paste();

    StringW mFilter;
    bool mFilterAccepts = true;
    StringW mHintText;
    int32_t mCaret = 0;
    int32_t mSelectionStart = 0;
    int32_t mSelectionLength = 0;
    int32_t mAnchor = 0;
    int32_t mMaxLength = 0;
    bool mReadOnly = false;
    bool mMultiLine = false;
    RectT<float> mCaretRect;
    bool mScrollGuard = false;
    bool mCaretShown = true;
    double mNextBlink = 0;
    StringW mValidatedText;
};
}
