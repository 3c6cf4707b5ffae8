// The font selection panel of the shipped editor skin: its boxes as initialisation fills them,
// descriptors loaded and read back (what was not overridden shows the inherited values, what
// the boxes lack is kept), the boxes following their override buttons, and what it reports.
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinChecks.h"
#include "tests/ZIZizuzorir/Controls/LayoutPanelFixture.h"

#include <fstream>

namespace
{
using namespace EditorTests;
using Json = EditorSkinChecks::Json;

// Builds a descriptor in one call. An empty family, a style or overflow of -1 and an absolute size
// of 0 stand for "not set": the tests expect no override button on for them. A size of 0 or below
// can still count as set, as the relative -2 and the absolute -12.5 in the cases below do.
RCPtr<LFontDescriptor> Font(const char16_t* family, int32_t style, float size, bool relative, int32_t x, int32_t y)
{
    RCPtr<LFontDescriptor> font = LFontDescriptor::Create();
    font->mFamily = family;
    font->mStyle = style;
    font->mSize = size;
    font->mSizeIsRelative = relative;
    font->mXOverflow = x;
    font->mYOverflow = y;
    return font;
}

// The text of a descriptor serves as its equality: two are compared through ToString, so a failure
// prints every value at once. A null descriptor gives "null" instead of a crash. Where a size must
// match to the last bit, the tests compare mSize itself.
std::string Describe(const RCPtr<LFontDescriptor>& font)
{
    return font ? Narrow(font->ToString()) : "null";
}

// The entries of the box's list in list order; a box without a list gives an empty vector, since
// the loop condition tests the pointer before asking for the count.
std::vector<std::string> Items(const LComboBox& box)
{
    std::vector<std::string> items;
    const RCPtr<LListBox>& list = box.GetListBox();
    for (int32_t i = 0; list && i < list->GetItemCount(); ++i)
        items.push_back(Narrow(list->GetItemText(i)));
    return items;
}

// The text of the selected entry, or "" both when nothing is selected (a negative index) and when
// the box has no list, so an expected name fails in either case without reading an entry.
std::string Selected(const LComboBox& box)
{
    int32_t index = box.GetSelectedIndex();
    return index < 0 || !box.GetListBox() ? "" : Narrow(box.GetListBox()->GetItemText(index));
}

// Reaches the parts of the panel by their path under "font/" and keeps two descriptors to inherit
// from. These two differ in family, style, size and both overflows, so a value shown by a box
// tells which of them it came from.
class FontSelectionPanel : public LayoutPanels
{
protected:
    RCPtr<LButton> Button(const char* name) const { return Part<LButton>(std::string("font/") + name); }
    RCPtr<LComboBox> Box(const char* name) const { return Part<LComboBox>(std::string("font/") + name); }
    RCPtr<LNumericUpDown> SizeBox() const { return Part<LNumericUpDown>("font/numericUpDownFontSize"); }
    // The two inheritance buttons sit one level deeper, inside "inheritsFromPanel"; the override
    // buttons are direct children of the panel.
    RCPtr<LButton> FromParent() const { return Button("inheritsFromPanel/buttonFromParent"); }

    // What the user does: a button turned on or off as a click would, and what a part reports
    // reaching the panel.
    static void Toggle(const RCPtr<LButton>& button, bool on) { button->SetChecked(on); }

    // Reads the panel into a fresh descriptor and returns it, with the inheritance choice in the
    // argument. Callers that check the choice first set their variable to the opposite of what
    // they expect, so a call that left it alone would be noticed.
    RCPtr<LFontDescriptor> ReadBack(bool& inherits) const
    {
        RCPtr<LFontDescriptor> read = LFontDescriptor::Create();
        // A family no case expects: if the panel skipped writing an unset family, "stale" would
        // show up in the comparison instead of passing as empty.
        read->mFamily = u"stale";
        EXPECT_EQ(font->GetFontDescriptor(read, inherits), S_OK);
        return read;
    }

    // The overflows here are the ones shown whenever an overflow is not overridden, even while
    // inheriting from the parent. That is why the parent below has Expand on both axes: taking its
    // overflow by mistake would show.
    const RCPtr<LFontDescriptor> application = Font(u"Verdana", 1, 12.0f, false, kTextOverflowWrap, kTextOverflowClip);
    const RCPtr<LFontDescriptor> parent = Font(u"Tahoma", 2, 10.0f, false, kTextOverflowExpand, kTextOverflowExpand);
};

TEST_F(FontSelectionPanel, IsMadeFromTheShippedSkinWithItsBoxesFilled)
{
    ASSERT_TRUE(font);
    EXPECT_EQ(Items(*Box("comboBoxFont")), (std::vector<std::string>{"Arial", "Courier New", "Tahoma", "Verdana"}))
        << "the installed families of the list, in its order, each once";
    // The index in the box is the style value itself, so the order of the entries must not change.
    // The names put strikeout first, then underline, bold and italic: index 13 is 8 + 4 + 1,
    // giving STRIKEOUT_UNDERLINE_BOLD.
    std::vector<std::string> styles = Items(*Box("comboBoxStyle"));
    // Stops the test here if the count is off, as the lines below index up to 15. Four bits give
    // the 16 combinations.
    ASSERT_EQ(styles.size(), 16u);
    // Bit 1 bold, 2 italic, 4 underline, 8 strikeout.
    EXPECT_EQ(styles[0], "REGULAR");
    EXPECT_EQ(styles[1], "BOLD");
    EXPECT_EQ(styles[2], "ITALIC");
    EXPECT_EQ(styles[4], "UNDERLINE");
    EXPECT_EQ(styles[6], "UNDERLINE_ITALIC");
    EXPECT_EQ(styles[8], "STRIKEOUT");
    EXPECT_EQ(styles[13], "STRIKEOUT_UNDERLINE_BOLD");
    EXPECT_EQ(styles[15], "STRIKEOUT_UNDERLINE_BOLD_ITALIC");
    // As with the styles, the position is the stored value: an Expand descriptor selects index 1.
    // Wrap comes last and exists only for the x axis, so the y list is the same list cut short.
    EXPECT_EQ(Items(*Box("comboBoxXTextOverflow")), (std::vector<std::string>{"Clip", "Expand", "Wrap"}));
    EXPECT_EQ(Items(*Box("comboBoxYTextOverflow")), (std::vector<std::string>{"Clip", "Expand"}));

    RCPtr<LNumericUpDown> size = SizeBox();
    // The box works with a position from 0 to 1, and these are the values at its two ends. Later
    // cases load 48, 200 and -12.5 because they lie outside this range.
    EXPECT_DOUBLE_EQ(size->NormalizedToValue(0), -10.0);
    EXPECT_DOUBLE_EQ(size->NormalizedToValue(1), 40.0);
    // Two decimals apply to what is typed, not to what is loaded: a typed 3.14159 reads back as
    // 3.14, while a loaded 7.125 stays 7.125.
    EXPECT_EQ(size->GetDecimalPlaces(), 2);
    EXPECT_DOUBLE_EQ(size->GetIncrement(), 0.5);
    EXPECT_EQ(Narrow(Button("buttonOverrideFontName")->GetText()), "Family")
        << "the skin's text, outside the application editor";
}

TEST_F(FontSelectionPanel, TheFamilyAndOverflowListsFollowTheirRules)
{
    StringArrayT names;
    // An entry already in the array, to show that this function replaces the content; the overflow
    // function tested further down appends instead.
    names.AddString(StringW(u"left over"));
    EXPECT_EQ(LFontSelectionPanel::GetFontFamilyNames(names), S_OK);
    EXPECT_EQ(names.GetCount(), 4u) << "cleared first";
    // The installed test belongs to the class, not to one panel, and setting it hands back the one
    // it replaces. That one is kept here and put back after the checks, so that later tests see
    // the four families again.
    LFontSelectionPanel::InstalledFamilyTest test =
        LFontSelectionPanel::SetInstalledFamilyTest([](const StringW&) { return false; });
    // No installed family at all is a failure, and the array is still emptied: the four names of
    // the call before are gone.
    EXPECT_EQ(LFontSelectionPanel::GetFontFamilyNames(names), E_FAIL);
    EXPECT_EQ(names.GetCount(), 0u);
    LFontSelectionPanel::SetInstalledFamilyTest([](const StringW&) { return true; });
    EXPECT_EQ(LFontSelectionPanel::GetFontFamilyNames(names), S_OK);
    // With every family accepted the whole built-in list comes through. The count is asserted
    // because index 238, the last one, is read below.
    ASSERT_EQ(names.GetCount(), 239u);
    EXPECT_EQ(Narrow(*names.GetAt(0)), "Abadi MT Condensed Light");
    // Light stands before Bold, which sorting by name would turn round: the list keeps its own
    // order.
    EXPECT_EQ(Narrow(*names.GetAt(54)), "Copperplate Gothic Light");
    EXPECT_EQ(Narrow(*names.GetAt(55)), "Copperplate Gothic Bold");
    EXPECT_EQ(Narrow(*names.GetAt(238)), "Zapf Chancery");
    LFontSelectionPanel::SetInstalledFamilyTest(test);

    struct Case
    {
        int32_t axis;
        HRESULT result;
        std::vector<std::string> names; // after "kept"
    };
    // Axis 0 is x and axis 1 is y. Any other axis, here 2 and -1 on either side of the range, must
    // fail and leave the array with just the entry it had.
    for (const Case& c : {Case{0, S_OK, {"kept", "Clip", "Expand", "Wrap"}}, Case{1, S_OK, {"kept", "Clip", "Expand"}},
                          Case{2, E_FAIL, {"kept"}}, Case{-1, E_FAIL, {"kept"}}})
    {
        StringArrayT overflow;
        overflow.AddString(StringW(u"kept"));
        EXPECT_EQ(LFontSelectionPanel::GetTextOverflowNames(c.axis, overflow), c.result) << c.axis;
        std::vector<std::string> got;
        for (uint32_t i = 0; i < overflow.GetCount(); ++i)
            got.push_back(Narrow(*overflow.GetAt(i)));
        EXPECT_EQ(got, c.names) << "appended, never cleared: axis " << c.axis;
    }
}

// A descriptor loaded, what the boxes show, and what reads back.
struct LoadCase
{
    // Names the case in every failure message, since all the cases run in one test.
    const char* what;
    RCPtr<LFontDescriptor> loaded;
    // True to inherit from the parent, false from the application; it must also read back
    // unchanged.
    bool inherits;
    // Spelled out apart from the loaded descriptor, so that a case states for itself that
    // inherited values shown in the boxes do not leak into what is saved.
    RCPtr<LFontDescriptor> readBack;
    // Shown: family, style index, size, x and y overflow index.
    std::string family;
    // The expected index in the style box. When the style is not overridden it is the inherited
    // one, 2 from the parent or 1 from the application.
    int32_t style;
    // The size in the box's own units, not its position from 0 to 1; it may lie past the range, as
    // 48 does.
    double size;
    int32_t x, y;
    // Override buttons on: family, style, size, x, y; and "buttonIsRelative" enabled.
    bool overrides[5];
    // On only when the loaded size is itself relative. A loaded absolute size leaves the button
    // disabled although the size is overridden, as in "everything set".
    bool relativeEnabled;
};

TEST_F(FontSelectionPanel, LoadsAndReadsBackADescriptor)
{
    // In the first case family, style and size come from the parent (Tahoma, 2, 10) but the
    // overflows from the application (Wrap, Clip). The cases after it set one property at a time,
    // so an override that switched on a neighbour's button or box would be caught.
    const LoadCase cases[] = {
        {"nothing set, inherited from the parent",
         Font(u"", -1, 0, false, -1, -1),
         true,
         Font(u"", -1, 0, false, -1, -1),
         "Tahoma",
         2,
         10.0,
         kTextOverflowWrap,
         kTextOverflowClip,
         {false, false, false, false, false},
         false},
        {"nothing set, inherited from the application",
         Font(u"", -1, 0, false, -1, -1),
         false,
         Font(u"", -1, 0, false, -1, -1),
         "Verdana",
         1,
         12.0,
         kTextOverflowWrap,
         kTextOverflowClip,
         {false, false, false, false, false},
         false},
        {"everything set",
         Font(u"Courier New", 3, 14.0f, false, kTextOverflowExpand, kTextOverflowExpand),
         false,
         Font(u"Courier New", 3, 14.0f, false, kTextOverflowExpand, kTextOverflowExpand),
         "Courier New",
         3,
         14.0,
         1,
         1,
         {true, true, true, true, true},
         false},
        {"a relative size",
         Font(u"", -1, 1.5f, true, -1, -1),
         true,
         Font(u"", -1, 1.5f, true, -1, -1),
         "Tahoma",
         2,
         1.5,
         kTextOverflowWrap,
         kTextOverflowClip,
         {false, false, true, false, false},
         true},
        {"a relative size below 0 is overridden, as the font takes it",
         Font(u"", -1, -2.0f, true, -1, -1),
         true,
         Font(u"", -1, -2.0f, true, -1, -1),
         "Tahoma",
         2,
         -2.0,
         kTextOverflowWrap,
         kTextOverflowClip,
         {false, false, true, false, false},
         true},
        {"x overflow alone",
         Font(u"", -1, 0, false, kTextOverflowClip, -1),
         true,
         Font(u"", -1, 0, false, kTextOverflowClip, -1),
         "Tahoma",
         2,
         10.0,
         kTextOverflowClip,
         kTextOverflowClip,
         {false, false, false, true, false},
         false},
        {"y overflow alone",
         Font(u"", -1, 0, false, -1, kTextOverflowExpand),
         true,
         Font(u"", -1, 0, false, -1, kTextOverflowExpand),
         "Tahoma",
         2,
         10.0,
         kTextOverflowWrap,
         kTextOverflowExpand,
         {false, false, false, false, true},
         false},
        // Kept as loaded: the control editor reads the panel back at every edit and saves it.
        {"a family the list lacks",
         Font(u"DejaVu Sans", -1, 0, false, -1, -1),
         true,
         Font(u"DejaVu Sans", -1, 0, false, -1, -1),
         "DejaVu Sans",
         2,
         10.0,
         kTextOverflowWrap,
         kTextOverflowClip,
         {true, false, false, false, false},
         false},
        {"a family differing from a listed one in case",
         Font(u"arial", -1, 0, false, -1, -1),
         true,
         Font(u"arial", -1, 0, false, -1, -1),
         "arial",
         2,
         10.0,
         kTextOverflowWrap,
         kTextOverflowClip,
         {true, false, false, false, false},
         false},
        {"a size above the box's range",
         Font(u"", -1, 48.0f, false, -1, -1),
         true,
         Font(u"", -1, 48.0f, false, -1, -1),
         "Tahoma",
         2,
         48.0,
         kTextOverflowWrap,
         kTextOverflowClip,
         {false, false, true, false, false},
         false},
    };
    // This list, the one of boxes below and LoadCase::overrides share one order: family, style,
    // size, x, y. Index i must mean the same property in all three.
    const char* const buttons[] = {"buttonOverrideFontName", "buttonOverrideFontStyle", "buttonOverrideFontSize",
                                   "buttonOverrideXTextOverflow", "buttonOverrideYTextOverflow"};
    const char* const boxes[] = {"comboBoxFont", "comboBoxStyle", "numericUpDownFontSize", "comboBoxXTextOverflow",
                                 "comboBoxYTextOverflow"};
    ASSERT_TRUE(font);
    for (const LoadCase& c : cases)
    {
        // Each case after an unrelated one: nothing of the earlier load stays.
        ASSERT_EQ(font->SetFontDescriptor(Font(u"Arial", 5, 30.0f, true, 0, 0), application, parent, true), S_OK);
        // The load under test. The one before it set every property and a relative size, so a
        // button, a flag or a family entry left behind would break the expectations that follow.
        ASSERT_EQ(font->SetFontDescriptor(c.loaded, application, parent, c.inherits), S_OK) << c.what;
        // Starts as the wrong answer, so the check below passes only if the panel writes it.
        bool inherits = !c.inherits;
        RCPtr<LFontDescriptor> read = ReadBack(inherits);
        EXPECT_EQ(Describe(read), Describe(c.readBack)) << c.what;
        EXPECT_EQ(inherits, c.inherits) << c.what;
        EXPECT_EQ(Selected(*Box("comboBoxFont")), c.family) << c.what;
        EXPECT_EQ(Box("comboBoxStyle")->GetSelectedIndex(), c.style) << c.what;
        EXPECT_DOUBLE_EQ(SizeBox()->GetMappedValue(), c.size) << c.what;
        EXPECT_EQ(Box("comboBoxXTextOverflow")->GetSelectedIndex(), c.x) << c.what;
        EXPECT_EQ(Box("comboBoxYTextOverflow")->GetSelectedIndex(), c.y) << c.what;
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(Button(buttons[i])->IsOn(), c.overrides[i]) << c.what << ": " << buttons[i];
            // A box can be edited exactly when its override button is on; otherwise it only
            // displays the inherited value.
            EXPECT_EQ(Find(std::string("font/") + boxes[i])->IsEnabled(false), c.overrides[i])
                << c.what << ": " << boxes[i];
        }
        EXPECT_EQ(Button("buttonIsRelative")->IsEnabled(false), c.relativeEnabled) << c.what;
        // The comparison adds 1 or 0 to the four installed families. "arial" counts as missing
        // although "Arial" is listed, because names are matched with case, and the added entry
        // must be gone again at the next load: the case after "arial" expects 4.
        EXPECT_EQ(Items(*Box("comboBoxFont")).size(), 4u + (c.family == "DejaVu Sans" || c.family == "arial"))
            << c.what << ": a family added once, and only for the load that needs it";
    }
}

// Compared exactly: the control editor writes what it reads back into the description.
TEST_F(FontSelectionPanel, AnUntouchedSizeReadsBackAsLoadedAndATypedOneAsTyped)
{
    ASSERT_TRUE(font);
    // Sizes that a trip through the box could spoil: 0.1 and 33.33 have no exact binary form,
    // 7.125 has more decimals than the box shows, and 48.7 lies above its range of 40.
    for (float size : {12.0f, 9.5f, 0.1f, 33.33f, 40.0f, 7.125f, 48.7f})
    {
        ASSERT_EQ(font->SetFontDescriptor(Font(u"", -1, size, false, -1, -1), application, parent, false), S_OK);
        bool inherits = true;
        EXPECT_EQ(ReadBack(inherits)->mSize, size);
    }
    // Typed text is rounded to the box's two decimals and must then equal the float literal of the
    // rounded number exactly.
    const std::pair<const char16_t*, float> typed[] = {{u"12.34", 12.34f}, {u"0.07", 0.07f}, {u"3.14159", 3.14f}};
    for (const auto& [text, expected] : typed)
    {
        // The size override is still on from the last load of the loop above, so the typed number
        // becomes the size that is read back.
        SizeBox()->SetText(StringW(text));
        bool inherits = true;
        EXPECT_EQ(ReadBack(inherits)->mSize, expected) << Narrow(StringW(text));
    }
}

TEST_F(FontSelectionPanel, RefusesANullDescriptorAndLoadsNothing)
{
    ASSERT_EQ(font->SetFontDescriptor(Font(u"Arial", 1, 11.0f, false, 0, 0), application, parent, false), S_OK);
    // The refused call asks for the parent while the load before it chose the application. The
    // flag reading back false, together with the old Arial values, shows that the call stopped
    // before changing either.
    EXPECT_EQ(font->SetFontDescriptor(nullptr, application, parent, true), E_INVALIDARG);
    bool inherits = true;
    EXPECT_EQ(Describe(ReadBack(inherits)), Describe(Font(u"Arial", 1, 11.0f, false, 0, 0)));
    EXPECT_FALSE(inherits);
}

TEST_F(FontSelectionPanel, TheParentsValuesComeOnlyWithTheParentsFont)
{
    RCPtr<LFontDescriptor> nothing = Font(u"", -1, 0, false, -1, -1);
    // Without a parent descriptor the choice falls to the application, whose button must be on.
    ASSERT_EQ(font->SetFontDescriptor(nothing, application, nullptr, false), S_OK);
    EXPECT_FALSE(FromParent()->IsEnabled(false)) << "no parent font to inherit from";
    EXPECT_TRUE(Button("inheritsFromPanel/buttonFromApp")->IsOn());

    // Loaded from the parent once, then with another parent but from the application: the
    // values of the first parent stay.
    ASSERT_EQ(font->SetFontDescriptor(nothing, application, parent, true), S_OK);
    EXPECT_TRUE(FromParent()->IsEnabled(false));
    // Three families could show up below: Tahoma from the earlier parent, Courier New from this
    // one and Verdana from the application. Since this load inherits from the application, Courier
    // New must not be taken over.
    ASSERT_EQ(font->SetFontDescriptor(Font(u"Arial", -1, 0, false, -1, -1), application,
                                      Font(u"Courier New", 4, 20.0f, false, 0, 0), false),
              S_OK);
    // The source is switched while the family is still overridden with Arial; only when that
    // override goes off in the next step does the inherited name appear.
    Toggle(FromParent(), true);
    Toggle(Button("buttonOverrideFontName"), false);
    EXPECT_EQ(Selected(*Box("comboBoxFont")), "Tahoma");
    EXPECT_FALSE(Box("comboBoxFont")->IsEnabled(false));
}

TEST_F(FontSelectionPanel, TheBoxesFollowTheirOverrideButtons)
{
    // Every value here differs from the inherited one that replaces it once its override goes off:
    // Arial gives way to Tahoma, style 0 to 2, size 16 to 10. Only the y overflow is Clip on both
    // sides.
    ASSERT_EQ(font->SetFontDescriptor(Font(u"Arial", 0, 16.0f, false, 0, 0), application, parent, true), S_OK);
    EXPECT_FALSE(Button("buttonIsRelative")->IsEnabled(false)) << "an absolute size loaded";

    Toggle(Button("buttonOverrideFontSize"), false);
    EXPECT_FALSE(SizeBox()->IsEnabled(false));
    EXPECT_DOUBLE_EQ(SizeBox()->GetMappedValue(), 10.0) << "the parent's size";
    // Switching the override on by hand enables the relative button, which loading an absolute
    // size did not; the flag can be set from here on.
    Toggle(Button("buttonOverrideFontSize"), true);
    EXPECT_TRUE(SizeBox()->IsEnabled(false));
    EXPECT_TRUE(Button("buttonIsRelative")->IsEnabled(false));
    // The number in the box changes its meaning with the flag, so it is reset and an absolute size
    // is not carried over as a relative one.
    Toggle(Button("buttonIsRelative"), true);
    EXPECT_DOUBLE_EQ(SizeBox()->GetMappedValue(), 0.0) << "a relative size starts at 0";
    Toggle(Button("buttonOverrideFontSize"), false);
    EXPECT_FALSE(Button("buttonIsRelative")->IsOn()) << "the size override off takes the relative flag with it";
    EXPECT_FALSE(Button("buttonIsRelative")->IsEnabled(false));
    EXPECT_DOUBLE_EQ(SizeBox()->GetMappedValue(), 10.0);

    Toggle(Button("buttonOverrideFontStyle"), false);
    EXPECT_EQ(Box("comboBoxStyle")->GetSelectedIndex(), 2) << "the parent's style";
    Toggle(Button("buttonOverrideXTextOverflow"), false);
    EXPECT_EQ(Box("comboBoxXTextOverflow")->GetSelectedIndex(), kTextOverflowWrap)
        << "the application's overflow, also when inheriting from the parent";
    Toggle(Button("buttonOverrideYTextOverflow"), false);
    EXPECT_EQ(Box("comboBoxYTextOverflow")->GetSelectedIndex(), kTextOverflowClip);
    Toggle(Button("buttonOverrideFontName"), false);
    EXPECT_EQ(Selected(*Box("comboBoxFont")), "Tahoma");

    bool inherits = false;
    // With all five overrides off, the boxes still show Tahoma, 2 and 10, yet the descriptor reads
    // as unset: reading back goes by the overrides, not by what is displayed.
    EXPECT_EQ(Describe(ReadBack(inherits)), Describe(Font(u"", -1, 0, false, -1, -1)));
    Toggle(Button("buttonOverrideFontName"), true);
    EXPECT_TRUE(Box("comboBoxFont")->IsEnabled(false));
    EXPECT_EQ(Describe(ReadBack(inherits)), Describe(Font(u"Arial", -1, 0, false, -1, -1)))
        << "the family overridden before comes back";
}

// Switched off, an override shows the inherited value; switched on again, the value it held: the
// family the author wrote though no font of that name is installed, a relative size past the
// box's range with its flag, a value chosen while overridden; not what the parent or the font
// lookup gives. A property never overridden starts from the inherited value it shows.
TEST_F(FontSelectionPanel, AnOverrideSwitchedOffAndOnAgainGivesBackTheValueItHeld)
{
    // The order matters little here, as each button is switched back on before the next one is
    // tried.
    const char* const buttons[] = {"buttonOverrideFontName", "buttonOverrideFontStyle", "buttonOverrideFontSize",
                                   "buttonOverrideXTextOverflow", "buttonOverrideYTextOverflow"};
    // A relative size, and a size below 0, which the font takes as set.
    for (const RCPtr<LFontDescriptor>& loaded :
         {Font(u"Nowhere Sans", 5, 200.0f, true, kTextOverflowExpand, kTextOverflowExpand),
          Font(u"Nowhere Sans", 5, -12.5f, false, kTextOverflowExpand, kTextOverflowExpand)})
        for (bool fromParent : {false, true})
        {
            // Loaded once for all five buttons. The whole descriptor is compared after each, so a
            // button that failed to restore its value would also spoil the checks of those after
            // it.
            ASSERT_EQ(font->SetFontDescriptor(loaded, application, parent, fromParent), S_OK);
            for (const char* button : buttons)
            {
                SCOPED_TRACE(std::string(button) + (fromParent ? " from the parent" : " from the application") +
                             ", size " + std::to_string(loaded->mSize));
                Toggle(Button(button), false);
                bool inherits = false;
                // Makes sure that switching off really removed the value; otherwise the comparison
                // after switching on would pass for a button that does nothing.
                EXPECT_NE(Describe(ReadBack(inherits)), Describe(loaded)) << "switched off";
                Toggle(Button(button), true);
                // The size has to come back as 200 with its flag or as -12.5, both outside the
                // box's range of -10 to 40, so it cannot be taken from a value limited to that
                // range.
                EXPECT_EQ(Describe(ReadBack(inherits)), Describe(loaded));
                EXPECT_EQ(inherits, fromParent);
            }
            EXPECT_EQ(Selected(*Box("comboBoxFont")), "Nowhere Sans");
        }

    // The panel still holds the last load of the loop, style 5 inheriting from the parent.
    // Choosing 7 replaces the held 5, and 7 is what must return.
    Box("comboBoxStyle")->SetSelectedIndex(7);
    Toggle(Button("buttonOverrideFontStyle"), false);
    EXPECT_EQ(Box("comboBoxStyle")->GetSelectedIndex(), 2) << "the parent's style";
    Toggle(Button("buttonOverrideFontStyle"), true);
    EXPECT_EQ(Box("comboBoxStyle")->GetSelectedIndex(), 7) << "the style chosen while overridden";

    // A new load drops the values held so far: switched on now, the family must be Verdana and not
    // Nowhere Sans, the style 1 and not 7.
    ASSERT_EQ(font->SetFontDescriptor(Font(u"", -1, 0, false, -1, -1), application, parent, false), S_OK);
    for (const char* button : buttons)
        Toggle(Button(button), true);
    bool inherits = true;
    EXPECT_EQ(Describe(ReadBack(inherits)),
              Describe(Font(u"Verdana", 1, 12.0f, false, kTextOverflowWrap, kTextOverflowClip)))
        << "nothing overridden since this load: the application's values";
}

TEST_F(FontSelectionPanel, LoadingReportsNothingAndEachChangeOfTheUserReports)
{
    // Counts the value changes the panel sends. It listens before the first load, so reports sent
    // while loading are counted too.
    RCPtr<ScrollingTests::NotificationCounter> reports =
        ScrollingTests::NotificationCounter::Listen(font, u"NID_VALUE_CHANGE");
    // The three loads move the boxes back and forth: from nothing set to an unlisted family, style
    // 15 and a relative 48, then to a relative -2 with no parent although the parent is asked for.
    ASSERT_EQ(font->SetFontDescriptor(Font(u"", -1, 0, false, -1, -1), application, parent, true), S_OK);
    ASSERT_EQ(font->SetFontDescriptor(Font(u"DejaVu Sans", 15, 48.0f, true, 2, 1), application, parent, false), S_OK);
    ASSERT_EQ(font->SetFontDescriptor(Font(u"", -1, -2.0f, true, -1, -1), application, nullptr, true), S_OK);
    EXPECT_EQ(reports->count, 0) << "loading";

    // A known start with every override off. In the list below each override button comes before
    // the change to its box, because a box is disabled until then, and the size override comes
    // before the relative button.
    ASSERT_EQ(font->SetFontDescriptor(Font(u"", -1, 0, false, -1, -1), application, parent, true), S_OK);
    const std::function<void()> changes[] = {
        [&] { Toggle(Button("buttonOverrideFontName"), true); },
        [&] { Box("comboBoxFont")->SetSelectedIndex(3); },
        [&] { Toggle(Button("buttonOverrideFontStyle"), true); },
        [&] { Box("comboBoxStyle")->SetSelectedIndex(7); },
        [&] { Toggle(Button("buttonOverrideFontSize"), true); },
        [&] { SizeBox()->SetValue(SizeBox()->ValueToNormalized(22.5)); },
        [&] { Toggle(Button("buttonIsRelative"), true); },
        [&] { Toggle(Button("buttonOverrideXTextOverflow"), true); },
        [&] { Box("comboBoxXTextOverflow")->SetSelectedIndex(0); },
        [&] { Toggle(Button("buttonOverrideYTextOverflow"), true); },
        [&] { Box("comboBoxYTextOverflow")->SetSelectedIndex(1); },
        [&] { Toggle(FromParent(), false); },
    };
    int i = 0;
    for (const std::function<void()>& change : changes)
    {
        // Counted afresh for each change, so one that reports nothing cannot hide behind the
        // reports of the one before.
        reports->count = 0;
        change();
        // At least one, not exactly one: a change that also alters other parts may report more
        // than once. The number in the message is the place in the list above.
        EXPECT_GE(reports->count, 1) << "change " << i;
        ++i;
    }
    reports->count = 0;
    // A change of source is reported through the parent's button, as the last entry of the list
    // shows, so this button adds no report of its own.
    Toggle(Button("inheritsFromPanel/buttonFromApp"), true);
    EXPECT_EQ(reports->count, 0) << "\"buttonFromApp\" is not watched";
    reports->UnregisterAll();
}

// A test skin that places the font panel under a dialog named as the application editor, the
// panel's record carrying the application editor's three button texts.
// A style or an overflow loaded outside its box's list (a style of other bits, an overflow of no
// kind), which the box shows as no entry, reads back as loaded: untouched, after another value's
// edit, and after its override is switched off and on again.
TEST_F(FontSelectionPanel, AStyleOrOverflowOutsideItsListReadsBackAsLoaded)
{
    // 17 is 16 + 1: cut down to the four known bits it would turn into 1, plain bold. The overflow
    // -7 shows that a negative value other than -1 is a set value and not "not set".
    const RCPtr<LFontDescriptor> cases[] = {
        Font(u"Arial", 99, 12.0f, false, 0, 0), Font(u"Arial", 17, 12.0f, false, 0, 0),
        Font(u"Arial", 0, 12.0f, false, 77, 0), Font(u"Arial", 0, 12.0f, false, 0, -7)};
    for (const RCPtr<LFontDescriptor>& loaded : cases)
    {
        SCOPED_TRACE(Describe(loaded));
        ASSERT_EQ(font->SetFontDescriptor(loaded, application, parent, false), S_OK);
        bool inherits = true;
        EXPECT_EQ(Describe(ReadBack(inherits)), Describe(loaded)) << "untouched";
        // An edit elsewhere makes the panel read its boxes again, and the box of the unlisted
        // value has no entry selected; the value must survive this.
        SizeBox()->SetText(StringW(u"13"));
        // A copy, because the loaded descriptor is shared through its pointer and changing it
        // would alter the case itself.
        RCPtr<LFontDescriptor> expected = loaded->Clone();
        expected->mSize = 13.0f;
        EXPECT_EQ(Describe(ReadBack(inherits)), Describe(expected)) << "the size edited";
        for (const char* button :
             {"buttonOverrideFontStyle", "buttonOverrideXTextOverflow", "buttonOverrideYTextOverflow"})
        {
            // All three are tried in each case, so the two properties with listed values go
            // through the same steps as the unlisted one.
            Toggle(Button(button), false);
            Toggle(Button(button), true);
            EXPECT_EQ(Describe(ReadBack(inherits)), Describe(expected)) << button << " switched off and on";
        }
    }
}

// The same font panel in two places of one skin: in the control editor's layout page as shipped,
// and in a dialog standing for the application editor. Comparing the two shows that the texts
// depend on where the panel is.
class FontSelectionPanelInTheApplicationEditor : public FontSelectionPanel
{
protected:
    // Rewrites the skin file in place: it finds the panel's record in the layout page, adds a
    // control with a changed copy of it, and points the "dialogAppSkinEditor" entry at that
    // control.
    void EditEditorSkin(const std::filesystem::path& file) override
    {
        // The stream is a temporary and closes at the end of this statement, so the same file can
        // be opened for writing at the end.
        Json skin = Json::parse(std::ifstream(file));
        Json* fontRecord = nullptr;
        for (Json& control : skin.at("controls"))
            if (control.at("skin") == "SkinningControlEditorLayoutPage")
                for (Json& record : control.at("subControls"))
                    if (record.at("name") == "font")
                        fontRecord = &record;
        ASSERT_TRUE(fontRecord);
        // A copy, not the pointer: the string table must not reach the layout page's own record,
        // and adding to "controls" below may move its elements and leave the pointer dangling.
        Json record = *fontRecord;
        record["stringTable"] = Json::array();
        // Texts for three ids only. The overflow buttons get none, which lets the test check that
        // they keep the skin's text.
        for (auto [id, text] : {std::pair{"LABEL_APP_FONT_NAME", "Application Family"},
                                std::pair{"LABEL_APP_FONT_STYLE", "Application Style"},
                                std::pair{"LABEL_APP_FONT_SIZE", "Application Size"}})
            record["stringTable"].push_back({{"id", id}, {"help", ""}, {"strings", {{{"lcid", 9}, {"text", text}}}}});
        skin.at("controls")
            .push_back({{"class", "Framework.Dialog"},
                        {"skin", "SkinningTestAppEditor"},
                        {"lookList", {"Skinning.Dialog"}},
                        {"subControls", {record}}});
        // The existing top-level entry keeps its name, by which the test creates it, and gets both
        // the class and the skin of the control added above.
        for (Json& top : skin.at("subControls"))
            if (top.at("name") == "dialogAppSkinEditor")
            {
                top["class"] = "Framework.Dialog";
                top["skin"] = "SkinningTestAppEditor";
            }
        std::ofstream(file) << skin.dump(1, '\t');
    }
};

TEST_F(FontSelectionPanelInTheApplicationEditor, NamesItsOverrideButtonsAfterTheApplicationsFont)
{
    RCPtr<LControl> editor = CreateEditorControl(u"dialogAppSkinEditor");
    ASSERT_TRUE(editor);
    RCPtr<LFontSelectionPanel> inEditor = editor->GetPart<LFontSelectionPanel>(u"font");
    ASSERT_TRUE(inEditor);
    auto text = [&](const char16_t* name) { return Narrow(inEditor->GetChildControl(name)->GetText()); };
    EXPECT_EQ(text(u"buttonOverrideFontName"), "Application Family");
    EXPECT_EQ(text(u"buttonOverrideFontStyle"), "Application Style");
    EXPECT_EQ(text(u"buttonOverrideFontSize"), "Application Size");
    // No application text was supplied for this button, so it stands for the ones that are left
    // alone.
    EXPECT_EQ(text(u"buttonOverrideXTextOverflow"), "X Overflow") << "the others keep the skin's";
    // Read from the fixture's own panel, made from the same edited file: it changes only if the
    // added string table leaked into the shipped record.
    EXPECT_EQ(Narrow(Button("buttonOverrideFontName")->GetText()), "Family") << "the control editor's keeps its own";
    // This test made the dialog itself, apart from the fixture's panels, and so takes it down
    // itself: closed first, then its internal references released.
    editor->Close();
    editor->ReleaseInternalReferences();
}
}
