// The layout panels of the shipped editor skin on the test's Xvfb, in the control editor's
// dialog shown as the editor shows its dialogs: how they look (compared with the reference image
// beside the tests outside their texts), and real input through XTest reaching the host as
// reports. Also the skin check with the panels' contracts, and skins that lack a part.
#include "Platform/Gui/VirtualKeys.h"
#include "Platform/Gui/WindowGeometry.h"
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Application/WindowOSServices.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/Controls/TabControl.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Renderer/FontText.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinChecks.h"
#include "tests/ZIZizuzorir/Controls/LayoutPanelFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/ImageComparison.h"
#include "tests/support/Gui/MessagePump.h"

#include <algorithm>
#include <fstream>

namespace
{
using namespace EditorTests;
using namespace TestSupport::Gui;
using Json = EditorSkinChecks::Json;

// No faults give an empty string, so a test can compare with "" and a failure prints one fault per
// line.
std::string Lines(const EditorSkinChecks::Faults& faults)
{
    std::string text;
    for (const std::string& fault : faults)
        text += fault + "\n";
    return text;
}

StringArrayT Names(std::initializer_list<const char16_t*> names)
{
    StringArrayT array;
    for (const char16_t* name : names)
        array.AddString(StringW(name));
    return array;
}

RCPtr<LFontDescriptor> Font(const char16_t* family, int32_t style, float size, int32_t xOverflow = -1,
                            int32_t yOverflow = -1)
{
    RCPtr<LFontDescriptor> font = LFontDescriptor::Create();
    font->mFamily = family;
    font->mStyle = style;
    font->mSize = size;
    font->mXOverflow = xOverflow;
    font->mYOverflow = yOverflow;
    return font;
}

class LayoutPanelsOnScreen : public LayoutPanels
{
protected:
    // The control editor's dialog in the shipped skin.
    static constexpr int kWidth = 920, kHeight = 740;

    // Loads the panels while the dialog is still hidden, then shows it and connects real input to
    // its window. A test that counts reports starts listening later, so this loading is not
    // counted.
    void SetUp() override
    {
        LayoutPanels::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(font);
        // What the control editor would load: a label's layout among its siblings and its font.
        const StringArrayT siblings = Names({u"labelTitle", u"buttonApply"});
        // The horizontal position is taken from the sibling "labelTitle" with 8 pixels added. The
        // name has to be among the siblings handed to the panel.
        LayoutPosition x, y;
        x.reference = kPositionSibling;
        x.referenceName = u"labelTitle";
        x.absOffset = 8;
        // Centred in the parent: half of the parent's extent, anchored at the control's own half.
        // The docked flag and the anchor are read back after another reference is picked, to show
        // that they survive.
        y.reference = kPositionParent;
        y.anchor = 0.5f;
        y.relOffset = 0.5f;
        y.docked = true;
        // The width is the parent's whole width less 16 pixels, so a parent 200 wide gives 184.
        // The height keeps its default reference and is 24 pixels.
        LayoutSize width, height;
        width.reference = kSizeParent;
        width.relOffset = 1;
        width.absOffset = -16;
        height.absOffset = 24;
        // The minimum stays as constructed while the maximum refers to "Children", so the limit
        // panels are shown in both states.
        LayoutLimit minimum, maximum;
        maximum.named = true;
        maximum.referenceName = u"Children";
        ASSERT_EQ(Panel(u"xPosition")->SetPosition(&x, siblings, false), S_OK);
        ASSERT_EQ(Panel(u"yPosition")->SetPosition(&y, siblings, false), S_OK);
        ASSERT_EQ(Panel(u"xSizeToControl")->SetSize(&width, siblings, false), S_OK);
        ASSERT_EQ(Panel(u"ySizeToControl")->SetSize(&height, siblings, false), S_OK);
        for (const char16_t* limit : {u"xMinSizeToControl", u"yMinSizeToControl"})
            ASSERT_EQ(Panel(limit)->SetMinMaxSize(&minimum, siblings), S_OK);
        for (const char16_t* limit : {u"xMaxSizeToControl", u"yMaxSizeToControl"})
            ASSERT_EQ(Panel(limit)->SetMinMaxSize(&maximum, siblings), S_OK);
        // The first font sets just its family: style -1 and size 0 leave those to be inherited.
        // The third font's size, 10, is what the size override later reads back.
        ASSERT_EQ(font->SetFontDescriptor(Font(u"Courier New", -1, 0),
                                          Font(u"Verdana", 0, 12.0f, kTextOverflowWrap, kTextOverflowClip),
                                          Font(u"Tahoma", 1, 10.0f), true),
                  S_OK);

        RCPtr<LTabControl> tabs = dialog->GetPart<LTabControl>(u"tabControl");
        ASSERT_TRUE(tabs);
        // The layout tab is selected before the dialog is shown, because clicks and screenshots
        // need the page displayed.
        ASSERT_EQ(tabs->SelectTab(u"layout"), S_OK);
        ASSERT_GE(app->ShowPopup(dialog, true, false, false), 0);
        // Root window 0 is the main window, so the popup just shown is number 1.
        RCPtr<LRootWindow> root = app->GetRootWindow(1);
        ASSERT_TRUE(root && root->GetWindowServices());
        window = root->GetWindowServices()->GetNativeHandle();
        // The test's windows start small: its client area takes the dialog's size, on the screen.
        PlaceClient(window, 20, 20, kWidth, kHeight);
        // PlaceClient can fail fatally inside its own function, which does not end this one.
        if (HasFatalFailure())
            return;
        PumpMessages();
        // Control paths given to the input start at the layout page, as in
        // "font/buttonOverrideFontSize", not at the dialog.
        input.emplace(window, layoutPage, InputRoute::XTest);
        input->Step(50); // the window's redraw timer
    }

    // The screenshot with the texts blanked, glyphs not being compared pixel by pixel: each
    // line of a control's text with a margin (a text box's whole inside, whose text scrolls);
    // frames, fills and places are compared.
    Image ShotWithoutTexts()
    {
        input->Step(50);
        Image shot = CaptureWindow(window);
        RCPtrArray<LControl> controls;
        dialog->GetDescendants(controls);
        for (uint32_t i = 0; i < controls.GetCount(); ++i)
        {
            const RCPtr<LControl>& control = *controls.GetAt(i);
            // Hidden controls are skipped as well: blanking their rectangle would wipe out pixels
            // of whatever is displayed in the same place.
            if (!control || control->GetText().IsEmpty() || !control->IsDisplayed(1))
                continue;
            const PointT<double> origin = control->GetWindowOrigin();
            const RectT<double>& rect = control->GetRect();
            // One pixel in from each side, so that a one-pixel frame is still compared. A control
            // at x 10 that is 100 wide is blanked from 11 to 109.
            const RECT inside{LONG(origin.x) + 1, LONG(origin.y) + 1, LONG(origin.x + rect.width) - 1,
                              LONG(origin.y + rect.height) - 1};
            RCPtr<IControlLook> look = control->GetCurrentLook();
            RCPtr<LFontText> text = look ? look->GetTextObject() : nullptr;
            // A text box is blanked whole, and so is a control whose look gives no text object,
            // since there are no line rectangles to go by.
            if (dynamic_cast<LTextBox*>(control.Get()) || !text)
            {
                shot.Fill(inside, 0);
                continue;
            }
            // The line rectangles are results of the layout, so it is brought up to date before
            // they are read.
            text->Layout();
            const LookTextBox box = look->GetTextBox();
            const PointT<int32_t> size = look->GetSize();
            // The text box's corner is a share of the look's size plus a fixed offset, counted
            // from the control's place in the window. With origin 20, share 0.5, size 100 and
            // offset 4 the left edge is 20 + 50 + 4 = 74.
            const double left = origin.x + box.leftRel * size.x + box.leftAbs;
            const double top = origin.y + box.topRel * size.y + box.topAbs;
            for (uint32_t line = 0; line < text->mLineRects.GetCount(); ++line)
            {
                const RectT<float>& at = *text->mLineRects.GetAt(line);
                // The conversion to LONG cuts fractions off, so the right and bottom get 3 pixels
                // where the left and top get 2: edges 10.6 and 30.6 become 8 and 33. Clamping to
                // the inside keeps this margin from reaching the control's frame.
                shot.Fill({std::max(inside.left, LONG(left + at.x) - 2), std::max(inside.top, LONG(top + at.y) - 2),
                           std::min(inside.right, LONG(left + at.x + at.width) + 3),
                           std::min(inside.bottom, LONG(top + at.y + at.height) + 3)},
                          0);
            }
        }
        return shot;
    }

    // Both members are filled at the end of SetUp. The input is optional because it cannot be
    // constructed before the window exists.
    HWND window = nullptr;
    std::optional<ControlInput> input;
};

TEST_F(LayoutPanelsOnScreen, LookAsTheirReferenceImageOutsideTheTexts)
{
    Image shot = ShotWithoutTexts();
    // The size is settled first, so a window of the wrong size is reported as that and not as
    // differing pixels.
    ASSERT_EQ(shot.Width, kWidth);
    ASSERT_EQ(shot.Height, kHeight);
    Image reference = GoldenImage(
        TestSupport::SourcePath("tests/ZIZizuzorir/Controls/Fixture/LayoutPanels/control-editor.png"), shot);
    // A reference that could not be had stops the test here, before the comparison.
    ASSERT_FALSE(reference.Pixels.empty());
    EXPECT_TRUE(ImagesEqual(shot, reference));
}

TEST_F(LayoutPanelsOnScreen, TheFontSizeOverrideAndATypedSizeReachTheHost)
{
    // Listening starts after the fonts were loaded, so what is counted comes from the input below.
    RCPtr<ScrollingTests::NotificationCounter> reports =
        ScrollingTests::NotificationCounter::Listen(font, u"NID_VALUE_CHANGE");
    ASSERT_TRUE(input->Click("font/buttonOverrideFontSize"));
    PumpMessages();
    EXPECT_GE(reports->count, 1) << "the override turned on";
    RCPtr<LFontDescriptor> read;
    bool inherits = false;
    ASSERT_EQ(font->GetFontDescriptor(read, inherits), S_OK);
    EXPECT_EQ(read->mSize, 10.0f) << "the parent's size, now overridden";
    EXPECT_EQ(Narrow(read->mFamily), "Courier New");

    // Counting starts again, so the next check cannot be met by the reports of the override click.
    reports->count = 0;
    ASSERT_TRUE(input->Click("font/numericUpDownFontSize/textBox"));
    // End puts the caret behind the text and five backspaces remove up to five characters. Without
    // them the typed "17" would be added to the old number.
    for (int key : {VK_END, VK_BACK, VK_BACK, VK_BACK, VK_BACK, VK_BACK})
    {
        ASSERT_TRUE(input->Key(key, true));
        ASSERT_TRUE(input->Key(key, false));
    }
    ASSERT_TRUE(input->Type("17"));
    ASSERT_TRUE(input->Key(VK_RETURN, true));
    ASSERT_TRUE(input->Key(VK_RETURN, false));
    PumpMessages();
    EXPECT_GE(reports->count, 1) << "the typed size";
    ASSERT_EQ(font->GetFontDescriptor(read, inherits), S_OK);
    EXPECT_EQ(read->mSize, 17.0f);
    // The typed number is an absolute size, and overriding the size leaves the font inheriting
    // otherwise.
    EXPECT_FALSE(read->mSizeIsRelative);
    EXPECT_TRUE(inherits);
    // Listening ends before TearDown lets go of the panel.
    reports->UnregisterAll();
}

TEST_F(LayoutPanelsOnScreen, AReferencePickedInTheListReportsOnce)
{
    RCPtr<LSizeOrPositionPanel> panel = Panel(u"yPosition");
    RCPtr<ScrollingTests::NotificationCounter> reports =
        ScrollingTests::NotificationCounter::Listen(panel, u"NID_VALUE_CHANGE");
    RCPtr<LComboBox> box = panel->GetPart<LComboBox>(u"comboBoxPositionToControl");
    ASSERT_TRUE(input->Click("yPosition/comboBoxPositionToControl"));
    PumpMessages();
    // The row clicked next exists on the screen only while the list is open, so a closed list ends
    // the test here.
    ASSERT_TRUE(box->IsDropDownOpen());
    EXPECT_EQ(reports->count, 0) << "opening the list";
    // Rows are numbered from 1: the fourth shows the second sibling.
    ASSERT_TRUE(input->Click("yPosition/comboBoxPositionToControl/listBox/ItemControl4"));
    PumpMessages();
    EXPECT_EQ(reports->count, 1);
    LayoutPosition read;
    // The panel is read back whole: the new sibling has replaced the parent as reference, and the
    // other values must be those SetUp loaded.
    ASSERT_EQ(panel->GetPosition(&read), S_OK);
    EXPECT_EQ(read.reference, kPositionSibling);
    EXPECT_EQ(Narrow(read.referenceName), "buttonApply");
    EXPECT_TRUE(read.docked) << "the rest as loaded";
    EXPECT_EQ(read.anchor, 0.5f);
    reports->UnregisterAll();
}

class LayoutPanelsSkin : public LayoutPanels
{
protected:
    // The contracts are registered just for the check: the faults are computed before the guard's
    // destructor takes them out again.
    EditorSkinChecks::Faults CheckAll()
    {
        LayoutPanelContracts contracts(*app->factory);
        return EditorSkinChecks::CheckAll(*app->factory, skinFolder.string());
    }
};

TEST_F(LayoutPanelsSkin, TheShippedSkinMeetsThePanelsContracts)
{
    EXPECT_EQ(Lines(CheckAll()), "");
}

// A skin whose control skin lacks one part of a panel, or has it of another class.
struct MissingPartCase
{
    // One change to the skin and its expected fault. `controlSkin` is compared with a control's
    // "skin", `part` with the "name" of its sub-controls, and `named` has to occur somewhere in
    // the joined faults.
    const char* what;
    const char* controlSkin;
    const char* part;
    const char* otherClass; // null: the part is removed
    const char* named;      // the check's fault names this
};
// GoogleTest finds this by its name and prints the description for a failing case instead of the
// struct's bytes.
void PrintTo(const MissingPartCase& c, std::ostream* out)
{
    *out << c.what;
}

// Where several panels could report a similar fault, the expected text includes the path and the
// contract's kind, "(position)" or "(size)", to pin down which one did.
const MissingPartCase kMissingParts[] = {
    {"the font panel without its relative button", "SkinningFontPanel", "buttonIsRelative", nullptr,
     "dialogControlEditor/tabControl/pageHolder/layout/font (LFontSelectionPanel): no part \"buttonIsRelative\""},
    {"the font panel's source panel without its application button", "SkinningInheritsFrom", "buttonFromApp", nullptr,
     "no part \"inheritsFromPanel/buttonFromApp\""},
    {"the font panel's family box a label", "SkinningFontPanel", "comboBoxFont", "Framework.Label",
     "part \"comboBoxFont\" of type \"Framework.Label\""},
    {"the position panel without its anchor", "SkinningPositionPanel", "numericUpDownAnchor", nullptr,
     "dialogControlEditor/tabControl/pageHolder/layout/xPosition (LSizeOrPositionPanel (position)): no part"},
    {"the size panel without its reference box", "SkinningSizePanel", "comboBoxSizeToControl", nullptr,
     "no part \"comboBoxSizeToControl\""},
    {"the limit panel's reference box a label", "SkinningLimitPanel", "comboBoxSizeToControl", "Framework.Label",
     "dialogControlEditor/tabControl/pageHolder/layout/yMaxSizeToControl (LSizeOrPositionPanel (size)): part "
     "\"comboBoxSizeToControl\""},
    {"the offsets without the absolute box", "SkinningRelativeAbsolute", "numericUpDownAbsSize", nullptr,
     "no part \"relativeAbsolutePanel/numericUpDownAbsSize\""},
};

// Runs the set-up with one part of the skin changed, once for each row of the table.
class LayoutPanelsSkinLackingAPart : public LayoutPanelsSkin, public testing::WithParamInterface<MissingPartCase>
{
protected:
    // Turns the check in the base's SetUp round: it now requires that no dialog was made and then
    // stops, leaving the page and the font panel null.
    bool MakesDialog() const override { return false; }
    void EditEditorSkin(const std::filesystem::path& file) override
    {
        // The reading stream is a temporary and is closed at the end of this statement, so the
        // same file can be written below.
        Json skin = Json::parse(std::ifstream(file));
        bool edited = false;
        for (Json& control : skin.at("controls"))
        {
            if (control.at("skin") != GetParam().controlSkin)
                continue;
            Json& parts = control.at("subControls");
            for (auto part = parts.begin(); part != parts.end(); ++part)
                if (part->at("name") == GetParam().part)
                {
                    // A swapped part also gets the label's skin and loses its create parameters,
                    // which were meant for the old class. The skin is fixed, so a row with a class
                    // other than a label would need another one here.
                    if (GetParam().otherClass)
                    {
                        (*part)["class"] = GetParam().otherClass;
                        (*part)["skin"] = "SkinningLabel";
                        part->erase("createParams");
                    }
                    else
                        parts.erase(part);
                    edited = true;
                    // Erasing invalidates the iterator, so the loop has to end here. The search
                    // goes on with the next control.
                    break;
                }
        }
        // A row whose skin or part name matches nothing fails here, rather than running on an
        // unchanged skin.
        ASSERT_TRUE(edited);
        std::ofstream(file) << skin.dump(1, '\t');
    }
};

TEST_P(LayoutPanelsSkinLackingAPart, MakesNoDialogAndTheCheckNamesThePart)
{
    // The control editor's dialog needs every panel: without one it is not made at all.
    EXPECT_FALSE(dialog);
    // Number 1 is where the dialog's window is found when it is shown.
    EXPECT_FALSE(app->GetRootWindow(1)) << "no window is opened for it";
    std::string faults = Lines(CheckAll());
    // A substring is searched for because one missing part may bring further faults; on failure
    // the whole list is printed.
    EXPECT_NE(faults.find(GetParam().named), std::string::npos) << faults;
}

INSTANTIATE_TEST_SUITE_P(Parts, LayoutPanelsSkinLackingAPart, testing::ValuesIn(kMissingParts));
}
