// Menu bars of a small JSON skin (tests/ZIZizuzorir/Controls/MenuFixture) in a window on the
// test's Xvfb, driven through XTest: run-time menus from a bar's string table, inserted before
// others and kept through a skin change; a menu kept inside the root control; the open menu
// following the pointer along its bar; a press dragged from a title onto an item whose command
// waits in the window's queue for the next idle pass while the focus goes back to the text box
// it came from; a title without its menu.
#include "Platform/Gui/SyntheticInput.h"
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/Controls/ComboMenu.h"
#include "ZIZizuzorir/Controls/MainMenu.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "tests/ZIZizuzorir/Controls/SkinWindowScene.h"
#include "tests/support/Gui/Image.h"
#include "tests/support/Gui/ImageComparison.h"

#include <gtest/gtest.h>

namespace
{
using namespace ControlTests;
using namespace TestSupport::Gui;
using Names = std::vector<std::string>;

constexpr int kWidth = 320, kHeight = 200;
constexpr uint32_t kDarkTitle = 0xFF805020u;

std::string Narrow(const StringW& text)
{
    return text.ToNarrow().GetString();
}

// A menu of the items "NID_<label>" labelled by the texts.
RCPtr<LMenuDescriptor> Items(const std::vector<std::u16string>& labels)
{
    LMenuDescriptor::StringPairs pairs;
    for (size_t i = 0; i < labels.size(); ++i)
        pairs.Add({StringW((std::u16string(1, char16_t(u'0' + i)) + u".NID_" + labels[i]).c_str()),
                   StringW(labels[i].c_str())});
    return LMenuDescriptor::CreateFromStrings(pairs);
}

Names Labels(const RCPtr<LMenuDescriptor>& menu)
{
    Names labels;
    for (uint32_t i = 0; menu && i < menu->GetItemCount(); ++i)
        labels.push_back(Narrow(menu->GetItem(i)->label));
    return labels;
}

class MenuBarTest : public SkinWindowScene
{
protected:
    MenuBarTest() : SkinWindowScene({200, 150, 200 + kWidth, 150 + kHeight}, u"menus", u"menuScene") {}

    // Name, title and x position of each menu of the bar.
    static Names Menus(const RCPtr<LMainMenu>& bar)
    {
        Names menus;
        for (int32_t i = 0; i < bar->GetMenuCount(); ++i)
        {
            RCPtr<LComboMenu> menu = bar->GetMenu(i);
            menus.push_back(Narrow(menu->GetName()) + " '" + Narrow(menu->GetText()) + "' at " +
                            std::to_string(int(menu->GetRect().x)));
        }
        return menus;
    }
    // The path of the menu's row.
    static std::string RowPath(const std::string& title, const RCPtr<LComboMenu>& menu, int32_t row)
    {
        return title + "/popupMenu/" + Narrow(menu->GetPopupMenu()->GetMenuItemControl(row)->GetName());
    }
    static bool IsOpen(const RCPtr<LComboMenu>& menu) { return menu->IsDropDownOpen(); }
};

TEST_F(MenuBarTest, AStringTableGivesABarItsMenusWhichInsertionsMoveAndASkinChangeKeeps)
{
    RCPtr<LMainMenu> bar = Get<LMainMenu>("runBar");
    ASSERT_TRUE(bar);
    // The titles "MENU_LABEL.-1" and "MENU_LABEL.50000" of its table are passed over.
    EXPECT_EQ(bar->GetSkinMenuCount(), 0);
    EXPECT_EQ(Menus(bar), (Names{"Tools 'Tools' at 100", "Window 'Window' at 150"}))
        << "the first at the template's place, the next after it";
    EXPECT_EQ(Labels(bar->GetMenuDescriptor(0)), (Names{"Tool one", "Tool two"}));
    EXPECT_EQ(Labels(bar->GetMenuDescriptor(1)), (Names{"Window one"}));
    EXPECT_FALSE(bar->GetChildControl(u"templateMenu"));
    RCPtr<LMainMenu> odd = Get<LMainMenu>("oddBar");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->GetMenuCount(), 0) << "titles 1 and 2 count three, against two menu groups";

    EXPECT_EQ(bar->InsertMenu(0, u"Edit", u"Edit", Items({u"Cut", u"Paste"})), 0);
    const Names inserted{"Edit 'Edit' at 100", "Tools 'Tools' at 150", "Window 'Window' at 200"};
    EXPECT_EQ(Menus(bar), inserted);
    EXPECT_EQ(Labels(bar->GetMenuDescriptor(0)), (Names{"Cut", "Paste"}));
    EXPECT_EQ(Labels(bar->GetMenuDescriptor(1)), (Names{"Tool one", "Tool two"}));
    EXPECT_EQ(Labels(bar->GetMenuDescriptor(2)), (Names{"Window one"}));

    // A name that a menu has already, a place past the end and a menu that is not there change
    // nothing.
    EXPECT_EQ(bar->InsertMenuBefore(u"Tools", u"Window", u"Again", Items({u"Again"})), E_INVALIDARG);
    EXPECT_EQ(bar->InsertMenu(4, u"Far", u"Far", Items({u"Far"})), E_INVALIDARG);
    EXPECT_EQ(bar->InsertMenuBefore(u"Nowhere", u"Lost", u"Lost", Items({u"Lost"})), E_INVALIDARG);
    EXPECT_EQ(Menus(bar), inserted);
    EXPECT_EQ(Labels(bar->GetMenuDescriptor(2)), (Names{"Window one"}));

    app->factory->SetCurrentSkinIndex(1);
    ASSERT_EQ(app->factory->ReskinControl(top), S_OK);
    PumpMessages();
    EXPECT_EQ(Menus(bar), (Names{"Edit 'Edit' at 100", "Tools 'Tools' at 170", "Window 'Window' at 240"}))
        << "made from the new skin's template";
    EXPECT_EQ(Labels(bar->GetMenuDescriptor(0)), (Names{"Cut", "Paste"}));
    EXPECT_EQ(Labels(bar->GetMenuDescriptor(1)), (Names{"Tool one", "Tool two"}));
    EXPECT_EQ(Labels(bar->GetMenuDescriptor(2)), (Names{"Window one"}));
    input->Step(50);
    const PointT<int32_t> at = bar->GetMenu(0)->GetWindowOrigin().Round();
    EXPECT_TRUE(RegionIsColor(CaptureWindow(window->m_hWnd), {at.x + 56, at.y + 2, at.x + 68, at.y + 18}, kDarkTitle));
}

TEST_F(MenuBarTest, AMenuPastTheRootsRightEdgeMovesLeftAndOneWiderThanTheRootStartsAtItsLeftEdge)
{
    RCPtr<LMainMenu> bar = Get<LMainMenu>("bar");
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->GetSkinMenuCount(), 3);
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_EQ(bar->SetMenuDescriptor(i, Items({u"First", u"Second"})), S_OK);
    RCPtr<LComboMenu> file = Get<LComboMenu>("bar/file"), help = Get<LComboMenu>("bar/help");
    ASSERT_TRUE(file && help);

    ASSERT_TRUE(input->Click("bar/help"));
    ASSERT_TRUE(IsOpen(help));
    RCPtr<LPopupMenu> menu = help->GetPopupMenu();
    const int32_t width = int32_t(menu->GetRect().width);
    ASSERT_GT(width, 60) << "wider than the room right of the title";
    EXPECT_EQ(menu->GetWindowOrigin().Round(), (PointT<int32_t>{kWidth - width, 20}));

    // Escape is the menu's and does not close it.
    ASSERT_TRUE(menu->HasFocus());
    ASSERT_TRUE(input->Key(0x1B, true) && input->Key(0x1B, false));
    EXPECT_TRUE(IsOpen(help));
    EXPECT_FALSE(menu->IsClosing());
    EXPECT_EQ(menu->OnKeyDown(RCPtr<LKeyParam>(new LKeyParam(KeyCode::FromString(u"VKEY_ESCAPE")))), 0);
    EXPECT_TRUE(IsOpen(help));

    ASSERT_EQ(help->OpenDropDown(false), S_OK);
    ASSERT_TRUE(input->Click("bar/file"));
    ASSERT_TRUE(IsOpen(file));
    EXPECT_EQ(file->GetPopupMenu()->GetWindowOrigin().Round(), (PointT<int32_t>{0, 20})) << "where the skin puts it";

    LayoutPosition position;
    LayoutSize size;
    menu->GetPlacement(0, position, size);
    size.absOffset = kWidth + 40;
    menu->SetPlacement(0, position, size);
    ASSERT_EQ(help->OpenDropDown(true), S_OK);
    EXPECT_EQ(menu->GetWindowOrigin().Round().x, 0);
}

TEST_F(MenuBarTest, TheOpenMenuFollowsThePointerAlongItsBarButNotOntoAnotherParentsTitle)
{
    RCPtr<LMainMenu> bar = Get<LMainMenu>("bar");
    ASSERT_TRUE(bar);
    bar->SetMenuDescriptor(0, Items({u"OPEN", u"SAVE"}));
    bar->SetMenuDescriptor(1, Items({u"ZOOM", u"GRID"}));
    RCPtr<LComboMenu> file = Get<LComboMenu>("bar/file"), view = Get<LComboMenu>("bar/view");
    RCPtr<LComboMenu> lone = Get<LComboMenu>("other/lone");
    ASSERT_TRUE(file && view && lone);
    RCPtr<Recorder> commands(new Recorder);
    commands->Register(window->GetRootWindow(), u"NID_GRID", 0);

    ASSERT_TRUE(input->Click("bar/file"));
    ASSERT_TRUE(IsOpen(file));
    EXPECT_EQ(file->GetLookIndex(), 2);
    ASSERT_TRUE(input->Move("bar/view"));
    EXPECT_TRUE(IsOpen(view));
    EXPECT_FALSE(IsOpen(file));
    EXPECT_EQ(file->GetLookIndex(), 0);
    ASSERT_TRUE(input->Move("other/lone"));
    EXPECT_TRUE(IsOpen(view));
    EXPECT_FALSE(IsOpen(lone));
    ASSERT_EQ(view->OpenDropDown(false), S_OK);

    // A press on one title dragged onto the next goes on in the next one's menu.
    ASSERT_TRUE(input->Press("bar/file"));
    ASSERT_TRUE(IsOpen(file));
    ASSERT_TRUE(input->Move("bar/view"));
    EXPECT_TRUE(IsOpen(view));
    EXPECT_FALSE(IsOpen(file));
    ASSERT_TRUE(input->Move(RowPath("bar/view", view, 1)));
    ASSERT_TRUE(input->Release(RowPath("bar/view", view, 1)));
    EXPECT_EQ(commands->TakeNames(), Names{"NID_GRID"});
    EXPECT_FALSE(IsOpen(view));
    commands->UnregisterAll();
}

TEST_F(MenuBarTest, AnItemReachedByADragFromItsTitleIsDeliveredAtTheNextIdlePassAndTheFocusGoesBack)
{
    RCPtr<LMainMenu> bar = Get<LMainMenu>("runBar");
    RCPtr<LTextBox> box = Get<LTextBox>("box");
    ASSERT_TRUE(bar && box);
    RCPtr<LComboMenu> tools = bar->GetMenu(0);
    ASSERT_TRUE(tools);
    RCPtr<Recorder> commands(new Recorder);
    commands->Register(window->GetRootWindow(), u"NID_TOOL_TWO", 0);

    ASSERT_TRUE(input->Click("box"));
    ASSERT_TRUE(box->HasFocus());
    ASSERT_TRUE(input->Press("runBar/Tools"));
    ASSERT_TRUE(IsOpen(tools));
    EXPECT_EQ(bar->GetFocusControl(), RCPtr<LControl>(box));
    EXPECT_EQ(bar->GetEditTarget(), RCPtr<LControl>(box));
    EXPECT_EQ(tools->GetPopupMenu()->GetEditTarget(), RCPtr<LControl>(box)) << "asked through the bar";
    ASSERT_TRUE(input->Move(RowPath("runBar/Tools", tools, 1)));

    // The release, with its messages handled but no idle pass yet.
    ASSERT_TRUE(Platform::PressButton(1, false));
    PumpMessages([](LONG) { return false; });
    EXPECT_TRUE(commands->TakeNames().empty());
    EXPECT_EQ(window->GetRootWindow()->GetCount(), 1u) << "waiting in the window's queue";
    EXPECT_TRUE(box->HasFocus());
    EXPECT_FALSE(IsOpen(tools));
    PumpMessages();
    EXPECT_EQ(commands->TakeNames(), Names{"NID_TOOL_TWO"});

    // A release over the title leaves the menu open.
    ASSERT_TRUE(input->Press("runBar/Tools"));
    ASSERT_TRUE(input->Release("runBar/Tools"));
    EXPECT_TRUE(IsOpen(tools));
    EXPECT_EQ(tools->GetLookIndex(), 2);
    EXPECT_TRUE(commands->TakeNames().empty());
    commands->UnregisterAll();
}

TEST_F(MenuBarTest, ATitleWithoutItsMenuOpensNothing)
{
    RCPtr<LComboMenu> bare = Get<LComboMenu>("other/bare");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->GetPopupMenu());
    EXPECT_EQ(bare->Initialize(), E_FAIL);
    EXPECT_EQ(bare->OpenDropDown(true), E_FAIL);
    EXPECT_TRUE(input->Click("other/bare"));
    EXPECT_FALSE(bare->IsDropDownOpen());
}
}
