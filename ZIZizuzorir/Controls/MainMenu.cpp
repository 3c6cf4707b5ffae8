/*
 * Runs a menu bar whose entries are combo menus with popups, kept in two runs: the skin's menus
 * first, then those added at run time. Run-time index i therefore means menu mSkinMenuCount + i, a
 * count that Initialize settles before string table menus are added. New menus are cloned from
 * mTemplateMenu, and nothing can be added while that is null. Insertion appends a menu and then
 * shifts contents and names along the row. The bar also remembers the control that had the focus
 * before it, so that edit commands still find their target.
 */
#include "ZIZizuzorir/Controls/MainMenu.h"

#include "Platform/Text/NumberText.h"
#include "ZIZizuzorir/ControlBase/ControlCreator.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/Controls/ComboMenu.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"

#include <algorithm>
#include <vector>

namespace VX
{
namespace
{
const WCHAR* const kTemplateMenu = u"templateMenu";
const WCHAR* const kTitlePrefix = u"MENU_LABEL.";
// Title numbers come from the skin: past this many per title, or this many at all, a number
// is taken for a mistake rather than sizing the titles by it.
constexpr int32_t kTitleNumbersPerTitle = 4, kMaxTitleNumber = 10000;

// A null menu gives null, so callers can pass the result of GetMenu for a missing index straight
// in.
RCPtr<LPopupMenu> PopupOf(const RCPtr<LComboMenu>& menu)
{
    return menu ? menu->GetPopupMenu() : nullptr;
}
}

LMainMenu::~LMainMenu() = default;

RCPtr<LControl> LMainMenu::GetEditTarget()
{
    // While the menu is in use the focus lies inside it, so the control remembered by
    // UpdateConditions is asked first, and the parent only when that one takes no edits.
    if (mFocusControl && mFocusControl->IsEditTarget())
        return mFocusControl;
    return mParent ? mParent->GetEditTarget() : nullptr;
}

void LMainMenu::UpdateConditions(const RCPtr<LConditionsParam>& record)
{
    // Only the step from not containing the focus to containing it counts. Moves between menus
    // inside the bar must not replace the remembered control.
    if (!record || !(record->current & kContainsFocus) || (record->previous & kContainsFocus))
        return;
    RCPtr<IControlWindow> window = GetControlWindow();
    if (!window)
        return;
    // An ancestor that had the focus still contains it: giving it back would change nothing,
    // and holding it would keep the tree alive.
    mFocusControl = window->GetLastFocusControl();
    for (LControl* ancestor = this; ancestor && mFocusControl; ancestor = ancestor->GetParent().Get())
        if (ancestor == mFocusControl.Get())
            mFocusControl = nullptr;
}

void LMainMenu::RegisterNotifications()
{
    // AddMenu sets a popup's owner only if a window exists at that time; this catches up the
    // popups made before there was one.
    if (RCPtr<IControlWindow> window = GetControlWindow())
        for (int32_t i = GetMenuCount(); i-- > 0;)
            if (RCPtr<LPopupMenu> popup = PopupOf(GetMenu(i)))
                popup->SetOwner(window->GetNotificationQueue());
    LControl::RegisterNotifications();
}

// S_FALSE means that no updater is set, E_FAIL that one is set but has no control to ask.
HRESULT LMainMenu::GetMenuCommandState(const RCPtr<LMenuDescriptor>& menu, uint32_t index, const StringW& commandId,
                                       MenuItemState& state)
{
    if (!mMenuItemUpdater)
        return S_FALSE;
    RCPtr<LControl> control = mMenuItemUpdater->GetControl();
    if (!control)
        return E_FAIL;
    return control->GetMenuCommandState(menu, index, commandId, state);
}

HRESULT LMainMenu::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    // Clearing this lets ApplyChildDescriptor pick the template from the new skin; otherwise the
    // menus added again below would be cloned from the old one.
    mTemplateMenu = nullptr;
    struct Saved
    {
        RCPtr<LMenuDescriptor> items;
        StringW title;
        StringW name;
    };
    // Items, title and name are copied out before the base applies the descriptor, because they
    // were set at run time and the descriptor does not hold them.
    std::vector<Saved> runTime;
    for (int32_t i = mSkinMenuCount; i < GetMenuCount(); ++i)
    {
        RCPtr<LComboMenu> menu = GetMenu(i);
        RCPtr<LPopupMenu> popup = PopupOf(menu);
        runTime.push_back({popup ? popup->GetMenuDescriptor() : nullptr, menu->GetText(), menu->GetName()});
    }
    HRESULT result = LControl::ApplyDescriptor(descriptor);
    // A name that a child still has is refused by AddMenu, so a menu that outlived the base call
    // is not doubled.
    for (const Saved& saved : runTime)
        AddMenu(saved.name);
    // Saved entries are matched to menus by position, not by name: with 2 skin menus, entry 0 goes
    // to menu 2.
    for (size_t i = 0; i < runTime.size(); ++i)
    {
        RCPtr<LComboMenu> menu = GetMenu(mSkinMenuCount + int32_t(i));
        if (!menu)
            continue;
        if (runTime[i].items)
            SetMenuDescriptor(uint32_t(mSkinMenuCount + int32_t(i)), runTime[i].items);
        menu->SetText(runTime[i].title);
    }
    return result;
}

HRESULT LMainMenu::Initialize()
{
    HRESULT result = LControl::Initialize();
    SetNotFocusable(true);
    ChildControlList& children = GetChildren();
    // Counting down keeps the indices still to visit valid if closing the template takes it out of
    // the list.
    for (uint32_t i = children.GetCount(); i-- > 0;)
    {
        RCPtr<LComboMenu> menu(dynamic_cast<LComboMenu*>(children.GetAt(i).Get()));
        if (!menu)
            continue;
        if (menu->GetName() == kTemplateMenu)
        {
            // Overwrites a descriptor taken from an ordinary menu, so a dedicated template wins
            // wherever it stands among the children. It is closed and not counted as a skin menu.
            mTemplateMenu = menu->GetDescriptor();
            menu->Close();
            mHasTemplateMenu = true;
            continue;
        }
        menu->SetFocusBoundary(true);
        if (RCPtr<LPopupMenu> popup = menu->GetPopupMenu())
            popup->SetItemUpdater(GetMenuItemUpdater());
        ++mSkinMenuCount;
        // Without a dedicated template the last combo menu serves, being the first one met when
        // counting down.
        if (!mTemplateMenu)
            mTemplateMenu = menu->GetDescriptor();
    }
    if (mStringTable)
        AddStringTableMenus();
    return result;
}

void LMainMenu::AddStringTableMenus()
{
    LStringTable::StringPairs labels;
    mStringTable->GetStringsWithPrefix(StringW(kTitlePrefix), labels);
    // With 3 labels the bound is 12, so a label numbered 13 is skipped.
    const int32_t bound = std::min(kTitleNumbersPerTitle * int32_t(labels.GetCount()), kMaxTitleNumber);
    const uint32_t prefixLength = StringW(kTitlePrefix).GetLength();
    std::vector<StringW> titles;
    for (const Pair<StringW, StringW>& label : labels)
    {
        // Text that is not a number reads as 0 and so lands on the first title.
        int32_t number = _wtoi(label.first.Mid(prefixLength).GetString());
        if (number < 0 || number > bound)
            continue;
        // Gaps stay as empty titles: numbers 0, 1 and 3 give four titles, the third one empty. For
        // a repeated number the later label wins.
        if (titles.size() <= size_t(number))
            titles.resize(size_t(number) + 1);
        titles[size_t(number)] = label.second;
    }
    RCPtrArray<LMenuDescriptor> menus;
    // Titles and item lists are paired by index, so unless their counts agree no menu is added at
    // all.
    if (BuildMenuDescriptor(menus) < 0 || titles.empty() || menus.GetCount() != titles.size())
        return;
    // Each failure moves later menus one place forward, keeping the position at the end of the
    // run-time menus. If title 1 fails, title 2 goes in at 1; index 2 would be out of range and
    // refused.
    int32_t failures = 0;
    for (size_t t = 0; t < titles.size(); ++t)
        if (InsertMenu(int32_t(t) - failures, titles[t], titles[t], *menus.GetAt(uint32_t(t))) < 0)
            ++failures;
}

HRESULT LMainMenu::ApplyChildDescriptor(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor)
{
    if (child && descriptor)
    {
        HRESULT result = LControl::ApplyChildDescriptor(child, descriptor);
        // Here the first combo menu wins, while a descriptor named as the template that comes
        // without a child, as after Initialize closed it, replaces any earlier choice.
        if (!mTemplateMenu && dynamic_cast<LComboMenu*>(child.Get()))
            mTemplateMenu = child->GetDescriptor();
        return result;
    }
    if (!child && descriptor && descriptor->GetControlName() == kTemplateMenu)
        mTemplateMenu = descriptor;
    return S_OK;
}

int32_t LMainMenu::GetMenuCount()
{
    int32_t count = 0;
    ChildControlList& children = GetChildren();
    for (uint32_t i = 0; i < children.GetCount(); ++i)
        if (dynamic_cast<LComboMenu*>(children.GetAt(i).Get()))
            ++count;
    return count;
}

RCPtr<LComboMenu> LMainMenu::GetMenu(int32_t index)
{
    ChildControlList& children = GetChildren();
    // Only combo menus use up the index, so other children may stand between them. A negative
    // index never enters the loop and gives null.
    for (uint32_t i = 0; i < children.GetCount() && index >= 0; ++i)
        if (auto* menu = dynamic_cast<LComboMenu*>(children.GetAt(i).Get()); menu && index-- == 0)
            return RCPtr<LComboMenu>(menu);
    return nullptr;
}

// An index past the end gives an empty name, which InsertMenuBefore takes as a request to append.
StringW LMainMenu::GetMenuName(int32_t runTimeIndex)
{
    RCPtr<LComboMenu> menu = runTimeIndex >= 0 ? GetMenu(mSkinMenuCount + runTimeIndex) : nullptr;
    return menu ? menu->GetName() : StringW();
}

RCPtr<LMenuDescriptor> LMainMenu::GetMenuDescriptor(uint32_t index)
{
    // Comparing unsigned before the cast keeps huge values from turning into negative indices.
    RCPtr<LPopupMenu> popup = index < uint32_t(GetMenuCount()) ? PopupOf(GetMenu(int32_t(index))) : nullptr;
    return popup ? popup->GetMenuDescriptor() : nullptr;
}

HRESULT LMainMenu::SetMenuDescriptor(uint32_t index, const RCPtr<LMenuDescriptor>& menu)
{
    RCPtr<LPopupMenu> popup = index < uint32_t(GetMenuCount()) ? PopupOf(GetMenu(int32_t(index))) : nullptr;
    return popup ? popup->SetMenuDescriptor(menu) : E_INVALIDARG;
}

// Returns whether the updater was already the current one, not whether setting it worked.
bool LMainMenu::SetMenuItemUpdater(const RCPtr<LMenuItemUpdater>& updater)
{
    bool same = mMenuItemUpdater == updater;
    mMenuItemUpdater = updater;
    return same;
}

HRESULT LMainMenu::AddMenu(const StringW& name)
{
    IControlCreator* factory = GetControlEnvironment().GetControlCreator();
    if (GetChildControl(name) || !mTemplateMenu)
        return E_INVALIDARG;
    if (!factory)
        return E_FAIL;
    // The layout is cloned because the position is rewritten below, and the template must stay
    // unchanged for the next menu.
    RCPtr<LLayoutDescriptor> layout = mTemplateMenu->mLayout ? mTemplateMenu->mLayout->Clone() : nullptr;
    const int32_t count = GetMenuCount();
    // The first run-time menu made from a "templateMenu" keeps the template's place; every
    // other one starts where the last menu ends.
    if (layout && count > 0 && (count > mSkinMenuCount || !mHasTemplateMenu))
    {
        LayoutPosition& x = layout->mAxes[0].position;
        x.anchor = 0;
        x.reference = kPositionSibling;
        x.referenceName = GetMenu(count - 1)->GetName();
        x.relOffset = 1.0f;
        x.absOffset = 0;
    }
    RCPtr<LControlDescriptor> descriptor = LControlFactory::CreateDescriptorFromTemplate(mTemplateMenu, layout, name);
    RCPtr<LComboMenu> menu(
        dynamic_cast<LComboMenu*>(factory->CreateChildControl(descriptor, RCPtr<LControl>(this)).Get()));
    if (!menu)
        return E_FAIL;
    menu->SetFocusBoundary(true);
    RCPtr<LPopupMenu> popup = menu->GetPopupMenu();
    if (!popup)
        return S_OK;
    popup->SetItemUpdater(GetMenuItemUpdater());
    if (RCPtr<IControlWindow> window = GetControlWindow())
        popup->SetOwner(window->GetNotificationQueue());
    return S_OK;
}

// An index equal to the number of run-time menus is allowed and appends.
HRESULT LMainMenu::InsertMenu(int32_t runTimeIndex, const StringW& name, const StringW& title,
                              const RCPtr<LMenuDescriptor>& menu)
{
    if (runTimeIndex < 0 || runTimeIndex > GetMenuCount() - mSkinMenuCount)
        return E_INVALIDARG;
    return InsertMenuBefore(GetMenuName(runTimeIndex), name, title, menu);
}

// Returns the new menu's run-time index, or a negative error. An empty `before` appends; a name
// that is not found, or that belongs to a skin menu, is refused, since nothing may go in among the
// skin's menus.
HRESULT LMainMenu::InsertMenuBefore(const StringW& before, const StringW& name, const StringW& title,
                                    const RCPtr<LMenuDescriptor>& menu)
{
    int32_t n = GetMenuCount();
    if (!before.IsEmpty())
    {
        while (--n >= 0 && GetMenu(n)->GetName() != before)
        {
        }
        // A search without a match ends at -1, so this one test covers both refusals.
        if (n < mSkinMenuCount)
            return E_INVALIDARG;
    }
    // A name that a child has already makes no menu: nothing may move then.
    if (AddMenu(name) < 0)
        return E_INVALIDARG;
    // The new control stays last and the contents move instead. Inserting C before A in A, B first
    // gives the last control B's contents, then the middle one A's, and leaves the first for C.
    // When appending, the loop does not run.
    for (int32_t b = GetMenuCount() - 1; b > n; --b)
    {
        RCPtr<LComboMenu> to = GetMenu(b), from = GetMenu(b - 1);
        RCPtr<LPopupMenu> toPopup = PopupOf(to), fromPopup = PopupOf(from);
        if (toPopup && fromPopup && fromPopup->GetMenuDescriptor())
            toPopup->SetMenuDescriptor(fromPopup->GetMenuDescriptor());
        to->SetText(from->GetText());
        const StringW formerName = from->GetName();
        // The source gives up its name before the target takes it, so two children never share
        // one. Its temporary name is replaced in the next round, or by the final rename below.
        GetChildren().RenameChild(from, formerName + StringW(u"_"));
        GetChildren().RenameChild(to, formerName);
    }
    RCPtr<LComboMenu> inserted = GetMenu(n);
    inserted->SetText(title);
    if (RCPtr<LPopupMenu> popup = PopupOf(inserted))
        popup->SetMenuDescriptor(menu);
    GetChildren().RenameChild(inserted, name);
    return n - mSkinMenuCount;
}
}
