/*
 * Keyboard, mouse and clipboard input all end in two operations: ReplaceText, which swaps the
 * whole string, and MoveCaret, which places the caret and scrolls to it. The caret, the anchor and
 * the selection are UTF-16 indices into mText, and the anchor is the end that stays put while
 * ExtendSelection moves the other. An edit builds a new string, passes it to ReplaceText, which
 * drops the selection and notifies listeners, and then moves the caret itself. UpdateLooks turns
 * focus, hover, hint and selection into look regions, while the caret is drawn separately in
 * DrawContent and blinks from OnIdle. Caret geometry is stored unscrolled, so drawing and hit
 * testing must apply mScrollOffset.
 */
#include "ZIZizuzorir/Controls/TextBox.h"

#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/ObjectBase/WrapperStringable.h"
#include "ZIZizuzorir/Renderer/FontText.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "ZIZizuzorir/Renderer/Renderer.h"
#include "ZIZizuzorir/System/ClipBoard/Clipboard.h"

#include <algorithm>
#include <cmath>

namespace VX
{
namespace
{
constexpr double kShownTime = 0.5;  // seconds the caret shows
constexpr double kHiddenTime = 0.3; // seconds it hides
// kBack is compared both with virtual keys in OnVirtualKey and with typed characters in
// TypeCharacter, since Backspace has the value 0x08 in both.
constexpr uint8_t kBack = 0x08, kEnter = 0x0D, kSpace = 0x20, kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26,
                  kRight = 0x27, kDown = 0x28, kDelete = 0x2E;

// The boundary one character before or after `index`: a character past U+FFFF is a pair of
// UTF-16 units, which the caret never splits (half a pair is no character at all).
bool IsHigh(WCHAR unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLow(WCHAR unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
// With a pair in units 1 and 2, index 3 gives 1, while an ordinary character there gives 2. The
// test for index >= 2 keeps both reads inside the text, and index 0 stays 0.
int32_t CharacterBefore(const StringW& text, int32_t index)
{
    const WCHAR* units = text.GetString();
    if (index >= 2 && IsLow(units[index - 1]) && IsHigh(units[index - 2]))
        return index - 2;
    return std::max(index - 1, 0);
}
// At the end of the text the result is the length itself, so a Delete there works out a count of 0
// and DeleteRange turns it down.
int32_t CharacterAfter(const StringW& text, int32_t index)
{
    const WCHAR* units = text.GetString();
    const int32_t length = text.GetLength();
    if (index + 2 <= length && IsHigh(units[index]) && IsLow(units[index + 1]))
        return index + 2;
    return std::min(index + 1, length);
}
constexpr uint32_t kCtrl = KeyCode::kCtrlBit, kShift = KeyCode::kShiftBit, kAlt = KeyCode::kAltBit;
constexpr uint32_t kModifierBits =
    KeyCode::kCtrlBit | KeyCode::kShiftBit | KeyCode::kAltBit | KeyCode::kCmdBit | KeyCode::kFifthBit;

// Printable: not a control character. Decided on the UTF-16 unit itself, so that it does not
// depend on the process's locale.
bool IsPrintable(WCHAR c)
{
    return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0);
}

// A fixed list, independent of the locale like IsPrintable. Word moves and double-click selection
// take their word boundaries from it alone, so punctuation counts as part of a word.
bool IsBlank(WCHAR c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

double Clock()
{
    return GetControlEnvironment().GetTime();
}

RCPtr<LClipboard> Clipboard()
{
    return GetControlEnvironment().GetClipboard();
}

// The clipboard's text; false when it holds none.
bool ClipboardText(StringW& text)
{
    RCPtr<LClipboard> clipboard = Clipboard();
    // A missing clipboard and an empty one both leave data null. The cast then yields null as
    // well, so one test covers these cases and data that is not a string; text is left untouched
    // in all of them.
    RCPtr<LRefCountedObject> data = clipboard ? clipboard->GetData() : nullptr;
    auto* stringable = dynamic_cast<const LWrapperStringable*>(data.Get());
    if (!stringable)
        return false;
    text = stringable->GetString();
    return true;
}
}

LTextBox::LTextBox(const RCPtr<LControl>& parent, const StringW& name) : LScrollView(parent, name)
{
    mAsksForTextInput = true;
}

// True only when the slot exists and holds a look. Callers dereference the entry straight after
// this test, so it has to check both.
bool LTextBox::HasLook(int32_t index) const
{
    return index >= 0 && uint32_t(index) < mLooks.GetCount() && *mLooks.GetAt(uint32_t(index));
}

// Measures where the text starts, without scrolling. The first line's own offset is added only
// once the text has a laid-out line; before that the origin is the corner of the text area.
// Without a font the line height is 0.
LTextBox::Metrics LTextBox::TextMetrics() const
{
    Metrics metrics;
    metrics.area = GetLookClientRect(0);
    metrics.origin = {metrics.area.x, metrics.area.y};
    RCPtr<IControlLook> look = HasLook(0) ? *mLooks.GetAt(0) : nullptr;
    RCPtr<LFontText> text = look ? look->GetTextObject() : nullptr;
    if (text && text->Layout() > 0)
    {
        metrics.origin.x += (*text->mLineRects.GetAt(0)).x;
        metrics.origin.y += (*text->mLineRects.GetAt(0)).y;
    }
    metrics.lineHeight = mFont ? mFont->GetHeight() : 0;
    return metrics;
}

// Gives 0 without a renderer, a font or any text, so positions derived from it fall back to the
// text origin.
double LTextBox::WidthOf(const StringW& text) const
{
    RCPtr<LMeasurementRenderer> renderer = GetMainRenderer();
    if (!renderer || !mFont || text.IsEmpty())
        return 0;
    RectT<float> bounds;
    renderer->MeasureText(bounds, text, mFont);
    return bounds.width;
}

HRESULT LTextBox::SetText(const StringW& text)
{
    // Set before the replacement, so that listeners to the text change already read the new
    // validated text, and set even when the text turns out to be equal.
    mValidatedText = text;
    return ReplaceText(text, /*caretReset*/ true);
}

// An equal text stops at the first test: the selection and the caret stay and nothing is sent.
// With caretReset false mCaret keeps its old index, and listeners are notified before the editing
// caller has moved it.
HRESULT LTextBox::ReplaceText(const StringW& text, bool caretReset)
{
    if (!UpdateText(text, /*autoSize*/ true))
        return S_FALSE;
    RCPtr<IControlLook> look = HasLook(0) ? *mLooks.GetAt(0) : nullptr;
    RCPtr<LFontText> laidOut = look ? look->GetTextObject() : nullptr;
    if (laidOut)
    {
        PointT<int32_t> bounds = laidOut->GetTextBounds();
        // The extent has to be current before the caret moves, because ScrollToCaret limits the
        // offset through LargestUsefulOffset, which reads it.
        SetClientExtent({std::clamp(double(bounds.x), -kIntegerDoubleLimit, kIntegerDoubleLimit),
                         std::clamp(double(bounds.y), -kIntegerDoubleLimit, kIntegerDoubleLimit)});
    }
    ClearSelection();
    if (caretReset)
        MoveCaret(0, true);
    if (!mHintText.IsEmpty() && HasLook(9))
    {
        (*mLooks.GetAt(9))->SetText(mHintText);
        UpdateLooks();
    }
    Distribute(LNotification::Create(u"NID_TEXTBOX_TEXT_CHANGE", RCPtr<LRefCountedObject>(this)));
    return S_OK;
}

void LTextBox::PlaceCaret()
{
    Metrics metrics = TextMetrics();
    // The caret is one unit wide and sits just left of its boundary: with the origin at 4 and 30
    // units of text before it, x is 33. The scroll offset is left out here and subtracted in
    // DrawContent.
    mCaretRect = {float(metrics.origin.x + WidthOf(mText.Mid(0, mCaret)) - 1), float(metrics.origin.y), 1.0f,
                  float(metrics.lineHeight)};
}

double LTextBox::LargestUsefulOffset() const
{
    // Text 200 wide in an area 100 wide gives 103. Text that fits gives 0 once the area exceeds it
    // by 3 or more.
    return std::max(0.0, GetClientExtent().x - GetLookClientRect(0).width + 3);
}

void LTextBox::ScrollToCaret()
{
    RectT<double> area = GetLookClientRect(0);
    // The offsets that show the whole caret lie between these two.
    double showsRight = mCaretRect.x + mCaretRect.width - (area.x + area.width);
    double showsLeft = mCaretRect.x - area.x;
    // With the area at 0 and 100 wide, a caret at 150 is visible for offsets from 51 to 150, so an
    // offset of 0 becomes 51 and one of 80 stays. The inner min keeps the clamp's bounds in order
    // when the area is narrower than the caret.
    double offset = std::clamp(mScrollOffset.x, std::min(showsRight, showsLeft), showsLeft);
    // Text that became shorter is not left scrolled beyond its end.
    offset = std::max(0.0, std::min(offset, std::max(LargestUsefulOffset(), showsRight)));
    if (offset != mScrollOffset.x)
        SetScrollOffset({offset, mScrollOffset.y});
}

HRESULT LTextBox::MoveCaret(int32_t index, bool forced)
{
    if (index < 0 || index > mText.GetLength())
        return E_INVALIDARG;
    // A caret that stays still takes the anchor along when nothing is selected, so the next
    // extension starts here. Forcing skips this exit, which is needed when the index is the same
    // but the text or its position has changed.
    if (index == mCaret && !forced)
    {
        if (mSelectionLength == 0)
            mAnchor = mCaret;
        return S_FALSE;
    }
    bool moved = index != mCaret;
    mCaret = index;
    // With a selection the anchor is held, which lets ExtendSelection move the caret through this
    // method without losing the fixed end.
    if (mSelectionLength == 0)
        mAnchor = index;
    // ScrollToCaret reads the rectangle that PlaceCaret writes, so this order matters.
    PlaceCaret();
    ScrollToCaret();
    // Every move restarts the blink in its shown phase, so the caret stays visible while it is
    // being moved.
    mCaretShown = true;
    mNextBlink = Clock() + kShownTime;
    InvalidateAll();
    return moved ? S_OK : S_FALSE;
}

void LTextBox::ClearSelection()
{
    if (mSelectionLength == 0)
        return;
    mSelectionLength = 0;
    mSelectionStart = 0;
    UpdateLooks();
}

// With the anchor at 5 and index 2 the selection is start 2, length 3. Reaching the anchor again
// gives length 0, and the start becomes 0 as in ClearSelection. The length is stored before the
// caret moves because MoveCaret uses it to decide whether the anchor follows.
void LTextBox::ExtendSelection(int32_t index)
{
    if (index < 0 || index > mText.GetLength())
        return;
    int32_t start = std::min(mAnchor, index), length = std::abs(mAnchor - index);
    if (length == 0)
        start = 0;
    bool changed = start != mSelectionStart || length != mSelectionLength;
    mSelectionStart = start;
    mSelectionLength = length;
    if (changed)
        UpdateLooks();
    MoveCaret(index, false);
}

// For example, 2 and 4 select three characters from 2. Ends outside the text change nothing. The
// caret is not moved, but a non-empty range puts the anchor at its start, even when the range is
// the one already selected.
void LTextBox::SelectRange(int32_t first, int32_t last)
{
    int32_t length = mText.GetLength();
    int32_t start = mSelectionStart, count = mSelectionLength;
    if (first == -1)
        start = count = 0;
    else if (first == 0 && last == -1)
        start = 0, count = length;
    else if (first >= 0 && first < length && last >= 0 && last < length)
        start = std::min(first, last), count = std::abs(last - first) + 1;
    else
        return;
    if (count > 0)
        mAnchor = start;
    if (start == mSelectionStart && count == mSelectionLength)
        return;
    mSelectionStart = start;
    mSelectionLength = count;
    UpdateLooks();
}

// Skips blanks, then a word, then the blanks behind it. In "ab  cd", 0 leads to 4; from blanks the
// following word is passed too, so in "  ab cd" 0 leads to 5. The end of the text stops each loop.
int32_t LTextBox::NextWordStart(int32_t from) const
{
    const WCHAR* text = mText.GetString();
    int32_t length = mText.GetLength(), i = from;
    while (i < length && IsBlank(text[i]))
        ++i;
    while (i < length && !IsBlank(text[i]))
        ++i;
    while (i < length && IsBlank(text[i]))
        ++i;
    return i;
}

// In "ab cd", 5 leads to 3 and 3 leads to 0. The loops stop at unit 0 without testing it, so the
// last line decides whether a word starts there or one further on.
int32_t LTextBox::PreviousWordStart(int32_t from) const
{
    if (from <= 0)
        return 0;
    const WCHAR* text = mText.GetString();
    int32_t i = from - 1;
    while (i > 0 && IsBlank(text[i]))
        --i;
    while (i > 0 && !IsBlank(text[i]))
        --i;
    return IsBlank(text[i]) ? i + 1 : i;
}

int32_t LTextBox::GetIndexAtPoint(PointT<int32_t> point) const
{
    Metrics metrics = TextMetrics();
    // The pointer is held to the text area before scrolling is added, so a drag outside the box
    // picks the character at the visible edge.
    double x = std::clamp(double(point.x), metrics.area.x, metrics.area.x + metrics.area.width) + mScrollOffset.x;
    int32_t length = mText.GetLength();
    int32_t low = 0, high = length - 1;
    // A binary search over character boxes, relying on a longer prefix being no narrower. With
    // characters 10 wide, origin 0 and no scrolling, x = 13 falls in the box from 10 to 19; its
    // middle is 14.5, so the result is 1, and x = 15 gives 2. Empty text skips the loop and gives
    // 0.
    while (low <= high)
    {
        int32_t middle = (low + high) / 2;
        double boxX = metrics.origin.x + WidthOf(mText.Mid(0, middle));
        double boxWidth = WidthOf(mText.Mid(middle, 1)) - 1;
        if (x > boxX + boxWidth)
            low = middle + 1;
        else if (x < boxX)
            high = middle - 1;
        else
            return x >= boxX + boxWidth * 0.5 ? middle + 1 : middle;
    }
    // Between two boxes (or past either end): the boundary the search stopped at.
    return std::clamp(low, 0, length);
}

void LTextBox::UpdateLooks()
{
    if (!IsEnabled(true))
    {
        SetLookIndex(6);
        return;
    }
    // A drag counts as hot, so the look does not change when the pointer leaves the box during a
    // selection.
    bool hot = IsHovered() || mHighlighted || (GetConditions() & kLeftDragging);
    bool focused = HasFocus();
    Metrics metrics = TextMetrics();
    if (!focused && mText.IsEmpty() && !mHintText.IsEmpty())
    {
        RCPtr<LFontText> hint = HasLook(9) ? (*mLooks.GetAt(9))->GetTextObject() : nullptr;
        if (!hint || hint->Layout() == 0)
            return;
        RectList region;
        region.AddRect(
            RectT<double>{metrics.area.x, metrics.area.y, (*hint->mLineRects.GetAt(0)).width, metrics.area.height});
        // Look 9 gets the hint's strip and look 2 the rest, so the two do not overlap.
        SetLookRegion(9, region);
        SetLookRegionOutside(2, 9);
        SetLookIndex(2);
        SetLookWeight(9, 1.0f, false);
        return;
    }
    // Without the focus the selection is kept but not highlighted; it shows again when the focus
    // returns.
    if (focused && mSelectionLength > 0)
    {
        int32_t base = hot ? 4 : 3, selection = hot ? 11 : 10;
        double left = metrics.origin.x + WidthOf(mText.Mid(0, mSelectionStart)) - mScrollOffset.x;
        int32_t last = mSelectionStart + mSelectionLength - 1;
        double right =
            metrics.origin.x + WidthOf(mText.Mid(0, last)) + WidthOf(mText.Mid(last, 1)) - 1 - mScrollOffset.x;
        double top = metrics.origin.y - mScrollOffset.y;
        // The highlight is cut to the text area, since a selection may reach far beyond the
        // visible part. A selection scrolled wholly out of view ends up with width 0 through the
        // max below.
        left = std::max(left, metrics.area.x);
        right = std::min(right, metrics.area.x + metrics.area.width);
        double bottom = std::min(top + metrics.lineHeight, metrics.area.y + metrics.area.height);
        top = std::max(top, metrics.area.y);
        RectList region;
        region.AddRect(RectT<double>{std::trunc(left + 0.5), std::trunc(top + 0.5),
                                     std::trunc(std::max(0.0, right - left) + 0.5),
                                     std::trunc(std::max(0.0, bottom - top) + 0.5)});
        SetLookRegion(selection, region);
        SetLookRegionOutside(base, selection);
        SetLookIndex(base);
        SetLookWeight(selection, 1.0f, false);
        return;
    }
    ClearLookRegions();
    SetLookIndex(focused ? (hot ? 4 : 3) : (hot ? 1 : 0));
}

// The caret goes to the start of the gap, wherever it was before. start and count are copies, so
// they stay usable after ReplaceText has cleared the selection they may have come from.
bool LTextBox::DeleteRange(int32_t start, int32_t count)
{
    if (mReadOnly || count <= 0 || start < 0 || start + count > mText.GetLength())
        return false;
    StringW text = mText.Mid(0, start) + mText.Mid(start + count, mText.GetLength());
    if (ReplaceText(text, false) == S_OK)
        MoveCaret(start, true);
    return true;
}

bool LTextBox::DeleteSelectionOr(int32_t start, int32_t count)
{
    if (mSelectionLength > 0)
        return DeleteRange(mSelectionStart, mSelectionLength);
    return DeleteRange(start, count);
}

bool LTextBox::RefusesTyped(WCHAR character) const
{
    if (!IsPrintable(character))
        return true;
    if (mFilter.IsEmpty())
        return false;
    bool listed = false;
    for (int32_t i = 0; i < mFilter.GetLength() && !listed; ++i)
        listed = mFilter.GetString()[i] == character;
    // With the filter "0123", accepting refuses '5' because it is not listed, and rejecting
    // refuses '2' because it is. An empty filter has already let everything printable through.
    return listed != mFilterAccepts;
}

// Gives 0 when the character is dealt with, including one that is swallowed, and 1 for control
// characters it has no use for. Backspace is answered with 0 because OnVirtualKey does the
// erasing.
int32_t LTextBox::TypeCharacter(WCHAR character)
{
    if (character == kBack)
        return 0;
    if (!IsPrintable(character))
        return 1;
    if (RefusesTyped(character) || mReadOnly)
        return 0; // swallowed
    StringW text = mText;
    if (mSelectionLength > 0)
    {
        text = mText.Mid(0, mSelectionStart) + mText.Mid(mSelectionStart + mSelectionLength, mText.GetLength());
        // The caret may be at either end of the selection, and the insertion below uses it as its
        // index, so it first goes to where the removed text began.
        MoveCaret(mSelectionStart, false);
        ClearSelection();
    }
    // The length is tested after the selection is taken out, so a full box still accepts a
    // character typed over a selection.
    if (mMaxLength == 0 || text.GetLength() < mMaxLength)
    {
        const WCHAR typed[2] = {character, 0};
        text.Insert(mCaret, StringW(typed));
    }
    if (ReplaceText(text, false) == S_OK)
        MoveCaret(mCaret + 1, true);
    return 0;
}

// Sorts the event: a code without the virtual-key flag is typed text, and of the virtual keys only
// presses go further, so releases do nothing.
int32_t LTextBox::OnKeyDown(const RCPtr<LKeyParam>& key)
{
    if (!key)
        return 1;
    uint32_t code = key->key.code;
    if (code & KeyCode::kNoKey)
        return 0;
    if (!(code & KeyCode::kVirtualKeyMask))
        return TypeCharacter(key->key.Character());
    if (!(code & KeyCode::kPressed))
        return 0;
    return OnVirtualKey(key->key);
}

int32_t LTextBox::OnVirtualKey(const KeyCode& key)
{
    uint8_t virtualKey = key.VirtualKey();
    uint32_t modifiers = key.code & kModifierBits;
    // The modifiers must match exactly: Ctrl+Shift+Left does not satisfy the Ctrl+Left case, so
    // the order of most cases below is free.
    auto is = [&](uint8_t vk, uint32_t mods) { return virtualKey == vk && modifiers == mods; };
    int32_t length = mText.GetLength();
    if (is('A', kCtrl))
    {
        SelectRange(0, -1);
        mAnchor = 0;
        return 1; // an unmatched Ctrl key from here on
    }
    if (is(kLeft, 0) || is(kRight, 0))
    {
        ClearSelection();
        if (virtualKey == kLeft && mCaret >= 1)
            MoveCaret(CharacterBefore(mText, mCaret), false);
        if (virtualKey == kRight && mCaret < length)
            MoveCaret(CharacterAfter(mText, mCaret), false);
        return 0;
    }
    if ((virtualKey == kUp || virtualKey == kDown) &&
        (modifiers == 0 || modifiers == kShift || modifiers == kCtrl || modifiers == (kCtrl | kShift)))
        return mMultiLine ? 0 : 1;
    if (is(kLeft, kShift))
    {
        if (mCaret >= 1)
            ExtendSelection(CharacterBefore(mText, mCaret));
        return 0;
    }
    if (is(kRight, kShift))
    {
        if (mCaret < length)
            ExtendSelection(CharacterAfter(mText, mCaret));
        return 0;
    }
    if (is(kLeft, kCtrl) || is(kRight, kCtrl))
    {
        ClearSelection();
        MoveCaret(virtualKey == kLeft ? PreviousWordStart(mCaret) : NextWordStart(mCaret), false);
        return 0;
    }
    if (is(kLeft, kCtrl | kShift) || is(kRight, kCtrl | kShift))
    {
        ExtendSelection(virtualKey == kLeft ? PreviousWordStart(mCaret) : NextWordStart(mCaret));
        return 0;
    }
    if (is(kHome, 0) || is(kEnd, 0))
    {
        ClearSelection();
        MoveCaret(virtualKey == kHome ? 0 : length, false);
        return 0;
    }
    if (is(kHome, kShift))
    {
        if (mCaret >= 1)
            ExtendSelection(0);
        return 0;
    }
    if (is(kEnd, kShift))
    {
        if (mCaret < length)
            ExtendSelection(length);
        return 0;
    }
    if (is(kBack, 0) || is(kDelete, kShift))
    {
        // The start is found first so that both units of a pair are erased together.
        // DeleteSelectionOr ignores this range when there is a selection.
        const int32_t start = CharacterBefore(mText, mCaret);
        DeleteSelectionOr(start, mCaret - start);
        return 0;
    }
    if (is(kDelete, 0))
    {
        DeleteSelectionOr(mCaret, CharacterAfter(mText, mCaret) - mCaret);
        return 0;
    }
    if (is(kDelete, kCtrl))
    {
        DeleteSelectionOr(mCaret, length - mCaret);
        return 0;
    }
    // The answer depends on the listeners: 1 when they accept the text, 0 when one refuses it.
    if (is(kEnter, 0))
        return Validate()->valid ? 1 : 0;
    bool typing =
        virtualKey == kSpace || (virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z');
    // These keys insert nothing here, since their text comes in through TypeCharacter. With Ctrl,
    // Alt or Cmd held they are not typing and give 1.
    return typing && !(modifiers & (kCtrl | kAlt | KeyCode::kCmdBit)) ? 0 : 1;
}

// Listeners and this method share one params object, so it is read again after the notification. A
// refused text stays in the box and the last validated text is kept.
RCPtr<LTextValidationParams> LTextBox::Validate()
{
    RCPtr<LTextValidationParams> params(new LTextValidationParams(mText, mValidatedText));
    Distribute(LNotification::Create(u"NID_TEXTBOX_VALIDATING", params));
    if (params->valid && params->text != mText)
        ReplaceText(params->text, false);
    if (params->valid)
    {
        // Stored before the second notification, so its listeners find the new validated text in
        // the box and the old one in previousText.
        mValidatedText = params->text;
        Distribute(LNotification::Create(u"NID_TEXTBOX_VALIDATED", params));
    }
    return params;
}

bool LTextBox::CanReleaseFocus()
{
    return Validate()->valid;
}

HRESULT LTextBox::SetFocus(bool forward)
{
    if (HasFocus())
        Validate();
    return LControl::SetFocus(forward);
}

bool LTextBox::CanPerformEdit(int32_t kind) const
{
    // A read-only box gives its text to the clipboard and nothing else.
    if (mReadOnly && kind != 2)
        return false;
    if (kind == 0 || kind == 1 || kind == 2)
        return mSelectionLength > 0;
    StringW pasted;
    if (!ClipboardText(pasted))
        return false;
    for (int32_t i = 0; i < pasted.GetLength(); ++i)
        if (RefusesTyped(pasted.GetString()[i]))
            return false;
    // With a maximum of 10, 8 characters present and 3 of them selected, a paste of 5 makes
    // exactly 10 and fits. A maximum of 0 means no limit.
    return mMaxLength == 0 || mText.GetLength() - mSelectionLength + pasted.GetLength() <= mMaxLength;
}

HRESULT LTextBox::PerformEdit(int32_t kind)
{
    if (kind < 0 || kind > 3 || (mReadOnly && kind != 2))
        return E_FAIL;
    if (kind == 3)
        return Paste();
    if (mSelectionLength == 0)
        return E_FAIL;
    // A cut passes both this test and the one for deleting. The copy has to come first, because
    // deleting clears the selection that GetSelectedText reads.
    if (kind != 0)
    {
        RCPtr<LClipboard> clipboard = Clipboard();
        if (clipboard)
            clipboard->SetData(LWrapperStringable::Create(GetSelectedText()));
    }
    if (kind != 2)
        DeleteRange(mSelectionStart, mSelectionLength);
    return S_OK;
}

HRESULT LTextBox::Paste()
{
    StringW pasted;
    if (!ClipboardText(pasted))
        return E_FAIL;
    // What typing would refuse is refused in a paste too, as a whole.
    for (int32_t i = 0; i < pasted.GetLength(); ++i)
        if (RefusesTyped(pasted.GetString()[i]))
            return E_FAIL;
    int32_t length = mText.GetLength();
    if (mMaxLength > 0 && length + pasted.GetLength() - mSelectionLength > mMaxLength)
        return E_FAIL;
    int32_t at = mSelectionLength > 0 ? mSelectionStart : mCaret;
    StringW text = mText.Mid(0, at) + pasted + mText.Mid(at + mSelectionLength, length);
    // Remembered now because ReplaceText clears the selection when the text changes.
    bool hadSelection = mSelectionLength > 0;
    HRESULT result = ReplaceText(text, false);
    if (result == S_OK || hadSelection)
        MoveCaret(at + pasted.GetLength(), true);
    if (hadSelection)
    {
        // Needed when the selection is pasted over with the same text: ReplaceText then stops
        // early and leaves the selection, yet the caret still goes behind the pasted part.
        ClearSelection();
        return result;
    }
    return result == S_OK ? S_OK : E_FAIL;
}

// The exclusive or leaves the bits that differ, so each block runs on a transition and not on
// every update.
void LTextBox::UpdateConditions(const RCPtr<LConditionsParam>& record)
{
    uint32_t changed = record->previous ^ record->current;
    bool dragEnded = (changed & kLeftDragging) && !(record->current & kLeftDragging);
    if (changed & kHasFocus)
    {
        RCPtr<IControlWindow> window = GetControlWindow();
        if (window)
            window->SetTextInputActive((record->current & kHasFocus) != 0, RCPtr<LControl>(this), 0);
        if (record->current & kHasFocus)
        {
            mNextBlink = Clock() + kShownTime;
            InvalidateAll();
            EnableIdleNotification();
        }
        else
        {
            DisableIdleNotification();
            mCaretShown = false;
            // Losing the focus brings the start of the text back into view.
            SetScrollOffset({0, 0});
            InvalidateAll();
        }
    }
    if (dragEnded)
    {
        StopSmoothScroll(0);
        StopSmoothScroll(1);
    }
    if ((changed & (kHoverOrHighlighted | kHasFocus | kEnabled)) || dragEnded)
        UpdateLooks();
}

void LTextBox::OnIdle()
{
    double now = Clock();
    if (now < mNextBlink)
        return;
    mCaretShown = !mCaretShown;
    // Counted from now and not from the missed time, so a late idle call causes one flip and not a
    // burst. Hiding at 10.5 brings the caret back at 10.8.
    mNextBlink = now + (mCaretShown ? kShownTime : kHiddenTime);
    InvalidateAll();
}

int32_t LTextBox::DrawContent(const RCPtr<LRenderer>& renderer)
{
    if (!HasFocus() || !mCaretShown)
        return 0;
    float x = mCaretRect.x - float(mScrollOffset.x), y = mCaretRect.y - float(mScrollOffset.y);
    uint32_t color = GetLookColorAtPoint(PointT<double>{x, y}.Round(), -1);
    // The line contrasts with what is under it: 0x336699 averages (51 + 102 + 153) / 3 = 102 and
    // gets white, while anything above 128 gets black.
    int32_t average = (int32_t((color >> 16) & 0xFF) + int32_t((color >> 8) & 0xFF) + int32_t(color & 0xFF)) / 3;
    renderer->DrawLine({x, y}, {x, y + mCaretRect.height},
                       ColorRGBA::FromARGB(average <= 128 ? 0xFFFFFFFFu : 0xFF000000u), 1.0f);
    return 0;
}

const PointT<double>& LTextBox::SetScrollOffset(const PointT<double>& offset)
{
    // Extending the selection below moves the caret, which scrolls to it and comes back here. The
    // guard ends that loop and keeps the offset just set.
    if (mScrollGuard)
        return mScrollOffset;
    mScrollGuard = true;
    const PointT<double>& result = LScrollView::SetScrollOffset(offset);
    // A drag's scrolling ends where there is no more text to bring in.
    if (IsSmoothScrolling(0) && (mScrollOffset.x <= 0 || mScrollOffset.x >= LargestUsefulOffset()))
        StopSmoothScroll(0);
    RCPtr<IControlWindow> window = GetControlWindow();
    if ((GetConditions() & kLeftDragging) && window)
    {
        // The pointer may rest outside the box while the text scrolls under it, with no mouse move
        // to report. Its position is therefore read here and made relative to the control, so the
        // selection grows with the scrolling.
        PointT<int32_t> pointer = window->GetCursorPosition();
        PointT<double> origin = GetWindowOrigin();
        ExtendSelection(GetIndexAtPoint(PointT<double>{pointer.x - origin.x, pointer.y - origin.y}.Round()));
    }
    else
        UpdateLooks();
    mScrollGuard = false;
    return result;
}

void LTextBox::OnLeftMouseDown(const RCPtr<LMouseButtonParam>& param)
{
    if (!param)
        return;
    int32_t index = GetIndexAtPoint({param->x, param->y});
    // Shift keeps the anchor and stretches the selection to the click; a plain press starts anew
    // with the anchor at the click, ready for a drag.
    if (param->modifiers & KeyModifierFlags::kShift)
    {
        ExtendSelection(index);
        return;
    }
    ClearSelection();
    MoveCaret(index, false);
    mAnchor = index;
}

void LTextBox::OnMouseMove(const RCPtr<LPointWithModifiersParam>& param)
{
    if (!param || !(GetConditions() & kLeftDragging))
        return;
    ExtendSelection(GetIndexAtPoint({param->x, param->y}));
    // Beyond an edge of the text area the text scrolls toward the pointer, faster the further
    // out it is, as a dragged control scrolls its parent.
    RectT<double> area = GetLookClientRect(0);
    double beyond = param->x > area.x + area.width ? param->x - (area.x + area.width)
                    : param->x < area.x            ? param->x - area.x
                                                   : 0;
    if (beyond == 0)
        StopSmoothScroll(0);
    else
        StartSmoothScroll(0, (beyond > 0 ? beyond + 1 : beyond - 1) * 15, LargestUsefulOffset(), 0, nullptr);
}

void LTextBox::SelectWordAtCaret()
{
    // Cleared first so that the anchor follows the caret to the start of the word. In "ab cd" with
    // the caret at 1, the word starts at 0 and the next at 3; trimming the blank gives an end of
    // 2.
    ClearSelection();
    MoveCaret(PreviousWordStart(mCaret), false);
    int32_t end = NextWordStart(mCaret);
    while (end > mCaret && IsBlank(mText.GetString()[end - 1]))
        --end;
    ExtendSelection(end);
}

void LTextBox::LeftClickAction(const RCPtr<LMouseButtonParam>& param)
{
    // The root window's press word is set when the click ends a double click.
    if (param && (param->pressWord != 0 || (param->modifiers & KeyModifierFlags::kCtrl)))
        SelectWordAtCaret();
}

HRESULT LTextBox::Initialize()
{
    if (SUCCEEDED(LScrollView::Initialize()))
    {
        mLabelScrolls = true;
        SetCursor(GetControlEnvironment().GetNamedCursor(u"UI_CURSOR_IBEAM"));
        // Forced because the caret is already at 0; otherwise MoveCaret would leave before
        // computing the caret's rectangle.
        MoveCaret(0, true);
    }
    return S_OK;
}

HRESULT LTextBox::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    // Copied before the base applies the descriptor, so that the content can be put back if the
    // label took its place.
    StringW kept = mText;
    HRESULT result = LScrollView::ApplyDescriptor(descriptor);
    StringW label;
    if (mStringTable && mStringTable->GetString(u"LABEL", label))
    {
        // The skin's label of a text box is its hint, not its content.
        SetText(kept);
        mHintText = label;
        if (!mHintText.IsEmpty() && HasLook(9))
        {
            (*mLooks.GetAt(9))->SetText(mHintText);
            UpdateLooks();
        }
    }
    return result;
}

StringW LTextBox::GetToolTipText() const
{
    // A single line that does not fit shows its whole text as the tooltip. The cast is there
    // because IsTextClipped cannot be called on a const object.
    if (!mMultiLine && const_cast<LTextBox*>(this)->IsTextClipped())
        return mText;
    return mToolTipText;
}

// A text that is already too long is cut at once: a limit of 4 on 10 characters keeps the first 4
// and puts the caret behind them. 0 lifts the limit.
void LTextBox::SetMaxLength(int32_t length)
{
    mMaxLength = length;
    if (length > 0 && length < mText.GetLength() && ReplaceText(mText.Mid(0, length), false) == S_OK)
        MoveCaret(length, true);
}

HRESULT LTextBox::SetMultiLine(bool multiLine)
{
    mMultiLine = multiLine;
    return S_OK;
}

// Blocks typing, deleting, cutting and pasting. SetText and a rewrite by a validation listener
// still change the text, since ReplaceText does not look at the flag.
HRESULT LTextBox::SetReadOnly(bool readOnly)
{
    mReadOnly = readOnly;
    return S_OK;
}

// Applies to later typing and pasting; the text already in the box is not checked against it.
void LTextBox::SetCharacterFilter(const StringW& characters, bool accept)
{
    mFilter = characters;
    mFilterAccepts = accept;
}
}
