// The text box made from a skin: typing with the maximum length and the character filter,
// caret and word moves, selections by keys and double clicks, the edit kinds through the
// clipboard (a read-only box copies only; a paste passes the filter and the maximum length as a
// whole), validation that listeners refuse or rewrite, the hint's looks and the caret's blink
// on the virtual clock; text longer than the box scrolling with the caret and with a selection
// dragged past the edge; the window told when text input starts and ends. The clipboard runs
// against another X client.
#include "tests/ZIZizuzorir/Controls/ControlScene.h"

#include "ZIZizuzorir/Application/FrameworkApp.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/ObjectBase/WrapperStringable.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/ForeignClipboard.h"

namespace
{
using namespace ControlTests;
using Names = std::vector<std::string>;

// These are virtual-key values, which Key sends; Type sends characters instead. The two ranges
// overlap (0x25 is also the character '%', 0x2E also '.'), so a key must go through Key and a text
// through Type.
constexpr uint8_t kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kRight = 0x27, kBack = 0x08, kDelete = 0x2E, kEnter = 0x0D;

// Refuses every text, or rewrites it, as a validation listener may.
class Validator : public LNotificationClient
{
public:
    // The answer goes back through the notification's parameter, changed in place. The cast to a
    // reference throws std::bad_cast for any other parameter type, so register this client for
    // NID_TEXTBOX_VALIDATING only.
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification) override
    {
        auto& params = dynamic_cast<LTextValidationParams&>(*notification->GetParameter());
        if (refuse)
            params.valid = false;
        // An empty rewrite means the text stays as it is, so this listener cannot rewrite a text
        // to nothing.
        if (!rewrite.IsEmpty())
            params.text = rewrite;
    }
    // Both settings are read anew at each notification, so a test changes them between keys
    // without registering again.
    bool refuse = false;
    StringW rewrite;
};

// ShowBox must succeed before the other helpers are used, as they go through the box member. Type
// and Key call the box's key handler directly, past the window, so they also reach a box without
// the focus.
class TextBoxTest : public ControlScene
{
protected:
    // A 200 by 24 box at (20, 20); "LABEL" is the hint.
    bool ShowBox(const char16_t* hint = nullptr)
    {
        RCPtr<LControlDescriptor> box = DescribeTextBox(u"box", {20, 20, 200, 24});
        if (hint)
            SetStrings(box, {{u"LABEL", hint}});
        if (!Show({box}))
            return false;
        // The local descriptor hides the member of the same name, hence the explicit this. The
        // control exists only once Show has built the window, and the listener can be attached
        // only after that.
        this->box = Child<LTextBox>(u"box");
        if (!this->box)
            return false;
        listener->Listen(this->box, {u"NID_TEXTBOX_TEXT_CHANGE", u"NID_TEXTBOX_VALIDATING", u"NID_TEXTBOX_VALIDATED"});
        return true;
    }

    // Sends one key-down per UTF-16 unit and returns the result of the last one alone; an empty
    // text gives 0.
    int32_t Type(const std::u16string& text)
    {
        int32_t result = 0;
        for (char16_t c : text)
            result = box->OnKeyDown(RCPtr<LKeyParam>(new LKeyParam(KeyCode(WCHAR(c), 0))));
        return result;
    }
    int32_t Key(uint8_t virtualKey, uint32_t modifiers = 0)
    {
        return box->OnKeyDown(RCPtr<LKeyParam>(new LKeyParam(KeyCode(virtualKey, true, false, modifiers))));
    }
    void Copy(const char16_t* text) { app->GetClipboard()->SetData(LWrapperStringable::Create(text)); }
    // Whether the caret's line (it stands one pixel left of its boundary) lies inside the text
    // area, where the box shows it.
    bool CaretShows() const
    {
        // The caret's rectangle counts from the start of the text, so the scroll offset is taken
        // off and the one pixel is added back. With the caret at x 249 and an offset of 60, the
        // boundary shows at 249 + 1 - 60 = 190. Both edges of the area count as inside.
        RectT<double> area = box->GetLookClientRect(0);
        double right = box->GetCaretRect().x + 1 - box->GetScrollOffset().x;
        return right >= area.x && right <= area.x + area.width;
    }
    std::string Text() const { return box->GetText().ToNarrow().GetString(); }

    RCPtr<LTextBox> box;
};

TEST_F(TextBoxTest, TypingInsertsAtTheCaretUpToTheMaximumLength)
{
    ASSERT_TRUE(ShowBox());
    EXPECT_EQ(Type(u"h\u00e9llo"), 0); // not ASCII, whatever the process's locale
    EXPECT_EQ(box->GetText(), StringW(u"h\u00e9llo"));
    EXPECT_EQ(box->GetCaret(), 5);
    // Tab is not taken as text: the result is 1, and the text checked below has no tab in it.
    EXPECT_EQ(Type(u"\t"), 1);
    // The text already has five characters, so the limit leaves no room and the next key must
    // change neither text nor caret.
    box->SetMaxLength(5);
    Type(u"!");
    EXPECT_EQ(box->GetText(), StringW(u"h\u00e9llo"));
    EXPECT_EQ(box->GetCaret(), 5);
    // A selection that typing replaces goes even in a full box.
    Key(kLeft, KeyModifierFlags::kShift);
    // Shift+Left selected the last "o", so the length after typing is 5 - 1 + 1 = 5, still within
    // the limit.
    Type(u"O");
    EXPECT_EQ(Text(), "h\xc3\xa9llO");
    EXPECT_EQ(listener->TakeNames().back(), "NID_TEXTBOX_TEXT_CHANGE");
    // Setting the text puts the caret at 0 and drops the selection. Other tests rely on this, and
    // move the caret first when they need it elsewhere.
    box->SetText(u"reset");
    EXPECT_EQ(box->GetCaret(), 0);
    EXPECT_EQ(box->GetSelectionLength(), 0);
}

// A character past U+FFFF is two UTF-16 units: the caret steps over it whole, and Backspace,
// Delete and a selection by keys take it whole, never half a pair.
TEST_F(TextBoxTest, TheCaretStepsOverACharacterPastUFFFFWhole)
{
    ASSERT_TRUE(ShowBox());
    // Four units: "a" at 0, the pair at 1 and 2, "b" at 3. The caret may stand at 0, 1, 3 and 4,
    // while 2 would split the pair.
    const StringW text(u"a\U0001F600b");
    box->SetText(text);
    Key(kEnd);
    Key(kLeft);
    EXPECT_EQ(box->GetCaret(), 3);
    Key(kLeft);
    EXPECT_EQ(box->GetCaret(), 1);
    Key(kRight);
    EXPECT_EQ(box->GetCaret(), 3);
    Key(kBack);
    EXPECT_EQ(box->GetText(), StringW(u"ab"));
    EXPECT_EQ(box->GetCaret(), 1);
    box->SetText(text);
    Key(kHome);
    Key(kRight);
    Key(kDelete);
    EXPECT_EQ(box->GetText(), StringW(u"ab"));
    box->SetText(text);
    Key(kHome);
    Key(kRight);
    Key(kRight, KeyModifierFlags::kShift);
    // Lengths count UTF-16 units, so one selected character gives 2 here.
    EXPECT_EQ(box->GetSelectionLength(), 2);
}

TEST_F(TextBoxTest, TheFilterSwallowsWhatItRefuses)
{
    ASSERT_TRUE(ShowBox());
    // With true the list holds the only characters allowed; with false, further down, it holds the
    // ones refused.
    box->SetCharacterFilter(u"0123456789", true);
    EXPECT_EQ(Type(u"1a2"), 0);
    EXPECT_EQ(Text(), "12");
    box->SetCharacterFilter(u"0123456789", false);
    EXPECT_EQ(Type(u"3b"), 0);
    // The digits typed earlier stay although the filter now refuses digits: changing the filter
    // does not touch text already in the box.
    EXPECT_EQ(Text(), "12b");
}

TEST_F(TextBoxTest, WordMovesAndDoubleClicksFindTheWords)
{
    ASSERT_TRUE(ShowBox());
    // "one" fills 0 to 2, the spaces 3 and 4, "two" 5 to 7, and the end is 8. A word move to the
    // right skips the rest of the word and both spaces, so from 1 it lands on 5.
    box->SetText(u"one  two");
    box->MoveCaret(1, false);
    Key(kRight, KeyModifierFlags::kCtrl);
    EXPECT_EQ(box->GetCaret(), 5);
    Key(kRight, KeyModifierFlags::kCtrl);
    EXPECT_EQ(box->GetCaret(), 8);
    Key(kLeft, KeyModifierFlags::kCtrl);
    EXPECT_EQ(box->GetCaret(), 5);

    // The click's point is (0, 0) in each case, so the word found is the one around the caret,
    // which has to be placed first.
    auto doubleClick = [&](int32_t at) {
        box->MoveCaret(at, false);
        box->LeftClickAction(LMouseButtonParam::Create(1, {0, 0}, 0, 1, 0, 0));
    };
    doubleClick(6);
    EXPECT_EQ(box->GetSelectionStart(), 5);
    EXPECT_EQ(box->GetSelectedText(), StringW(u"two"));
    doubleClick(1);
    EXPECT_EQ(box->GetSelectedText(), StringW(u"one"));

    Key(kHome);
    Key(kRight, KeyModifierFlags::kCtrl | KeyModifierFlags::kShift);
    // A word move ends at the start of the next word, so the selection takes the two spaces along
    // and Delete leaves "two" without a gap.
    EXPECT_EQ(box->GetSelectedText(), StringW(u"one  "));
    Key(kDelete);
    EXPECT_EQ(Text(), "two");
}

TEST_F(TextBoxTest, APointFindsTheNearerBoundaryOfTheCharacterThere)
{
    ASSERT_TRUE(ShowBox());
    box->SetText(u"mmmm");
    RectT<float> caret = box->GetCaretRect();
    box->MoveCaret(2, false);
    float second = box->GetCaretRect().x; // the boundary after two characters, less one
    box->MoveCaret(0, false);
    // The caret's rectangle begins one pixel left of its boundary, so adding 2 gives a point one
    // pixel into the first character, nearer to boundary 0 than to 1.
    EXPECT_EQ(box->GetIndexAtPoint({int32_t(caret.x) + 2, 10}), 0);
    EXPECT_EQ(box->GetIndexAtPoint({int32_t(second), 10}), 2);
    EXPECT_EQ(box->GetIndexAtPoint({int32_t(second) + 2, 10}), 2);
    // The point lies beyond the four characters, so the index stops at the text's end.
    EXPECT_EQ(box->GetIndexAtPoint({190, 10}), 4);
    box->OnLeftMouseDown(LMouseButtonParam::Create(1, {int32_t(second) + 1, 10}, 0, 0, 1, 0));
    EXPECT_EQ(box->GetCaret(), 2);
    // The press with Shift keeps the start set by the press before, at 2, and extends the
    // selection to the end at 4.
    box->OnLeftMouseDown(LMouseButtonParam::Create(1, {190, 10}, KeyModifierFlags::kShift, 0, 1, 0));
    EXPECT_EQ(box->GetSelectedText(), StringW(u"mm"));
}

TEST_F(TextBoxTest, APasteMustFitTheMaximumLengthAndPassTheFilterAsAWhole)
{
    ASSERT_TRUE(ShowBox());
    box->SetText(u"ab");
    box->SetMaxLength(5);
    Copy(u"xyz");
    // Kind 3 is the paste. Two characters and three more make exactly the maximum of 5; they go in
    // at the caret, which SetText left at 0.
    EXPECT_TRUE(box->CanPerformEdit(3));
    EXPECT_EQ(box->PerformEdit(3), S_OK);
    EXPECT_EQ(Text(), "xyzab");
    EXPECT_EQ(box->GetCaret(), 3);
    box->SetText(u"abc");
    // Now 3 + 3 = 6 is over the maximum. The paste is refused whole, not cut down to the two
    // characters that would fit.
    EXPECT_FALSE(box->CanPerformEdit(3));
    EXPECT_EQ(box->PerformEdit(3), E_FAIL);
    EXPECT_EQ(Text(), "abc");

    // A maximum of 0 sets no limit, as the paste of "42" at the end shows, so the refusals in
    // between come from the filter alone.
    box->SetMaxLength(0);
    box->SetCharacterFilter(u"0123456789", true);
    box->SetText(u"5");
    Copy(u"5abc");
    EXPECT_FALSE(box->CanPerformEdit(3));
    EXPECT_EQ(box->PerformEdit(3), E_FAIL);
    // A length of -1 selects up to the end. The refused paste must leave this selection alone,
    // since "42" then replaces the "5" rather than joining it.
    box->SelectRange(0, -1);
    EXPECT_EQ(box->PerformEdit(3), E_FAIL); // replacing a selection too
    EXPECT_EQ(Text(), "5");
    Copy(u"42");
    EXPECT_EQ(box->PerformEdit(3), S_OK);
    EXPECT_EQ(Text(), "42");
}

TEST_F(TextBoxTest, AReadOnlyBoxCopiesButNeitherTypesNorCutsPastesOrDeletes)
{
    ASSERT_TRUE(ShowBox());
    box->SetText(u"fixed");
    box->SetReadOnly(true);
    box->SelectRange(0, -1);
    // With text on the clipboard, the paste cannot fail merely for want of something to paste, and
    // the copy at the end has to replace "other" to pass.
    Copy(u"other");
    Type(u"x");
    Key(kBack);
    Key(kDelete);
    for (int32_t kind : {0, 1, 3})
    {
        EXPECT_FALSE(box->CanPerformEdit(kind)) << kind;
        EXPECT_EQ(box->PerformEdit(kind), E_FAIL) << kind;
    }
    EXPECT_EQ(Text(), "fixed");
    // Kind 2 is the copy, the one edit kind that still works here.
    EXPECT_TRUE(box->CanPerformEdit(2));
    EXPECT_EQ(box->PerformEdit(2), S_OK);
    auto* copied = dynamic_cast<const LWrapperStringable*>(app->GetClipboard()->GetData().Get());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->GetString(), StringW(u"fixed"));
}

TEST_F(TextBoxTest, ValidationMayBeRefusedOrRewrittenByAListener)
{
    ASSERT_TRUE(ShowBox());
    RCPtr<Validator> validator(new Validator);
    validator->Register(box, u"NID_TEXTBOX_VALIDATING", 0);
    Type(u"typed");
    // Taking the names empties the record, so the lists compared below hold nothing from the
    // typing.
    listener->TakeNames();
    validator->refuse = true;
    EXPECT_EQ(Key(kEnter), 0);
    EXPECT_FALSE(box->CanReleaseFocus());
    // Enter and the question whether the focus may go each ask the listeners once. Both are
    // refused, so no NID_TEXTBOX_VALIDATED follows and the validated text stays empty.
    EXPECT_EQ(listener->TakeNames(), (Names{"NID_TEXTBOX_VALIDATING", "NID_TEXTBOX_VALIDATING"}));
    EXPECT_TRUE(box->GetValidatedText().IsEmpty());

    validator->refuse = false;
    validator->rewrite = u"rewritten";
    EXPECT_EQ(Key(kEnter), 1);
    EXPECT_EQ(Text(), "rewritten");
    EXPECT_EQ(box->GetValidatedText(), StringW(u"rewritten"));
    // The rewritten text is set before the validation is announced, so the text change comes
    // between the two.
    EXPECT_EQ(listener->TakeNames(),
              (Names{"NID_TEXTBOX_VALIDATING", "NID_TEXTBOX_TEXT_CHANGE", "NID_TEXTBOX_VALIDATED"}));
    validator->UnregisterAll();
}

TEST_F(TextBoxTest, TheHintShowsWhileTheBoxIsEmptyAndUnfocused)
{
    ASSERT_TRUE(ShowBox(u"search"));
    box->SetNotFocusable(true); // the window gave it the focus
    ASSERT_FALSE(box->HasFocus());
    EXPECT_EQ(box->GetHintText(), StringW(u"search"));
    EXPECT_TRUE(box->GetText().IsEmpty());
    // The look is 2 while the hint shows and 0 once there is text; the blink test finds 3 for an
    // empty box with the focus.
    EXPECT_EQ(box->GetLookIndex(), 2);
    EXPECT_EQ(box->GetLookWeight(9), 1.0f);
    Type(u"x");
    EXPECT_EQ(box->GetLookIndex(), 0);
    EXPECT_EQ(box->GetLookWeight(9), 0.0f);
}

TEST_F(TextBoxTest, TheFocusedCaretBlinksOnTheApplicationClock)
{
    ASSERT_TRUE(ShowBox());
    box->SetNotFocusable(false);
    ASSERT_EQ(box->SetFocus(true), S_OK);
    ASSERT_TRUE(box->HasFocus());
    EXPECT_EQ(box->GetLookIndex(), 3);
    TestSupport::Gui::ControlInput input(window->m_hWnd, top, TestSupport::Gui::InputRoute::Posted);
    EXPECT_TRUE(box->IsCaretShown());
    input.Step(490);
    // Measured from the first check, the caret shows at 490 ms, is gone at 510 and is back at 810.
    EXPECT_TRUE(box->IsCaretShown());
    input.Step(20);
    EXPECT_FALSE(box->IsCaretShown());
    input.Step(300);
    EXPECT_TRUE(box->IsCaretShown());
    Type(u"a"); // a caret move shows it for the full time again
    input.Step(490);
    EXPECT_TRUE(box->IsCaretShown());
}

TEST_F(TextBoxTest, CopyAndPasteReachAnotherProgramThroughTheEditRequests)
{
    ASSERT_TRUE(ShowBox());
    // The exchange with another X client needs the clipboard initialized; the tests that stay
    // within the application do without this.
    ASSERT_EQ(app->GetClipboard()->Initialize(), S_OK);
    box->SetNotFocusable(false);
    ASSERT_EQ(box->SetFocus(true), S_OK);
    Type(u"hello world");
    // From the end at 11 the caret goes back to 6, and the next key selects from 6 to 11, "world".
    Key(kLeft, KeyModifierFlags::kCtrl);
    Key(kRight, KeyModifierFlags::kCtrl | KeyModifierFlags::kShift);
    EXPECT_EQ(box->GetSelectedText(), StringW(u"world"));
    RCPtr<LNotificationCenter> center = GetApplicationNotificationCenter();
    center->Post(LNotification::Create(u"NID_EDIT_COPY_REQ", nullptr));
    // The request is only queued by Post. The messages have to be pumped before the other client
    // reads, or the copy has not happened yet.
    TestSupport::Gui::PumpMessages();
    TestSupport::Gui::ForeignClipboard other;
    std::string read;
    ASSERT_TRUE(other.Read("UTF8_STRING", read));
    EXPECT_EQ(read, "world");

    // The other client's copy replaces "world", so the paste must fetch its text from there.
    ASSERT_TRUE(other.Copy("big "));
    Key(kLeft, KeyModifierFlags::kCtrl); // the caret to the start of "world"
    EXPECT_EQ(box->GetCaret(), 6);
    center->Post(LNotification::Create(u"NID_EDIT_PASTE_REQ", nullptr));
    TestSupport::Gui::PumpMessages();
    EXPECT_EQ(Text(), "hello big world");
    // The caret stands behind the pasted text: 6 + 4 = 10. The word move had dropped the
    // selection, or "world" would have been replaced.
    EXPECT_EQ(box->GetCaret(), 10);
}

TEST_F(TextBoxTest, ACaretMovedPastAnEdgeTakesTheTextAlong)
{
    ASSERT_TRUE(ShowBox());
    listener->Listen(box, {u"NID_CLIENT_EXTENT_CHANGE"});
    Type(u"mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"); // far wider than the box's 200 pixels
    double width = box->GetClientExtent().x;
    EXPECT_GT(width, 300);
    Names names = listener->TakeNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "NID_CLIENT_EXTENT_CHANGE"), names.end());
    double end = box->GetScrollOffset().x;
    EXPECT_GT(end, 0);
    // The offset may pass the text's width less the box's by at most 3 pixels: a text 320 wide
    // allows up to 123.
    EXPECT_LE(end, width - 200 + 3) << "never beyond the text's end";
    EXPECT_TRUE(CaretShows());

    Key(kLeft); // inside the area: nothing moves
    EXPECT_EQ(box->GetScrollOffset().x, end);
    Key(kHome);
    EXPECT_EQ(box->GetScrollOffset().x, 0);
    EXPECT_TRUE(CaretShows());
    // Twenty of the 32 characters pass the right edge but do not reach the end, so the offset lies
    // between 0 and the one at the end.
    for (int i = 0; i < 20; ++i)
        Key(kRight);
    EXPECT_GT(box->GetScrollOffset().x, 0);
    EXPECT_LT(box->GetScrollOffset().x, end);
    EXPECT_TRUE(CaretShows());
    Key(kEnd);
    EXPECT_EQ(box->GetScrollOffset().x, end);

    // Text that became short is not left scrolled away.
    box->SelectRange(0, -1);
    Type(u"m");
    EXPECT_EQ(box->GetScrollOffset().x, 0);
    EXPECT_TRUE(CaretShows());
}

TEST_F(TextBoxTest, ASelectionDraggedPastTheEdgeScrollsOnTheVirtualClockToTheTextsEnd)
{
    ASSERT_TRUE(ShowBox());
    box->SetText(u"mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm");
    TestSupport::Gui::ControlInput input(window->m_hWnd, top, TestSupport::Gui::InputRoute::Posted);
    ASSERT_TRUE(input.Press("box", 1, {20, 12}));
    // Points are relative to the named control, so x 150 is inside the 200 pixel box and x 210,
    // used below, is outside it.
    ASSERT_TRUE(input.Move("box", {150, 12}));
    int32_t inside = box->GetSelectionLength();
    EXPECT_GT(inside, 0);
    EXPECT_EQ(box->GetScrollOffset().x, 0) << "inside the box the text stays";
    ASSERT_TRUE(input.Move("box", {210, 12})); // 10 pixels beyond the right edge
    // The move only starts the scrolling; the offset changes as the clock is stepped, and the
    // selection grows with the pointer at rest.
    EXPECT_TRUE(box->IsSmoothScrolling(0));
    input.Step(100);
    double offset = box->GetScrollOffset().x;
    EXPECT_GT(offset, 0);
    EXPECT_GT(box->GetSelectionLength(), inside) << "the selection follows the text under the pointer";
    // The limit of 50 steps, 5 seconds of virtual time, lets a scrolling that does not stop fail
    // the check below instead of hanging the test.
    for (int i = 0; i < 50 && box->IsSmoothScrolling(0); ++i)
        input.Step(100);
    EXPECT_FALSE(box->IsSmoothScrolling(0)) << "the scrolling stops at the text's end";
    EXPECT_EQ(box->GetSelectionStart() + box->GetSelectionLength(), box->GetText().GetLength());

    // Beyond the left edge (the box lies at (20, 20) in the root), and released there.
    ASSERT_TRUE(input.Move("", {5, 32}));
    input.Step(100);
    // The right side is the greatest offset the text allows, so an offset below it shows that the
    // text has moved back.
    EXPECT_LT(box->GetScrollOffset().x, box->GetClientExtent().x - 200 + 3);
    ASSERT_TRUE(input.Release("", 1, {5, 32}));
    EXPECT_FALSE(box->IsSmoothScrolling(0));
    double left = box->GetScrollOffset().x;
    input.Step(100);
    EXPECT_EQ(box->GetScrollOffset().x, left) << "the release ends the scrolling";
}

TEST_F(TextBoxTest, TheWindowHearsWhenTextInputStartsAndEnds)
{
    RCPtr<LControlDescriptor> first = DescribeTextBox(u"first", {20, 20, 120, 24});
    RCPtr<LControlDescriptor> second = DescribeTextBox(u"second", {20, 60, 120, 24});
    // Shown without ShowBox, so the box member stays null here and Type, Key and CaretShows cannot
    // be used.
    ASSERT_TRUE(Show({first, second}));
    using Notices = std::vector<std::pair<bool, int32_t>>;
    EXPECT_EQ(window->textInputNotices, (Notices{{true, 0}})) << "the window gave the first box the focus";
    // Cleared so that the next list holds only what the click causes.
    window->textInputNotices.clear();
    TestSupport::Gui::ControlInput input(window->m_hWnd, top, TestSupport::Gui::InputRoute::Posted);
    ASSERT_TRUE(input.Click("second"));
    ASSERT_TRUE(Child<LTextBox>(u"second")->HasFocus());
    // The order counts: the end for the first box comes before the start for the second, so the
    // window is left with text input on.
    EXPECT_EQ(window->textInputNotices, (Notices{{false, 0}, {true, 0}}));
}
}
