// The size-or-position panels of the shipped editor skin: the mode each takes from its skin and
// its loads, the reference lists, records loaded and read back (references the list lacks kept),
// the boxes' ranges, and what the panels report.
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "tests/ZIZizuzorir/Controls/LayoutPanelFixture.h"

namespace
{
using namespace EditorTests;
using Strings = std::vector<std::string>;

// Builds the framework's string array from narrow literals, keeping their order, which the list
// tests rely on.
StringArrayT Siblings(const Strings& names)
{
    StringArrayT array;
    for (const std::string& name : names)
        array.AddString(StringW(name.c_str()));
    return array;
}

// The last sibling is deliberately called like the fixed entry "PARENT", so a panel that told
// entries apart by text alone would mix up the two.
const StringArrayT kSiblings = Siblings({"labelTitle", "buttonApply", "PARENT"});

// The defaults are non-zero and differ from each other, so a field that is dropped or swapped on
// the way through a panel shows up in the comparison.
LayoutPosition Position(int32_t reference, const char16_t* name, float anchor = 0.5f, float rel = 0.25f,
                        double abs = 12.0, bool docked = false)
{
    LayoutPosition position;
    position.anchor = anchor;
    position.reference = reference;
    position.referenceName = name;
    position.relOffset = rel;
    position.absOffset = abs;
    position.docked = docked;
    return position;
}

// Size records have no anchor or docked flag; the negative absolute offset also checks that the
// sign survives.
LayoutSize Size(int32_t reference, const char16_t* name, float rel = 0.5f, double abs = -4.0)
{
    LayoutSize size;
    size.reference = reference;
    size.referenceName = name;
    size.relOffset = rel;
    size.absOffset = abs;
    return size;
}

// `named` tells whether the limit refers to a control by name; the tests also pass a name with it
// false, to see that name dropped.
LayoutLimit Limit(bool named, const char16_t* name, float rel = 0.0f, double abs = 300.0)
{
    LayoutLimit limit;
    limit.named = named;
    limit.referenceName = name;
    limit.relOffset = rel;
    limit.absOffset = abs;
    return limit;
}

// Turns a record into text so that one comparison covers all its fields and a failure prints both
// sides. std::to_string keeps six decimals, so smaller differences go unseen here; the test for
// exact values compares the fields themselves.
std::string Describe(const LayoutPosition& p)
{
    return "anchor " + std::to_string(p.anchor) + ", kind " + std::to_string(p.reference) + " \"" +
           Narrow(p.referenceName) + "\", rel " + std::to_string(p.relOffset) + ", abs " + std::to_string(p.absOffset) +
           (p.docked ? ", docked" : "");
}
std::string Describe(const LayoutSize& s)
{
    return "kind " + std::to_string(s.reference) + " \"" + Narrow(s.referenceName) + "\", rel " +
           std::to_string(s.relOffset) + ", abs " + std::to_string(s.absOffset);
}
// The flag is written out in words, so a limit that kept its name but lost the flag still compares
// as different.
std::string Describe(const LayoutLimit& l)
{
    return std::string(l.named ? "named" : "not named") + " \"" + Narrow(l.referenceName) + "\", rel " +
           std::to_string(l.relOffset) + ", abs " + std::to_string(l.absOffset);
}

// Adds to the panel fixture the ways to reach a panel's parts, whose names and nesting depend on
// the kind of panel.
class SizeOrPositionPanel : public LayoutPanels
{
protected:
    // Position panels and size panels name their reference box differently. The position name is
    // tried first, and a panel without it is taken for a size or limit panel.
    static RCPtr<LComboBox> References(const RCPtr<LSizeOrPositionPanel>& panel)
    {
        RCPtr<LComboBox> box = panel->GetPart<LComboBox>(u"comboBoxPositionToControl");
        return box ? box : panel->GetPart<LComboBox>(u"comboBoxSizeToControl");
    }
    // Reads the entries in list order, so an index into the result is also the combo box's
    // selection index. A box without a list gives an empty result.
    static Strings Items(const RCPtr<LSizeOrPositionPanel>& panel)
    {
        Strings items;
        const RCPtr<LListBox>& list = References(panel)->GetListBox();
        for (int32_t i = 0; list && i < list->GetItemCount(); ++i)
            items.push_back(Narrow(list->GetItemText(i)));
        return items;
    }
    // Looks among the panel's own parts first and falls back to the nested relativeAbsolutePanel,
    // so callers need not know where a box sits.
    static RCPtr<LNumericUpDown> Box(const RCPtr<LSizeOrPositionPanel>& panel, const char16_t* name)
    {
        RCPtr<LNumericUpDown> box = panel->GetPart<LNumericUpDown>(name);
        RCPtr<LControl> values = panel->GetChildControl(u"relativeAbsolutePanel");
        return box ? box : values->GetPart<LNumericUpDown>(name);
    }
};

// Checks all panels before a record is loaded, when the skin alone has set their mode.
TEST_F(SizeOrPositionPanel, EachTakesItsModeFromItsSkin)
{
    for (const char16_t* prefix : {u"x", u"y"})
    {
        // Joins axis and kind, as u"x" and u"Position" into "xPosition". The joined string is a
        // temporary that lives until Panel returns, so the pointer stays valid for the call.
        auto panel = [&](const char16_t* suffix) { return Panel((StringW(prefix) + StringW(suffix)).GetString()); };
        ASSERT_TRUE(panel(u"Position") && panel(u"SizeToControl") && panel(u"MinSizeToControl") &&
                    panel(u"MaxSizeToControl"));
        EXPECT_EQ(panel(u"Position")->GetMode(), LSizeOrPositionPanel::kPositionMode);
        EXPECT_EQ(panel(u"SizeToControl")->GetMode(), LSizeOrPositionPanel::kSizeMode);
        // A limit panel starts out as a size panel; only SetMinMaxSize turns it into limit mode,
        // as the next test shows.
        EXPECT_EQ(panel(u"MinSizeToControl")->GetMode(), LSizeOrPositionPanel::kSizeMode) << "until a limit is loaded";
        EXPECT_EQ(Items(panel(u"Position")), Strings{}) << "empty until loaded";
    }
    // The caption labels the control editor sets, and the y captions it reads.
    StringW text;
    // The label and its string table are asserted before the lookup, which would otherwise go
    // through a null pointer.
    RCPtr<LControl> positionLabel = Find("yPosition/labelPositionToControl");
    ASSERT_TRUE(positionLabel && positionLabel->GetStringTable());
    EXPECT_TRUE(positionLabel->GetStringTable()->GetString(u"LABEL_Y_POSITION", text));
    EXPECT_EQ(Narrow(text), "Y Position");
    RCPtr<LControl> sizeLabel = Find("ySizeToControl/labelSizeToControl");
    ASSERT_TRUE(sizeLabel && sizeLabel->GetStringTable());
    EXPECT_TRUE(sizeLabel->GetStringTable()->GetString(u"LABEL_Y_SIZE_TO_CONTROL", text));
    EXPECT_EQ(Narrow(text), "Y Size To Control");
    for (const char* limit : {"xMinSizeToControl", "xMaxSizeToControl", "yMinSizeToControl", "yMaxSizeToControl"})
        EXPECT_TRUE(Find(std::string(limit) + "/labelSizeToControl")) << limit;
}

// Position mode is fixed, while size and limit mode can replace each other on the same panel. A
// getter of the wrong mode must fail without writing to the caller's record.
TEST_F(SizeOrPositionPanel, APositionPanelRefusesSizesAndAGetOfAnotherModeLeavesTheRecord)
{
    RCPtr<LSizeOrPositionPanel> position = Panel(u"xPosition"), size = Panel(u"xSizeToControl");
    LayoutSize aSize = Size(kSizeSelf, u"");
    LayoutLimit aLimit = Limit(false, u"");
    // The records are valid and the pointers not null, so the mode is the only ground for
    // refusing; the mode check below shows that the failed loads did not switch the panel.
    EXPECT_EQ(position->SetSize(&aSize, kSiblings, false), E_FAIL);
    EXPECT_EQ(position->SetMinMaxSize(&aLimit, kSiblings), E_FAIL);
    EXPECT_EQ(position->GetMode(), LSizeOrPositionPanel::kPositionMode);
    LayoutPosition aPosition = Position(kPositionClient, u"");
    EXPECT_EQ(size->SetPosition(&aPosition, kSiblings, false), E_FAIL);

    // These values differ from the records loaded into the panels, so a getter that fails but
    // still writes would be caught.
    const LayoutPosition untouchedPosition = Position(kPositionSibling, u"kept", 0.75f, 0.5f, 3.0, true);
    const LayoutSize untouchedSize = Size(kSizeSibling, u"kept");
    const LayoutLimit untouchedLimit = Limit(true, u"kept");
    // Calls all three getters on fresh copies of the untouched records. The flags say which getter
    // should succeed; inside the lambda `position` and `size` are these flags and hide the panels
    // of the same names.
    auto expectRefused = [&](const RCPtr<LSizeOrPositionPanel>& panel, bool position, bool size, bool limit,
                             const char* what) {
        LayoutPosition p = untouchedPosition;
        LayoutSize s = untouchedSize;
        LayoutLimit l = untouchedLimit;
        EXPECT_EQ(panel->GetPosition(&p), position ? S_OK : E_FAIL) << what;
        EXPECT_EQ(panel->GetSize(&s), size ? S_OK : E_FAIL) << what;
        EXPECT_EQ(panel->GetMinMaxSize(&l), limit ? S_OK : E_FAIL) << what;
        if (!position)
        {
            EXPECT_EQ(Describe(p), Describe(untouchedPosition)) << what;
        }
        if (!size)
        {
            EXPECT_EQ(Describe(s), Describe(untouchedSize)) << what;
        }
        if (!limit)
        {
            EXPECT_EQ(Describe(l), Describe(untouchedLimit)) << what;
        }
    };
    expectRefused(position, true, false, false, "a position panel");
    // The one panel goes from size to limit and back to size, and after each load only the getter
    // of the latest mode may succeed.
    ASSERT_EQ(size->SetSize(&aSize, kSiblings, false), S_OK);
    expectRefused(size, false, true, false, "a size panel loaded with a size");
    ASSERT_EQ(size->SetMinMaxSize(&aLimit, kSiblings), S_OK);
    EXPECT_EQ(size->GetMode(), LSizeOrPositionPanel::kLimitMode);
    expectRefused(size, false, false, true, "then with a limit");
    ASSERT_EQ(size->SetSize(&aSize, kSiblings, true), S_OK);
    expectRefused(size, false, true, false, "then with a size again");

    // A null record gives E_INVALIDARG and not E_FAIL. The panels are in position and size mode
    // here, so the getters would succeed but for the null.
    EXPECT_EQ(position->SetPosition(nullptr, kSiblings, false), E_INVALIDARG);
    EXPECT_EQ(size->SetSize(nullptr, kSiblings, false), E_INVALIDARG);
    EXPECT_EQ(size->SetMinMaxSize(nullptr, kSiblings), E_INVALIDARG);
    EXPECT_EQ(position->GetPosition(nullptr), E_INVALIDARG);
    EXPECT_EQ(size->GetSize(nullptr), E_INVALIDARG);
}

// Reloads the same panels with other kinds of record, so each list must replace the one before and
// not add to it.
TEST_F(SizeOrPositionPanel, ListsTheReferencesOfEachRecord)
{
    RCPtr<LSizeOrPositionPanel> position = Panel(u"yPosition"), size = Panel(u"ySizeToControl");
    LayoutPosition p = Position(kPositionParent, u"");
    LayoutSize s = Size(kSizeParent, u"");
    LayoutLimit l = Limit(false, u"");
    ASSERT_EQ(position->SetPosition(&p, kSiblings, false), S_OK);
    // The fixed references come first and the siblings follow in their own order. "PARENT" is
    // therefore there twice, at index 0 as the parent and at index 4 as the sibling.
    EXPECT_EQ(Items(position), (Strings{"PARENT", "CLIENT", "labelTitle", "buttonApply", "PARENT"}));
    ASSERT_EQ(position->SetPosition(&p, kSiblings, true), S_OK);
    // A top-level position offers no siblings although they are passed in, so the list shrinks
    // from five entries to three.
    EXPECT_EQ(Items(position), (Strings{"SCREEN", "ACTIVE_WINDOW", "MOUSE_POSITION"}));
    ASSERT_EQ(size->SetSize(&s, kSiblings, false), S_OK);
    // SELF makes three fixed entries here, so the first sibling sits at index 3, where a position
    // list has it at index 2.
    EXPECT_EQ(Items(size), (Strings{"PARENT", "CLIENT", "SELF", "labelTitle", "buttonApply", "PARENT"}));
    ASSERT_EQ(size->SetSize(&s, kSiblings, true), S_OK);
    EXPECT_EQ(Items(size), (Strings{"SCREEN", "ACTIVE_WINDOW", "SELF"}));
    ASSERT_EQ(size->SetMinMaxSize(&l, kSiblings), S_OK);
    // A limit offers neither the parent nor the siblings, so the sibling names passed in must not
    // appear.
    EXPECT_EQ(Items(size), (Strings{"SELF", "Children"}));
}

// One load and what must come back. `readBack` differs from `loaded` where the panel normalises a
// record, and `dockedEnabled` is the expected state of the docked button.
struct PositionCase
{
    const char* what;
    LayoutPosition loaded;
    bool topLevel;
    LayoutPosition readBack;
    bool dockedEnabled;
};

TEST_F(SizeOrPositionPanel, LoadsAndReadsBackPositions)
{
    // At top level the kind is an index into SCREEN, ACTIVE_WINDOW, MOUSE_POSITION: 0 and 2 come
    // back as they are, while 5 and -3 select nothing and come back as -1. Docked is loaded as
    // true for the screen and must read back false.
    const PositionCase cases[] = {
        {"the parent", Position(kPositionParent, u"", 0.5f, 0.25f, 12.0, true), false,
         Position(kPositionParent, u"", 0.5f, 0.25f, 12.0, true), true},
        {"the client", Position(kPositionClient, u""), false, Position(kPositionClient, u""), true},
        {"a sibling", Position(kPositionSibling, u"buttonApply", 1.0f, -1.0f, -20.0, true), false,
         Position(kPositionSibling, u"buttonApply", 1.0f, -1.0f, -20.0, true), true},
        {"a sibling named as a fixed reference", Position(kPositionSibling, u"PARENT"), false,
         Position(kPositionSibling, u"PARENT"), true},
        // Kept as loaded: the control editor reads the panel back at every edit and saves it.
        {"a control not among the siblings", Position(kPositionSibling, u"gone"), false,
         Position(kPositionSibling, u"gone"), true},
        {"a sibling reference without a name", Position(kPositionSibling, u""), false, Position(kPositionParent, u""),
         true},
        {"top level: the screen", Position(0, u"", 0.5f, 0.0f, 0.0, true), true,
         Position(0, u"", 0.5f, 0.0f, 0.0, false), false},
        {"top level: the mouse position", Position(2, u""), true, Position(2, u"MOUSE_POSITION"), false},
        {"top level: a kind past the list", Position(5, u""), true, Position(-1, u""), false},
        {"top level: a negative kind", Position(-3, u""), true, Position(-1, u""), false},
        // Shown clamped, written back as loaded: the user edited none of them.
        {"values past the boxes' ranges", Position(kPositionClient, u"", 1.5f, 12.0f, 12000.0), false,
         Position(kPositionClient, u"", 1.5f, 12.0f, 12000.0), true},
        {"values below the boxes' ranges", Position(kPositionClient, u"", -0.5f, -12.0f, -12000.0), false,
         Position(kPositionClient, u"", -0.5f, -12.0f, -12000.0), true},
    };
    RCPtr<LSizeOrPositionPanel> panel = Panel(u"xPosition");
    ASSERT_TRUE(panel);
    RCPtr<LButton> docked = panel->GetPart<LButton>(u"buttonIsDocked");
    // One panel serves all cases in turn, so a selection, an added entry or a disabled button left
    // over from the previous load would make the next case fail.
    for (const PositionCase& c : cases)
    {
        ASSERT_EQ(panel->SetPosition(&c.loaded, kSiblings, c.topLevel), S_OK) << c.what;
        // Starts from values that none of the cases expects, with docked set to the opposite, so a
        // field GetPosition fails to write is noticed.
        LayoutPosition read = Position(7, u"stale", 0.1f, 0.1f, 1.0, !c.readBack.docked);
        ASSERT_EQ(panel->GetPosition(&read), S_OK) << c.what;
        EXPECT_EQ(Describe(read), Describe(c.readBack)) << c.what;
        EXPECT_EQ(docked->IsEnabled(false), c.dockedEnabled) << c.what;
        // The comparison adds 1 when true: five entries become six for "gone", and the next case
        // must be back at five.
        EXPECT_EQ(Items(panel).size(), (c.topLevel ? 3u : 5u) + (Narrow(c.loaded.referenceName) == "gone"))
            << c.what << ": an item added for a reference the list lacks, and only for that load";
    }
}

// `shown` is the text of the entry selected after the load, empty when nothing is selected.
struct SizeCase
{
    const char* what;
    LayoutSize loaded;
    bool topLevel;
    LayoutSize readBack;
    std::string shown;
};

TEST_F(SizeOrPositionPanel, LoadsAndReadsBackSizes)
{
    // At top level index 2 is SELF, and kind 3 lies past the list: it reads back as -1 and loses
    // its name "labelTitle". The offsets 10.5 and 1e6 exceed the boxes' ranges and must still come
    // back unchanged.
    const SizeCase cases[] = {
        {"the parent", Size(kSizeParent, u""), false, Size(kSizeParent, u""), "PARENT"},
        {"itself", Size(kSizeSelf, u"", 0.0f, 120.0), false, Size(kSizeSelf, u"", 0.0f, 120.0), "SELF"},
        {"a sibling", Size(kSizeSibling, u"labelTitle"), false, Size(kSizeSibling, u"labelTitle"), "labelTitle"},
        {"a control not among the siblings", Size(kSizeSibling, u"gone"), false, Size(kSizeSibling, u"gone"), "gone"},
        {"top level: itself", Size(2, u""), true, Size(2, u""), "SELF"},
        {"top level: the active window", Size(1, u""), true, Size(1, u""), "ACTIVE_WINDOW"},
        {"top level: a kind past the list", Size(3, u"labelTitle"), true, Size(-1, u""), ""},
        {"values past the boxes' ranges", Size(kSizeClient, u"", 10.5f, 1e6), false, Size(kSizeClient, u"", 10.5f, 1e6),
         "CLIENT"},
    };
    RCPtr<LSizeOrPositionPanel> panel = Panel(u"xSizeToControl");
    ASSERT_TRUE(panel);
    for (const SizeCase& c : cases)
    {
        ASSERT_EQ(panel->SetSize(&c.loaded, kSiblings, c.topLevel), S_OK) << c.what;
        // Neither kind 9 nor the name "stale" is expected in a case, so a reference that GetSize
        // leaves alone is noticed.
        LayoutSize read = Size(9, u"stale");
        ASSERT_EQ(panel->GetSize(&read), S_OK) << c.what;
        EXPECT_EQ(Describe(read), Describe(c.readBack)) << c.what;
        // No selection is a negative index, so it is tested before the entry is looked up. This
        // checks what the user sees, apart from what the record says.
        int32_t index = References(panel)->GetSelectedIndex();
        EXPECT_EQ(index < 0 ? "" : Items(panel)[index], c.shown) << c.what;
    }
}

TEST_F(SizeOrPositionPanel, LoadsAndReadsBackLimits)
{
    // `items` holds the whole expected list, since a limit may add an entry of its own to the two
    // fixed ones.
    struct Case
    {
        const char* what;
        LayoutLimit loaded;
        LayoutLimit readBack;
        Strings items;
    };
    // Name and flag must agree on the way out: a name with the flag off is dropped, and the flag
    // without a name reads back as not named. The offsets come through in both cases.
    const Case cases[] = {
        {"not named", Limit(false, u"ignored", 0.5f, 200.0), Limit(false, u"", 0.5f, 200.0), {"SELF", "Children"}},
        {"the children", Limit(true, u"Children"), Limit(true, u"Children"), {"SELF", "Children"}},
        // Kept as loaded: a limit may name one child, which the list does not offer.
        {"one child", Limit(true, u"content"), Limit(true, u"content"), {"SELF", "Children", "content"}},
        {"named without a name", Limit(true, u""), Limit(false, u""), {"SELF", "Children"}},
    };
    // The minimum and maximum panels must behave alike, so both run through the same cases.
    for (const char16_t* name : {u"yMinSizeToControl", u"yMaxSizeToControl"})
    {
        RCPtr<LSizeOrPositionPanel> panel = Panel(name);
        ASSERT_TRUE(panel);
        for (const Case& c : cases)
        {
            ASSERT_EQ(panel->SetMinMaxSize(&c.loaded, kSiblings), S_OK) << c.what;
            // The flag starts opposite to the expected one, so GetMinMaxSize has to write it for
            // the case to pass.
            LayoutLimit read = Limit(!c.readBack.named, u"stale");
            ASSERT_EQ(panel->GetMinMaxSize(&read), S_OK) << c.what;
            EXPECT_EQ(Describe(read), Describe(c.readBack)) << c.what;
            // "content" may appear only for the load that names it; the case after it expects the
            // two fixed entries again.
            EXPECT_EQ(Items(panel), c.items) << c.what;
        }
    }
}

// Compared exactly: the host writes what it reads back into the description, so a value a hair
// beside the loaded one is a change the user did not make.
TEST_F(SizeOrPositionPanel, UntouchedValuesReadBackExactlyAsLoaded)
{
    // The types follow the records: the absolute offset is a double, the relative offset and the
    // anchor are floats, so the comparisons need no conversion.
    struct Case
    {
        const char* what;
        double absolute;
        float relative, anchor;
        int32_t places; // the absolute box's decimal places; -1: as the skin sets them
    };
    // The values are ones a box cannot always show. With two places 123.456 would be shown
    // rounded, yet it must read back as 123.456; likewise -7.5 in a box of whole numbers must not
    // become a whole number.
    const Case cases[] = {
        {"whole numbers", 12.0, 0.25f, 0.5f, -1},
        {"a value between the shown ones", -7.5, -0.3f, 0.35f, -1},
        {"the range's ends", 9999.0, 9.9999f, 1.0f, -1},
        {"the range's ends below", -9999.0, -9.9999f, 0.0f, -1},
        {"a fraction the box shows", 0.1, 0.05f, 0.7f, 1},
        {"more places than the box shows", 123.456, 1.23456f, 0.123456f, 2},
    };
    // One panel for each mode, so the three load and read paths are held to the same rule.
    RCPtr<LSizeOrPositionPanel> position = Panel(u"xPosition"), size = Panel(u"ySizeToControl"),
                                limit = Panel(u"xMaxSizeToControl");
    ASSERT_TRUE(position && size && limit);
    for (const Case& c : cases)
    {
        // Set before the load and for each case, since the panels are reused and would keep the
        // places of the case before. A -1 becomes 0, the places the skin gives this box.
        for (const RCPtr<LSizeOrPositionPanel>& panel : {position, size, limit})
            Box(panel, u"numericUpDownAbsSize")->SetDecimalPlaces(c.places < 0 ? 0 : c.places);
        LayoutPosition p = Position(kPositionClient, u"", c.anchor, c.relative, c.absolute);
        LayoutSize s = Size(kSizeParent, u"", c.relative, c.absolute);
        LayoutLimit l = Limit(false, u"", c.relative, c.absolute);
        ASSERT_EQ(position->SetPosition(&p, kSiblings, false), S_OK) << c.what;
        ASSERT_EQ(size->SetSize(&s, kSiblings, false), S_OK) << c.what;
        ASSERT_EQ(limit->SetMinMaxSize(&l, kSiblings), S_OK) << c.what;
        LayoutPosition readPosition;
        LayoutSize readSize;
        LayoutLimit readLimit;
        ASSERT_EQ(position->GetPosition(&readPosition), S_OK) << c.what;
        ASSERT_EQ(size->GetSize(&readSize), S_OK) << c.what;
        ASSERT_EQ(limit->GetMinMaxSize(&readLimit), S_OK) << c.what;
        // Plain equality on the numbers, because the text from Describe would hide a difference
        // beyond the sixth decimal.
        EXPECT_EQ(readPosition.absOffset, c.absolute) << c.what;
        EXPECT_EQ(readPosition.relOffset, c.relative) << c.what;
        EXPECT_EQ(readPosition.anchor, c.anchor) << c.what;
        EXPECT_EQ(readSize.absOffset, c.absolute) << c.what;
        EXPECT_EQ(readSize.relOffset, c.relative) << c.what;
        EXPECT_EQ(readLimit.absOffset, c.absolute) << c.what;
        EXPECT_EQ(readLimit.relOffset, c.relative) << c.what;
    }
}

// The counterpart of the test above: once a box is edited, the value comes from its text and no
// longer from the loaded record.
TEST_F(SizeOrPositionPanel, TypedValuesReadBackAsTypedToTheBoxesPlaces)
{
    RCPtr<LSizeOrPositionPanel> panel = Panel(u"xPosition");
    ASSERT_TRUE(panel);
    RCPtr<LNumericUpDown> absolute = Box(panel, u"numericUpDownAbsSize");
    // The skin gives this box no decimal places, so without this a typed fraction could not be
    // kept.
    absolute->SetDecimalPlaces(2);
    LayoutPosition loaded = Position(kPositionClient, u"", 0.5f, 0.25f, 7.0);
    ASSERT_EQ(panel->SetPosition(&loaded, kSiblings, false), S_OK);
    // The last pair has more digits than the box has places: 3.14159 is cut to 3.14. The small
    // negative value checks that the sign survives a whole part of zero.
    const std::pair<const char16_t*, double> typed[] = {{u"12.34", 12.34}, {u"-0.07", -0.07}, {u"3.14159", 3.14}};
    for (const auto& [text, expected] : typed)
    {
        absolute->SetText(StringW(text));
        LayoutPosition read;
        ASSERT_EQ(panel->GetPosition(&read), S_OK);
        EXPECT_EQ(read.absOffset, expected) << Narrow(StringW(text));
        // Editing one box must not make the panel read the others from their text too.
        EXPECT_EQ(read.relOffset, 0.25f) << "the untouched box";
    }
    // Both fields are floats, so the typed 0.3 and 0.35 must come back as exactly the floats 0.3f
    // and 0.35f.
    Box(panel, u"numericUpDownRelativeSize")->SetText(StringW(u"0.3"));
    Box(panel, u"numericUpDownAnchor")->SetText(StringW(u"0.35"));
    LayoutPosition read;
    ASSERT_EQ(panel->GetPosition(&read), S_OK);
    EXPECT_EQ(read.relOffset, 0.3f);
    EXPECT_EQ(read.anchor, 0.35f);
}

TEST_F(SizeOrPositionPanel, TheBoxesHaveTheirRangesAndSteps)
{
    struct Case
    {
        const char16_t* panel;
        const char16_t* box;
        double minimum, maximum, increment;
        int32_t places; // -1: as the skin sets them
    };
    // The relative box ends at 9.9999, the largest value below 10 that four places can show.
    // Panels of different modes are sampled, as each holds boxes of its own.
    for (const Case& c : {Case{u"xPosition", u"numericUpDownAnchor", 0.0, 1.0, 0.05, 4},
                          Case{u"xPosition", u"numericUpDownAbsSize", -9999.0, 9999.0, 1.0, 0},
                          Case{u"xPosition", u"numericUpDownRelativeSize", -9.9999, 9.9999, 0.05, 4},
                          Case{u"yMaxSizeToControl", u"numericUpDownAbsSize", -9999.0, 9999.0, 1.0, 0},
                          Case{u"ySizeToControl", u"numericUpDownRelativeSize", -9.9999, 9.9999, 0.05, 4}})
    {
        RCPtr<LNumericUpDown> box = Box(Panel(c.panel), c.box);
        const std::string what = Narrow(StringW(c.panel)) + "/" + Narrow(StringW(c.box));
        ASSERT_TRUE(box) << what;
        // The normalised values 0 and 1 stand for the two ends of the range, so converting them
        // gives the minimum and the maximum.
        EXPECT_DOUBLE_EQ(box->NormalizedToValue(0), c.minimum) << what;
        EXPECT_DOUBLE_EQ(box->NormalizedToValue(1), c.maximum) << what;
        EXPECT_DOUBLE_EQ(box->GetIncrement(), c.increment) << what;
        EXPECT_EQ(box->GetDecimalPlaces(), c.places) << what;
    }
}

// The host treats a report as an edit by the user, so loads must stay silent and one change must
// not be reported twice.
TEST_F(SizeOrPositionPanel, ALoadReportsNothingAndAUserChangeReportsOnce)
{
    RCPtr<LSizeOrPositionPanel> position = Panel(u"xPosition"), limit = Panel(u"xMinSizeToControl");
    // The counters listen before the first load, so a report sent while loading would be counted.
    RCPtr<ScrollingTests::NotificationCounter> positionReports =
        ScrollingTests::NotificationCounter::Listen(position, u"NID_VALUE_CHANGE");
    RCPtr<ScrollingTests::NotificationCounter> limitReports =
        ScrollingTests::NotificationCounter::Listen(limit, u"NID_VALUE_CHANGE");
    LayoutPosition p = Position(kPositionSibling, u"gone", 0.5f, 0.5f, 10.0, true);
    LayoutLimit l = Limit(true, u"content", 1.0f, 50.0);
    // Switching to top level and back swaps the list and the docked button's state each time,
    // changes that could easily send a report. The last load leaves the sibling list in place for
    // the changes below.
    for (bool topLevel : {false, true, false})
        ASSERT_EQ(position->SetPosition(&p, kSiblings, topLevel), S_OK);
    ASSERT_EQ(limit->SetMinMaxSize(&l, kSiblings), S_OK);
    EXPECT_EQ(positionReports->count, 0);
    EXPECT_EQ(limitReports->count, 0);

    // Each change sets a value other than the loaded one, since setting the same value need not
    // report. Index 3 is "buttonApply", after PARENT, CLIENT and "labelTitle"; docked goes from
    // true to false and the anchor from 0.5 to 0.25.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"a reference picked", [&] { References(position)->SetSelectedIndex(3); }},
        {"docked", [&] { position->GetPart<LButton>(u"buttonIsDocked")->SetChecked(false); }},
        {"the anchor", [&] { Box(position, u"numericUpDownAnchor")->SetText(StringW(u"0.25")); }},
        {"the absolute offset", [&] { Box(position, u"numericUpDownAbsSize")->SetText(StringW(u"-30")); }},
        {"the relative offset", [&] { Box(position, u"numericUpDownRelativeSize")->SetText(StringW(u"1.5")); }},
    };
    for (const auto& [what, change] : changes)
    {
        // Reset before each change, so the count belongs to that change alone and a failure names
        // it.
        positionReports->count = 0;
        change();
        EXPECT_EQ(positionReports->count, 1) << what;
    }
    LayoutPosition read;
    ASSERT_EQ(position->GetPosition(&read), S_OK);
    // The changes add up on the one panel, so the record read back holds all five, with the
    // sibling picked from the list in place of "gone".
    EXPECT_EQ(Describe(read), Describe(Position(kPositionSibling, u"buttonApply", 0.25f, 1.5f, -30.0, false)));

    // Picking SELF at index 0 replaces the named child: the record reads back as not named and
    // without a name, while the offsets 1.0 and 50 stay as loaded.
    References(limit)->SetSelectedIndex(0);
    EXPECT_EQ(limitReports->count, 1);
    LayoutLimit readLimit;
    ASSERT_EQ(limit->GetMinMaxSize(&readLimit), S_OK);
    EXPECT_EQ(Describe(readLimit), Describe(Limit(false, u"", 1.0f, 50.0)));
    // Ends the registrations that Listen made before the counters and panels of this test are let
    // go.
    positionReports->UnregisterAll();
    limitReports->UnregisterAll();
}
}
