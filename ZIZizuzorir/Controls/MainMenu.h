#pragma once
// VX::LMainMenu ("Framework.MainMenu"): a menu bar, a row of combo menus. The skin's menus are
// children of the bar; more are added at run time, from the bar's string table ("MENU_LABEL.n"
// titles, "CONTEXT_MENU" items) or by the bar's owner, each made from the template descriptor
// (a "templateMenu" child, else the last skin menu) and placed after the last menu. Run-time
// menus come back after a skin change.
//
// The bar remembers the control that had the focus before a menu took it: edit commands go to
// that control and an activated item gives the focus back to it. Item commands are posted to
// the root window's queue and delivered at its next idle pass. Item states are asked of the
// control of the item updater that the owner gives the bar.
//
// Menus are counted among the combo-menu children in the order they were added: the skin's
// first, then the run-time menus, which some operations index from 0 (the run-time index).
#include "ZIZizuzorir/ControlBase/Control.h"

namespace VX
{
class LComboMenu;

class LMainMenu : public LControl
{
public:
    using LControl::LControl;
    ~LMainMenu() override;

    // The control that had the focus before the bar when it is an edit target, else the
    // parent's.
    RCPtr<LControl> GetEditTarget() override;
    // The focus entering the bar: the control that last lost it is remembered.
    void UpdateConditions(const RCPtr<LConditionsParam>& record) override;
    // Every menu's commands go to the root window's queue (a menu with an owner keeps it).
    void RegisterNotifications() override;
    // 1 and the state unchanged without an item updater; E_FAIL when it holds no control.
    HRESULT GetMenuCommandState(const RCPtr<LMenuDescriptor>& menu, uint32_t index, const StringW& commandId,
                                MenuItemState& state) override;
    // A skin change keeps the run-time menus with their titles and items.
    HRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    // Takes the template, counts the skin menus and adds the menus of the string table.
    HRESULT Initialize() override;
    // Re-skins the skin's menus and takes the template again; makes no new child.
    HRESULT ApplyChildDescriptor(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor) override;

    int32_t GetMenuCount();
    // Null out of range.
    RCPtr<LComboMenu> GetMenu(int32_t index);
    // The name of the run-time menu; empty out of range.
    StringW GetMenuName(int32_t runTimeIndex);
    // The items the menu shows; null out of range.
    RCPtr<LMenuDescriptor> GetMenuDescriptor(uint32_t index);
    // Shows a copy of the items. E_INVALIDARG out of range.
    HRESULT SetMenuDescriptor(uint32_t index, const RCPtr<LMenuDescriptor>& menu);
    // True when it was that one already.
    bool SetMenuItemUpdater(const RCPtr<LMenuItemUpdater>& updater);
    // A new last menu of that name, without title or items. E_INVALIDARG when a child has the
    // name or there is no template; E_FAIL when no menu could be made.
    HRESULT AddMenu(const StringW& name);
    // Inserts a menu at the run-time index (the number of run-time menus appends): the
    // run-time index, or E_INVALIDARG past the end.
    HRESULT InsertMenu(int32_t runTimeIndex, const StringW& name, const StringW& title,
                       const RCPtr<LMenuDescriptor>& menu);
    // Inserts a menu before the run-time menu named `before` (empty: last); the menus from
    // there on move their titles, items and names one place right. The new menu's run-time
    // index, or E_INVALIDARG for a name that no run-time menu has or a name a child has already.
    HRESULT InsertMenuBefore(const StringW& before, const StringW& name, const StringW& title,
                             const RCPtr<LMenuDescriptor>& menu);

    const RCPtr<LControl>& GetFocusControl() const { return mFocusControl; }
    int32_t GetSkinMenuCount() const { return mSkinMenuCount; }

private:
    // Adds the menus that the string table's titles and "CONTEXT_MENU" entries describe.
    void AddStringTableMenus();

    RCPtr<LControl> mFocusControl;
    RCPtr<LControlDescriptor> mTemplateMenu;
    RCPtr<LMenuItemUpdater> mMenuItemUpdater;
    int32_t mSkinMenuCount = 0;
    bool mHasTemplateMenu = false;
};
}
