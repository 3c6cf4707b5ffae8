// The skin editor's part panels made from the shipped editor skin, each the root control of a
// window on the test's Xvfb, in a skin source folder with a 300 x 20 image and one that cannot be
// decoded: outside their texts they look as their reviewed reference images, and real input
// through XTest chooses images and adds and removes docked parts, each reported once to a host
// that keeps what it reads, and renames parts and lists through their name boxes' context menus
// and the rename dialog.
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/ControlBase/NonClientList.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/NonClientListEditPanel.h"
#include "ZIZizuzorir/Controls/PartEditPanel.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/ZIZizuzorir/Controls/PanelsOnScreen.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/Image.h"
#include "tests/support/Gui/ImageComparison.h"
#include "tests/support/Gui/ModalDriver.h"
#include "tests/support/Gui/TestWindow.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

namespace
{
using namespace EditorTests;
using namespace TestSupport::Gui;
using ScrollingTests::NotificationCounter;

// Size of the panel windows. `Show` turns it into a rectangle starting at (500, 10), so a part
// panel covers 500 to 730 across and 10 to 542 down.
constexpr int kWidth = 230;
constexpr int kPartPanelHeight = 532;
constexpr int kListPanelHeight = 760;

std::string Screen(const char* name)
{
    return TestSupport::SourcePath(std::string("tests/ZIZizuzorir/Controls/PartPanelScreens/") + name);
}

// Rounds to the nearest whole number, where a plain cast would cut off the fraction: a mapped
// value of 299.9999 reads as 300, not 299.
int32_t Whole(const RCPtr<LNumericUpDown>& input)
{
    return int32_t(std::lround(input->GetMappedValue()));
}

// Base of both panel fixtures. It puts the images in place, opens a panel as the window's root
// control, and holds the checks that the part and the list panel share; the derived fixtures load
// a value and expand the panel.
class PartPanelsOnScreen : public PanelsOnScreen
{
protected:
    // The base class runs first because the images go below its `skinFolder`. They are written
    // here, before a derived fixture shows its panel, so the files exist by the time the panel can
    // look for them.
    void SetUp() override
    {
        PanelsOnScreen::SetUp();
        const std::filesystem::path images = skinFolder / "Images";
        std::filesystem::create_directories(images);
        // The sides differ, so a width and height that were swapped would show up in the number
        // checks.
        ASSERT_TRUE(SavePng(Image::Filled(300, 20, 0xFF336699u), (images / "strip.png").string()));
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before anything reads the file. It has the extension of an image but no image data.
        std::ofstream(images / "broken.png") << "not an image";
    }

    template <class T>
    RCPtr<T> Show(const char16_t* record, int height)
    {
        return ShowOnScreen<T>(record, {500, 10, 500 + kWidth, 10 + height}, u"part panel");
    }

    // Opens the combo box at the path by a click and clicks the row of the item of that text.
    bool Choose(const std::string& path, const char16_t* text)
    {
        // The row is looked up by its text at the moment of the call, so tests don't depend on the
        // order of the files in the list. False means that the combo box or its list is absent or
        // that the choice by input failed.
        RCPtr<LComboBox> combo = PartAt<LComboBox>(top, path);
        if (!combo || !combo->GetListBox() ||
            !ChooseItem(*input, top, path, combo->GetListBox()->FindString(StringW(text), true)))
            return false;
        input->Step(50);
        return true;
    }

    // A rename by the user through the name box's context menu, all by real input: a right
    // click on the box's own edge beside its text field (the field has the text editing menu),
    // a click on the menu's one item, which runs the rename dialog, the name set in the dialog
    // and its buttons clicked in order (an OK that the dialog refuses leaves it open for the
    // next). Entry is the registry's class; `showNamed` registers an entry of that name, which
    // "Test.Other" does not take, and loads it. A refused name keeps the old one selected.
    struct RenameByInputCase
    {
        // `what` labels the trace and `typed` is put into the dialog's text box. `buttons` are
        // clicked in this order, and `renamed` says whether the entry is expected to carry the
        // typed name afterwards.
        const char* what;
        const char* typed;
        std::vector<const char*> buttons;
        bool renamed;
    };
    // Runs each case on a freshly registered entry: load it, queue the dialog's steps, open the
    // menu, click its item, then compare the entry, the name box and the report count. `showNamed`
    // returns null when registering or loading fails, which stops the run.
    template <class Entry>
    void ExpectRenamesByInput(const std::string& nameBoxPath,
                              const std::function<RCPtr<Entry>(const StringW& name, int32_t index)>& showNamed)
    {
        static const RenameByInputCase kCases[] = {
            {"a new name", "Test.Renamed", {"buttonOK"}, true},
            {"an anonymous name, which the panel refuses", "*Renamed", {"buttonOK"}, false},
            {"a name in use, whose OK stays disabled", "Test.Other", {"buttonOK", "buttonCancel"}, false},
            {"a cancelled dialog", "Test.Renamed", {"buttonCancel"}, false},
        };
        RCPtr<LComboBox> box = PartAt<LComboBox>(top, nameBoxPath);
        ASSERT_TRUE(box);
        // Gives each case its own name and lets `showNamed` build a distinct entry. The name is
        // formed before the increment, so both agree: the second case uses "Test.Renamable1" and
        // index 1.
        int32_t index = 0;
        for (const RenameByInputCase& c : kCases)
        {
            SCOPED_TRACE(c.what);
            const StringW current(StringW(u"Test.Renamable") + StringW(std::to_string(index).c_str()));
            RCPtr<Entry> entry = showNamed(current, index++);
            ASSERT_TRUE(entry);
            ASSERT_EQ(Narrow(box->GetText()), Narrow(current));
            // Cleared after the load, so that the check below counts just what the rename reports.
            reports->count = 0;

            // The steps are queued before the menu item is clicked, because that click runs the
            // modal dialog and the lines after it are reached once the dialog has ended.
            ModalDriver driver;
            driver.SetText("textBoxNewSkinName", c.typed);
            for (const char* button : c.buttons)
                driver.Then([button](const RCPtr<LDialog>& dialog) {
                    RCPtr<LRootWindow> shown = LRootWindow::Of(*dialog);
                    if (!shown || !shown->GetWindowServices())
                        return false;
                    return ControlInput(shown->GetWindowServices()->GetNativeHandle(), dialog, InputRoute::XTest)
                        .Click(button);
                });
            // The click lands 4 in from the right edge and 4 down from the top, beside the text
            // field: a box 180 wide is hit at (176, 4). Further left, the field's own menu would
            // open instead.
            const int32_t width = int32_t(box->GetRect().width);
            ASSERT_TRUE(input->Click(nameBoxPath, 4, {width - 4, 4}));
            // Looked up after the right click that opens it. A missing menu leaves `item` null as
            // well, so one assertion covers both.
            RCPtr<LPopupMenu> menu = box->GetPart<LPopupMenu>(u"contextMenu");
            RCPtr<LControl> item = menu ? menu->GetMenuItemControl(0) : nullptr;
            ASSERT_TRUE(item) << "the rename menu opened";
            // Must come before the click on the item, since the dialog needs its steps while that
            // click is still being handled.
            driver.Start();
            ASSERT_TRUE(input->Click(nameBoxPath + "/contextMenu/" + Narrow(item->GetName())));
            // One step for the text plus one for each button, so the name in use, with OK and then
            // Cancel, makes three. A smaller count means that the dialog ended early or a step did
            // not get through.
            EXPECT_EQ(driver.StepsRun(), 1 + c.buttons.size()) << "the dialog ran to its last button";
            for (const std::string& failure : driver.Failures())
                ADD_FAILURE() << failure;
            EXPECT_FALSE(ModalDriver::ModalDialog()) << "the dialog ended";

            EXPECT_EQ(Narrow(entry->GetName()), c.renamed ? std::string(c.typed) : Narrow(current));
            EXPECT_EQ(Narrow(box->GetText()), Narrow(entry->GetName())) << "its name selected";
            // The text alone could also be something left in the edit field; an index of 0 or more
            // shows that an item of the list is really selected.
            EXPECT_GE(box->GetSelectedIndex(), 0);
            EXPECT_EQ(reports->count, 0) << "a rename changes no value";
            if (c.renamed)
            {
                // The last case types "Test.Renamed" again. If the first entry still held that
                // name, the dialog could refuse it as taken, and the case would no longer show
                // that Cancel is what keeps the old name.
                ASSERT_EQ(Entry::Rename(entry->GetName(), current), S_OK) << "the name free again";
            }
        }
    }

    void ExpectLooksAsItsReference(const char* name) { ExpectLooksAsReference(window->m_hWnd, top, Screen(name)); }

    // The path below the top control of a control shown in the window.
    std::string PathOf(const RCPtr<LControl>& control) const
    {
        // Climbs from the control to `top`, putting each name in front: a control "c" inside "b"
        // becomes "c", then "b/c". The name of `top` is left out, which gives the same form of
        // path that `PartAt` and `input->Click` take; `top` itself gives an empty path.
        std::string path;
        for (const LControl* at = control.Get(); at && at != top.Get(); at = at->GetParent().Get())
            path = Narrow(at->GetName()) + (path.empty() ? "" : "/") + path;
        return path;
    }

    // What the window shows once the animations ended: exactly these number inputs among the
    // displayed controls (collapsed or hidden rows hold the others), and nothing painted below
    // the lowest displayed control, so no control draws outside what the panel shows.
    void ExpectShowsOnly(const std::set<std::string>& numbers)
    {
        // Rows change height over time, so a check made earlier would see them halfway and still
        // find controls that are about to vanish.
        AdvanceClock(400, 10);
        RCPtrArray<LControl> controls;
        top->GetDescendants(controls);
        std::set<std::string> shownNumbers;
        // Stays 0 when no control is displayed, and then the whole window has to be background.
        double bottom = 0;
        for (uint32_t i = 0; i < controls.GetCount(); ++i)
        {
            const RCPtr<LControl>& control = *controls.GetAt(i);
            if (!control->IsDisplayed(1))
                continue;
            // The lower edge in window coordinates: a row at y 22 with a height of 22 ends at 44.
            // The maximum is taken over every displayed descendant, not just the number inputs.
            bottom = std::max(bottom, control->GetWindowOrigin().y + control->GetRect().height);
            if (dynamic_cast<const LNumericUpDown*>(control.Get()))
                shownNumbers.insert(PathOf(control));
        }
        EXPECT_EQ(shownNumbers, numbers);
        const Image shot = CaptureWindow(window->m_hWnd);
        ASSERT_FALSE(shot.Pixels.empty());
        // The bottom left pixel serves as the background colour. This relies on the window being
        // taller than what the panel shows, so a window height must leave at least one free row.
        const uint32_t background = shot.At(0, shot.Height - 1);
        int painted = 0;
        // Rounding up skips a pixel row that the lowest control covers in part: a bottom of 100.5
        // starts the search at row 101. If the controls reach the window's end, no row is left to
        // search.
        for (int y = int(std::ceil(bottom)); y < shot.Height; ++y)
            for (int x = 0; x < shot.Width; ++x)
                painted += shot.At(x, y) != background;
        EXPECT_EQ(painted, 0) << "pixels painted below the lowest shown control, at " << bottom;
    }

    // Builds a named list of three parts that differ in colour and in docking side. The flag
    // starts at `DockLeft` and moves up one bit for each part, so the three sides follow from the
    // order of the flag bits and the third is the right side.
    static RCPtr<LNonClientList> ThreeDockedParts()
    {
        RCPtrArray<LDockedPart> parts;
        int32_t flags = LDockedPart::DockLeft;
        for (uint32_t argb : {0xFFAA0000u, 0xFF00AA00u, 0xFF0000AAu})
        {
            RCPtr<LColorizer> colour =
                LColorizer::FindOrCreate(ColorRGBA::FromARGB(argb), LColorizer::Solid, {}, 0, 0, 0, 0);
            LDockedPart::Offsets offsets;
            offsets.mFlags = flags;
            flags <<= 1;
            parts.Add(LDockedPart::FindOrCreate(
                LVisualPartDescriptor::FindOrCreateColorPart(colour, {8, 8}, 0, 1.0f, ImageRegion()), offsets));
        }
        return LNonClientList::RegisterNamed(u"Test.Frame", parts);
    }
};

// Starts each test with an expanded panel that has no part loaded and its image section switched
// on, with the report count at zero.
class PartPanelOnScreen : public PartPanelsOnScreen
{
protected:
    void SetUp() override
    {
        PartPanelsOnScreen::SetUp();
        panel = Show<LPartEditPanel>(u"panelPart", kPartPanelHeight);
        ASSERT_TRUE(panel);
        // Loading a part collapses the panel, so this has to come before the click on the expand
        // button; the other way round the panel would end up collapsed.
        ASSERT_EQ(panel->SetVisualPart(nullptr), S_OK);
        // Expanded by its button, an image part as the user makes one.
        ASSERT_TRUE(input->Click("panelNameCollapseButton/buttonExpandCollapse"));
        // The image button sits in the body, whose rows have no height while collapsed. The
        // animation must end before the next click can hit it.
        AdvanceClock(400, 10);
        ASSERT_TRUE(input->Click("panelPartEditor/paneImageSettingsHeader/buttonUsesImageFile"));
        AdvanceClock(400, 10);
        const std::string offsets = "panelPartEditor/panelImageSettingsEditor/xyValuesPanelOffset/";
        left = PartAt<LNumericUpDown>(top, offsets + "numericUpDownX");
        width = PartAt<LNumericUpDown>(top, "panelPartEditor/panelPartSize/numericUpDownWidth");
        height = PartAt<LNumericUpDown>(top, "panelPartEditor/panelPartSize/numericUpDownHeight");
        ASSERT_TRUE(left && width && height);
        // The clicks above may have reported changes; the tests count from here.
        reports->count = 0;
    }

    RCPtr<LPartEditPanel> panel;
    // `left` is the X offset within the image settings, while `width` and `height` belong to the
    // part's size row.
    RCPtr<LNumericUpDown> left, width, height;
};

TEST_F(PartPanelOnScreen, LooksAsItsReferenceExpanded)
{
    ExpectLooksAsItsReference("part-panel.png");
}

// One choice changes the size to 300 by 20, with the offset at 0, yet the host hears of it once,
// not once for each number. The part read back must agree with what the inputs show.
TEST_F(PartPanelOnScreen, ChoosingTheStripSetsItsSizeAndReportsOnce)
{
    ASSERT_TRUE(Choose("panelPartEditor/panelImageSettingsEditor/comboBoxImageFile", u"strip.png"));
    EXPECT_EQ(reports->count, 1);
    EXPECT_EQ(Whole(left), 0);
    EXPECT_EQ(Whole(width), 300);
    EXPECT_EQ(Whole(height), 20);
    RCPtr<LVisualPartDescriptor> part;
    ASSERT_EQ(panel->GetVisualPart(part), S_OK);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->GetSize(), (PointT<int32_t>{300, 20}));
}

TEST_F(PartPanelOnScreen, ChoosingTheBrokenImageLeavesTheNumbers)
{
    // The strip goes first so that the inputs hold 300 and 20. Numbers that survive the broken
    // file can then be told from numbers that were reset.
    ASSERT_TRUE(Choose("panelPartEditor/panelImageSettingsEditor/comboBoxImageFile", u"strip.png"));
    reports->count = 0;
    ASSERT_TRUE(Choose("panelPartEditor/panelImageSettingsEditor/comboBoxImageFile", u"broken.png"));
    EXPECT_EQ(reports->count, 0);
    EXPECT_EQ(Whole(width), 300);
    EXPECT_EQ(Whole(height), 20);
}

TEST_F(PartPanelOnScreen, TheContextMenuRenamesThePartThroughTheDialogAndARefusedNameKeepsTheOldOneSelected)
{
    RCPtr<LColorizer> blue =
        LColorizer::FindOrCreate(ColorRGBA::FromARGB(0xFF0000FFu), LColorizer::Solid, {}, 0, 0, 0, 0);
    // Takes the name that the third case types. Its size of 5 by 5 differs from the 1 by 7 to 4 by
    // 7 of the renamed parts, so the entries differ although they share a colour.
    RCPtr<LVisualPartDescriptor> other =
        LVisualPartDescriptor::RegisterNamedColorPart(u"Test.Other", blue, {5, 5}, 0, 1.0f, ImageRegion());
    ASSERT_TRUE(other);
    ExpectRenamesByInput<LVisualPartDescriptor>(
        "panelNameCollapseButton/comboTextBoxPartName", [&](const StringW& name, int32_t index) {
            RCPtr<LVisualPartDescriptor> part =
                LVisualPartDescriptor::RegisterNamedColorPart(name, blue, {index + 1, 7}, 0, 1.0f, ImageRegion());
            return panel->SetVisualPart(part) == S_OK ? part : nullptr;
        });
}

TEST_F(PartPanelOnScreen, CollapsedOrHiddenItShowsNoNumberAndNothingBelowItsRows)
{
    const std::string body = "panelPartEditor/";
    // The numbers with the image section on and the mask off: two offsets, two sizes and the alpha
    // modifier.
    const std::set<std::string> expanded = {
        body + "panelImageSettingsEditor/xyValuesPanelOffset/numericUpDownX",
        body + "panelImageSettingsEditor/xyValuesPanelOffset/numericUpDownY",
        body + "panelPartSize/numericUpDownWidth",
        body + "panelPartSize/numericUpDownHeight",
        body + "colorizorPanel/panelEditColorizer/panelAlphaMod/numericUpDownAlphaMod",
    };
    struct Case
    {
        const char* what;
        std::function<void()> make;
        std::set<std::string> numbers;
    };
    // The cases run in order on one panel, each starting from the state the last one left, so they
    // can't be reordered freely. Hiding and showing must bring back the expanded or collapsed
    // state from before. The last case expands the panel first, so that it is the load that
    // collapses it.
    const Case cases[] = {
        {"expanded, as set up", [] {}, expanded},
        {"hidden", [&] { ASSERT_EQ(panel->SetHidden(true), S_OK); }, {}},
        {"shown again", [&] { ASSERT_EQ(panel->SetHidden(false), S_OK); }, expanded},
        {"collapsed by its button",
         [&] { ASSERT_TRUE(input->Click("panelNameCollapseButton/buttonExpandCollapse")); },
         {}},
        {"collapsed and hidden", [&] { ASSERT_EQ(panel->SetHidden(true), S_OK); }, {}},
        {"collapsed and shown again", [&] { ASSERT_EQ(panel->SetHidden(false), S_OK); }, {}},
        {"loaded afresh, which collapses it",
         [&] {
             ASSERT_TRUE(input->Click("panelNameCollapseButton/buttonExpandCollapse"));
             ASSERT_EQ(panel->SetVisualPart(nullptr), S_OK);
         },
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.make();
        ExpectShowsOnly(c.numbers);
    }
}

// Starts each test with the list of three docked parts loaded and expanded, and with a host that
// rereads the list on each report. The list is registered before the panel is made.
class NonClientListPanelOnScreen : public PartPanelsOnScreen
{
protected:
    void SetUp() override
    {
        PartPanelsOnScreen::SetUp();
        frame = ThreeDockedParts();
        ASSERT_TRUE(frame);
        panel = Show<LNonClientListEditPanel>(u"panelNonClientList", kListPanelHeight);
        ASSERT_TRUE(panel);
        // The two flags are override mode and whether the override is on, as the cases of the rows
        // test name them. Here the panel is outside override mode.
        ASSERT_EQ(panel->SetNonClientList(frame, false, true), S_OK);
        ASSERT_TRUE(input->Click("panelNameCollapseButton/buttonExpandCollapse"));
        AdvanceClock(400, 10);
        // The host keeps the list it reads on each report.
        reports->onReceive = [this](const RCPtr<LRefCountedObject>&) { panel->GetNonClientList(kept); };
        // The callback is installed after the load and the click above, so `kept` stays null until
        // a test causes a report. That is why the tests assert it before reading it.
        reports->count = 0;
    }

    RCPtr<LNonClientList> frame, kept;
    RCPtr<LNonClientListEditPanel> panel;
};

TEST_F(NonClientListPanelOnScreen, LooksAsItsReferenceWithThreeDockedParts)
{
    ExpectLooksAsItsReference("non-client-list-panel.png");
}

TEST_F(NonClientListPanelOnScreen, ItShowsOnlyTheNumbersOfWhatItHolds)
{
    // The third docked part is docked right: its offset alone of the docking numbers.
    const std::set<std::string> listShown = {"panelEditNonClientList/panelDocking/numericUpDownDockingRight"};
    // Its part, a colour part: its size, its colorizer's colour and its alpha modifier.
    const std::string part = "panelEditNonClientList/panelPart/";
    // Expanding the part adds to the list's single number: width, height and alpha modifier, then
    // the four colour channels, eight in all.
    std::set<std::string> partShown = listShown;
    for (const char* number :
         {"panelPartEditor/panelPartSize/numericUpDownWidth", "panelPartEditor/panelPartSize/numericUpDownHeight",
          "panelPartEditor/colorizorPanel/panelEditColorizer/panelAlphaMod/numericUpDownAlphaMod"})
        partShown.insert(part + number);
    for (const char* channel : {"R", "G", "B", "A"})
        partShown.insert(
            part + "panelPartEditor/colorizorPanel/panelEditColorizer/colorSelector/rgbPanel/numericUpDown" + channel);
    // The button toggles, so the same action serves to expand the part and to collapse it again.
    auto clickPartExpand = [&] { ASSERT_TRUE(input->Click(part + "panelNameCollapseButton/buttonExpandCollapse")); };
    struct Case
    {
        const char* what;
        std::function<void()> make;
        std::set<std::string> numbers;
    };
    // These cases also build on each other. Once the list is collapsed, no number may come back,
    // whether the panel then gets no list, the empty one or the first list again.
    const Case cases[] = {
        {"the list expanded, its part collapsed", [] {}, listShown},
        {"its part expanded", clickPartExpand, partShown},
        {"its part collapsed again", clickPartExpand, listShown},
        {"the list collapsed", [&] { ASSERT_TRUE(input->Click("panelNameCollapseButton/buttonExpandCollapse")); }, {}},
        {"no list", [&] { ASSERT_EQ(panel->SetNonClientList(nullptr, false, true), S_OK); }, {}},
        {"the shared empty list",
         [&] { ASSERT_EQ(panel->SetNonClientList(LNonClientList::GetEmpty(), false, true), S_OK); },
         {}},
        {"no list in override mode", [&] { ASSERT_EQ(panel->SetNonClientList(nullptr, true, false), S_OK); }, {}},
        {"the list again, collapsed", [&] { ASSERT_EQ(panel->SetNonClientList(frame, false, true), S_OK); }, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.make();
        ExpectShowsOnly(c.numbers);
    }
}

TEST_F(NonClientListPanelOnScreen, AddingAndRemovingADockedPartEachReportOnceAndTheHostFollows)
{
    // Starting from three docked parts, adding gives four and removing gives three again. The
    // count runs from 1 to 2 across both clicks, so a doubled or lost report fails at the step
    // where it happens.
    ASSERT_TRUE(input->Click("panelDockedPartSelection/buttonAddDockedPart"));
    input->Step(50);
    EXPECT_EQ(reports->count, 1);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetDockedParts().GetCount(), 4u);
    ASSERT_TRUE(input->Click("panelDockedPartSelection/buttonRemoveDockedPart"));
    input->Step(50);
    EXPECT_EQ(reports->count, 2);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetDockedParts().GetCount(), 3u);
    RCPtr<LNonClientList> shown;
    panel->GetNonClientList(shown);
    // Compares the objects, not their contents: the host must hold the very list that the panel
    // hands out now.
    EXPECT_EQ(shown.Get(), kept.Get());
}

TEST_F(NonClientListPanelOnScreen, TheContextMenuRenamesTheListThroughTheDialogAndARefusedNameKeepsTheOldOneSelected)
{
    RCPtr<LColorizer> grey =
        LColorizer::FindOrCreate(ColorRGBA::FromARGB(0xFF808080u), LColorizer::Solid, {}, 0, 0, 0, 0);
    // Lists of one docked part each, a part of its own size, so that no two are alike.
    auto oneDockedPart = [&](int32_t size) {
        RCPtrArray<LDockedPart> parts;
        parts.Add(LDockedPart::FindOrCreate(
            LVisualPartDescriptor::FindOrCreateColorPart(grey, {size, size}, 0, 1.0f, ImageRegion()),
            LDockedPart::Offsets()));
        return parts;
    };
    // Holds the name that the third case types. Its part is 50 in size while the cases use 1 to 4,
    // so it can't equal a list under test.
    RCPtr<LNonClientList> other = LNonClientList::RegisterNamed(u"Test.Other", oneDockedPart(50));
    ASSERT_TRUE(other);
    ExpectRenamesByInput<LNonClientList>(
        "panelNameCollapseButton/comboTextBoxName", [&](const StringW& name, int32_t index) {
            RCPtr<LNonClientList> list = LNonClientList::RegisterNamed(name, oneDockedPart(index + 1));
            return panel->SetNonClientList(list, false, true) == S_OK ? list : nullptr;
        });
}

TEST_F(NonClientListPanelOnScreen, RowsFollowTheOverrideAndExpandButtonsOnceTheAnimationsEnd)
{
    // The first four fields are what the test sets, the last two the rows it expects. In the table
    // the list's rows show where the name row shows and the panel is expanded.
    struct Case
    {
        bool overrideMode, overrideOn, withList, expanded;
        bool nameShown, listShown;
    };
    const Case cases[] = {
        // Outside override mode the override button is on and out of sight.
        {false, true, true, true, true, true},
        {false, true, true, false, true, false},
        {true, true, true, true, true, true},
        {true, true, true, false, true, false},
        {true, false, true, true, false, false},
        {true, false, true, false, false, false},
        // Without a list the expand button is out of sight and the list's rows stay collapsed; in
        // override mode no list is no override.
        {false, true, false, false, true, false},
        {true, true, false, false, false, false},
    };
    RCPtr<LButton> overrideButton = PartAt<LButton>(top, "panelHeader/buttonOverrideNonClientList");
    RCPtr<LButton> expand = PartAt<LButton>(top, "panelNameCollapseButton/buttonExpandCollapse");
    RCPtr<LControl> nameRow = PartAt<LControl>(top, "panelNameCollapseButton");
    RCPtr<LControl> dockedPartRow = PartAt<LControl>(top, "panelDockedPartSelection");
    RCPtr<LControl> docking = PartAt<LControl>(top, "panelEditNonClientList/panelDocking");
    RCPtr<LControl> partHeader = PartAt<LControl>(top, "panelEditNonClientList/panelPart/panelHeader");
    RCPtr<LControl> partName = PartAt<LControl>(top, "panelEditNonClientList/panelPart/panelNameCollapseButton");
    ASSERT_TRUE(overrideButton && expand && nameRow && dockedPartRow && docking && partHeader && partName);
    // The rows' full extents in the editor's skin.
    constexpr double kRowHeight = 22, kDockingHeight = 126;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "override mode " << c.overrideMode << ", on " << c.overrideOn << ", list "
                                          << c.withList << ", expanded " << c.expanded);
        ASSERT_EQ(panel->SetNonClientList(c.withList ? frame : nullptr, c.overrideMode, c.overrideOn), S_OK);
        // Without a list the expand button is left alone, so the expected `expanded` of false
        // checks the state that the load itself gives it.
        if (c.withList)
            expand->SetChecked(c.expanded);
        AdvanceClock(1000, 10);
        // Checked against `nameShown` and not `overrideOn`, because loading no list in override
        // mode turns the button off even though on was passed, as in the last case.
        EXPECT_EQ(overrideButton->IsOn(), c.nameShown) << "the name row shown while it is on";
        EXPECT_EQ(expand->IsOn(), c.expanded);
        // The heights are compared exactly, so a row must have arrived at its full height or at 0;
        // one still moving fails.
        EXPECT_EQ(nameRow->GetRect().height, c.nameShown ? kRowHeight : 0);
        EXPECT_EQ(dockedPartRow->GetRect().height, c.listShown ? kRowHeight : 0);
        EXPECT_EQ(docking->GetRect().height, c.listShown ? kDockingHeight : 0);
        EXPECT_EQ(partHeader->GetRect().height, c.listShown ? kRowHeight : 0) << "the part editor";
        EXPECT_EQ(partName->GetRect().height, c.listShown ? kRowHeight : 0) << "the part editor";
    }
}

TEST_F(PartPanelOnScreen, RowsFollowTheButtonsAndHidingOnceTheAnimationsEnd)
{
    struct Case
    {
        bool expanded, image, mask, hidden;
    };
    // One panel goes through all of these, so each case also tests the change from the one before.
    // The last repeats the first, after collapsing and hiding, to show that every row comes back.
    const Case cases[] = {
        {true, true, true, false},   {true, false, false, false}, {true, true, false, false},
        {true, false, true, false},  {false, true, true, false},  {true, true, true, true},
        {false, false, false, true}, {true, true, true, false},
    };
    // Each row with its full extent in the editor's skin.
    struct Row
    {
        const char* path;
        double height;
        RCPtr<LControl> control;
    };
    // The order must match `expected` below, which is read by the same index. The paths are
    // spelled as the skin's controls are named, odd spellings included; a corrected one would not
    // be found.
    std::vector<Row> rows = {
        {"panelHeader", 22, nullptr},
        {"panelNameCollapseButton", 22, nullptr},
        {"panelPartEditor/paneImageSettingsHeader", 22, nullptr},
        {"panelPartEditor/panelImageSettingsEditor", 48, nullptr},
        {"panelPartEditor/panelPartSize", 22, nullptr},
        {"panelPartEditor/panelResizeType", 22, nullptr},
        {"panelPartEditor/panelAlphaMaskSettingsHeader", 22, nullptr},
        {"panelPartEditor/panelAlphaMaskSetingsEditor", 22, nullptr},
        {"panelPartEditor/colorizorPanel/panelHeader", 22, nullptr},
    };
    for (Row& row : rows)
    {
        row.control = PartAt<LControl>(top, row.path);
        ASSERT_TRUE(row.control) << row.path;
    }
    RCPtr<LButton> expand = PartAt<LButton>(top, "panelNameCollapseButton/buttonExpandCollapse");
    RCPtr<LButton> usesImage = PartAt<LButton>(top, "panelPartEditor/paneImageSettingsHeader/buttonUsesImageFile");
    RCPtr<LButton> usesMask = PartAt<LButton>(top, "panelPartEditor/panelAlphaMaskSettingsHeader/buttonUsesAlphaMask");
    ASSERT_TRUE(expand && usesImage && usesMask);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "expanded " << c.expanded << ", image " << c.image << ", mask " << c.mask
                                          << ", hidden " << c.hidden);
        // Set on the buttons directly, since rows that are collapsed or hidden have no height and
        // give a click nothing to hit.
        expand->SetChecked(c.expanded);
        usesImage->SetChecked(c.image);
        usesMask->SetChecked(c.mask);
        ASSERT_EQ(panel->SetHidden(c.hidden), S_OK);
        AdvanceClock(1000, 10);
        const bool shown = !c.hidden;
        const bool body = shown && c.expanded;
        // The two top rows depend on hiding alone, the body also on expanding, and the image and
        // mask editors on their own buttons too. Expanded without image and mask, seven of the
        // nine rows show; collapsed, just the first two.
        const bool expected[] = {shown, shown, body, body && c.image, body, body, body, body && c.mask, body};
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].control->GetRect().height, expected[i] ? rows[i].height : 0) << rows[i].path;
    }
}

// A held step button keeps editing the docked part it started on, also once that part sorts to
// another place in its list.
TEST_F(NonClientListPanelOnScreen, AHeldStepButtonKeepsEditingTheSameDockedPart)
{
    RCPtr<LColorizer> colour =
        LColorizer::FindOrCreate(ColorRGBA::FromARGB(0xFF808000u), LColorizer::Solid, {}, 0, 0, 0, 0);
    RCPtr<LVisualPartDescriptor> shared =
        LVisualPartDescriptor::FindOrCreateColorPart(colour, {8, 8}, 0, 1.0f, ImageRegion());
    // Both docked parts share one visual part and one side and differ only in the offset, 0 and 5.
    // When the held one reaches 5 the two are equal in value, so the panel can't tell them apart
    // by content.
    RCPtrArray<LDockedPart> parts;
    for (int32_t left : {0, 5})
    {
        LDockedPart::Offsets offsets;
        offsets.mFlags = LDockedPart::DockLeft;
        offsets.mLeft = left;
        parts.Add(LDockedPart::FindOrCreate(shared, offsets));
    }
    ASSERT_EQ(panel->SetNonClientList(LNonClientList::FindOrCreate(parts), false, true), S_OK);
    RCPtr<LComboBox> docked = PartAt<LComboBox>(top, "panelDockedPartSelection/comboBoxShowDockedPart");
    ASSERT_TRUE(docked);
    // Selects the part with offset 0, the one that has to climb past the other. The count is
    // cleared afterwards so that it covers the held button alone.
    docked->SetSelectedIndex(0);
    AdvanceClock(400, 10);
    reports->count = 0;

    const std::string stepUp = "panelEditNonClientList/panelDocking/numericUpDownDockingLeft/buttonUp";
    ASSERT_TRUE(input->Press(stepUp));
    // Time passes with the button down, which makes it repeat. The release and the further wait
    // come before the results are read, so the count is final.
    AdvanceClock(1000, 10);
    ASSERT_TRUE(input->Release(stepUp));
    AdvanceClock(200, 10);

    ASSERT_TRUE(kept);
    const ConstRCPtrArray<LDockedPart>& held = kept->GetDockedParts();
    ASSERT_EQ(held.GetCount(), 2u);
    const int32_t steps = reports->count;
    EXPECT_GT(steps, 6) << "held past the other docked part's offset";
    EXPECT_EQ(held.GetAt(0)->Get()->GetOffsets().mLeft, 5) << "the other docked part untouched";
    // The offset started at 0 and grows by one with each report, so nine reports mean an offset of
    // 9. Having passed 5, the held part now sorts second, and the selection must have moved from
    // index 0 to 1 with it.
    EXPECT_EQ(held.GetAt(1)->Get()->GetOffsets().mLeft, steps) << "one step each report, all on the held part";
    EXPECT_EQ(docked->GetSelectedIndex(), 1);
}
}
