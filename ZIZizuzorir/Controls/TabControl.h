#pragma once
// VX::LTabControl ("Framework.TabControl"): a panel that shows one page at a time and a row of
// tab buttons to pick it. The child "buttonHolder" holds the tab buttons, "pageHolder" the
// pages; a tab button and its page carry the same name, which identifies the tab. A tab index
// is the button's place among the holder's children in the order they were added.
//
// Notifications it sends, synchronously: "NID_TAB_BUTTON_CLICKED" (the clicked button) before a
// click changes the selection; "NID_TAB_BECOMING_UNSELECTED" (LTabBecomingUnselectedParams)
// before another tab replaces the selected one, whose listener may redirect the change; and
// "NID_TAB_SELECTED" (the selected page, or none) after every selection.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/Panel.h"

namespace VX
{
class LButton;

// The payload of "NID_TAB_BECOMING_UNSELECTED": a listener may set `mToIndex` to another tab
// (the current one keeps the selection).
class LTabBecomingUnselectedParams : public virtual LRefCountedObject
{
public:
    LTabBecomingUnselectedParams(int32_t fromIndex, int32_t toIndex) : mFromIndex(fromIndex), mToIndex(toIndex) {}

    int32_t mFromIndex;
    int32_t mToIndex;
};

class LTabControl : public LHandlingControl<LTabControl, LPanel>
{
public:
    using LHandlingControl::LHandlingControl;

    // A tab control that is its window's root control gives the focus to the selected page when
    // it becomes displayed.
    void UpdateConditions(const RCPtr<LConditionsParam>& record) override;
    // A re-skinned tab control shows the same tab again.
    HRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    // Finds the holders and selects the first tab in tab order; only then are the tab buttons'
    // clicks heard. SelectTabAt's failure without holders or tabs.
    HRESULT Initialize() override;

    virtual int32_t GetTabCount() const;
    // The last tab button of that name; -1 when none.
    virtual int32_t FindTabIndex(const StringW& name) const;
    virtual StringW GetTabName(int32_t index) const;
    virtual int32_t GetSelectedIndex() const { return FindTabIndex(mSelectedTabName); }
    virtual RCPtr<LControl> GetSelectedPage() const;
    virtual StringW GetSelectedTabName() const { return mSelectedTabName; }
    // The page of the tab, made from the skin on first request; null for an unknown tab.
    virtual RCPtr<LControl> GetPage(const StringW& name);
    virtual RCPtr<LControl> GetPageAt(int32_t index) { return GetPage(GetTabName(index)); }
    virtual RCPtr<LControl> GetTabButton(const StringW& name) const;
    virtual RCPtr<LControl> GetTabButtonAt(int32_t index) const;
    // Hides the other pages and shows the tab's. 0; E_FAIL without both holders. A name that is
    // no tab leaves every page hidden.
    virtual HRESULT SelectTab(const StringW& name);
    // The button at that place in tab order. E_FAIL without a button holder, past its children
    // or when that child is no button.
    virtual HRESULT SelectTabAt(int32_t index);
    // Called with the new index before its page is shown.
    virtual void OnTabSelected(int32_t index) {}

private:
    int32_t OnTabButtonClicked(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                               int32_t extra);

    RCPtr<LControl> mButtonHolder;
    RCPtr<LControl> mPageHolder;
    StringW mSelectedTabName;
};
}
