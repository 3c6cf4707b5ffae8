/*
 * Keeps the selection as a tab name and looks its index up among the buttons whenever it is
 * needed. Startup, a new descriptor and button clicks all end in SelectTab, which lets a listener
 * redirect the change, hides the other pages, stores the name, calls OnTabSelected and shows the
 * new page. Buttons and pages are matched by name, so both holders must exist before a selection
 * can succeed.
 */
#include "ZIZizuzorir/Controls/TabControl.h"

#include "ZIZizuzorir/Controls/Button.h"

namespace VX
{
void LTabControl::UpdateConditions(const RCPtr<LConditionsParam>& record)
{
    // Only the change from not displayed to displayed counts, so later condition changes do not
    // take the focus back to the page.
    const bool shown = !(record->previous & kDisplayed) && (record->current & kDisplayed);
    if (shown && !mParent && mControlWindow)
    {
        int32_t selected = GetSelectedIndex();
        if (RCPtr<LControl> page = selected >= 0 ? GetPageAt(selected) : nullptr)
            page->SetFocus(true);
    }
    LPanel::UpdateConditions(record);
}

HRESULT LTabControl::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    HRESULT result = LPanel::ApplyDescriptor(descriptor);
    // Old and new tab are the same name here, so no "NID_TAB_BECOMING_UNSELECTED" is sent; the
    // pages are hidden and shown again.
    if (mCreated)
        SelectTab(mSelectedTabName);
    return result;
}

HRESULT LTabControl::Initialize()
{
    if (LPanel::Initialize() < 0)
        return E_FAIL;
    mButtonHolder = GetChildControl(StringW(u"buttonHolder"));
    mPageHolder = GetChildControl(StringW(u"pageHolder"));
    // Success here also proves that mButtonHolder is not null, which the loop below relies on.
    HRESULT result = SelectTabAt(0);
    if (result < 0)
        return result;
    mNotificationHandler = new LNotificationHandler<LTabControl>(this);
    ChildControlList& buttons = mButtonHolder->GetChildren();
    for (uint32_t i = 0; i < buttons.GetCount(); ++i)
    {
        RCPtr<LControl> button = buttons.GetAt(i);
        if (dynamic_cast<LButton*>(button.Get()))
            mNotificationHandler->RegisterHandler(&LTabControl::OnTabButtonClicked, 0, button, u"NID_LEFT_CLICK", 0);
    }
    return result;
}

int32_t LTabControl::GetTabCount() const
{
    return mButtonHolder ? static_cast<int32_t>(mButtonHolder->GetChildren().GetCount()) : 0;
}

int32_t LTabControl::FindTabIndex(const StringW& name) const
{
    if (!mButtonHolder)
        return -1;
    ChildControlList& buttons = mButtonHolder->GetChildren();
    for (uint32_t i = buttons.GetCount(); i-- > 0;)
        if (buttons.GetAt(i)->GetName() == name)
            return static_cast<int32_t>(i);
    return -1;
}

StringW LTabControl::GetTabName(int32_t index) const
{
    RCPtr<LControl> button = GetTabButtonAt(index);
    return button ? button->GetName() : StringW();
}

RCPtr<LControl> LTabControl::GetSelectedPage() const
{
    int32_t selected = GetSelectedIndex();
    if (!mPageHolder || selected < 0 || static_cast<uint32_t>(selected) >= mPageHolder->GetChildren().GetCount())
        return nullptr;
    return mPageHolder->GetChildren().GetAt(static_cast<uint32_t>(selected));
}

RCPtr<LControl> LTabControl::GetPage(const StringW& name)
{
    // The name is checked against the buttons first, so that the call below cannot create a page
    // for a name that is no tab.
    if (!mPageHolder || FindTabIndex(name) < 0)
        return nullptr;
    return mPageHolder->GetOrCreateChildControl(name);
}

RCPtr<LControl> LTabControl::GetTabButton(const StringW& name) const
{
    return GetTabButtonAt(FindTabIndex(name));
}

RCPtr<LControl> LTabControl::GetTabButtonAt(int32_t index) const
{
    if (index < 0 || index >= GetTabCount())
        return nullptr;
    return mButtonHolder->GetChildren().GetAt(static_cast<uint32_t>(index));
}

HRESULT LTabControl::SelectTab(const StringW& name)
{
    if (!mButtonHolder || !mPageHolder)
        return E_FAIL;
    const int32_t current = GetSelectedIndex();
    const int32_t target = FindTabIndex(name);
    if (current >= 0 && current != target)
    {
        RCPtr<LTabBecomingUnselectedParams> params(new LTabBecomingUnselectedParams(current, target));
        // The listener's answer is read back from `params` right after this call. With tab 0
        // selected and 2 requested, a listener that sets 1 starts a new SelectTab for tab 1, which
        // notifies again with 0 and 1. Setting it back to 0 just selects tab 0 again, without
        // another such notification.
        Distribute(LNotification::Create(u"NID_TAB_BECOMING_UNSELECTED", params));
        // The listener names a tab by its index, as the notification did: the place among the
        // holder's children, not in tab order (which would name another tab, and the listener
        // would turn that one away again without end).
        if (params->mToIndex != target)
        {
            RCPtr<LControl> button = GetTabButtonAt(params->mToIndex);
            return dynamic_cast<LButton*>(button.Get()) ? SelectTab(button->GetName()) : E_FAIL;
        }
    }
    // GetPageAt creates pages on request, so a selection also makes the pages it is about to hide.
    // Hiding comes before showing: two buttons of the same name share one page, which must end up
    // visible.
    for (int32_t i = GetTabCount(); i-- > 0;)
        if (i != target)
            if (RCPtr<LControl> page = GetPageAt(i))
                page->SetVisible(false);
    // The name is stored before OnTabSelected, so an override already sees the new selection
    // through GetSelectedIndex.
    mSelectedTabName = name;
    OnTabSelected(target);
    if (RCPtr<LControl> page = GetPageAt(target))
        page->SetVisible(true);
    Distribute(LNotification::Create(u"NID_TAB_SELECTED", GetSelectedPage()));
    return S_OK;
}

HRESULT LTabControl::SelectTabAt(int32_t index)
{
    if (!mButtonHolder || index < 0 || static_cast<uint32_t>(index) >= mButtonHolder->GetChildren().GetCount())
        return E_FAIL;
    // The place in tab order can differ from the tab index, so the button's name is passed on. If
    // a and then b were added but b comes first in tab order, index 0 selects b, whose tab index
    // is 1.
    RCPtr<LControl> button = mButtonHolder->GetChildren().GetAt(static_cast<uint32_t>(index), kTabOrder);
    if (!dynamic_cast<LButton*>(button.Get()))
        return E_FAIL;
    return SelectTab(button->GetName());
}

int32_t LTabControl::OnTabButtonClicked(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>&,
                                        int32_t)
{
    RCPtr<LControl> button(dynamic_cast<LControl*>(sender.Get()));
    if (!button)
        return 1;
    const int32_t index = FindTabIndex(button->GetName());
    if (index >= 0)
        Distribute(LNotification::Create(u"NID_TAB_BUTTON_CLICKED", button));
    SelectTab(button->GetName());
    const int32_t selected = GetSelectedIndex();
    if (selected < 0)
        return 1;
    // A listener may have redirected the change, so the button of the tab really selected is given
    // the value 1. If tab 2 is clicked and the listener keeps tab 0, button 0 gets it.
    if (selected != index)
        if (RCPtr<LControl> current = GetTabButtonAt(selected))
            current->SetValue(1.0);
    if (RCPtr<LControl> page = GetPageAt(selected))
        page->SetFocus(true);
    return 1;
}
}
